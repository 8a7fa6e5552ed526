// From a poster to the picture and back, through the real window against the local provider, with the
// median over several runs of:
//   poster click -> detail page painted with the record's own texts
//   PLAY NOW -> first video frame;  Back -> detail page painted
//   live channel click -> first video frame;  next channel (zapping) -> first video frame
// and the longest stall of the GUI thread during each.
//   bench_details [runs]     (run inside scripts/headless-session.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <algorithm>
#include <cstdio>
#include <map>

#include "bench_support.h"
#include "browser_fixture.h"
#include "player/player.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Counts paints of a widget.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(o, e);
    }
};

// Counts valid frames a player's video surface receives.
struct FrameSpy {
    explicit FrameSpy(Player* player) {
        QObject::connect(player->video_widget->videoSink(), &QVideoSink::videoFrameChanged, player,
                         [this](const QVideoFrame& frame) {
                             if (frame.isValid()) ++frames;
                         });
    }
    int frames = 0;
};

bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Step {
    QList<double> ms;
    QList<double> stall_ms;
};

// Runs `action` and waits for `done`; records the time and the longest stall.
void measure(Step& step, const std::function<void()>& action, const std::function<bool()>& done) {
    StallMeter meter(5);
    QCoreApplication::processEvents();
    meter.start();
    QElapsedTimer clock;
    clock.start();
    action();
    const bool ok = wait_until(done);
    step.ms << (ok ? ms_since(clock) : -1);
    // A little more, so a stall right after the switch is seen too.
    QTest::qWait(100);
    step.stall_ms << meter.stop_ms();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int runs = int_argument(argc, argv, 1, 5, 1, 100000);
    LocalProvider provider;
    if (!prepare_bench(provider, {.live = 200, .movies = 2000, .series = 300})) return 1;
    QFile::remove(RESUME_FILE());

    UI window;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    if (!sign_in(window, provider)) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    std::map<QString, Step> steps;
    const QStringList order{"poster click -> detail page", "PLAY NOW -> first frame", "Back -> detail page",
                            "live click -> first frame", "zapping -> first frame"};
    PaintSpy detail_paints(window.detail_page);
    FrameSpy vod_frames(window.vod_player);
    FrameSpy live_frames(window.live_player);

    for (int run = 0; run < runs; ++run) {
        QTest::mouseClick(window.btn_movies, Qt::LeftButton);
        QTest::qWait(300);
        const QModelIndex poster = window.grid_view->model()->index(run, 0);
        const ChannelPtr movie = poster.data(Qt::UserRole).value<ChannelPtr>();

        int paints = detail_paints.paints;
        measure(
            steps[order[0]],
            [&] {
                // The grid's own click handling opens the page; without it on the grid, the handler directly.
                const QRect r = window.grid_view->visualRect(poster);
                QTest::mouseClick(window.grid_view->viewport(), Qt::LeftButton, {}, r.center());
                if (window.content_stack->currentWidget() != window.detail_page) window.handle_detail_view(movie);
            },
            [&] {
                return window.content_stack->currentWidget() == window.detail_page &&
                       window.detail_title->text() == movie->name() && detail_paints.paints > paints;
            });
        // The server's details, before playing.
        wait_until([&] { return !window.detail_plot->text().startsWith(QStringLiteral("Loading")); });

        int frames = 0;
        measure(
            steps[order[1]],
            [&] {
                QTest::mouseClick(window.detail_play_btn, Qt::LeftButton);
                frames = vod_frames.frames;
            },
            [&] { return vod_frames.frames > frames; });
        QTest::qWait(300);

        paints = detail_paints.paints;
        measure(
            steps[order[2]], [&] { emit window.vod_player->back_requested(); },
            [&] {
                return window.content_stack->currentWidget() == window.detail_page && detail_paints.paints > paints;
            });
        window.stop_and_back();

        QTest::mouseClick(window.btn_live, Qt::LeftButton);
        QTest::qWait(300);
        const QModelIndex channel = window.live_list_view->model()->index(run * 2, 0);
        measure(
            steps[order[3]],
            [&] {
                const QRect r = window.live_list_view->visualRect(channel);
                QTest::mouseClick(window.live_list_view->viewport(), Qt::LeftButton, {}, r.center());
                if (window.current_channel != channel.data(Qt::UserRole).value<ChannelPtr>())
                    window.on_live_item_click(channel);
                frames = live_frames.frames;
            },
            [&] { return live_frames.frames > frames; });
        QTest::qWait(300);
        measure(
            steps[order[4]],
            [&] {
                emit window.live_player->next_requested();
                frames = live_frames.frames;
            },
            [&] { return live_frames.frames > frames; });
        QTest::qWait(300);

        std::printf("run %d:", run + 1);
        for (const QString& name : order)
            std::printf("  %s %.0f ms (stall %.0f)", qPrintable(name), steps[name].ms.last(),
                        steps[name].stall_ms.last());
        std::printf("\n");
        std::fflush(stdout);
        window.stop_all_players();
    }

    std::printf(
        "median of %d runs (targets on loopback: detail page < 50 ms, first frame < 1500 ms, zapping < 1000 ms, "
        "no stall > 100 ms):\n",
        runs);
    for (const QString& name : order)
        std::printf("  %-30s %7.0f ms   longest GUI stall %6.0f ms\n", qPrintable(name), median(steps[name].ms),
                    median(steps[name].stall_ms));
    window.stop_all_players();
    return 0;
}
