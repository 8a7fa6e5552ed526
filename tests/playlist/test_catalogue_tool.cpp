/*
 * Runs the catalogue command-line tool as a separate process against a local provider server and
 * judges it by exit code, standard output and standard error. Each test gets a fresh server with a
 * small generated catalogue and one account; some then replace a single answer or plant a fault
 * before they start the tool. Records come out as one JSON value per line and are parsed back for
 * checking. Several tests also search the output for the password, which has to come out masked.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "local_provider.h"

using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;

namespace {

// The space, "&" and "#" must be percent-encoded in an address, so a tool that pastes the password
// in raw fails to sign in. The leading "T00l" is the same in both spellings, so searching for it
// finds a leak in either.
const QString secret = QStringLiteral("T00l Secret&#");

// The code is the tool's own exit code, -1 if the tool did not start or end in time, and -2 if it
// crashed. The tests expect 0, 1 or 2, so both negative values fail them.
struct Run {
    int code = -1;
    QList<QByteArray> out;  // lines of standard output
    QByteArray err;
};

Run run_tool(const QStringList& args, const std::optional<QString>& password = secret) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed first, so that a value set in the shell that runs the tests cannot reach the tool.
    // With no password given, the variable is then truly absent rather than empty.
    env.remove(QStringLiteral("VELTO_PASSWORD"));
    if (password) env.insert(QStringLiteral("VELTO_PASSWORD"), *password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELTO_CATALOGUE_TOOL), args);
    Run r;
    // Returns early with code -1 and no output when the tool fails to start or runs past 60
    // seconds; a tool still running is killed when the QProcess is destroyed.
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput().split('\n');
    // Output ending in a newline splits into one piece too many: "a\nb\n" gives "a", "b" and "".
    // Dropping the empty last piece makes the size the number of lines, and makes the list empty
    // when nothing was printed, which the isEmpty() checks rely on.
    if (!r.out.isEmpty() && r.out.last().isEmpty()) r.out.removeLast();
    r.err = p.readAllStandardError();
    return r;
}

// A line that is not a JSON object gives an empty object, so the caller's comparison fails with a
// readable message instead of a crash.
QJsonObject object_of(const QByteArray& line) { return QJsonDocument::fromJson(line).object(); }

}  // namespace

class TestCatalogueTool : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider_;
    QString server_;

private slots:
    // Qt Test calls this before each test function and each data row, so answers and faults set by
    // one test do not reach the next. The shape's first three numbers are 5 live channels, 6
    // movies and 4 series; the counts expected below depend on them.
    void init() {
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(QStringLiteral("user"), secret);
        provider_->generate_catalogue(CatalogueShape{5, 6, 4, 3, 5, false});
        QVERIFY(provider_->start());
        server_ = provider_->server_url();
    }
    void cleanup() { provider_.reset(); }

    void load_prints_account_then_records() {
        const Run r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user")});
        QCOMPARE(r.code, 0);
        // The account line, then one line per record: 5 + 6 + 4 = 15.
        QCOMPARE(r.out.size(), 1 + 15);
        const QJsonObject account = object_of(r.out[0]);
        QCOMPARE(account.value(QStringLiteral("user_info")).toObject().value(QStringLiteral("auth")).toInt(), 1);
        // The server echoes the password in the account answer; the tool must not.
        QCOMPARE(account.value(QStringLiteral("user_info")).toObject().value(QStringLiteral("password")).toString(),
                 QStringLiteral("***"));

        const QJsonArray live =
            QJsonDocument::fromJson(provider_->action_body(QStringLiteral("get_live_streams"))).array();
        const QStringList keys{"added", "group", "logo", "name", "stream_id", "stream_type", "url"};
        for (int i = 1; i < r.out.size(); ++i) {
            const QJsonObject o = object_of(r.out[i]);
            // keys() returns the names in alphabetical order, so the expected list is alphabetical
            // as well; a missing or an extra key fails here.
            QCOMPARE(o.keys(), keys);
            QVERIFY(o.value(QStringLiteral("added")).isDouble());
            QVERIFY(o.value(QStringLiteral("logo")).isString() || o.value(QStringLiteral("logo")).isNull());
            const QString url = o.value(QStringLiteral("url")).toString();
            // The password stands in a path segment or, in a series stub, between triple bars; one
            // of the two masked forms must be present.
            QVERIFY2(url.contains(QStringLiteral("/***/")) || url.contains(QStringLiteral("|||***|||")),
                     qPrintable(url));
            if (i - 1 < live.size()) {
                // The id comes out as the server delivered it: a number stays a number, a text a text.
                const QJsonValue served = live[i - 1].toObject().value(QStringLiteral("stream_id"));
                QCOMPARE(o.value(QStringLiteral("stream_id")).type(), served.type());
                QCOMPARE(o.value(QStringLiteral("stream_type")).toString(), QStringLiteral("live"));
            }
        }
        QCOMPARE(object_of(r.out.last()).value(QStringLiteral("stream_type")).toString(),
                 QStringLiteral("series_stub"));
        for (const QByteArray& line : r.out) QVERIFY2(!line.contains("T00l"), line.constData());
        QVERIFY2(!r.err.contains("T00l"), r.err.constData());
    }

    void summary_counts() {
        const Run r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user"), QStringLiteral("--summary")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 2);
        const QJsonObject summary = object_of(r.out[1]);
        QCOMPARE(summary.value(QStringLiteral("total")).toInt(), 15);
        const QJsonObject types = summary.value(QStringLiteral("stream_types")).toObject();
        QCOMPARE(types.value(QStringLiteral("live")).toInt(), 5);
        QCOMPARE(types.value(QStringLiteral("movie")).toInt(), 6);
        QCOMPARE(types.value(QStringLiteral("series_stub")).toInt(), 4);
        int movies = 0;
        const QJsonObject per =
            summary.value(QStringLiteral("categories")).toObject().value(QStringLiteral("movie")).toObject();
        // How the movies are spread over the categories is left open; the per-category counts must
        // add up to the 6 movies.
        for (const QJsonValue& v : per) movies += v.toInt();
        QCOMPARE(movies, 6);
    }

    void bench_runs() {
        const Run r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user"), QStringLiteral("--bench"),
                                QStringLiteral("--runs"), QStringLiteral("2")});
        QCOMPARE(r.code, 0);
        // The timings differ from run to run, so only the labels are looked for. "median over 2
        // run(s)" also proves that the number after --runs was used.
        const QByteArray all = r.out.join('\n');
        for (const char* part :
             {"get_vod_streams", "median over 2 run(s)", "loopback: load", "plain download", "longest progress gap",
              "peak resident", "peak / records", "resident bytes per record held"}) {
            QVERIFY2(all.contains(part), all.constData());
        }
        QVERIFY(!all.contains("T00l") && !r.err.contains("T00l"));
    }

    // --progress: the same lines as the sign-in page's, on standard error, ending with the last list's count.
    void progress_on_standard_error() {
        const Run r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user"), QStringLiteral("--progress"),
                                QStringLiteral("--summary")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 2);  // the account and the summary: progress stays off standard output
        QStringList lines = QString::fromUtf8(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each list reports 0 before it is read and its full count at the end: 5, 6 and 4, as set
        // in init(). Categories come before the entries of the same kind.
        const QStringList expected{"Checking account…",        "Loading live categories…",   "Loading live channels… 0",
                                   "Loading live channels… 5", "Loading movie categories…",  "Loading movies… 0",
                                   "Loading movies… 6",        "Loading series categories…", "Loading series… 0",
                                   "Loading series… 4"};
        // Figures in between may come on a slow machine; the stages and final counts come in this order.
        lines.removeIf([&](const QString& l) { return !expected.contains(l); });
        QCOMPARE(lines, expected);
    }

    void failed_sign_in_and_empty_load() {
        Run r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user")}, QStringLiteral("wrong"));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out.size(), 1);
        QCOMPARE(object_of(r.out[0]).value(QStringLiteral("error")).toString(), QStringLiteral("AUTH_FAILED"));
        QCOMPARE(provider_->request_count(QStringLiteral("action=")), 0);  // no catalogue call after it

        Fault f;
        f.kind = Fault::Kind::Status;
        f.status = 500;
        // The account is right this time, but the first catalogue request is answered with status
        // 500. No records follow the single line on standard output, and the reason goes to
        // standard error.
        provider_->set_fault(QStringLiteral("get_live_categories"), f);
        r = run_tool({QStringLiteral("load"), server_, QStringLiteral("user")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out.size(), 1);
        QVERIFY2(r.err.contains("Error fetching Xtream Codes: 500"), r.err.constData());
        QVERIFY2(!r.err.contains("T00l"), r.err.constData());
    }

    void series_and_movie() {
        provider_->set_action_body(QStringLiteral("get_series_info"),
                                   QByteArray("{\"info\":{\"cover\":\"c.jpg\"},\"episodes\":{\"2\":[{\"id\":\"21\","
                                              "\"title\":\"B\",\"info\":{\"plot\":\"p\","
                                              "\"duration\":\"10:00\"}}],\"1\":[{\"id\":11,\"title\":\"A\"}]}}"));
        Run r = run_tool({QStringLiteral("series"), server_, QStringLiteral("user"), QStringLiteral("5")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 1);
        // Compared on the raw text because QJsonObject sorts its keys: once parsed, "Season 1"
        // would come first whatever the tool had printed.
        QVERIFY(r.out[0].indexOf("\"Season 2\"") < r.out[0].indexOf("\"Season 1\""));  // server order kept
        const QJsonObject o = object_of(r.out[0]);
        // The answer holds the relative "c.jpg"; the tool must put the server's address in front.
        QCOMPARE(o.value(QStringLiteral("info")).toObject().value(QStringLiteral("cover")).toString(),
                 server_ + "/c.jpg");
        const QJsonObject episode =
            o.value(QStringLiteral("seasons")).toObject().value(QStringLiteral("Season 2")).toArray().at(0).toObject();
        QCOMPARE(episode.value(QStringLiteral("plot")).toString(), QStringLiteral("p"));
        QCOMPARE(episode.value(QStringLiteral("duration")).toString(), QStringLiteral("10:00"));
        // The answer names no file type for this episode, and the address then ends in ".mp4".
        QVERIFY(episode.value(QStringLiteral("url")).toString().contains(QStringLiteral("/series/user/***/21.mp4")));

        provider_->set_action_body(QStringLiteral("get_vod_info"),
                                   QByteArray("{\"info\":{\"plot\":\"x\",\"director\":\"D\"}}"));
        r = run_tool({QStringLiteral("vod"), server_, QStringLiteral("user"), QStringLiteral("1000001")});
        QCOMPARE(r.code, 0);
        const QJsonObject movie = object_of(r.out.value(0));
        // The answer has two fields, yet six keys are printed. For a missing key isNull() would be
        // false, so the check on "actors" shows that the key is there with the value null.
        QCOMPARE(movie.keys().size(), 6);
        QCOMPARE(movie.value(QStringLiteral("director")).toString(), QStringLiteral("D"));
        QVERIFY(movie.value(QStringLiteral("actors")).isNull());

        // Here "info" is a list where an object is needed: the tool prints the JSON word null and
        // exits with 1.
        provider_->set_action_body(QStringLiteral("get_vod_info"), QByteArray("{\"info\":[\"x\"]}"));
        r = run_tool({QStringLiteral("vod"), server_, QStringLiteral("user"), QStringLiteral("1000001")});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QList<QByteArray>{"null"});
    }

    void m3u_files() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.m3u"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1 group-title=\"G\",One\nhttp://s/1\nhttp://s/2\n");
        // Closing writes out the buffered text; the tool, a separate process, could otherwise find
        // the file empty.
        f.close();
        Run r = run_tool({QStringLiteral("m3u"), path}, std::nullopt);
        QCOMPARE(r.code, 0);
        // The second address has no #EXTINF line of its own and still makes a record.
        QCOMPARE(r.out.size(), 2);
        QCOMPARE(object_of(r.out[0]).value(QStringLiteral("group")).toString(), QStringLiteral("G"));
        QVERIFY(object_of(r.out[1]).value(QStringLiteral("stream_id")).isNull());
        r = run_tool({QStringLiteral("m3u"), dir.filePath(QStringLiteral("missing.m3u"))}, std::nullopt);
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
    }

    // A provider's playlist lists live channels as "http://host/USER/PASSWORD/ID": the tool prints them masked,
    // whether the playlist is read from its address or from a file.
    void m3u_masks_the_playlists_password_data() {
        QTest::addColumn<bool>("from_file");
        QTest::newRow("address") << false;
        QTest::newRow("file") << true;
    }
    void m3u_masks_the_playlists_password() {
        QFETCH(bool, from_file);
        // Becomes "T00l%20Secret%26%23". Left raw, the "&" would end the password in the query and
        // the "#" would begin a fragment.
        const QByteArray encoded = QUrl::toPercentEncoding(secret);
        const QByteArray live = server_.toUtf8() + "/user/" + encoded;
        const QByteArray logo = server_.toUtf8() + "/logo.php?username=user&password=" + encoded + "&id=1";
        provider_->set_action_body(QStringLiteral("m3u"), "#EXTM3U\n#EXTINF:-1 tvg-logo=\"" + logo + "\",One\n" + live +
                                                              "/101\n#EXTINF:-1,Two\n" + live + "/102.ts\n");
        QString source = server_ + QStringLiteral("/get.php?username=user&password=") + QString::fromLatin1(encoded);
        QTemporaryDir dir;
        if (from_file) {
            QFile f(dir.filePath(QStringLiteral("provider.m3u")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(provider_->m3u_body());
            source = f.fileName();
        }
        // No password is passed in the environment. In the file case the source's name does not
        // hold it either, so the tool has to find it in the playlist's own text.
        const Run r = run_tool({QStringLiteral("m3u"), source}, std::nullopt);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.size(), 2);
        QCOMPARE(object_of(r.out[0]).value(QStringLiteral("url")).toString(),
                 server_ + QStringLiteral("/user/***/101"));
        QCOMPARE(object_of(r.out[1]).value(QStringLiteral("url")).toString(),
                 server_ + QStringLiteral("/user/***/102.ts"));
        QCOMPARE(object_of(r.out[0]).value(QStringLiteral("logo")).toString(),
                 server_ + QStringLiteral("/logo.php?username=user&password=***&id=1"));
        const QByteArray all = r.out.join('\n') + r.err;
        QVERIFY2(!all.contains(encoded) && !all.contains(secret.toUtf8()), all.constData());
    }

    void bad_usage_data() {
        // Each row is wrong in one way. "--bench" and "--summary" are options that load accepts,
        // given here to another command; the last row's arguments are complete and just the
        // environment variable is missing.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("with_password");
        QTest::newRow("nothing") << QStringList{} << true;
        QTest::newRow("unknown command") << QStringList{"list", "s", "u"} << true;
        QTest::newRow("load missing user") << QStringList{"load", "s"} << true;
        QTest::newRow("series missing id") << QStringList{"series", "s", "u"} << true;
        QTest::newRow("bench with series") << QStringList{"series", "s", "u", "1", "--bench"} << true;
        QTest::newRow("summary with m3u") << QStringList{"m3u", "x", "--summary"} << true;
        QTest::newRow("unknown option") << QStringList{"load", "s", "u", "--fast"} << true;
        QTest::newRow("no password in the environment") << QStringList{"load", "s", "u"} << false;
    }
    void bad_usage() {
        QFETCH(QStringList, args);
        QFETCH(bool, with_password);
        const Run r = run_tool(args, with_password ? std::optional<QString>(secret) : std::nullopt);
        // Wrong usage has its own exit code, 2, apart from the 1 of a failed load, and it is
        // reported as exactly one line on standard error.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(r.err.startsWith("velto-catalogue: "));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueTool)
#include "test_catalogue_tool.moc"
