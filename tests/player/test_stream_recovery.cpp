/*
 * Plays the part of the media engine and the player around StreamRecovery: the tests feed it
 * status, state, position, duration and error events by hand and watch its signals, phase and
 * resume decisions. play_movie, drop and reopen bring an object to the playing, broken and
 * reopened stages from which most cases start. The signals are requests that the test has to
 * answer as a player would, with on_reload_started after reload_due and attempt_restore after
 * restore_recheck_due. Waits run on real timers, so a test that needs one to expire must let the
 * event loop run.
 */
#include <QSignalSpy>
#include <QTest>

#include "log_capture.h"
#include "player/stream_recovery.h"

using namespace velto;
using namespace velto::testing;

namespace {

using Kind = StreamRecovery::ResumeDecision::Kind;
using Phase = StreamRecovery::Phase;

// Short waits so a whole schedule runs in well under a second; the shape of the schedule is unchanged.
StreamRecovery::Schedule quick_schedule() {
    // The fields not set here keep their defaults, among them the 5 retries and 15 restore
    // attempts that the loops below count on. The waits of the tests follow from these values:
    // they must outlast the one they aim at and, where it matters, stay under the 300 ms after
    // which missing progress counts as a drop.
    StreamRecovery::Schedule s;
    s.retry_step_ms = 10;
    s.restore_recheck_ms = 5;
    s.stall_ms = 300;
    s.spinner_delay_ms = 60;
    s.healthy_refill_ms = 150;
    return s;
}

// A movie that has loaded and plays: duration known, seekable, positions moving.
void play_movie(StreamRecovery& r, qint64 duration, qint64 up_to, qint64 seek_to = 0) {
    // A seek_to above 0 leaves a restore pending, as when an item is resumed. up_to is the last
    // real position, the one a later drop must lead back to.
    r.start_item(false, seek_to);
    r.on_duration(duration);
    r.on_seekable(true);
    r.on_status(EngineStatus::Loaded);
    r.on_state(EngineState::Playing);
    r.on_status(EngineStatus::Buffered);
    r.on_position(1000);
    r.on_position(up_to);
}

// What the engine says when a connection drops mid-way: the position jumps to the duration, the media ends.
void drop(StreamRecovery& r, qint64 duration) {
    // The jump comes first, while the item still counts as playing, so it must not be taken for
    // real progress. If it were, every cut would look like a movie watched to its end.
    r.on_position(duration);
    r.on_state(EngineState::Stopped);
    r.on_status(EngineStatus::EndOfMedia);
}

// The reopen after a wait: loaded again, playing from the start.
void reopen(StreamRecovery& r) {
    // Has to come first, since it ends the waiting phase. The small positions at the end belong to
    // the fresh start of the stream and must not replace the point where it broke.
    r.on_reload_started();
    r.on_status(EngineStatus::Loading);
    r.on_status(EngineStatus::Loaded);
    r.on_state(EngineState::Playing);
    r.on_position(40);
    r.on_position(80);
}

}  // namespace

// The tests share no state: recovery objects, spies and log captures are local to their functions.
// A spy counts from its creation, so it has to exist before the events it is to see.
class TestStreamRecovery : public QObject {
    Q_OBJECT
private slots:
    // Pins the defaults, because most tests below replace them with short waits and would not
    // notice a change. With a step of 2000 the five waits are 2, 4, 6, 8 and 10 s, so half a
    // minute of waiting passes before the player gives up.
    void production_schedule() {
        const StreamRecovery::Schedule s;
        QCOMPARE(s.max_retries, 5);
        QCOMPARE(s.retry_step_ms, 2000);
        QCOMPARE(s.restore_recheck_ms, 500);
        QCOMPARE(s.restore_attempts, 15);
        QCOMPARE(s.stall_ms, 15000);
        QCOMPARE(s.spinner_delay_ms, 1000);
        QCOMPARE(s.healthy_refill_ms, 60000);
        QCOMPARE(s.check_timeout_ms, 30000);
        QCOMPARE(s.probe_timeout_ms, 10000);
    }

