// The stream list reader alone, on one thread, without a network: a generated movie list is read piece by
// piece as the loader reads an answer, and the entries are only counted. Prints the median time, MB/s and
// nanoseconds per entry. Usage: bench_stream_list [MOVIES] [RUNS]   (default 500000 movies, 7 runs)
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue.h"
#include "playlist/stream_list_reader.h"

namespace sl = velto::stream_list;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int movies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    velto::testing::CatalogueShape shape;
    shape.movies = movies;
    const auto catalogue = velto::testing::detail::build_catalogue(shape, QStringLiteral("http://127.0.0.1:8080"));
    const QByteArray body = catalogue->bodies.value(QStringLiteral("get_vod_streams"));
    constexpr qsizetype piece = qsizetype(1) << 20;  // what the HTTP helper hands over at most
    const sl::Keys keys{"stream_icon", "added", "stream_id"};

    std::vector<double> times;
    std::size_t entries = 0;
    QByteArray work(body.size() + 64, Qt::Uninitialized);
    for (int run = 0; run < runs; ++run) {
        // The reader changes its input in place: each run reads a fresh copy (not timed).
        std::memcpy(work.data(), body.constData(), static_cast<std::size_t>(body.size()));
        entries = 0;
        QElapsedTimer timer;
        timer.start();
        sl::IncrementalReader reader(keys, [&](const sl::Entry&) { ++entries; });
        for (qsizetype at = 0; at < body.size(); at += piece)
            reader.feed(work.data() + at, std::min(piece, body.size() - at));
        const sl::Outcome outcome = reader.finish();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!outcome.valid_json || outcome.stop) {
            std::fprintf(stderr, "the generated list did not read whole: %s\n", qPrintable(outcome.json_error));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%zu entries, %.1f MB: median %.1f ms over %d runs (best %.1f), %.0f MB/s, %.0f ns per entry\n",
                entries, double(body.size()) / 1e6, median, runs, times.front(), double(body.size()) / 1e3 / median,
                median * 1e6 / double(entries));
    return 0;
}
