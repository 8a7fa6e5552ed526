// The player against a network that drops, refuses and never answers: real playback from the local
// provider, faults made by the provider, outcomes read from the engine, the resume file and the screen texts.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "gui_watch.h"
#include "local_provider.h"
#include "player/controls_overlay.h"
#include "player/loading_overlay.h"
#include "player/player.h"
#include "player/resume_store.h"
#include "player/stream_recovery.h"
#include "player/subtitle_label.h"
#include "player_test_support.h"
#include "playlist/channel.h"

using namespace velto;
using namespace velto::testing;

namespace {

constexpr int long_wait = 30000;

bool playing(Player* p) { return p->media_player->playbackState() == QMediaPlayer::PlayingState; }

// What a screen reader hears of the player, which holds the keyboard during playback.
QString description(Player* p) { return QAccessible::queryAccessibleInterface(p)->text(QAccessible::Description); }

// The restore target a "Restoring position" line names, or -1.
qint64 restored_target(const LogCapture& log) {
    static const QRegularExpression pattern(QStringLiteral("^DEBUG: Restoring position via .* to (\\d+)ms$"));
    for (const QString& line : log.lines()) {
        const auto m = pattern.match(line);
        if (m.hasMatch()) return m.captured(1).toLongLong();
    }
    return -1;
}

// The entry the resume file holds for a key.
std::optional<ResumeValue> stored_entry(const QString& key) {
    const ResumeReadResult read = read_resume_file(RESUME_FILE());
    return read.data ? read.data->get(key) : std::nullopt;
}

// Positions the engine reported, and where it was when the connection dropped (the first end of media).
struct PositionTrace {
    QObject guard;  // the connections end with the trace
    qint64 last_before_end = 0;
    bool ended = false;
    QElapsedTimer since_end;
    QList<qint64> after_end;  // positions reported after the drop

    void follow(QMediaPlayer* engine) {
        QObject::connect(engine, &QMediaPlayer::positionChanged, &guard, [this, engine](qint64 pos) {
            // The report of exactly the duration just before the end is the engine's, not the stream's.
            if (!ended && pos > 0 && pos != engine->duration()) last_before_end = pos;
            if (ended) after_end.append(pos);
        });
        QObject::connect(engine, &QMediaPlayer::mediaStatusChanged, &guard, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && !ended) {
                ended = true;
                since_end.start();
            }
        });
    }
};

}  // namespace

