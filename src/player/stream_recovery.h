#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace velto {

// The engine's media status and playback state in this class's own terms, so the recovery needs no
// Qt Multimedia header and is tested without a display; the player maps the engine's values onto them.
enum class EngineStatus { NoMedia, Loading, Loaded, Stalled, Buffering, Buffered, EndOfMedia, Invalid };
enum class EngineState { Stopped, Playing, Paused };

// Keeps one item going through what networks do. Fed by the engine's reports and by the check of a URL
// before it is opened; tells the player when to reopen the item, where to seek after a reopen, when to
// give up and whether the spinner should turn. One failure, however many ways the engine reports it,
// costs one attempt; an item has `max_retries` attempts, refilled after a stretch of healthy playback.
class StreamRecovery : public QObject {
    Q_OBJECT
public:
    struct Schedule {
        int max_retries = 5;
        int retry_step_ms = 2000;       // the wait before attempt n is n × this
        int restore_recheck_ms = 500;   // while the media cannot seek yet
        int restore_attempts = 15;      // failed restore attempts before the target is dropped
        int stall_ms = 15000;           // playing without progress this long is a drop
        int spinner_delay_ms = 1000;    // playing without progress this long shows the spinner
        int healthy_refill_ms = 60000;  // healthy playback this long gives the item its attempts back
        // The wait for a network stream's first answer before it is opened: as long as the engine's own network
        // time-out, so a server that starts slowly (one that transcodes on demand) is not given up on sooner.
        int check_timeout_ms = 30000;
        int probe_timeout_ms = 10000;  // reading the container's duration beside playback
    };

    enum class Phase {
        Idle,       // no item, or stopped
        Opening,    // an item was started and has not played yet
        Playing,    // positions move
        Waiting,    // a failure was answered; the reopen is due when the wait ends
        Reloading,  // the item is being reopened
        Ended,      // the item played to its end
        GivenUp,    // the attempts ran out
    };
    Q_ENUM(Phase)

    // What to write to the resume file when an item is left.
    struct ResumeDecision {
        enum class Kind { Skip, Save, Clear };
        Kind kind = Kind::Skip;
        qint64 position = 0;
        qint64 duration = 0;
    };

    explicit StreamRecovery(QObject* parent = nullptr);
    ~StreamRecovery() override;

    // --- inputs from the player
    // A new item; `live_player` when the live player plays it (a live channel whatever the engine says).
    void start_item(bool live_player, qint64 seek_to);
    // The player stopped the item (the user, a new section, or giving up).
    void stop();
    void on_position(qint64 position);
    // The item's duration: the engine's, or the container's when the engine knows none. A 0 keeps the one
    // already known for the item; only a new item starts without one.
    void on_duration(qint64 duration);
    void on_seekable(bool seekable);
    void on_status(EngineStatus status);
    void on_state(EngineState state);
    // An error of the engine or of the check before opening; the player has logged it.
    void on_error();
    // A seek the user asked for: where the item really is from now on. False when the engine cannot take
    // it now (no working source, or the position to restore not reached yet): the seek then becomes the
    // position to restore, and the engine must not be asked.
    bool on_user_seek(qint64 target);
    // The check of the URL before opening runs (true) or has ended (false).
    void on_checking(bool checking);
    // The player reopens the item now (the wait has ended).
    void on_reload_started();
    // Restores the target when the media can seek; else re-checks later (the player's
    // `_attempt_reconnect_seek` passes the engine's seekability).
    void attempt_restore(const QString& source, bool seekable);
    // Newer Qt versions report stalls (`StalledMedia`) and real buffer levels; then those drive the
    // spinner and the stall test instead of the lack of position progress.
    void set_engine_reports_stalls(bool reports) { _engine_reports_stalls = reports; }

    // --- decisions
    [[nodiscard]] bool spinner_wanted() const;
    [[nodiscard]] ResumeDecision resume_decision(qint64 engine_position, qint64 engine_duration) const;
    // The item is a live stream: played by the live player, or endless (no duration, cannot seek).
    [[nodiscard]] bool is_live() const;
    // Whether a seek now would be lost by the engine (see on_user_seek).
    [[nodiscard]] bool seek_deferred() const;
    // Where a relative seek counts from: the position still to restore when seeks are deferred, else the
    // engine's own.
    [[nodiscard]] qint64 seek_base(qint64 engine_position) const;

    // --- state
    [[nodiscard]] Phase phase() const { return _phase; }
    [[nodiscard]] int retry_count() const { return _retry_count; }
    [[nodiscard]] int max_retries() const { return _schedule.max_retries; }
    [[nodiscard]] qint64 reconnect_seek_target() const { return _reconnect_seek_target; }
    [[nodiscard]] int seek_retry_count() const { return _seek_retry_count; }
    [[nodiscard]] qint64 last_real_position() const { return _last_real_pos; }
    [[nodiscard]] qint64 duration() const { return _duration; }
    [[nodiscard]] bool retry_pending() const;
    [[nodiscard]] const Schedule& schedule() const { return _schedule; }
    void set_schedule_for_testing(const Schedule& schedule) { _schedule = schedule; }

signals:
    // A failure was answered: attempt `attempt` follows after `delay_ms`.
    void retry_scheduled(int attempt, int delay_ms);
    // The wait has ended: reopen the item.
    void reload_due();
    // Seek the engine here (the position where the item broke, or the resume position).
    void seek_due(qint64 target);
    // Ask again whether the media can seek (the player checks its engine and calls attempt_restore);
    // `source` names the trigger: the re-check timer, or playback having started.
    void restore_recheck_due(const QString& source);
    // The attempts ran out: stop the item and tell the user.
    void gave_up();
    // The spinner's verdict changed.
    void spinner_changed(bool wanted);

private:
    void _failure();
    void _drop(const QString& reason);
    void _progress();
    void _arm_watchdogs();
    void _disarm_watchdogs();
    void _on_stall();
    void _update_spinner();
    [[nodiscard]] bool _active() const;
    [[nodiscard]] qint64 _real_position() const;

    Schedule _schedule;
    Phase _phase = Phase::Idle;
    bool _live_player = false;
    bool _engine_reports_stalls = false;
    bool _checking = false;
    bool _seekable = false;
    bool _loaded_once = false;             // the engine has loaded the item (its seekability and duration are known)
    bool _started = false;                 // positions have moved since the item was (re)opened
    bool _restore_when_started = false;    // a restore waits for playback to start
    bool _ended_knowing_duration = false;  // the end was told from a cut by a known duration
    bool _no_progress_long = false;
    bool _spinner = false;
    EngineStatus _status = EngineStatus::NoMedia;
    EngineState _state = EngineState::Stopped;
    int _retry_count = 0;
    int _seek_retry_count = 0;
    qint64 _reconnect_seek_target = 0;
    qint64 _last_real_pos = 0;
    qint64 _last_reported_pos = -1;
    qint64 _duration = 0;
    QElapsedTimer _healthy_since;
    QTimer* _retry_timer = nullptr;
    QTimer* _seek_retry_timer = nullptr;
    QTimer* _stall_timer = nullptr;
    QTimer* _spinner_timer = nullptr;
};

}  // namespace velto
