// Signs in through the real window against a large generated catalogue and prints how long it took from the
// LOGIN press to the home page, and the longest stall of the GUI thread meanwhile.
//   bench_signin [runs] [percent of the full catalogue]     (run inside scripts/headless-session.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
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

    StallMeter meter(10);
    QElapsedTimer clock;
    bool home = false;
    QObject::connect(window.content_stack, &QStackedWidget::currentChanged,
                     [&] { home = home || on_home_page(window); });
    meter.start();
    clock.start();
    QTest::mouseClick(window.login_submit_btn, Qt::LeftButton);
    while (!on_home_page(window) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.to_home_ms = ms_since(clock);
    // A little more, so a stall right after the switch is seen too.
    QTest::qWait(200);
    run.longest_stall_ms = meter.stop_ms();
    run.records = int(window.channels.size());
    run.stall_at_ms = meter.longest_at_ms();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = int_argument(argc, argv, 1, 5, 1, 100000);
    const int percent = int_argument(argc, argv, 2, 100, 1, 100);
    LocalProvider provider;
    if (!prepare_bench(
            provider,
            {.live = 20000 * percent / 100, .movies = 100000 * percent / 100, .series = 30000 * percent / 100}))
        return 1;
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
