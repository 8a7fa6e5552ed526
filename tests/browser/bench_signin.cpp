// Signs in through the real window against a large generated catalogue and prints how long it took from the
// LOGIN press to the home page, and the longest stall of the GUI thread meanwhile.
//   bench_signin [runs] [percent of the full catalogue]     (run inside scripts/headless-session.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "browser_fixture.h"

using namespace velto;
using namespace velto::testing;

namespace {

struct Run {
    double to_home_ms = 0;
    double longest_stall_ms = 0;
    int records = 0;
    double stall_at_ms = 0;
};

Run sign_in_once(const LocalProvider& provider) {
    Run run;
    UI window;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    fill_login(window, provider.server_url(), QStringLiteral("user"), QStringLiteral("pass"));
    QCoreApplication::processEvents();

    // A 10 ms timer whose lateness is the time the GUI thread could not run it.
    QElapsedTimer since_tick;
    qint64 longest = 0;
    qint64 longest_at = 0;
    QElapsedTimer* clock_ptr = nullptr;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 late = since_tick.nsecsElapsed() - 10'000'000;
        if (late > longest) {
            longest = late;
            longest_at = clock_ptr != nullptr ? clock_ptr->elapsed() : -1;
        }
        since_tick.restart();
    });

    QElapsedTimer clock;
    clock_ptr = &clock;
    bool home = false;
    QObject::connect(window.content_stack, &QStackedWidget::currentChanged,
                     [&] { home = home || on_home_page(window); });
    since_tick.start();
    ticker.start();
    clock.start();
    QTest::mouseClick(window.login_submit_btn, Qt::LeftButton);
    while (!on_home_page(window) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.to_home_ms = double(clock.nsecsElapsed()) / 1e6;
    // A little more, so a stall right after the switch is seen too.
    QTest::qWait(200);
    ticker.stop();
    run.longest_stall_ms = double(std::max<qint64>(longest, 0)) / 1e6;
    run.records = int(window.channels.size());
    run.stall_at_ms = double(longest_at);
    return run;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int percent = argc > 2 ? std::clamp(atoi(argv[2]), 1, 100) : 100;
    QString error;
    if (!load_app_config(QProcessEnvironment::systemEnvironment(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    set_log_sink([](const QString&) {});

    LocalProvider provider;
    if (!provider.start()) return 1;
    CatalogueShape shape;
    shape.live = 20000 * percent / 100;
    shape.movies = 100000 * percent / 100;
    shape.series = 30000 * percent / 100;
    provider.generate_catalogue(shape);
    (void)provider.action_body(QStringLiteral("get_vod_streams"));  // built before the clock starts

    QList<double> to_home;
    QList<double> stalls;
    for (int i = 0; i < runs; ++i) {
        const Run run = sign_in_once(provider);
        std::printf("run %d: %d records, LOGIN to home page %.0f ms, longest GUI stall %.1f ms (at %.0f ms)\n", i + 1,
                    run.records, run.to_home_ms, run.longest_stall_ms, run.stall_at_ms);
        std::fflush(stdout);
        to_home << run.to_home_ms;
        stalls << run.longest_stall_ms;
    }
    std::printf(
        "median of %d runs: LOGIN to home page %.0f ms (target < 1500), longest GUI stall %.1f ms "
        "(target <= 100)\n",
        runs, median(to_home), median(stalls));
    return 0;
}
