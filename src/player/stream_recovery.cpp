#include "player/stream_recovery.h"

#include <QTimer>
#include <algorithm>

#include "player/resume_store.h"
#include "shell/log.h"

namespace velto {

StreamRecovery::StreamRecovery(QObject* parent)
    : QObject(parent),
      _retry_timer(new QTimer(this)),
      _seek_retry_timer(new QTimer(this)),
      _stall_timer(new QTimer(this)),
      _spinner_timer(new QTimer(this)) {
    for (QTimer* timer : {_retry_timer, _seek_retry_timer, _stall_timer, _spinner_timer}) timer->setSingleShot(true);
    connect(_retry_timer, &QTimer::timeout, this, &StreamRecovery::reload_due);
    connect(_seek_retry_timer, &QTimer::timeout, this,
            [this] { emit restore_recheck_due(QStringLiteral("retryTimer")); });
    connect(_stall_timer, &QTimer::timeout, this, &StreamRecovery::_on_stall);
    connect(_spinner_timer, &QTimer::timeout, this, [this] {
        _no_progress_long = true;
        _update_spinner();
    });
}

StreamRecovery::~StreamRecovery() = default;

bool StreamRecovery::_active() const {
    return _phase == Phase::Opening || _phase == Phase::Playing || _phase == Phase::Reloading;
}

bool StreamRecovery::is_live() const { return _live_player || (_loaded_once && !_seekable && _duration <= 0); }

bool StreamRecovery::retry_pending() const { return _retry_timer->isActive(); }

qint64 StreamRecovery::_real_position() const {
    // While a restore is pending the engine plays from wherever it reopened; the item really is at the target.
    return _reconnect_seek_target > 0 ? _reconnect_seek_target : _last_real_pos;
}

void StreamRecovery::start_item(bool live_player, qint64 seek_to) {
    _retry_timer->stop();
    _seek_retry_timer->stop();
    _disarm_watchdogs();
    _live_player = live_player;
    _phase = Phase::Opening;
    _retry_count = 0;
    _seek_retry_count = 0;
    _reconnect_seek_target = seek_to;
    _last_real_pos = 0;
    _last_reported_pos = -1;
    _duration = 0;
    _seekable = false;
    _loaded_once = false;
    _started = false;
    _restore_when_started = false;
    _checking = false;
    _healthy_since.invalidate();
    _update_spinner();
}

void StreamRecovery::stop() {
    _retry_timer->stop();
    _seek_retry_timer->stop();
    _disarm_watchdogs();
    _phase = Phase::Idle;
    _retry_count = 0;
    _reconnect_seek_target = 0;
    // Played again, the item starts from its beginning: a failure then must not go back to where it was.
    _last_real_pos = 0;
    _last_reported_pos = -1;
    _checking = false;
    _update_spinner();
}

void StreamRecovery::on_position(qint64 position) {
    const bool moved = position != _last_reported_pos;
    _last_reported_pos = position;
    // Just before a dropped stream ends, the engine reports exactly the duration; that is not where it was.
    const bool jump_to_end = _duration > 0 && position == _duration;
    if (position > 0 && !jump_to_end && _reconnect_seek_target <= 0) _last_real_pos = position;
    if (moved && position > 0 && !jump_to_end) _progress();
}

void StreamRecovery::_progress() {
    if ((_phase == Phase::Opening || _phase == Phase::Reloading) && _state == EngineState::Playing) {
        if (_phase == Phase::Reloading) log_line(QStringLiteral("DEBUG: Playback resumed after reconnecting"));
        _phase = Phase::Playing;
        _healthy_since.start();
    }
    if (_phase == Phase::Playing && _retry_count > 0 && _healthy_since.isValid() &&
        _healthy_since.elapsed() >= _schedule.healthy_refill_ms) {
        log_line(QStringLiteral("DEBUG: Playback healthy for %1ms; retry budget refilled (was %2/%3)")
                     .arg(_schedule.healthy_refill_ms)
                     .arg(_retry_count)
                     .arg(_schedule.max_retries));
        _retry_count = 0;
    }
    _no_progress_long = false;
    if (_state == EngineState::Playing && _active()) _arm_watchdogs();
    _update_spinner();
    _started = true;
    if (_restore_when_started) {
        _restore_when_started = false;
        emit restore_recheck_due(QStringLiteral("playbackStarted"));
    }
}

void StreamRecovery::on_duration(qint64 duration) {
    // The engine reads 0 once a reopen has failed to open the item (and may while its source is cleared for
    // the check): the item is as long as before, and leaving it now must still save how long it is.
    if (duration > 0) _duration = duration;
}

void StreamRecovery::on_seekable(bool seekable) { _seekable = seekable; }

void StreamRecovery::on_status(EngineStatus status) {
    _status = status;
    if (status == EngineStatus::Loaded || status == EngineStatus::Buffered || status == EngineStatus::Buffering)
        _loaded_once = true;
    if (_engine_reports_stalls) {
        if (status == EngineStatus::Stalled && _active() && _state == EngineState::Playing) {
            if (!_stall_timer->isActive()) _stall_timer->start(_schedule.stall_ms);
        } else if (status != EngineStatus::Stalled) {
            _stall_timer->stop();
        }
    }
    if (status == EngineStatus::EndOfMedia && _active()) {
        const qint64 real = _real_position();
        const qint64 margin = std::max<qint64>(5000, _duration / 100);
        if (is_live()) {
            _drop(QStringLiteral("DEBUG: Live stream ended at %1ms; treating it as a dropped connection").arg(real));
        } else if (_duration > 0 && real < _duration - margin) {
            _drop(QStringLiteral("DEBUG: Stream ended at %1ms of %2ms; treating it as a dropped connection")
                      .arg(real)
                      .arg(_duration));
        } else {
            log_line(QStringLiteral("DEBUG: End of media at %1ms of %2ms").arg(real).arg(_duration));
            _phase = Phase::Ended;
            _ended_knowing_duration = _duration > 0;
            _disarm_watchdogs();
        }
    }
    _update_spinner();
}

void StreamRecovery::on_state(EngineState state) {
    _state = state;
    // Played again after an end, a stop or giving up (play without a new item): recover it again.
    if (state == EngineState::Playing &&
        (_phase == Phase::Ended || _phase == Phase::Idle || _phase == Phase::GivenUp)) {
        _phase = Phase::Opening;
        _last_reported_pos = -1;
    }
    if (state == EngineState::Playing && _active()) {
        _arm_watchdogs();
    } else {
        _disarm_watchdogs();
    }
    _update_spinner();
}

void StreamRecovery::on_error() { _failure(); }

bool StreamRecovery::seek_deferred() const {
    if (_live_player || is_live()) return false;
    if (_phase == Phase::Waiting || _phase == Phase::Reloading) return true;
    // Until the reopened media plays and can seek, the engine drops a seek when it starts from the beginning.
    return _reconnect_seek_target > 0 && !(_started && _seekable);
}

qint64 StreamRecovery::seek_base(qint64 engine_position) const {
    return seek_deferred() ? _real_position() : engine_position;
}

bool StreamRecovery::on_user_seek(qint64 target) {
    target = std::max<qint64>(target, 0);
    if (seek_deferred()) {
        // The broken or not yet started source would lose it: it is restored like a position where the
        // item broke, and a reopen goes there rather than back to the old target or the start.
        log_line(QStringLiteral("DEBUG: Seek to %1ms kept until the media can seek").arg(target));
        _reconnect_seek_target = target;
        _last_real_pos = target;
        return false;
    }
    // The user's choice wins over a pending restore, and is where the item is from now on.
    _reconnect_seek_target = 0;
    _seek_retry_timer->stop();
    if (target > 0) _last_real_pos = target;
    return true;
}

void StreamRecovery::on_checking(bool checking) {
    _checking = checking;
    _update_spinner();
}

void StreamRecovery::on_reload_started() {
    _retry_timer->stop();
    _phase = Phase::Reloading;
    _last_reported_pos = -1;
    _loaded_once = false;
    _started = false;
    _restore_when_started = false;
    _update_spinner();
}

void StreamRecovery::_drop(const QString& reason) {
    log_line(reason);
    _failure();
}

void StreamRecovery::_failure() {
    if (_phase == Phase::Waiting) {
        log_line(QStringLiteral("DEBUG: Already waiting to reconnect; this report counts for the same failure"));
        return;
    }
    if (!_active()) return;
    _disarm_watchdogs();
    _seek_retry_timer->stop();
    _seek_retry_count = 0;
    // A live channel reconnects at its live edge; anything else goes back to where it really was.
    _reconnect_seek_target = _live_player || is_live() ? 0 : _real_position();
    if (_retry_count < _schedule.max_retries) {
        ++_retry_count;
        const int delay = _schedule.retry_step_ms * _retry_count;
        log_line(QStringLiteral("DEBUG: Retrying playback (%1/%2) in %3ms...")
                     .arg(_retry_count)
                     .arg(_schedule.max_retries)
                     .arg(delay));
        _phase = Phase::Waiting;
        _retry_timer->start(delay);
        _update_spinner();
        emit retry_scheduled(_retry_count, delay);
        return;
    }
    log_line(QStringLiteral("DEBUG: Max retries reached. Stopping playback."));
    _phase = Phase::GivenUp;
    _retry_timer->stop();
    _update_spinner();
    emit gave_up();
}

void StreamRecovery::attempt_restore(const QString& source, bool seekable) {
    if (_reconnect_seek_target <= 0) return;
    if (seekable && !_started) {
        // Qt 6.4's engine starts a freshly opened media from its beginning when it begins to play, losing a
        // seek made before; the restore follows the first position report instead.
        if (!_restore_when_started)
            log_line(QStringLiteral("DEBUG: Restoring position via %1 deferred until playback starts").arg(source));
        _restore_when_started = true;
        return;
    }
    if (seekable) {
        const qint64 target = _reconnect_seek_target;
        _reconnect_seek_target = 0;
        _seek_retry_count = 0;
        _last_real_pos = target;
        log_line(QStringLiteral("DEBUG: Restoring position via %1 to %2ms").arg(source).arg(target));
        emit seek_due(target);
        return;
    }
    ++_seek_retry_count;
    if (_seek_retry_count < _schedule.restore_attempts) {
        log_line(QStringLiteral("DEBUG: Media not seekable yet via %1 (attempt %2). Retrying in %3ms...")
                     .arg(source)
                     .arg(_seek_retry_count)
                     .arg(_schedule.restore_recheck_ms));
        _seek_retry_timer->start(_schedule.restore_recheck_ms);
    } else {
        log_line(QStringLiteral("DEBUG: Media never became seekable. Giving up on position restoration."));
        _reconnect_seek_target = 0;
        _seek_retry_count = 0;
    }
}

void StreamRecovery::_arm_watchdogs() {
    if (_engine_reports_stalls) return;
    _spinner_timer->start(_schedule.spinner_delay_ms);
    _stall_timer->start(_schedule.stall_ms);
}

void StreamRecovery::_disarm_watchdogs() {
    _spinner_timer->stop();
    _stall_timer->stop();
    _no_progress_long = false;
}

void StreamRecovery::_on_stall() {
    if (!_active() || _state != EngineState::Playing) return;
    _drop(QStringLiteral("DEBUG: No playback progress for %1ms; treating it as a dropped connection")
              .arg(_schedule.stall_ms));
}

bool StreamRecovery::spinner_wanted() const {
    if (_checking || _phase == Phase::Waiting) return true;
    if (_state == EngineState::Paused) return false;
    if (_status == EngineStatus::Loading || _status == EngineStatus::Stalled) return true;
    if (_status == EngineStatus::Buffering && _state == EngineState::Stopped) return true;
    return _no_progress_long && _state == EngineState::Playing && _active();
}

void StreamRecovery::_update_spinner() {
    const bool wanted = spinner_wanted();
    if (wanted == _spinner) return;
    _spinner = wanted;
    emit spinner_changed(wanted);
}

StreamRecovery::ResumeDecision StreamRecovery::resume_decision(qint64 engine_position, qint64 engine_duration) const {
    ResumeDecision decision;
    const qint64 duration = engine_duration > 0 ? engine_duration : _duration;
    decision.duration = duration;
    // Without a duration an end cannot be told from a cut the engine took for one: the place is kept. A
    // duration learnt after such an end (the container's, read beside playback) judges the place by the
    // last 1 % below, never by the end.
    if (_phase == Phase::Ended && _ended_knowing_duration) {
        decision.kind = ResumeDecision::Kind::Clear;
        return decision;
    }
    qint64 position = engine_position;
    if (_phase != Phase::Idle) {
        // After a failed reopen the engine reads 0, and at a premature end it reads the duration; neither is
        // where the item was left.
        if (_reconnect_seek_target > 0) {
            position = _reconnect_seek_target;
        } else if (position <= 0 || (duration > 0 && position >= duration)) {
            position = _last_real_pos;
        }
    }
    decision.position = position;
    if (duration > 0 && position >= duration - duration / 100) {
        decision.kind = ResumeDecision::Kind::Clear;
    } else if (position >= min_saved_position_ms) {
        decision.kind = ResumeDecision::Kind::Save;
    }
    return decision;
}

}  // namespace velto
