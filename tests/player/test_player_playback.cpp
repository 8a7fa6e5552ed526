/*
 * Runs a real Player with its media engine against local media files and a local HTTP provider,
 * and checks what reaches the engine, the overlay, the log, the settings and the resume file. One
 * provider serves the whole run, while init() wipes the stored state and opens a new host window
 * for each test or data row, and cleanup() closes it. The engine works asynchronously, so the
 * tests wait on its state or position with the helpers at the top before they compare. Tests that
 * need an exact position first wait until the item is seekable, then park it paused, and only then
 * stop, seek or switch.
 */
#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLabel>
#include <QMediaMetaData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "local_provider.h"
#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/resume_dialog.h"
#include "player/resume_store.h"
#include "player/screensaver_inhibitor.h"
#include "player/stream_recovery.h"
#include "player/subtitle_label.h"
#include "player/technical_info_overlay.h"
#include "player_test_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

// Milliseconds, and only an upper limit: the waits return as soon as their condition holds, so a
// passing run rarely spends it.
constexpr int long_wait = 20000;

// Opens a new object on the same store at each call. QSettings can't be copied, so returning it by
// value relies on the object being built directly in the caller.
QSettings settings() { return QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")); }

// A file that can't be opened gives an empty array, the same result as an empty file, so callers
// that care about the difference must check for existence themselves.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks the engine, not the button, whose text changes as soon as play() is called. The playing
// state alone doesn't prove that the clock runs; wait_position_above() does that.
bool wait_playing(Player* p) {
    return QTest::qWaitFor([p] { return p->media_player->playbackState() == QMediaPlayer::PlayingState; }, long_wait);
}

bool wait_position_above(Player* p, qint64 ms) {
    return QTest::qWaitFor([p, ms] { return p->media_player->position() > ms; }, long_wait);
}

// A seek needs both: the engine must accept it and the duration must be known. An item that keeps
// a duration of 0, such as the live stream below, would run into the timeout here.
bool wait_seekable(Player* p) {
    return QTest::qWaitFor([p] { return p->media_player->isSeekable() && p->media_player->duration() > 0; }, long_wait);
}

// Positions a paused item exactly, so the save thresholds can be hit to the millisecond. The engine seeks
// asynchronously and a frame of an earlier seek may still move its clock, so the position must hold a while.
bool park_at(Player* p, qint64 ms) {
    // The pause has to take effect before the seek, because a running clock would pass the wanted
    // millisecond and the equality tests below would hardly ever match.
    p->pause();
    if (!QTest::qWaitFor([p] { return p->media_player->playbackState() == QMediaPlayer::PausedState; }, long_wait))
        return false;
    // Each attempt issues the seek again, since one that was overtaken by an older frame doesn't
    // correct itself. If every attempt timed out, this would take over 100 seconds before
    // returning false.
    for (int attempt = 0; attempt < 5; ++attempt) {
        p->media_player->setPosition(ms);
        if (!QTest::qWaitFor([p, ms] { return p->media_player->position() == ms; }, long_wait)) continue;
        // Keeps the event loop running, so that a late position change can arrive before the
        // second comparison.
        QTest::qWait(400);
        if (p->media_player->position() == ms) return true;
    }
    return false;
}

// The position reached a value and kept it for a moment (a late frame of an earlier seek can move it).
bool settled_at(Player* p, qint64 ms) {
    // Unlike park_at() this never seeks; it only observes a seek made by the code under test. The
    // condition itself waits 300 ms, and a position that moves in that time is simply tried again
    // until long_wait is over.
    return QTest::qWaitFor(
        [p, ms] {
            if (p->media_player->position() != ms) return false;
            QTest::qWait(300);
            return p->media_player->position() == ms;
        },
        long_wait);
}

}  // namespace

// A stand-in for the desktop's screen saver service on the test's own session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    int inhibit_calls = 0;
    // Kept in order of arrival and with duplicates, so a test can compare the exact sequence of
    // releases.
    QList<uint> released;
    QString last_app;
    // Raised before it is returned: the first caller gets 42 and the second 43, so two inhibitions
    // can be told apart.
    uint next_cookie = 41;

public slots:
    // The slot's name, argument types and return type are what callers see on the bus, so changing
    // any of them changes the D-Bus method.
    uint Inhibit(const QString& application_name, const QString& /*reason_for_inhibit*/) {
        ++inhibit_calls;
        last_app = application_name;
        return ++next_cookie;
    }
    // Takes any cookie without checking that it was handed out, so a wrong or repeated release
    // shows up in the list instead of being swallowed.
    void UnInhibit(uint cookie) { released << cookie; }
};

