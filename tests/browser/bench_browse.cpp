// Browsing a huge catalogue in the real window: how long a keystroke in the Movies view and on the home page
// takes (text change to the refilled list or results page painted), how long a switch to the Movies view
// takes, and the longest stall of the GUI thread while a 10-letter word is typed one letter every 100 ms.
//   bench_browse [rounds] [percent of the full catalogue]     (run inside scripts/headless-session.sh)
// The full catalogue: 500,000 movies, 20,000 live channels, 30,000 series.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "browser/catalogue_index.h"
#include "browser_fixture.h"

using namespace velto;
using namespace velto::testing;

namespace {

const QString kWord = QStringLiteral("lighthouse");

// Lets the queued work of the last action run (delayed item layout, deferred deletions), then paints `page`.
void settle_and_paint(QWidget* page) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->repaint();
}

// One letter typed into the search box, as a key press, until `page` is painted with the result.
double keystroke(UI& window, QChar letter, QWidget* page) {
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(window.search_input, letter.toLatin1());
    settle_and_paint(page);
    return ms_since(clock);
}

void clear_search(UI& window, QWidget* page) {
    window.search_input->clear();
    settle_and_paint(page);
}

// The longest lateness of a 10 ms timer while the word is typed a letter every 100 ms.
double longest_stall_while_typing(UI& window) {
    StallMeter meter(10);
    int typed = 0;
    QTimer typist;
    typist.setInterval(100);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (typed < kWord.size()) QTest::keyClick(window.search_input, kWord[typed++].toLatin1());
    });
    meter.start();
    typist.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 100 * (kWord.size() + 2))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    typist.stop();
    return meter.stop_ms();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = int_argument(argc, argv, 1, 3, 1, 100000);
    const int percent = int_argument(argc, argv, 2, 100, 1, 100);
    LocalProvider provider;
    if (!prepare_bench(
            provider,
            {.live = 20000 * percent / 100, .movies = 500000 * percent / 100, .series = 30000 * percent / 100}))
        return 1;

    UI window;
    window.resize(1600, 1000);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    if (!sign_in(window, provider, 300000)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    QElapsedTimer index_clock;
    index_clock.start();
    if (!QTest::qWaitFor([&] { return window.ready_catalogue_index() != nullptr; }, 120000)) {
        std::fprintf(stderr, "the catalogue index was not built\n");
        return 1;
    }
    std::printf("%lld records; search index ready %.0f ms after the home page\n",
                static_cast<long long>(window.channels.size()), ms_since(index_clock));

    QList<double> view_keys;
    QList<double> home_keys;
    QList<double> switches;
    for (int round = 0; round < rounds; ++round) {
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        settle_and_paint(window.content_stack);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window.btn_movies, Qt::LeftButton);
        settle_and_paint(window.content_stack);
        switches << ms_since(clock);

        for (QChar letter : kWord) view_keys << keystroke(window, letter, window.grid_view->viewport());
        clear_search(window, window.grid_view->viewport());

        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        for (QChar letter : kWord) home_keys << keystroke(window, letter, window.search_results_page);
        clear_search(window, window.content_stack);
    }

    QTest::mouseClick(window.btn_movies, Qt::LeftButton);
    settle_and_paint(window.content_stack);
    const double stall_view = longest_stall_while_typing(window);
    clear_search(window, window.content_stack);
    QTest::mouseClick(window.btn_home, Qt::LeftButton);
    settle_and_paint(window.content_stack);
    const double stall_home = longest_stall_while_typing(window);
    clear_search(window, window.content_stack);

    std::printf("median of %d keystrokes in the Movies view: %.1f ms (target < 16)\n", int(view_keys.size()),
                median(view_keys));
    std::printf("median of %d keystrokes on the home page: %.1f ms (target < 50)\n", int(home_keys.size()),
                median(home_keys));
    std::printf("median of %d switches to the Movies view: %.1f ms (target < 100)\n", int(switches.size()),
                median(switches));
    std::printf(
        "longest GUI stall typing \"%s\" a letter every 100 ms: Movies view %.1f ms, home page %.1f ms "
        "(target <= 100)\n",
        qPrintable(kWord), stall_view, stall_home);
    return 0;
}