    void failed_reopens_back_off_then_give_up() {
        LogCapture log;
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        QSignalSpy reloads(&r, &StreamRecovery::reload_due);
        QSignalSpy gave_up(&r, &StreamRecovery::gave_up);
        play_movie(r, 600000, 120000);
        // This error schedules the first attempt and the ones in the loop the next four. The last
        // pass of the loop brings the sixth error, for which no attempt is left.
        r.on_error();
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QCOMPARE(r.phase(), Phase::Waiting);
            QCOMPARE(scheduled.count(), attempt);
            QCOMPARE(scheduled.last().at(0).toInt(), attempt);
            // The wait grows by one step per attempt: 10, 20, 30, 40 and 50 ms.
            QCOMPARE(scheduled.last().at(1).toInt(), 10 * attempt);
            // The timer fires only while the event loop runs, which wait() does until the signal
            // comes or 2 s have passed.
            QVERIFY(reloads.wait(2000));
            r.on_reload_started();
            QCOMPARE(r.phase(), Phase::Reloading);
            r.on_error();  // the reopen itself fails: the next attempt
        }
        QCOMPARE(gave_up.count(), 1);
        QCOMPARE(reloads.count(), 5);
        QCOMPARE(r.phase(), Phase::GivenUp);
        QVERIFY(!r.retry_pending());
        // Every attempt went back to where the movie broke, not to the start.
        QCOMPARE(r.reconnect_seek_target(), qint64(120000));
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Retrying playback (1/5) in 10ms...")));
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Retrying playback (5/5) in 50ms...")));
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Max retries reached. Stopping playback.")));
        // The player stops the item; nothing is retried after that.
        r.stop();
        r.on_error();
        QCOMPARE(scheduled.count(), 5);
        QCOMPARE(r.retry_count(), 0);
    }

    // Engines may report one broken connection as an error, an invalid medium and an end of media
    // in a row. While a retry is already waiting, the further reports must not use up attempts or
    // push the wait up.
    void one_failure_reported_several_ways_costs_one_attempt() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        QSignalSpy reloads(&r, &StreamRecovery::reload_due);
        play_movie(r, 600000, 50000);
        r.on_error();
        r.on_status(EngineStatus::Invalid);
        r.on_error();
        drop(r, 600000);
        QCOMPARE(scheduled.count(), 1);
        QCOMPARE(r.retry_count(), 1);
        QVERIFY(reloads.wait(2000));
        // A wrongly counted second attempt would be due after 20 ms, so 100 ms is enough for a
        // stray reload to show.
        QTest::qWait(100);
        QCOMPARE(reloads.count(), 1);
    }

    // An end counts as real within the last 5 s or the last 1 % of the duration, whichever is
    // longer. Anything earlier is a cut and is retried. The column "last" is the last position
    // reported before the engine jumps to the duration.
    void end_of_media_data() {
        QTest::addColumn<bool>("live_player");
        QTest::addColumn<bool>("seekable");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("is_drop");
        QTest::addColumn<qint64>("target");
        // The container's duration, read beside playback, when it answers only after the end (0: never).
        QTest::addColumn<qint64>("learnt_after");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("movie cut half-way")
            << false << true << qint64(600000) << qint64(300000) << true << qint64(300000) << qint64(0) << false;
        // Five minutes: 1 % is 3 s, so the 5 s margin holds.
        QTest::newRow("within 5 s of a short movie's end")
            << false << true << qint64(300000) << qint64(295500) << false << qint64(0) << qint64(0) << true;
        QTest::newRow("6 s before a short movie's end")
            << false << true << qint64(300000) << qint64(294000) << true << qint64(294000) << qint64(0) << false;
        // 1 % of two hours is 72 s. This row stops 70 s before the end and is finished, the next
        // stops 80 s before it and is a drop.
        QTest::newRow("within 1 % of a long movie's end")
            << false << true << qint64(7200000) << qint64(7130000) << false << qint64(0) << qint64(0) << true;
        QTest::newRow("80 s before a long movie's end")
            << false << true << qint64(7200000) << qint64(7120000) << true << qint64(7120000) << qint64(0) << false;
        // A stream that is not seekable and has no duration has no end to reach, so its end is a
        // drop in any player. The target stays 0 because there is no position to go back to.
        QTest::newRow("the live player's channel")
            << true << false << qint64(0) << qint64(90000) << true << qint64(0) << qint64(0) << false;
        QTest::newRow("endless stream elsewhere")
            << false << false << qint64(0) << qint64(90000) << true << qint64(0) << qint64(0) << false;
        // With no duration to compare with, a seekable item may have ended or been cut. It is not
        // retried, but its position is kept so that nothing is lost if it was a cut.
        QTest::newRow("seekable without a known duration")
            << false << true << qint64(0) << qint64(90000) << false << qint64(0) << qint64(0) << false;
        // The end could not be told from a cut when it came; the duration learnt later shows which it was.
        QTest::newRow("cut half-way, duration learnt after")
            << false << true << qint64(0) << qint64(300000) << false << qint64(0) << qint64(600000) << false;
        // 598000 is 2 s before the end and the margin is 6 s, so the late duration proves a real
        // end. In the row above 300 s are missing.
        QTest::newRow("real end, duration learnt after")
            << false << true << qint64(0) << qint64(598000) << false << qint64(0) << qint64(600000) << true;
    }
    void end_of_media() {
        QFETCH(bool, live_player);
        QFETCH(bool, seekable);
        QFETCH(qint64, duration);
        QFETCH(qint64, last);
        QFETCH(bool, is_drop);
        QFETCH(qint64, target);
        QFETCH(qint64, learnt_after);
        QFETCH(bool, cleared);
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        r.start_item(live_player, 0);
        // A row with duration 0 stands for one the engine doesn't know. drop() then reports
        // position 0, and that must not replace the last real position either.
        r.on_duration(duration);
        r.on_seekable(seekable);
        r.on_status(EngineStatus::Loaded);
        r.on_state(EngineState::Playing);
        r.on_position(500);
        r.on_position(last);
        drop(r, duration);
        QCOMPARE(scheduled.count(), is_drop ? 1 : 0);
        QCOMPARE(r.phase(), is_drop ? Phase::Waiting : Phase::Ended);
        QCOMPARE(r.reconnect_seek_target(), target);
        // The late duration arrives when the item has already ended. It settles what is saved for
        // the item.
        if (learnt_after > 0) r.on_duration(learnt_after);
        // An end of a known duration clears the item's entry; a drop, or an end nothing can tell from one,
        // keeps where it really was.
        const auto decision = r.resume_decision(duration, learnt_after > 0 ? learnt_after : duration);
        if (cleared) {
            QCOMPARE(decision.kind, Kind::Clear);
        } else {
            // The engine's own reading passed in above is the duration, or 0 where that is
            // unknown. Saving "last" shows that the remembered position wins over both.
            QCOMPARE(decision.kind, Kind::Save);
            QCOMPARE(decision.position, last);
        }
    }

    void reopened_item_is_restored_where_it_broke() {
        LogCapture log;
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        QSignalSpy rechecks(&r, &StreamRecovery::restore_recheck_due);
        play_movie(r, 600000, 250000);
        drop(r, 600000);
        reopen(r);
        // Positions from the reopened start do not move the point to restore.
        QCOMPARE(r.reconnect_seek_target(), qint64(250000));
        QCOMPARE(r.resume_decision(80, 600000).position, qint64(250000));
        // The medium can't be sought yet, so this counts one try and asks for another after the
        // recheck wait, keeping the target. The text names the trigger and turns up in the log
        // line.
        r.attempt_restore(QStringLiteral("mediaStatus(LoadedMedia)"), false);
        QCOMPARE(r.seek_retry_count(), 1);
        QVERIFY(rechecks.wait(1000));
        r.attempt_restore(QStringLiteral("retryTimer"), true);
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.last().at(0).toLongLong(), qint64(250000));
        // A target of 0 means that no restore is pending. It is cleared together with the count of
        // tries as soon as the seek is requested, so a later trigger does not seek again.
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
        QCOMPARE(r.seek_retry_count(), 0);
        QCOMPARE(r.phase(), Phase::Playing);
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Restoring position via retryTimer to 250000ms")));
        // A second drop before any new position report still goes back to the same point.
        drop(r, 600000);
        QCOMPARE(r.reconnect_seek_target(), qint64(250000));
    }

    // No event loop runs in this test, so timers can't fire. The one recheck seen must come
    // straight from the events that start playback.
    void a_restore_waits_for_playback_to_start() {
        StreamRecovery r;
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        QSignalSpy rechecks(&r, &StreamRecovery::restore_recheck_due);
        r.start_item(false, 40000);
        r.on_seekable(true);
        r.on_status(EngineStatus::Loaded);
        // Loaded while its source is being set, before it was told to play: a seek now would be lost.
        r.attempt_restore(QStringLiteral("mediaStatus(LoadedMedia)"), true);
        QCOMPARE(seeks.count(), 0);
        QCOMPARE(r.reconnect_seek_target(), qint64(40000));
        r.on_state(EngineState::Playing);
        r.on_position(40);
        QCOMPARE(rechecks.count(), 1);
        QCOMPARE(rechecks.last().at(0).toString(), QStringLiteral("playbackStarted"));
        r.attempt_restore(QStringLiteral("playbackStarted"), true);
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.last().at(0).toLongLong(), qint64(40000));
    }

    void a_restore_gives_up_after_its_attempts() {
        LogCapture log;
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        r.start_item(false, 40000);
        // The first 14 tries log that the medium is not seekable yet. The fifteenth gives up and
        // clears the target, so the item plays on from where it is instead of being asked again
        // without end.
        for (int i = 0; i < 15; ++i) r.attempt_restore(QStringLiteral("retryTimer"), false);
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
        QCOMPARE(r.seek_retry_count(), 0);
        QCOMPARE(log.count_starting(QStringLiteral("DEBUG: Media not seekable yet via retryTimer")), 14);
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Media never became seekable. Giving up on position restoration.")));
    }

    // The channel had reached 95000 when it broke, yet there is no target, because an old position
    // means nothing in a live stream. With no target, attempt_restore neither seeks nor counts a
    // try, even though the stream is not seekable.
    void a_live_channel_reconnects_at_its_live_edge() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        r.start_item(true, 0);
        r.on_status(EngineStatus::Loaded);
        r.on_state(EngineState::Playing);
        r.on_position(100);
        r.on_position(95000);
        r.on_error();
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
        reopen(r);
        r.on_seekable(false);
        r.attempt_restore(QStringLiteral("seekableChanged"), false);
        QCOMPARE(seeks.count(), 0);
        QCOMPARE(r.seek_retry_count(), 0);
    }

    void healthy_playback_refills_the_attempts() {
        LogCapture log;
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        play_movie(r, 600000, 10000);
        // A reopen that plays for a moment does not give the attempt back. Otherwise a stream that
        // breaks right after each reopen would be retried forever.
        for (int i = 0; i < 3; ++i) {
            drop(r, 600000);
            reopen(r);
        }
        QCOMPARE(r.retry_count(), 3);
        // Not yet healthy long enough.
        r.on_position(200);
        QCOMPARE(r.retry_count(), 3);
        // Longer than the 150 ms of healthy playback needed, but shorter than the 300 ms after
        // which missing positions would count as a drop and use another attempt.
        QTest::qWait(200);
        r.on_position(400);
        QCOMPARE(r.retry_count(), 0);
        QVERIFY(log.has_prefix(QStringLiteral("DEBUG: Playback healthy for 150ms; retry budget refilled")));
        // A later drop starts the schedule afresh.
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        drop(r, 600000);
        // The count starts again at 1. Without the refill this drop would be the fourth attempt.
        QCOMPARE(scheduled.last().at(0).toInt(), 1);
    }

    void no_progress_shows_the_spinner_then_counts_as_a_drop() {
        LogCapture log;
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy spinner(&r, &StreamRecovery::spinner_changed);
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        play_movie(r, 600000, 20000);
        QVERIFY(!r.spinner_wanted());
        // The spinner is due after 60 ms without progress and the drop after 300, so at this
        // moment no retry may be scheduled yet.
        QTRY_VERIFY_WITH_TIMEOUT(r.spinner_wanted(), 1000);
        QCOMPARE(spinner.count(), 1);
        QCOMPARE(scheduled.count(), 0);
        // Progress hides it again and restarts the watch.
        r.on_position(20040);
        QVERIFY(!r.spinner_wanted());
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.count(), 1, 2000);
        QVERIFY(
            log.has_line(QStringLiteral("DEBUG: No playback progress for 300ms; treating it as a dropped connection")));
        // The last report that moved the position is where the reopen goes, not the 20000 at which
        // the spinner first came up.
        QCOMPARE(r.reconnect_seek_target(), qint64(20040));
        QVERIFY(r.spinner_wanted());  // waiting to reconnect
    }

    // A paused item reports no new positions either, so the watch has to stop with it. 500 ms is
    // well past the 300 after which a playing item would be reopened.
    void a_paused_item_never_stalls() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        play_movie(r, 600000, 20000);
        r.on_state(EngineState::Paused);
        QTest::qWait(500);
        QCOMPARE(scheduled.count(), 0);
        QVERIFY(!r.spinner_wanted());
        // Paused hides the spinner even while the engine reports loading.
        r.on_status(EngineStatus::Loading);
        QVERIFY(!r.spinner_wanted());
    }

    // With this setting missing positions mean nothing by themselves, and the Stalled status
    // starts the watch instead. The spinner then shows at once, without its usual delay, and a
    // Buffered status before the 300 ms are over calls the drop off.
    void engines_that_report_stalls_drive_the_watch() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        r.set_engine_reports_stalls(true);
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        play_movie(r, 600000, 20000);
        QTest::qWait(400);  // no positions, but the engine says nothing is wrong
        QCOMPARE(scheduled.count(), 0);
        QVERIFY(!r.spinner_wanted());
        r.on_status(EngineStatus::Stalled);
        QVERIFY(r.spinner_wanted());
        r.on_status(EngineStatus::Buffered);  // recovered by itself
        QTest::qWait(400);
        QCOMPARE(scheduled.count(), 0);
        r.on_status(EngineStatus::Stalled);
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.count(), 1, 2000);
    }

    // Loading and Stalled show the spinner unless the item is paused. Buffering shows it when
    // stopped but not when playing, since the picture is then already moving. The enums travel as
    // int, which needs no meta type declaration.
    void spinner_table_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("shown");
        QTest::newRow("loading, playing") << int(EngineStatus::Loading) << int(EngineState::Playing) << true;
        QTest::newRow("loading, stopped") << int(EngineStatus::Loading) << int(EngineState::Stopped) << true;
        QTest::newRow("stalled, playing") << int(EngineStatus::Stalled) << int(EngineState::Playing) << true;
        QTest::newRow("buffering, stopped") << int(EngineStatus::Buffering) << int(EngineState::Stopped) << true;
        QTest::newRow("buffering, playing") << int(EngineStatus::Buffering) << int(EngineState::Playing) << false;
        QTest::newRow("buffered, playing") << int(EngineStatus::Buffered) << int(EngineState::Playing) << false;
        QTest::newRow("stalled, paused") << int(EngineStatus::Stalled) << int(EngineState::Paused) << false;
    }
    void spinner_table() {
        QFETCH(int, status);
        QFETCH(int, state);
        QFETCH(bool, shown);
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        // No item is started here, so the result rests on status and state alone.
        r.on_status(EngineStatus(status));
        r.on_state(EngineState(state));
        QCOMPARE(r.spinner_wanted(), shown);
    }

    // The check comes before the engine has any status to report, so it turns the spinner by
    // itself and without the delay. Two signals mean one change on and one off, with no repeats.
    void the_check_before_opening_turns_the_spinner() {
        StreamRecovery r;
        QSignalSpy spinner(&r, &StreamRecovery::spinner_changed);
        r.start_item(false, 0);
        r.on_checking(true);
        QVERIFY(r.spinner_wanted());
        r.on_checking(false);
        QVERIFY(!r.spinner_wanted());
        QCOMPARE(spinner.count(), 2);
    }

    // Below ten seconds nothing is written, in the last 1 % the entry is cleared, and in between
    // the position is saved. The engine's reading is believed over the 150000 last reported, as
    // the row with 200000 shows, unless it is 0 or equals the duration. Those two are what a
    // failed or broken stream leaves behind.
    void resume_decisions_data() {
        // The duration the engine reported while the item played, and what it reads when the item is left.
        QTest::addColumn<qint64>("played_duration");
        QTest::addColumn<qint64>("engine_pos");
        QTest::addColumn<qint64>("engine_duration");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("saved");
        QTest::addColumn<qint64>("saved_duration");
        QTest::newRow("playing mid-way") << qint64(600000) << qint64(200000) << qint64(600000) << int(Kind::Save)
                                         << qint64(200000) << qint64(600000);
        // The progress bar of an entry without a duration is drawn full.
        QTest::newRow("engine reads 0 after a failed reopen")
            << qint64(600000) << qint64(0) << qint64(0) << int(Kind::Save) << qint64(150000) << qint64(600000);
        QTest::newRow("engine reads the duration at a premature end")
            << qint64(600000) << qint64(600000) << qint64(600000) << int(Kind::Save) << qint64(150000)
            << qint64(600000);
        // 5.5 s are left and 1 % is 6 s, so the item counts as watched.
        QTest::newRow("within the last 1 %") << qint64(600000) << qint64(594500) << qint64(600000) << int(Kind::Clear)
                                             << qint64(594500) << qint64(600000);
        QTest::newRow("below ten seconds")
            << qint64(600000) << qint64(9999) << qint64(600000) << int(Kind::Skip) << qint64(9999) << qint64(600000);
        QTest::newRow("ten seconds") << qint64(600000) << qint64(10000) << qint64(600000) << int(Kind::Save)
                                     << qint64(10000) << qint64(600000);
        QTest::newRow("live, no duration")
            << qint64(0) << qint64(45000) << qint64(0) << int(Kind::Save) << qint64(45000) << qint64(0);
    }
    void resume_decisions() {
        QFETCH(qint64, played_duration);
        QFETCH(qint64, engine_pos);
        QFETCH(qint64, engine_duration);
        QFETCH(int, kind);
        QFETCH(qint64, saved);
        QFETCH(qint64, saved_duration);
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        r.start_item(false, 0);
        r.on_duration(played_duration);
        r.on_seekable(true);
        r.on_state(EngineState::Playing);
        r.on_position(150000);
        // The late reading may be 0. It must not wipe out the duration learnt while playing, which
        // the saved entry still needs.
        r.on_duration(engine_duration);
        const auto decision = r.resume_decision(engine_pos, engine_duration);
        QCOMPARE(int(decision.kind), kind);
        // Clearing removes the entry, so the position has no meaning there and is not compared.
        if (decision.kind != Kind::Clear) QCOMPARE(decision.position, saved);
        QCOMPARE(decision.duration, saved_duration);
    }

    // stop() forgets the remembered position. If it stayed, the reading of 0 would be replaced by
    // 150000, as for a failed reopen, and the item would be saved a second time.
    void a_stopped_item_reads_the_engine_only() {
        StreamRecovery r;
        play_movie(r, 600000, 150000);
        r.stop();
        // Stopping twice in a row writes once: after the first stop the engine reads 0.
        QCOMPARE(r.resume_decision(0, 600000).kind, Kind::Skip);
    }

    void a_user_seek_is_the_real_position_and_cancels_a_restore() {
        StreamRecovery r;
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        play_movie(r, 600000, 20000, 300000);
        // The item was started with a restore to 300000 still pending. The user's own seek
        // replaces it, and it also makes 600000 a true position, so the end that follows is real
        // and not a jump from 20000.
        r.on_user_seek(600000);  // to the very end, by hand
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
        r.attempt_restore(QStringLiteral("seekableChanged"), true);
        QCOMPARE(seeks.count(), 0);
        drop(r, 600000);
        QCOMPARE(r.phase(), Phase::Ended);
    }

    // The engine cannot seek while the item waits to reconnect or is being reopened: the user's seek is
    // where the reopen goes, and what leaving the item saves.
    void a_seek_while_reconnecting_becomes_the_target_data() {
        QTest::addColumn<bool>("after_reload_started");
        QTest::addColumn<qint64>("seek");
        QTest::newRow("waiting") << false << qint64(310000);
        QTest::newRow("reopening") << true << qint64(290000);
        QTest::newRow("to the start, waiting") << false << qint64(0);
    }
    void a_seek_while_reconnecting_becomes_the_target() {
        QFETCH(bool, after_reload_started);
        QFETCH(qint64, seek);
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        play_movie(r, 600000, 300000);
        drop(r, 600000);
        if (after_reload_started) {
            r.on_reload_started();
            r.on_duration(0);  // the engine may read 0 while its source is cleared for the check
            r.on_status(EngineStatus::Loading);
        }
        r.on_user_seek(seek);
        QCOMPARE(r.reconnect_seek_target(), seek);
        const auto decision = r.resume_decision(0, 0);
        // A seek to the start leaves a target of 0, which is the same as none: nothing is saved,
        // as it lies below ten seconds, and no seek is requested after the reopen because the
        // stream starts there anyway.
        QCOMPARE(decision.kind, seek > 0 ? Kind::Save : Kind::Skip);
        if (seek > 0) QCOMPARE(decision.position, seek);
        // Still the duration learnt before the break, although the engine may since have reported
        // 0.
        QCOMPARE(decision.duration, qint64(600000));
        // reopen() reports the start of the reload as well, so in each row it comes twice. The
        // target has to survive the repeat.
        if (!after_reload_started) r.on_reload_started();
        reopen(r);
        r.attempt_restore(QStringLiteral("seekableChanged"), true);
        QCOMPARE(seeks.count(), seek > 0 ? 1 : 0);
        if (seek > 0) QCOMPARE(seeks.last().at(0).toLongLong(), seek);
    }

    // Until playback starts the engine would lose a seek, so the user's seeks move the target from
    // 2400000 to 2410000 and then to 2420000. The restore tried in between is too early and must
    // leave the target alone. Then one seek goes out, to the latest place asked for.
    void a_seek_before_a_resumed_item_plays_moves_the_resume_target() {
        StreamRecovery r;
        QSignalSpy seeks(&r, &StreamRecovery::seek_due);
        QSignalSpy rechecks(&r, &StreamRecovery::restore_recheck_due);
        r.start_item(false, 2400000);
        r.on_user_seek(2410000);  // not loaded yet
        r.on_duration(3000000);
        r.on_seekable(true);
        r.on_status(EngineStatus::Loaded);
        r.attempt_restore(QStringLiteral("mediaStatus(LoadedMedia)"), true);
        r.on_user_seek(2420000);  // loaded, not playing yet
        QCOMPARE(r.reconnect_seek_target(), qint64(2420000));
        r.on_state(EngineState::Playing);
        r.on_position(40);
        QCOMPARE(rechecks.count(), 1);
        r.attempt_restore(QStringLiteral("playbackStarted"), true);
        QCOMPARE(seeks.count(), 1);
        QCOMPARE(seeks.last().at(0).toLongLong(), qint64(2420000));
        // Restored and playing, the engine takes seeks itself again.
        r.on_user_seek(100000);
        // The seek went to the engine directly, so no target is left that a later trigger could
        // jump to.
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
    }

    void a_live_channel_reconnects_at_its_live_edge_whatever_is_sought() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        r.start_item(true, 0);
        r.on_status(EngineStatus::Loaded);
        r.on_state(EngineState::Playing);
        r.on_position(100);
        r.on_position(95000);
        r.on_error();
        // For a movie this seek would become the target while the item waits. A live channel
        // ignores it and comes back at its live edge.
        r.on_user_seek(10000);
        QCOMPARE(r.reconnect_seek_target(), qint64(0));
    }

    void playing_again_after_the_end_is_recovered_again() {
        StreamRecovery r;
        r.set_schedule_for_testing(quick_schedule());
        QSignalSpy scheduled(&r, &StreamRecovery::retry_scheduled);
        // 598000 is 2 s before the end, inside the 6 s margin, so the drop that follows is a real
        // end.
        play_movie(r, 600000, 598000);
        drop(r, 600000);
        QCOMPARE(r.phase(), Phase::Ended);
        // An error after a real end has nothing left to recover, so no attempt is scheduled.
        r.on_error();
        QCOMPARE(scheduled.count(), 0);
        // Playing again takes the item out of the ended phase. Without that, the cut at 30000
        // below would be ignored like the error just above.
        r.on_state(EngineState::Playing);
        r.on_position(100);
        r.on_position(30000);
        QCOMPARE(r.phase(), Phase::Playing);
        drop(r, 600000);
        QCOMPARE(scheduled.count(), 1);
    }
};

// The timers and signal spies need an event loop but no windows, so a core application without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestStreamRecovery)
#include "test_stream_recovery.moc"