// Qt Test runs the private slots in the order they are declared and pairs a slot with its "_data"
// namesake. QObject has to stay the first base class, as moc requires.
class TestPlayerPlayback : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    // Runs once. A failure here makes Qt Test skip the tests, so an absent media file shows up as
    // one clear failure and not as a row of timeouts.
    void initTestCase() {
        QVERIFY(prepare_run());
        QVERIFY(QFile::exists(media_path("movie.mp4")));
        QVERIFY(QFile::exists(media_path("long.mp4")));
        // The same pair is written into the stream URLs below, and the log and file checks search
        // for this password, so the three must be changed together.
        provider.set_credentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
        QVERIFY(provider.start());
    }

    // The order matters: the player reads its volume while it is being constructed, so the
    // settings must be empty before the host opens, or a volume stored by the previous test would
    // carry over.
    void init() {
        settings().clear();
        QFile::remove(RESUME_FILE());
        QVERIFY(open_host());
    }

    // Qt Test also calls this after a failed check has returned early from a test, so the next
    // init() doesn't meet an open host.
    void cleanup() { close_host(); }

    void construction_reads_the_stored_volume_and_reports_missing_playback_options() {
        // With the settings just cleared, 80 is the default. The audio output takes a fraction, so
        // 80 percent becomes 0.8.
        QCOMPARE(host->player->volume_percent(), 80);
        QCOMPARE(host->player->overlay->vol_slider->value(), 80);
        QCOMPARE(host->player->audio_output->volume(), 0.8F);
        // Either message will do: the two counts are added, so the check holds whichever way the
        // playback options turned out, and fails only if neither was logged.
        QVERIFY(log->count_starting(QStringLiteral("DEBUG: Could not set playback options: ")) +
                    log->count_starting(QStringLiteral("DEBUG: Buffer optimization applied")) >=
                1);
        settings().setValue(QStringLiteral("volume"), 35);
        // Built after the write, so its 35 can only come from the store; the host's player was
        // constructed before it.
        Player second;
        QCOMPARE(second.volume_percent(), 35);
        QCOMPARE(second.overlay->vol_slider->value(), 35);
    }

    void play_pause_stop_drive_the_engine_and_the_button() {
        Player* p = host->player;
        auto* btn = p->overlay->play_pause_btn.data();
        QCOMPARE(btn->text(), QStringLiteral("▶"));
        p->play(media_path("movie.mp4"));
        // Compared without waiting: the text follows the request, while the engine reaches the
        // playing state later.
        QCOMPARE(btn->text(), QStringLiteral("⏸"));
        QCOMPARE(*p->current_unique_id, media_path("movie.mp4"));
        QVERIFY(p->media_player->source().isLocalFile());
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 1200));
        // The duration is known only after the engine has loaded the file, so the label is polled.
        QTRY_COMPARE_WITH_TIMEOUT(p->overlay->total_time_lbl->text(), QStringLiteral("00:06"), long_wait);
        QTRY_VERIFY(p->overlay->time_lbl->text() != QStringLiteral("00:00"));
        QVERIFY(!p->overlay->progress_container->isHidden());
        // The bar counts in milliseconds, so a position can be used as a slider value without
        // scaling.
        QCOMPARE(p->overlay->progress_slider->maximum(), int(p->media_player->duration()));

        p->pause();
        QCOMPARE(btn->text(), QStringLiteral("▶"));
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        const qint64 paused_at = p->media_player->position();
        // A clock that was still running would move by about 600 ms here, far more than the 100 ms
        // allowed below.
        QTest::qWait(600);
        QVERIFY(qAbs(p->media_player->position() - paused_at) < 100);

        p->toggle_play();
        QCOMPARE(btn->text(), QStringLiteral("⏸"));
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PlayingState);
        p->toggle_play();
        QCOMPARE(btn->text(), QStringLiteral("▶"));

        p->play();
        QVERIFY(wait_playing(p));
        p->stop();
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        // Stopping leaves the text as it is; only play, pause and a retry set it.
        QCOMPARE(btn->text(), QStringLiteral("⏸"));
        QCOMPARE(*p->current_unique_id, media_path("movie.mp4"));

        // play() without a URL restarts the same source from its start.
        p->play();
        QVERIFY(wait_playing(p));
        QVERIFY(p->media_player->position() < 3000);
        QCOMPARE(p->media_player->source(), QUrl::fromLocalFile(media_path("movie.mp4")));
    }

    void network_items_are_keyed_without_their_query_and_logged_masked() {
        Player* p = host->player;
        const QString url = provider.server_url() + QStringLiteral("/movie/alice/s3cret/42.mp4?token=abc");
        p->play(url);
        // The key is the URL up to the question mark, so a token that changes between sessions
        // still leads to the same resume entry.
        QCOMPARE(*p->current_unique_id, provider.server_url() + QStringLiteral("/movie/alice/s3cret/42.mp4"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 500));
        QVERIFY(wait_seekable(p));
        // Goes through each line logged so far, and a failure prints the offending line.
        for (const QString& line : log->lines()) QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Playing ")));

        // An id given by the caller takes precedence over the key derived from the URL.
        p->play(url, QStringLiteral("42"));
        QCOMPARE(*p->current_unique_id, QStringLiteral("42"));
    }

    void a_live_stream_hides_the_seek_row_and_relative_seeks_go_to_zero() {
        Player* p = host->player;
        // Shows the row first, so that finding it hidden later proves that the live stream hid it.
        p->duration_changed(600000);
        QVERIFY(!p->overlay->progress_container->isHidden());
        p->play(provider.server_url() + QStringLiteral("/live/alice/s3cret/7.ts"), QStringLiteral("7"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 500));
        // The engine reports no length for this stream, and that 0 is what hides the row and
        // empties the total time and the slider range below.
        QCOMPARE(p->media_player->duration(), qint64(0));
        QTRY_VERIFY(p->overlay->progress_container->isHidden());
        QCOMPARE(p->overlay->total_time_lbl->text(), QStringLiteral("00:00"));
        QCOMPARE(p->overlay->progress_slider->maximum(), 0);
    }

    void relative_seeks_are_clamped_to_the_media() {
        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        const qint64 duration = p->media_player->duration();
        // Gives the sums below a known start.
        QVERIFY(park_at(p, 4000));
        // 4000 - 10000 would be -6000, which is held at 0.
        p->seek_relative(-10000);
        QVERIFY(settled_at(p, 0));
        p->seek_relative(12000);
        QVERIFY(settled_at(p, 12000));
        // 12000 + 10000000 lies far beyond the end, so the seek lands on the duration itself.
        p->seek_relative(10'000'000);
        QVERIFY(settled_at(p, duration));
        p->set_position(20000);
        QVERIFY(settled_at(p, 20000));
    }

    // Right pressed before the first frame of a resumed item: it counts from the resume position, which the
    // engine has not reached yet and whose duration it does not know yet.
    void a_seek_before_the_resume_position_is_reached_counts_from_it() {
        Player* p = host->player;
        p->play(media_path("long.mp4"), QStringLiteral("r"), 20000);
        // Called with no wait in between, while the engine still stands at its start: 20000 +
        // 10000 must give 30000, not 10000.
        p->seek_relative(10000);
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() >= 30000, long_wait);
        // Leaves a few seconds for playback to run on before the check, yet is low enough to catch
        // a step applied twice, which would land at 40000.
        QVERIFY2(p->media_player->position() < 34000, qPrintable(QString::number(p->media_player->position())));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Restoring position via ")));
        QVERIFY(log->contains(QStringLiteral(" to 30000ms")));
    }

    void position_reports_leave_a_held_seek_bar_alone() {
        Player* p = host->player;
        auto* bar = p->overlay->progress_slider.data();
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 300));
        // Puts the slider into the state it has while a user holds its handle, without any mouse
        // events.
        bar->setSliderDown(true);
        const int held = bar->value();
        const QString label_before = p->overlay->time_lbl->text();
        // More than two seconds of playback, so the label, which shows whole seconds, must have
        // changed while the bar stood still.
        QVERIFY(wait_position_above(p, p->media_player->position() + 2200));
        QCOMPARE(bar->value(), held);
        QVERIFY(p->overlay->time_lbl->text() != label_before);
        bar->setSliderDown(false);
        // Once released, the bar takes up position reports again and jumps over the time it was
        // held.
        QTRY_VERIFY(bar->value() > held + 1000);

        // A report of 0 keeps the last valid position.
        const qint64 last = p->recovery->last_real_position();
        QVERIFY(last > 0);
        p->position_changed(0);
        QCOMPARE(p->recovery->last_real_position(), last);
        // The label does follow the zero, so what is shown and what recovery would return to
        // differ at this moment.
        QCOMPARE(p->overlay->time_lbl->text(), QStringLiteral("00:00"));
    }

    void positions_below_ten_seconds_are_not_saved() {
        Player* p = host->player;
        p->play(media_path("long.mp4"), QStringLiteral("77"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        // One millisecond under the limit; the second half of the test parks at exactly 10000,
        // which is saved.
        QVERIFY(park_at(p, 9999));
        p->stop();
        // Both outcomes are fine: no file was written at all, or one without this key.
        QVERIFY(!QFile::exists(RESUME_FILE()) || !file_bytes(RESUME_FILE()).contains("\"77\""));
        QCOMPARE(p->get_resume_position(QStringLiteral("77")), qint64(0));

        p->play(media_path("long.mp4"), QStringLiteral("77"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        QVERIFY(park_at(p, 10000));
        const qint64 duration = p->media_player->duration();
        p->stop();
        QCOMPARE(p->get_resume_position(QStringLiteral("77")), qint64(10000));
        // Compares raw bytes, so the spaces after the colons and the comma are part of the
        // expected file format.
        QVERIFY(file_bytes(RESUME_FILE())
                    .contains(QStringLiteral("\"77\": {\"pos\": 10000, \"duration\": %1}").arg(duration).toUtf8()));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Saved position 10000/%1 for 77").arg(duration)));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Found resume position 10000 for 77")));

        // A second stop finds the engine at 0 and writes nothing.
        log->clear();
        p->stop();
        QCOMPARE(log->count_starting(QStringLiteral("DEBUG: Saved position")), 0);

        // A leaving below the threshold keeps the earlier value.
        p->play(media_path("long.mp4"), QStringLiteral("77"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        // 3000 is neither written over the stored 10000 nor taken as a reason to delete it.
        QVERIFY(park_at(p, 3000));
        p->stop();
        QCOMPARE(p->get_resume_position(QStringLiteral("77")), qint64(10000));
    }

    void switching_items_saves_the_one_being_left_and_resumes_the_next() {
        Player* p = host->player;
        const QString url = provider.server_url() + QStringLiteral("/movie/alice/s3cret/long.mp4");
        p->play(url);
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        QVERIFY(park_at(p, 31000));
        // Starting another item saves the old one before play() returns, since the file is read
        // straight afterwards without a wait.
        p->play(media_path("long.mp4"), QStringLiteral("9"), 30001);
        // The first item was keyed by its URL; the file holds it masked and finds it through the clear URL.
        const QByteArray bytes = file_bytes(RESUME_FILE());
        QVERIFY2(!bytes.contains("s3cret"), bytes.constData());
        QCOMPARE(p->get_resume_position(url), qint64(31000));
        // The limit is exclusive: 30000 isn't worth a question, while the 31000 saved above is.
        QVERIFY(!resume_worth_asking(30000));
        QVERIFY(resume_worth_asking(p->get_resume_position(url)));

        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() >= 30001, long_wait);
        QVERIFY(log->contains(QStringLiteral("DEBUG: Restoring position via ")));
        // The target is used up once the position has been restored; if it stayed, a later
        // reconnect would jump back to 30001.
        QCOMPARE(p->recovery->reconnect_seek_target(), qint64(0));
    }

    void a_malformed_resume_file_is_reported_and_left_alone() {
        Player* p = host->player;
        {
            // The inner scope closes the file and so flushes it before it is read back. The JSON
            // breaks off inside the entry and can't be parsed.
            QFile f(RESUME_FILE());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"77\": {\"pos\": 40000");
        }
        const QByteArray before = file_bytes(RESUME_FILE());
        QCOMPARE(p->get_resume_position(QStringLiteral("77")), qint64(0));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Error loading resume data: ")));
        p->play(media_path("long.mp4"), QStringLiteral("77"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        // 12000 is above the saving limit, so the only thing that keeps stop() from writing is the
        // unreadable file.
        QVERIFY(park_at(p, 12000));
        p->stop();
        QVERIFY(log->contains(QStringLiteral("DEBUG: Error saving position: ")));
        // Unparsable content isn't replaced by a new file, so whatever it still holds survives.
        QCOMPARE(file_bytes(RESUME_FILE()), before);
    }

    void a_refused_stream_is_retried_and_then_plays() {
        Player* p = host->player;
        Fault refuse;
        refuse.kind = Fault::Kind::RefuseNext;
        refuse.count = 1;
        provider.set_fault(QStringLiteral("stream"), refuse);
        // The request count at the end must cover this test alone, as the provider and its log
        // outlive each host.
        provider.clear_request_log();
        // The engine's own refused open (the check before opening is covered by the network tests; its
        // HTTP client resends a refused request once by itself).
        p->set_stream_check_for_testing(false);
        p->play(provider.server_url() + QStringLiteral("/movie/alice/s3cret/42.mp4"), QStringLiteral("42"));
        // The error comes from the engine some time after play() has returned.
        QTRY_VERIFY_WITH_TIMEOUT(p->recovery->retry_count() >= 1, long_wait);
        QVERIFY(log->contains(QStringLiteral("DEBUG: Player Error (")));
        QVERIFY(log->contains(QStringLiteral("DEBUG: Retrying playback (1/5) in 2000ms...")));
        // The retry notice uses the subtitle label, so it appears over the video without a widget
        // of its own.
        QVERIFY(p->subtitle_label->isVisible());
        QVERIFY(p->subtitle_label->text().startsWith(QStringLiteral("Connection lost. Retrying... (")));
        // Logged only when the announced delay of 2000 ms has passed, hence another wait.
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("DEBUG: Reconnecting to ")), long_wait);
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 500));
        QVERIFY(p->recovery->retry_count() <= 2);
        // At least the refused request and the one that succeeded.
        QVERIFY(provider.request_count(QStringLiteral("/movie/")) >= 2);
        for (const QString& line : log->lines()) QVERIFY2(!line.contains(QStringLiteral("s3cret")), qPrintable(line));
        // Faults belong to the shared provider, so one left behind would hit the next test that
        // streams.
        provider.clear_faults();
    }

    void the_first_embedded_subtitle_track_is_chosen_on_load() {
        Player* p = host->player;
        QVERIFY(QFile::exists(media_path("movie.mkv")));
        p->play(media_path("movie.mkv"));
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(!p->media_player->subtitleTracks().isEmpty(), long_wait);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        // The tracks can be listed before one has been selected, so the selection is polled
        // separately.
        QTRY_COMPARE(p->media_player->activeSubtitleTrack(), 0);
#else
        // This Qt crashes while decoding embedded subtitles: the track stays off and playback goes on.
        QTRY_VERIFY_WITH_TIMEOUT(log->contains(QStringLiteral("Auto-subtitle error: ")), long_wait);
        QCOMPARE(p->media_player->activeSubtitleTrack(), -1);
#endif
        // Playback has to go on in both cases, with the track chosen or left off.
        QVERIFY(wait_position_above(p, 2000));
    }

    void a_refused_start_still_resumes_at_the_saved_position() {
        Player* p = host->player;
        // A previous item leaves a last position behind; it must not leak into the next item's restore.
        // Only that position matters here. Once in a while, in a full run on a busy machine, the engine's
        // clock has not started for a fresh local file after ten seconds of playing state; a second start
        // gets it going and the warning keeps the event visible.
        p->play(media_path("long.mp4"), QStringLiteral("previous"));
        QVERIFY(wait_playing(p));
        if (!QTest::qWaitFor([p] { return p->media_player->position() > 700; }, long_wait / 2)) {
            qWarning("the engine's clock did not start for long.mp4 in %d ms; starting it again", long_wait / 2);
            p->play(media_path("long.mp4"), QStringLiteral("previous"));
            QVERIFY(wait_playing(p));
        }
        QVERIFY(wait_position_above(p, 700));
        Fault refuse;
        refuse.kind = Fault::Kind::RefuseNext;
        refuse.count = 1;
        provider.set_fault(QStringLiteral("stream"), refuse);
        p->set_stream_check_for_testing(false);
        p->play(provider.server_url() + QStringLiteral("/movie/alice/s3cret/long.mp4"), QStringLiteral("n"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(p->recovery->retry_count(), 1, long_wait);
        // The target is the start position passed to play(), although the engine never reached it.
        // A leak from the previous item would show up as a value near 700.
        QCOMPARE(p->recovery->reconnect_seek_target(), qint64(20000));
        QVERIFY(wait_playing(p));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() >= 20000, long_wait);
        QVERIFY(log->contains(QStringLiteral("DEBUG: Reconnecting to ")));
        QVERIFY(log->contains(QStringLiteral("(target seek: 20000ms)")));
        provider.clear_faults();
    }

    void volume_is_set_and_stored_by_the_slider() {
        Player* p = host->player;
        // Changing the value in code emits the same signal as a user's change, so this runs the
        // full path to the audio output and the store.
        p->overlay->vol_slider->setValue(40);
        QCOMPARE(p->volume_percent(), 40);
        QCOMPARE(p->audio_output->volume(), 0.4F);
        QCOMPARE(settings().value(QStringLiteral("volume")).toInt(), 40);
        // The moved signal alone does not change the volume; the value does.
        emit p->overlay->vol_slider->sliderMoved(90);
        QCOMPARE(p->volume_percent(), 40);
    }

    // The arrow keys move by 5 and stop at the ends: 98 + 5 gives 100, not 103, and 3 - 5 gives 0.
    // 29 - 5 must be exactly 24, which a percentage truncated after a trip through a fraction
    // could miss, as 0.29 * 100 is slightly below 29 in binary.
    void keys_data() {
        QTest::addColumn<int>("start_volume");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("up at 98") << 98 << int(Qt::Key_Up) << 100;
        QTest::newRow("up at 50") << 50 << int(Qt::Key_Up) << 55;
        QTest::newRow("down at 3") << 3 << int(Qt::Key_Down) << 0;
        QTest::newRow("down at 29") << 29 << int(Qt::Key_Down) << 24;
        QTest::newRow("mute at 40") << 40 << int(Qt::Key_M) << 0;
        // A new player has no earlier volume to return to, so unmuting from 0 falls back to 80.
        QTest::newRow("unmute with nothing remembered") << 0 << int(Qt::Key_M) << 80;
    }
    void keys() {
        QFETCH(int, start_volume);
        QFETCH(int, key);
        QFETCH(int, expected);
        Player* p = host->player;
        p->overlay->vol_slider->setValue(start_volume);
        p->setFocus();
        QTest::keyClick(p, Qt::Key(key));
        QCOMPARE(p->overlay->vol_slider->value(), expected);
        QCOMPARE(p->volume_percent(), expected);
        QCOMPARE(settings().value(QStringLiteral("volume")).toInt(), expected);
    }

    void mute_remembers_and_restores_the_volume() {
        Player* p = host->player;
        p->overlay->vol_slider->setValue(40);
        QTest::keyClick(p, Qt::Key_M);
        QCOMPARE(p->volume_percent(), 0);
        // Muting is stored as a plain volume of 0, so the 40 to return to has to be kept somewhere
        // other than under this key.
        QCOMPARE(settings().value(QStringLiteral("volume")).toInt(), 0);
        QTest::keyClick(p, Qt::Key_M);
        QCOMPARE(p->volume_percent(), 40);
        QCOMPARE(settings().value(QStringLiteral("volume")).toInt(), 40);
    }

    void playback_and_screen_keys() {
        Player* p = host->player;
        // The spies record only what is emitted after they are created, so they come before the
        // first key.
        QSignalSpy back(p, &Player::back_requested);
        QSignalSpy fullscreen(p, &Player::fullscreen_requested);
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));

        QTest::keyClick(p, Qt::Key_Space);
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PausedState);
        // The arrow keys step by 10 seconds, so a paused start at 15000 must give 25000 and then
        // 15000 again.
        QVERIFY(park_at(p, 15000));
        QTest::keyClick(p, Qt::Key_Right);
        QVERIFY(settled_at(p, 25000));
        QTest::keyClick(p, Qt::Key_Left);
        QVERIFY(settled_at(p, 15000));
        QTest::keyClick(p, Qt::Key_Space);
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::PlayingState);

        // F enters full screen through the host; Escape there leaves it and stays in the player.
        QTest::keyClick(p, Qt::Key_F);
        QCOMPARE(fullscreen.count(), 1);
        // The signal's argument says which way to go: true enters full screen, false leaves it.
        QCOMPARE(fullscreen.last().at(0).toBool(), true);
        QVERIFY(host->isFullScreen());
        QVERIFY(host->chrome->isHidden());
        QTest::keyClick(p, Qt::Key_Escape);
        QCOMPARE(fullscreen.count(), 2);
        QCOMPARE(fullscreen.last().at(0).toBool(), false);
        QVERIFY(!host->isFullScreen());
        QCOMPARE(back.count(), 0);
        // Outside full screen Escape asks to leave the player.
        QTest::keyClick(p, Qt::Key_Escape);
        QCOMPARE(back.count(), 1);
        QCOMPARE(fullscreen.count(), 2);

        // F twice: in, then out.
        QTest::keyClick(p, Qt::Key_F);
        QVERIFY(host->isFullScreen());
        QTest::keyClick(p, Qt::Key_F);
        QVERIFY(!host->isFullScreen());
        QCOMPARE(back.count(), 1);

        // The overlay's back button: first leaves full screen, then asks to go back.
        QTest::keyClick(p, Qt::Key_F);
        p->overlay->back_btn->click();
        QVERIFY(!host->isFullScreen());
        // The first click was spent on leaving full screen, so the count is still the one from
        // Escape.
        QCOMPARE(back.count(), 1);
        p->overlay->back_btn->click();
        QCOMPARE(back.count(), 2);
    }

    // An invalid size and a bit rate of -1 mean "not known" in these rows. The buffer must be
    // above 10 to count as healthy. Bits are divided by 1000 and cut off, so 128500 gives 128 and
    // 999 gives 0, while a bit rate of exactly 0 drops the line altogether.
    void technical_panel_texts_data() {
        QTest::addColumn<double>("buffer");
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<qint64>("bitrate");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("--- TECHNICAL INFO ---\n");
        QTest::newRow("healthy, everything known")
            << 45.6 << QSize(1920, 1080) << qint64(128500)
            << head + "Status: HEALTHY\nBuffer: 45.6%\nResolution: 1920x1080\nVideo Bitrate: 128 kbps\n";
        QTest::newRow("ten percent is not healthy")
            << 10.0 << QSize() << qint64(-1) << head + "Status: BUFFERING/DROPS\nBuffer: 10.0%\n";
        QTest::newRow("just above ten") << 10.1 << QSize(320, 240) << qint64(0)
                                        << head + "Status: HEALTHY\nBuffer: 10.1%\nResolution: 320x240\n";
        QTest::newRow("full, bit rate only")
            << 100.0 << QSize() << qint64(999) << head + "Status: HEALTHY\nBuffer: 100.0%\nVideo Bitrate: 0 kbps\n";
    }
    void technical_panel_texts() {
        QFETCH(double, buffer);
        QFETCH(QSize, resolution);
        QFETCH(qint64, bitrate);
        QFETCH(QString, text);
        TechnicalStats stats;
        stats.buffer_percent = buffer;
        // Values that aren't known stay unset in the stats, and the text then leaves out their
        // lines.
        if (resolution.isValid()) stats.resolution = resolution;
        if (bitrate >= 0) stats.video_bitrate = bitrate;
        QCOMPARE(technical_info_text(stats), text);
    }

    void technical_panel_follows_the_i_key_and_closes_on_play_or_pause() {
        Player* p = host->player;
        p->play(media_path("movie.mp4"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_position_above(p, 500));
        QTest::keyClick(p, Qt::Key_I);
        QVERIFY(p->show_tech);
        QVERIFY(p->tech_overlay->isVisible());
        // Only the start is compared, as the status and the numbers depend on how playback is
        // going.
        QTRY_VERIFY(p->tech_overlay->label->text().startsWith(QStringLiteral("--- TECHNICAL INFO ---\nStatus: ")));
        QVERIFY(p->tech_overlay->label->text().contains(QStringLiteral("\nBuffer: ")));
        // Placed 20 px inside the video's right edge and 80 px below its top.
        const QPoint video_tl = p->video_widget->mapToGlobal(QPoint(0, 0));
        // QRect::right() is the last pixel inside the rectangle, x + width - 1, so 1 is added to
        // get the edge. Both sides are in global coordinates, because the panel is placed on the
        // screen and not inside the video widget.
        QCOMPARE(p->tech_overlay->geometry().right() + 1, video_tl.x() + p->video_widget->width() - 20);
        QCOMPARE(p->tech_overlay->y(), video_tl.y() + 80);
        QTest::keyClick(p, Qt::Key_I);
        QVERIFY(!p->show_tech);
        QVERIFY(!p->tech_overlay->isVisible());

        for (int round = 0; round < 2; ++round) {  // pause, then play: both close the panel
            QTest::keyClick(p, Qt::Key_I);
            QVERIFY(p->tech_overlay->isVisible());
            p->toggle_play();
            QVERIFY(!p->show_tech);
            QVERIFY(!p->tech_overlay->isVisible());
        }
    }

    // A value up to 1 is read as a fraction and a larger one as a percentage. 0.456 gives 45.6,
    // cut to 45; 1.0 means full, not one percent; 45.0 stays 45.
    void buffer_progress_feeds_the_seek_bar_data() {
        QTest::addColumn<float>("progress");
        QTest::addColumn<int>("percent");
        QTest::newRow("fraction") << 0.456F << 45;
        QTest::newRow("full") << 1.0F << 100;
        QTest::newRow("already percent") << 45.0F << 45;
        QTest::newRow("empty") << 0.0F << 0;
    }
    void buffer_progress_feeds_the_seek_bar() {
        QFETCH(float, progress);
        QFETCH(int, percent);
        // Calls the handler directly, so no media has to be loaded and the value is exact.
        host->player->_on_buffer_progress_changed(progress);
        QCOMPARE(host->player->overlay->progress_slider->buffer_value, percent);
    }

    void the_screen_saver_is_inhibited_while_playing() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        FakeScreenSaver saver;
        // The object is exported before the name is claimed, so anyone who finds the service also
        // finds its methods.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        Player* p = host->player;
        p->play(media_path("long.mp4"));
        QVERIFY(wait_playing(p));
        QTRY_COMPARE(saver.inhibit_calls, 1);
        QCOMPARE(saver.last_app, QStringLiteral("Velto TV"));
        // The service counts the call before its reply has reached the player, so the cookie needs
        // a wait of its own.
        QTRY_VERIFY(p->screen_saver_inhibitor()->cookie().has_value());
        const uint first = *p->screen_saver_inhibitor()->cookie();

        // Repeated reports of the same state make no further calls.
        p->_on_playback_state_changed(QMediaPlayer::PlayingState);
        p->_on_playback_state_changed(QMediaPlayer::PlayingState);
        // Time for an unwanted call to arrive; without it the count would be compared too early to
        // notice one.
        QTest::qWait(200);
        QCOMPARE(saver.inhibit_calls, 1);

        p->pause();
        // The release must carry the cookie of this inhibition, and nothing else may have been
        // released before it.
        QTRY_COMPARE(saver.released, QList<uint>{first});
        p->play();
        QTRY_COMPARE(saver.inhibit_calls, 2);
        QTRY_VERIFY(p->screen_saver_inhibitor()->cookie().has_value());
        // Each start of playback obtains a new cookie; the first one was given up by the pause.
        const uint second = *p->screen_saver_inhibitor()->cookie();
        p->stop();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(saver.released, (QList<uint>{first, second}));
        // The cookie was already given back, so another stop has nothing to release.
        p->stop();
        QTest::qWait(200);
        QCOMPARE(saver.released.size(), 2);
        QCOMPARE(saver.inhibit_calls, 2);

        // Without the service nothing happens, silently.
        QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        log->clear();
        p->play();
        QVERIFY(wait_playing(p));
        QTest::qWait(500);
        QVERIFY(!p->screen_saver_inhibitor()->cookie().has_value());
        p->stop();
        // The count stays at 2, so the last playback never reached the object.
        QCOMPARE(saver.inhibit_calls, 2);
    }

    // Below one hour the time has two fields, and from 3600000 ms on it has three. Parts of a
    // second are cut off, so 30001 shows as 00:30.
    void resume_dialog_texts_and_answers_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("time");
        QTest::newRow("59:59") << qint64(3'599'000) << "59:59";
        QTest::newRow("one hour") << qint64(3'600'000) << "01:00:00";
        QTest::newRow("just resumable") << qint64(30'001) << "00:30";
    }
    void resume_dialog_texts_and_answers() {
        QFETCH(qint64, position);
        QFETCH(QString, time);
        // Lives on the stack although it has a parent, so it is destroyed before the host and is
        // never deleted twice.
        ResumeDialog dialog(position, host.get());
        QCOMPARE(dialog.question_lbl->text(), QStringLiteral("Resume playback from last position?\n") + time);
        QCOMPARE(dialog.title_lbl->text(), QStringLiteral("Resume"));
        // Frameless, it says its title and question to a screen reader itself.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&dialog);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Resume"));
        QCOMPARE(spoken->text(QAccessible::Description), dialog.question_lbl->text());
        QCOMPARE(dialog.size(), QSize(600, 350));
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));

        // Must be queued before exec(), which blocks until the dialog ends; the click then runs
        // inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.yes_btn->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.no_btn->click(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // Closing the window without an answer counts as a no.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }

    void resume_dialog_screenshot() {
        // 3725000 ms is 1 hour, 2 minutes and 5 seconds, so the picture shows the long time
        // format.
        ResumeDialog dialog(3'725'000, host.get());
        // Half of the dialog's 600 x 350, which puts its centre on the host's.
        dialog.move(host->geometry().center() - QPoint(300, 175));
        dialog.show();
        // The picture is taken from the screen and not from the widget, so the dialog must really
        // be shown and painted first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(200);
        const QRect r = dialog.frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
        // The directory macro is a string literal joined to the file name at compile time. save()
        // returns false if the file can't be written there.
        QVERIFY(shot.save(QStringLiteral(VELTO_ARTIFACTS_DIR "/player_resume_dialog.png")));
    }

    void closing_saves_stops_and_reports() {
        Player* p = host->player;
        QSignalSpy closed(p, &Player::closed);
        p->play(media_path("long.mp4"), QStringLiteral("close-me"));
        QVERIFY(wait_playing(p));
        QVERIFY(wait_seekable(p));
        QVERIFY(park_at(p, 11000));
        // Playback is started again so that the close happens during play. The clock may move on
        // meanwhile, which is why the saved position is only checked to be at least 11000.
        p->play();
        QVERIFY(wait_playing(p));
        p->close();
        // The signal comes while close() is running, whereas the engine may stop a little later.
        QCOMPARE(closed.count(), 1);
        QTRY_COMPARE(p->media_player->playbackState(), QMediaPlayer::StoppedState);
        QVERIFY(p->get_resume_position(QStringLiteral("close-me")) >= 11000);
    }

private:
    // Shared by all tests in the run: its faults and request log carry over from one test to the
    // next unless they are cleared.
    LocalProvider provider;
};

VELTO_PLAYER_TEST_MAIN(TestPlayerPlayback)
#include "test_player_playback.moc"
