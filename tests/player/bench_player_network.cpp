// Prints, as medians over N runs against the local provider on loopback:
//   - the time from a dropped connection to the picture moving again, for a movie and a live channel;
//   - the longest stall of the GUI thread while an item opens against a server that waits 5 s before
//     answering (its first connection only, and every connection), opening through the relay and with
//     the engine opening the address itself.
//   bench_player_network [runs]     (run inside scripts/headless-session.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "gui_watch.h"
#include "local_provider.h"
#include "player/player.h"
#include "player/stream_recovery.h"
#include "player_test_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool wait_for(const std::function<bool()>& condition, int timeout_ms) { return QTest::qWaitFor(condition, timeout_ms); }

// Plays an item whose connections the provider cuts; returns ms from the first end of media to the first
// position report after the reopen that moves forward from where the item was restored to (-1: never).
double drop_to_moving(LocalProvider& provider, const QString& url, bool live, const Fault& fault) {
    provider.clear_faults();
    provider.set_fault(QStringLiteral("stream"), fault);
    HostWindow host;
    if (!host.show_active()) return -1;
    Player* p = host.player;
    p->set_live_player(live);
    QElapsedTimer since_drop;
    qint64 from = -1;  // the first report after the reopen is measured from here
    double result = -1;
    QObject::connect(p->media_player, &QMediaPlayer::mediaStatusChanged, &host, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia && !since_drop.isValid()) since_drop.start();
    });
    QObject::connect(p->media_player, &QMediaPlayer::positionChanged, &host, [&](qint64 pos) {
        if (!since_drop.isValid() || result >= 0) return;
        if (p->recovery->phase() != StreamRecovery::Phase::Playing) return;
        if (p->recovery->reconnect_seek_target() > 0) return;  // not restored yet
        if (from < 0) {
            from = pos;
        } else if (pos > from) {
            result = since_drop.nsecsElapsed() / 1e6;
        }
    });
    p->play(url, QStringLiteral("bench"));
    wait_for([&] { return result >= 0; }, 90000);
    p->stop();
    provider.clear_faults();
    return result;
}

// Longest GUI stall from play() until positions move.
double open_stall(LocalProvider& provider, const QString& url, const Fault& fault, bool check) {
    provider.clear_faults();
    provider.set_fault(QStringLiteral("stream"), fault);
    HostWindow host;
    if (!host.show_active()) return -1;
    Player* p = host.player;
    p->set_stream_check_for_testing(check);
    GuiWatch watch;
    watch.start();
    p->play(url, QStringLiteral("bench"));
    const bool moved = wait_for(
        [&] {
            return p->media_player->playbackState() == QMediaPlayer::PlayingState && p->media_player->position() > 300;
        },
        60000);
    watch.stop();
    p->stop();
    provider.clear_faults();
    return moved ? watch.longest_lateness_ms() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    select_media_backend();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir data_dir;
    if (!data_dir.isValid() || !prepare_test_environment(data_dir)) return 1;
    set_log_sink([](const QString&) {});  // the player's console lines would drown the figures
    LocalProvider provider;
    if (!provider.start()) return 1;

    const QString movie = provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4"));
    const QString live = provider.stream_url(QStringLiteral("live"), QStringLiteral("1"), QStringLiteral("ts"));
    const qint64 movie_size = QFileInfo(LocalProvider::media_dir() + QStringLiteral("/long.mp4")).size();

    std::vector<double> movie_back, live_back, first_slow_checked, first_slow_unchecked, all_slow_checked,
        all_slow_unchecked;
    for (int i = 0; i < runs; ++i) {
        movie_back.push_back(drop_to_moving(
            provider, movie, false, Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = movie_size / 5, .count = 1}));
        live_back.push_back(drop_to_moving(provider, live, true,
                                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 188 * 600, .count = 1}));
        const Fault first_slow{.kind = Fault::Kind::Slow, .delay_ms = 5000, .count = 1};
        const Fault all_slow{.kind = Fault::Kind::Slow, .delay_ms = 5000};
        first_slow_checked.push_back(open_stall(provider, movie, first_slow, true));
        first_slow_unchecked.push_back(open_stall(provider, movie, first_slow, false));
        all_slow_checked.push_back(open_stall(provider, movie, all_slow, true));
        all_slow_unchecked.push_back(open_stall(provider, movie, all_slow, false));
        std::fprintf(stderr, "run %d done\n", i + 1);
    }
    std::printf("player on a dropping network, medians of %d runs (loopback):\n", runs);
    std::printf("  drop to picture moving again, movie:        %8.0f ms\n", median(movie_back));
    std::printf("  drop to picture moving again, live channel: %8.0f ms\n", median(live_back));
    std::printf("  longest GUI stall opening, server waits 5 s on its first connection:\n");
    std::printf("    opening through the relay:                %8.1f ms\n", median(first_slow_checked));
    std::printf("    engine opening the address itself:        %8.1f ms\n", median(first_slow_unchecked));
    std::printf("  longest GUI stall opening, server waits 5 s on every connection:\n");
    std::printf("    opening through the relay:                %8.1f ms\n", median(all_slow_checked));
    std::printf("    engine opening the address itself:        %8.1f ms\n", median(all_slow_unchecked));
    return 0;
}