class TestPlayerNetwork : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(prepare_run());
        QVERIFY(QFile::exists(media_path("long.mp4")));
        provider.set_credentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
        QVERIFY(provider.start());
        QVERIFY(provider.start_tls());
        QVERIFY(LocalProvider::trust_tls_certificate());
        elsewhere.set_credentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
        QVERIFY(elsewhere.start());
    }

    void init() {
        QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")).clear();
        QFile::remove(RESUME_FILE());
        provider.clear_faults();
        provider.clear_request_log();
        QVERIFY(open_host());
    }

    void cleanup() {
        close_host();
        provider.clear_faults();
    }

    void a_movie_cut_mid_way_continues_from_where_it_broke() {
        Player* p = host->player;
        // The connection ends after a fifth of the file, about eight seconds into the movie; the engine reads
        // the very connection opened before it was given the item.
        const qint64 size = QFileInfo(media_path("long.mp4")).size();
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = size / 5, .count = 1});
        PositionTrace trace;
        trace.follow(p->media_player);
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("cut"));
        QTRY_VERIFY_WITH_TIMEOUT(trace.ended, 60000);
        QVERIFY(trace.last_before_end > 3000);
        QVERIFY(log->contains(QStringLiteral("treating it as a dropped connection")));
        QVERIFY(log->has_line(QStringLiteral("DEBUG: Retrying playback (1/5) in 2000ms...")));
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("Connection lost. Retrying... (1)"));
        QVERIFY(p->subtitle_label->isVisible());
        // The message window never has the keyboard: the player, which has it, says the message.
        QCOMPARE(description(p), QStringLiteral("Connection lost. Retrying... (1)"));

        // Back at the place where it broke, and moving again.
        QTRY_VERIFY_WITH_TIMEOUT(restored_target(*log) >= 0, long_wait);
        const qint64 target = restored_target(*log);
        QVERIFY2(qAbs(target - trace.last_before_end) <= 2000,
                 qPrintable(QStringLiteral("restored to %1, broke at %2").arg(target).arg(trace.last_before_end)));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > target + 300, long_wait);
        const qint64 back_after_ms = trace.since_end.elapsed();
        QVERIFY(p->media_player->position() < target + 4000);
        // It went straight back there: the part before the break was not played again.
        QStringList seen;
        for (qint64 pos : trace.after_end) seen << QString::number(pos);
        for (qint64 pos : trace.after_end)
            QVERIFY2(pos < 1000 || pos > target - 2000,
                     qPrintable(QStringLiteral("played %1 again: %2").arg(pos).arg(seen.join(QLatin1Char(' ')))));
        QVERIFY2(back_after_ms < 2000 + 6000, qPrintable(QString::number(back_after_ms)));
        QCOMPARE(p->recovery->retry_count(), 1);
        QTRY_COMPARE(description(p), Player::keys_description());  // the message has gone
        QVERIFY(log->contains(QStringLiteral("DEBUG: Reconnecting to ")));
        qInfo("picture moving again %lld ms after the drop (first retry waits 2000 ms)", back_after_ms);
        for (const QString& line : log->lines()) QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    }

    void a_drop_leaves_the_last_real_position() {
        Player* p = host->player;
        const qint64 size = QFileInfo(media_path("long.mp4")).size();
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = size / 3});
        PositionTrace trace;
        trace.follow(p->media_player);
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("left"));
        QTRY_VERIFY_WITH_TIMEOUT(trace.ended, 60000);
        QVERIFY(trace.last_before_end > min_saved_position_ms);
        QCOMPARE(p->recovery->phase(), StreamRecovery::Phase::Waiting);
        // Leaving while it waits to reconnect: the engine reads the duration (or 0), the item was elsewhere.
        p->stop();
        const qint64 saved = p->get_resume_position(QStringLiteral("left"));
        QVERIFY2(qAbs(saved - trace.last_before_end) <= 2000,
                 qPrintable(QStringLiteral("saved %1, broke at %2").arg(saved).arg(trace.last_before_end)));
        QVERIFY(saved < p->effective_duration() - 5000);
        QVERIFY(!p->recovery->retry_pending());
    }

    // Left while its stream is slow to answer, the engine has no source and may know no duration: the entry
    // still says how long the item is, or the item would be drawn as watched to its end.
    void leaving_an_item_while_it_opens_keeps_its_duration_data() {
        QTest::addColumn<bool>("after_a_drop");
        QTest::newRow("resumed on a later visit") << false;
        QTest::newRow("reopened after drops") << true;
    }
    void leaving_an_item_while_it_opens_keeps_its_duration() {
        QFETCH(bool, after_a_drop);
        Player* p = host->player;
        const QString url = provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4"));
        const QString key = QStringLiteral("opening");
        const Fault slow{.kind = Fault::Kind::Slow, .delay_ms = 10000};
        qint64 left_at = 0;
        if (after_a_drop) {
            const qint64 size = QFileInfo(media_path("long.mp4")).size();
            provider.set_fault(QStringLiteral("stream"),
                               Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = size / 3, .count = 1});
            p->play(url, key);
            QTRY_VERIFY_WITH_TIMEOUT(p->recovery->phase() == StreamRecovery::Phase::Waiting, 60000);
            left_at = p->recovery->reconnect_seek_target();
            QVERIFY2(left_at > min_saved_position_ms, qPrintable(QString::number(left_at)));
            // The reopen is answered, then cut before the engine has read the header: the engine fails to open
            // it and from then on reads a duration of 0.
            provider.set_fault(QStringLiteral("stream"),
                               Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 1000, .count = 1});
            QTRY_VERIFY_WITH_TIMEOUT(p->recovery->retry_count() == 2, long_wait);
            QCOMPARE(p->recovery->phase(), StreamRecovery::Phase::Waiting);
            // The next reopen waits for a server that has become slow.
            provider.set_fault(QStringLiteral("stream"), slow);
            QTRY_VERIFY_WITH_TIMEOUT(p->checking_stream(), long_wait);
            QCOMPARE(p->recovery->phase(), StreamRecovery::Phase::Reloading);
        } else {
            // The first visit leaves it far enough in to be asked about resuming.
            p->play(url, key);
            QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, long_wait);
            p->set_position(32000);
            QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 32500, long_wait);
            p->stop();
            const auto first = stored_entry(key);
            QVERIFY(first && first->duration);
            QVERIFY2(qAbs(*first->duration - 45000) < 500, first->raw.constData());
            QVERIFY(resume_worth_asking(first->pos));
            // The next visit resumes it (the answer was yes), from a server that has become slow.
            left_at = first->pos;
            provider.set_fault(QStringLiteral("stream"), slow);
            p->play(url, key, left_at);
            QVERIFY(p->checking_stream());
        }
        QTest::qWait(300);
        QVERIFY(p->loading_overlay->isVisible());
        p->stop();  // what Back does
        const auto entry = stored_entry(key);
        QVERIFY(entry);
        QCOMPARE(entry->pos, left_at);
        QVERIFY2(entry->duration && qAbs(*entry->duration - 45000) < 500, entry->raw.constData());
    }

    // Right while it waits to reconnect: the engine holds a dead source and reads 0 or the duration; the
    // reopen goes 10 s past where it broke, and leaving keeps that place.
    void a_seek_while_waiting_to_reconnect_is_where_the_reopen_goes() {
        Player* p = host->player;
        const qint64 size = QFileInfo(media_path("long.mp4")).size();
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = size / 4, .count = 1});
        PositionTrace trace;
        trace.follow(p->media_player);
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("skip"));
        QTRY_VERIFY_WITH_TIMEOUT(p->recovery->phase() == StreamRecovery::Phase::Waiting, 60000);
        const qint64 broke = p->recovery->reconnect_seek_target();
        QVERIFY2(broke > 3000, qPrintable(QString::number(broke)));
        p->seek_relative(10000);
        QCOMPARE(p->recovery->reconnect_seek_target(), broke + 10000);
        QTRY_VERIFY_WITH_TIMEOUT(restored_target(*log) >= 0, long_wait);
        QCOMPARE(restored_target(*log), broke + 10000);
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > broke + 10300, long_wait);
        p->stop();
        const qint64 saved = p->get_resume_position(QStringLiteral("skip"));
        QVERIFY2(saved >= broke + 10000 && saved < broke + 16000, qPrintable(QString::number(saved)));
    }

    // Space while the player waits to reconnect: the reopen still brings the item back where it broke.
    // Playing the dead source at once had it start again from the beginning, under the spinner.
    void play_while_waiting_to_reconnect_leaves_the_reopen_to_it() {
        Player* p = host->player;
        const qint64 size = QFileInfo(media_path("long.mp4")).size();
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = size / 4, .count = 1});
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("space"));
        QTRY_VERIFY_WITH_TIMEOUT(p->recovery->phase() == StreamRecovery::Phase::Waiting, 60000);
        const qint64 broke = p->recovery->reconnect_seek_target();
        QVERIFY2(broke > 3000, qPrintable(QString::number(broke)));
        const int requests = provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4"));
        for (int press = 0; press < 2; ++press) {
            p->toggle_play();
            QCOMPARE(p->recovery->phase(), StreamRecovery::Phase::Waiting);
            QCOMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        }
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), requests);
        QTRY_VERIFY_WITH_TIMEOUT(restored_target(*log) >= 0, long_wait);
        QCOMPARE(restored_target(*log), broke);
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > broke + 300, long_wait);
        QVERIFY2(p->media_player->position() < broke + 4000, qPrintable(QString::number(p->media_player->position())));
        QCOMPARE(p->overlay->play_pause_btn->text(), QStringLiteral("⏸"));
    }

    void a_live_channel_the_provider_closes_reconnects() {
        Player* p = host->player;
        p->set_live_player(true);
        // A few seconds of the channel, then the server closes the connection; once only (the check before
        // opening is the first of the two faulted requests).
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 188 * 600, .count = 2});
        p->play(provider.stream_url(QStringLiteral("live"), QStringLiteral("7"), QStringLiteral("ts")));
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("DEBUG: Live stream ended at ")), 90000);
        QVERIFY(log->has_line(QStringLiteral("DEBUG: Retrying playback (1/5) in 2000ms...")));
        QCOMPARE(p->recovery->reconnect_seek_target(), qint64(0));
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("DEBUG: Playback resumed after reconnecting")),
                                 long_wait);
        const qint64 at = p->media_player->position();
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > at + 1000, long_wait);
        QVERIFY(provider.request_count(QStringLiteral("/live/alice/s3cret/7.ts")) >= 3);
        QVERIFY(!log->contains(QStringLiteral("DEBUG: Restoring position")));
    }

    // Leaving a page stops its player and keeps the item; Play then starts that stream again from its start.
    // The engine read the first time through a relay that stopping closed, so its old address is dead.
    void play_after_stop_starts_the_stream_again() {
        Player* p = host->player;
        const QString path = QStringLiteral("/movie/alice/s3cret/long.mp4");
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("again"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 3000, long_wait);
        p->stop();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        const int requests = provider.request_count(path);
        log->clear();

        p->play();
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 300, long_wait);
        QVERIFY2(p->media_player->position() < 3000, qPrintable(QString::number(p->media_player->position())));
        QVERIFY(provider.request_count(path) > requests);
        // Still playing a while later, with no reconnection along the way.
        const qint64 at = p->media_player->position();
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > at + 1500, long_wait);
        QVERIFY2(!log->contains(QStringLiteral("Retrying playback")), qPrintable(log->joined()));
        QVERIFY(!log->contains(QStringLiteral("Restoring position")));
        QCOMPARE(p->recovery->retry_count(), 0);
        QVERIFY(!p->subtitle_label->text().contains(QStringLiteral("Connection lost")));
    }

    // An HLS stream whose playlist names its segments from the server's root, as Xtream servers write those
    // of their live channels: the engine reads it through the relay and plays on from segment to segment.
    void a_playlist_naming_segments_from_the_server_root_plays() {
        Player* p = host->player;
        QFile source(media_path("hls/index.m3u8"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = source.readAll().split('\n');
        int segments = 0;
        for (QByteArray& line : lines) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            provider.set_path_file(QStringLiteral("/hls/velto/") + QString::fromLatin1(line),
                                   media_path(QByteArray("hls/" + line).constData()));
            line = "/hls/velto/" + line;
            ++segments;
        }
        QVERIFY(segments >= 3);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile playlist(dir.filePath(QStringLiteral("index.m3u8")));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write(lines.join('\n'));
        playlist.close();
        provider.set_stream_file(QStringLiteral("hls"), playlist.fileName());

        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("hls"), QStringLiteral("m3u8")),
                QStringLiteral("hls"));
        // Into the second segment of two seconds, and no reconnection on the way.
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 2500, long_wait);
        QVERIFY(provider.request_count(QStringLiteral("GET /hls/velto/seg1.ts")) >= 1);
        QVERIFY2(!log->contains(QStringLiteral("Retrying playback")), qPrintable(log->joined()));
        for (const QString& line : provider.request_log())
            QVERIFY2(line.startsWith(QLatin1String("GET /hls/velto/seg")) || line.contains(QLatin1String("hls.m3u8")),
                     qPrintable(line));
    }

    // FFmpeg names every segment it opens on the console. The duration check opens the stream's own address,
    // so a playlist's segments, named beside it, carry the account password in their path.
    void ffmpeg_lines_are_masked() {
        Player* p = host->player;
        QFile source(media_path("hls/index.m3u8"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        provider.set_stream_file(QStringLiteral("hls"), source.fileName());
        for (const QByteArray& line : source.readAll().split('\n')) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            const QString name = QString::fromLatin1(line);
            provider.set_stream_file(name.section(QLatin1Char('.'), 0, 0),
                                     media_path(QByteArray("hls/" + line).constData()));
        }
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("hls"), QStringLiteral("m3u8")),
                QStringLiteral("hls"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 2500, long_wait);
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("/movie/alice/***/seg")), long_wait);
        QVERIFY2(log->contains(QStringLiteral("Opening '")), qPrintable(log->joined()));
        for (const QString& line : log->lines()) QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
    }

    // Servers move their streams from https to plain http, on every request.
    void a_stream_redirected_from_https_to_http_plays() {
        Player* p = host->player;
        const QString path = QStringLiteral("/movie/alice/s3cret/long.mp4");
        elsewhere.clear_request_log();
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::RedirectTo, .text = elsewhere.server_url() + path});
        p->play(provider.tls_server_url() + path, QStringLiteral("moved"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 1500, long_wait);
        QVERIFY2(!log->contains(QStringLiteral("Player Error")), qPrintable(log->joined()));
        QCOMPARE(p->recovery->retry_count(), 0);
        QVERIFY(provider.request_count(path) >= 1);
        QVERIFY(elsewhere.request_count(path) >= 1);
    }

    // Paused while its server was being checked, then left: played again later, the item plays.
    void a_pause_during_the_check_ends_with_its_item() {
        Player* p = host->player;
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::Slow, .delay_ms = 1500});
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("paused"));
        QVERIFY(p->checking_stream());
        p->pause();
        p->stop();
        p->play();
        QCOMPARE(p->overlay->play_pause_btn->text(), QStringLiteral("⏸"));
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("DEBUG: Stream answered; ")), long_wait);
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, long_wait);
        QCOMPARE(p->overlay->play_pause_btn->text(), QStringLiteral("⏸"));
    }

    void a_server_that_never_answers_leaves_the_window_running_and_gives_up() {
        Player* p = host->player;
        StreamRecovery::Schedule quick;
        quick.retry_step_ms = 100;
        quick.check_timeout_ms = 600;
        p->recovery->set_schedule_for_testing(quick);
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::NeverAnswer});
        GuiWatch watch;
        watch.start();
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4")),
                QStringLiteral("9"));
        QVERIFY(p->checking_stream());
        QTRY_VERIFY_WITH_TIMEOUT(p->loading_overlay->isVisible(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(log->has_line(QStringLiteral("DEBUG: Max retries reached. Stopping playback.")),
                                 long_wait);
        watch.stop();
        QVERIFY2(watch.longest_lateness_ms() < 100,
                 qPrintable(QStringLiteral("GUI thread stalled %1 ms").arg(watch.longest_lateness_ms())));
        QVERIFY(watch.ticks() > 100);
        // Six checks, each cut by its time-out; the engine was never given the address.
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Player Error (")), 6);
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Reconnecting to ")), 5);
        QVERIFY(p->media_player->source().isEmpty());
        QCOMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!p->checking_stream());
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("Stream unavailable. Please try again later."));
        QCOMPARE(description(p), QStringLiteral("Stream unavailable. Please try again later."));
        QVERIFY(p->subtitle_label->isVisible());
        QTRY_VERIFY(!p->loading_overlay->isVisible());
    }

    // A server that takes a dozen seconds before its first byte (one that starts a transcoder on demand) is
    // waited for as long as the engine's own network time-out would, not given up on and retried.
    void a_server_slow_to_start_is_waited_for() {
        Player* p = host->player;
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::Slow, .delay_ms = 12000, .count = 1});
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("slow start"));
        QVERIFY(p->checking_stream());
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, 45000);
        QVERIFY2(!log->contains(QStringLiteral("Retrying playback")), qPrintable(log->joined()));
        QVERIFY2(!log->contains(QStringLiteral("Stream check failed")), qPrintable(log->joined()));
        QCOMPARE(p->recovery->retry_count(), 0);
    }

    void a_server_slow_on_every_connection_leaves_the_window_running() {
        // Every connection waits 3 s for its answer, the engine's own included: the engine is given the item
        // once a connection has answered, and it reads that one.
        Player* p = host->player;
        // The engine's first source in a process loads its decoders and probes for hardware on this thread;
        // that happens once, whatever the network does, so it happens before the watch.
        p->play(media_path("movie.mp4"), QStringLiteral("warm"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 300, long_wait);
        p->stop();
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::Slow, .delay_ms = 3000});
        GuiWatch watch;
        watch.start();
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("slow"));
        QVERIFY(p->checking_stream());
        QTRY_VERIFY_WITH_TIMEOUT(p->loading_overlay->isVisible(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 1500, long_wait);
        watch.stop();
        QVERIFY2(watch.longest_lateness_ms() < 100,
                 qPrintable(QStringLiteral("opening: GUI thread stalled %1 ms").arg(watch.longest_lateness_ms())));
        QVERIFY(watch.ticks() > 300);
        // A seek is a new range upstream, which waits as long again; it lands where it was asked.
        p->set_position(20000);
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 20500, long_wait);
        QVERIFY(p->media_player->position() < 26000);
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Player Error (")), 0);
        QVERIFY(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")) >= 2);
    }

    void leaving_a_silent_server_does_not_freeze_the_window() {
        // The server sends a third of the movie, then nothing for a minute: the engine sits in a read.
        Player* p = host->player;
        const qint64 size = QFileInfo(media_path("long.mp4")).size();
        provider.set_fault(
            QStringLiteral("stream"),
            Fault{.kind = Fault::Kind::PauseAfterBytes, .delay_ms = 60000, .bytes = size / 3, .count = 2});
        const QString url = provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4"));
        GuiWatch watch;
        for (const bool destroy : {false, true}) {
            p->play(url, QStringLiteral("silent"));
            QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 1000, long_wait);
            QTest::qWait(1000);  // the engine has read all there was
            watch.start();
            if (destroy) {
                host.reset();
            } else {
                p->stop();  // what Back does
            }
            QTest::qWait(200);
            watch.stop();
            QVERIFY2(watch.longest_lateness_ms() < 100, qPrintable(QStringLiteral("%1: GUI thread stalled %2 ms")
                                                                       .arg(destroy ? "~Player" : "stop")
                                                                       .arg(watch.longest_lateness_ms())));
        }
    }

    void refused_connections_give_up_through_the_real_path() {
        Player* p = host->player;
        StreamRecovery::Schedule quick;
        quick.retry_step_ms = 100;
        p->recovery->set_schedule_for_testing(quick);
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::RefuseNext});
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4")),
                QStringLiteral("9"));
        QTRY_VERIFY_WITH_TIMEOUT(log->has_line(QStringLiteral("DEBUG: Max retries reached. Stopping playback.")),
                                 long_wait);
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(log->has_line(QStringLiteral("DEBUG: Retrying playback (%1/5) in %2ms...").arg(n).arg(100 * n)));
        }
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Reconnecting to ")), 5);
        QCOMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(!p->recovery->retry_pending());
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("Stream unavailable. Please try again later."));
        QCOMPARE(p->overlay->play_pause_btn->text(), QStringLiteral("⏸"));
        // The server is back: the same item starts afresh with all its attempts.
        provider.clear_faults();
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4")),
                QStringLiteral("9"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, long_wait);
        QCOMPARE(p->recovery->retry_count(), 0);
    }

    void back_cancels_the_wait_for_an_answer() {
        Player* p = host->player;
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::NeverAnswer});
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4")),
                QStringLiteral("9"));
        QVERIFY(p->checking_stream());
        QTest::qWait(300);
        p->stop();  // what Back does through the main window
        QVERIFY(!p->checking_stream());
        QVERIFY(!p->loading_overlay->isVisible());
        QTest::qWait(500);
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Player Error (")), 0);
        QVERIFY(!p->recovery->retry_pending());
        // A new item while one is being checked replaces it.
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("10"), QStringLiteral("mp4")),
                QStringLiteral("10"));
        provider.clear_faults();
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("11"), QStringLiteral("mp4")),
                QStringLiteral("11"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 300, long_wait);
        QVERIFY(log->has_line(QStringLiteral("DEBUG: Stream answered; the engine reads ") +
                              mask_credentials(provider.stream_url(QStringLiteral("movie"), QStringLiteral("11"),
                                                                   QStringLiteral("mp4"))) +
                              QStringLiteral(" through the local relay")));
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Stream answered;")), 1);
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Player Error (")), 0);
    }

    void a_movie_played_to_its_end_leaves_no_resume_entry() {
        Player* p = host->player;
        QString error;
        QVERIFY(store_resume_position(RESUME_FILE(), QStringLiteral("end"), 30000, 45000, &error));
        QVERIFY(store_resume_position(RESUME_FILE(), QStringLiteral("other"), 20000, 45000, &error));
        QSignalSpy statuses(p->media_player, &QMediaPlayer::mediaStatusChanged);
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4")),
                QStringLiteral("end"), 41000);
        QTRY_VERIFY_WITH_TIMEOUT(p->recovery->phase() == StreamRecovery::Phase::Ended, long_wait);
        QVERIFY(log->contains(QStringLiteral("DEBUG: End of media at ")));
        QVERIFY(!log->contains(QStringLiteral("Retrying playback")));
        p->stop();
        QCOMPARE(p->get_resume_position(QStringLiteral("end")), qint64(0));
        QCOMPARE(p->get_resume_position(QStringLiteral("other")), qint64(20000));
        QVERIFY(log->has_line(QStringLiteral("DEBUG: Watched to the end; cleared position for end")));
    }

    void a_matroska_file_without_track_durations_shows_its_minute() {
        Player* p = host->player;
        QVERIFY(QFile::exists(media_path("minute.mkv")));
        provider.set_stream_file(QStringLiteral("minute"), media_path("minute.mkv"));
        p->play(provider.stream_url(QStringLiteral("movie"), QStringLiteral("minute"), QStringLiteral("mkv")),
                QStringLiteral("minute"));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, long_wait);
        QTRY_COMPARE_WITH_TIMEOUT(p->overlay->total_time_lbl->text(), QStringLiteral("01:00"), long_wait);
        QVERIFY(!p->overlay->progress_container->isHidden());
        QVERIFY(qAbs(p->overlay->progress_slider->maximum() - 60000) < 500);
        QVERIFY(qAbs(p->effective_duration() - 60000) < 500);
        if (p->media_player->duration() == 0)
            QVERIFY(log->contains(QStringLiteral("DEBUG: Engine reports no duration; the container states ")));
        p->show_controls();
        QTest::qWait(300);
        QVERIFY(QDir().mkpath(QStringLiteral(VELTO_ARTIFACTS_DIR)));
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(VELTO_ARTIFACTS_DIR "/player_minute_mkv.png")));
        // The seek bar and the relative seeks work on the stated duration, and so does resuming.
        p->seek_relative(30000);
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() >= 29000, long_wait);
        p->pause();
        p->stop();
        const qint64 saved = p->get_resume_position(QStringLiteral("minute"));
        QVERIFY2(saved >= 29000 && saved < 40000, qPrintable(QString::number(saved)));
        QVERIFY(log->contains(QStringLiteral("/600")) || log->contains(QStringLiteral("/599")));
    }

    void a_player_destroyed_while_streaming_goes_quietly() {
        Player* p = host->player;
        p->set_live_player(true);
        p->play(provider.stream_url(QStringLiteral("live"), QStringLiteral("3"), QStringLiteral("ts")));
        QTRY_VERIFY_WITH_TIMEOUT(playing(p) && p->media_player->position() > 500, long_wait);
        // Without stop: the engine is torn down by the player's own destructor.
        host.reset();
        const int lines = log->lines().size();
        QTest::qWait(500);
        QCOMPARE(log->lines().size(), lines);
    }

private:
    LocalProvider provider;
    LocalProvider elsewhere;  // where a stream is redirected to
};

VELTO_PLAYER_TEST_MAIN(TestPlayerNetwork)
#include "test_player_network.moc"
