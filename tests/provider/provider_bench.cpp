// Prints how long the local provider takes to generate and serve large catalogues.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <ctime>
#include <memory>

#include "local_provider.h"

namespace {

// Blocks in a local event loop until the reply finishes, so the returned milliseconds cover the
// request, the whole transfer and the copy of the body out of the reply.
qint64 download(QNetworkAccessManager& nam, const QString& url, qint64* bytes) {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(url))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *bytes = reply->readAll().size();
    return clock.elapsed();
}

void run(QNetworkAccessManager& nam, const char* label, const velto::testing::CatalogueShape& shape) {
    velto::testing::LocalProvider provider;
    provider.start();
    QElapsedTimer clock;
    clock.start();
    // Processor time is taken beside the wall clock: the two figures part when the work waits or
    // is spread over threads.
    const std::clock_t cpu = std::clock();
    // The server already runs here, so the catalogue is built inside this call and the clock
    // measures the building itself, not just the storing of the shape.
    provider.generate_catalogue(shape);
    const qint64 generated = clock.elapsed();
    std::printf("%s: generated in %lld ms (%.0f ms of processor time)\n", label, generated,
                1000.0 * double(std::clock() - cpu) / CLOCKS_PER_SEC);
    // Starts from the generation time, so the last line printed is generation plus the three
    // downloads.
    qint64 total = generated;
    for (const char* action : {"get_live_streams", "get_vod_streams", "get_series"}) {
        qint64 bytes = 0;
        const qint64 ms = download(nam, provider.api_url(QString::fromLatin1(action)), &bytes);
        total += ms;
        std::printf("  %-17s %9.1f MB served in %5lld ms\n", action, double(bytes) / 1e6, ms);
    }
    std::printf("  generate + serve: %lld ms\n", total);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QNetworkAccessManager nam;
    run(nam, "20k live + 100k movies + 30k series", {.live = 20000, .movies = 100000, .series = 30000});
    run(nam, "500k movies", {.live = 0, .movies = 500000, .series = 0});
    return 0;
}
