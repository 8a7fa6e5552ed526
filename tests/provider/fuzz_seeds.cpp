// Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/) from the local provider's
// generated answers, so the fuzzers start from what a real catalogue looks like.
//   velto-fuzz-seeds OUTPUT_DIR
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "local_provider.h"

using velto::testing::CatalogueShape;
using velto::testing::LocalProvider;

namespace {

// The catalogue target reads six answers from one input, split at this line (see fuzz_catalogue.cpp).
const QByteArray kSeparator = "\n--velto-next-answer--\n";

// Stores one seed as dir/target/name, creating the folder when needed and replacing an older file
// of that name. The result of mkpath() is not checked because a missing folder makes open() fail,
// which is reported here. A short write also counts as failure.
bool write(const QString& dir, const QString& target, const QString& name, const QByteArray& bytes) {
    const QString folder = QDir(dir).filePath(target);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// Collects the first ids of a JSON list answer, in list order, as text. Ids may arrive as strings
// or numbers, so both "7" and 7 come out as "7". Input that is not a JSON array gives an empty
// list, and the caller's loop then writes nothing. The count must be at least 1, since the size is
// compared after an id is added.
QStringList ids(const QByteArray& list, const char* key, int count) {
    QStringList out;
    for (const QJsonValue& entry : QJsonDocument::fromJson(list).array()) {
        const QJsonValue id = entry.toObject().value(QLatin1String(key));
        out << (id.isString() ? id.toString() : QString::number(id.toInteger()));
        if (out.size() == count) break;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velto-fuzz-seeds OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Gathers the result of each write. The &= operator does not short-circuit, so one failed file
    // does not keep the later ones from being written.
    bool ok = true;
    LocalProvider provider;
    // The catalogue is built once the server runs (its image addresses carry the port).
    if (!provider.start()) {
        std::fprintf(stderr, "the provider did not start\n");
        return 1;
    }
    // Small catalogues of different make-up; the generator mixes texts and numbers, odd and missing fields.
    const QList<CatalogueShape> shapes = [] {
        QList<CatalogueShape> list;
        // Each seed also sets the sizes: seed 1 gives 5 live channels, 4 movies, 3 series and 3
        // categories per section, and seed 3 gives 7, 6, 5 and 5.
        for (quint32 seed : {1u, 2u, 3u}) {
            CatalogueShape shape;
            shape.live = 4 + int(seed);
            shape.movies = 3 + int(seed);
            shape.series = 2 + int(seed);
            shape.categories_per_section = 2 + int(seed);
            shape.seed = seed;
            list << shape;
        }
        return list;
    }();
    int n = 0;
    for (const CatalogueShape& shape : shapes) {
        // Must come before the action_body() calls of this round, which answer from the current
        // catalogue.
        provider.generate_catalogue(shape);
        ++n;
        // The order of the actions matters: the positions are used again below, where answers[3]
        // is the movie list and answers[5] the series list.
        QByteArrayList answers;
        for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                                   "get_series_categories", "get_series"})
            answers << provider.action_body(QLatin1String(action));
        ok &= write(out, QStringLiteral("fuzz_catalogue"), QStringLiteral("catalogue-%1").arg(n),
                    answers.join(kSeparator));
        int k = 0;
        // Detail answers are asked for with ids taken from this round's own list, so they describe
        // existing entries. At most two are written per catalogue, for example series-1-1 and
        // series-1-2.
        for (const QString& id : ids(answers[5], "series_id", 2))
            ok &= write(out, QStringLiteral("fuzz_series_info"), QStringLiteral("series-%1-%2").arg(n).arg(++k),
                        provider.action_body(QStringLiteral("get_series_info"), id));
        k = 0;
        for (const QString& id : ids(answers[3], "stream_id", 2))
            ok &= write(out, QStringLiteral("fuzz_vod_info"), QStringLiteral("vod-%1-%2").arg(n).arg(++k),
                        provider.action_body(QStringLiteral("get_vod_info"), id));
    }
    // Account variants: a status with a textual date, a status with a numeric auth of 0, and a
    // null date with a numeric connection limit. The counter n goes on from the three catalogues,
    // so the files are account-4 to account-6.
    for (const QJsonObject& fields :
         {QJsonObject{{QStringLiteral("status"), QStringLiteral("Active")},
                      {QStringLiteral("exp_date"), QStringLiteral("1893456000")}},
          QJsonObject{{QStringLiteral("status"), QStringLiteral("Banned")}, {QStringLiteral("auth"), 0}},
          QJsonObject{{QStringLiteral("exp_date"), QJsonValue()}, {QStringLiteral("max_connections"), 1}}}) {
        provider.set_user_info(fields);
        ok &= write(out, QStringLiteral("fuzz_account"), QStringLiteral("account-%1").arg(++n),
                    provider.action_body(QString()));
    }
    return ok ? 0 : 1;
}
