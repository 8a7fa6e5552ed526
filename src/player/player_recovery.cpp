#include <QCoreApplication>
#include <QMediaMetaData>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <utility>

#include "player/container_duration.h"
#include "player/controls_overlay.h"
#include "player/loading_overlay.h"
#include "player/player.h"
#include "player/stream_recovery.h"
#include "player/stream_relay.h"
#include "player/subtitle_label.h"
#include "playlist/channel.h"
#include "shell/log.h"

namespace velto {

namespace {

constexpr int connection_lost_ms = 2000;
constexpr int unavailable_ms = 5000;

QString status_name(QMediaPlayer::MediaStatus status) {
    const char* key = QMetaEnum::fromType<QMediaPlayer::MediaStatus>().valueToKey(status);
    return key ? QString::fromLatin1(key) : QString::number(int(status));
}

EngineStatus engine_status(QMediaPlayer::MediaStatus status) {
    switch (status) {
        case QMediaPlayer::LoadingMedia:
            return EngineStatus::Loading;
        case QMediaPlayer::LoadedMedia:
            return EngineStatus::Loaded;
        case QMediaPlayer::StalledMedia:
            return EngineStatus::Stalled;
        case QMediaPlayer::BufferingMedia:
            return EngineStatus::Buffering;
        case QMediaPlayer::BufferedMedia:
            return EngineStatus::Buffered;
        case QMediaPlayer::EndOfMedia:
            return EngineStatus::EndOfMedia;
        case QMediaPlayer::InvalidMedia:
            return EngineStatus::Invalid;
        case QMediaPlayer::NoMedia:
            break;
    }
    return EngineStatus::NoMedia;
}

EngineState engine_state(QMediaPlayer::PlaybackState state) {
    switch (state) {
        case QMediaPlayer::PlayingState:
            return EngineState::Playing;
        case QMediaPlayer::PausedState:
            return EngineState::Paused;
        case QMediaPlayer::StoppedState:
            break;
    }
    return EngineState::Stopped;
}

}  // namespace

void Player::_connect_recovery() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // From Qt 6.5 the FFmpeg back end reports stalls and real buffer levels.
    recovery->set_engine_reports_stalls(true);
#endif
    connect(recovery, &StreamRecovery::retry_scheduled, this, [this](int attempt, int) {
        subtitle_label->set_temporary_text(QStringLiteral("Connection lost. Retrying... (%1)").arg(attempt),
                                           connection_lost_ms);
    });
    connect(recovery, &StreamRecovery::reload_due, this, &Player::_retry_playback);
    connect(recovery, &StreamRecovery::restore_recheck_due, this, &Player::_attempt_reconnect_seek);
    // Queued: a media that reports itself loaded while its source is being set has not been told to play
    // yet, and Qt 6.4's engine starts from the beginning at that play, losing a seek made before it.
    connect(
        recovery, &StreamRecovery::seek_due, this, [this](qint64 target) { media_player->setPosition(target); },
        Qt::QueuedConnection);
    connect(recovery, &StreamRecovery::gave_up, this, &Player::_give_up);
    connect(recovery, &StreamRecovery::spinner_changed, this, &Player::update_loading_visibility);
    connect(stream_relay, &StreamRelay::opened, this, [this](const QString& local) { _on_stream_opened(true, local); });
    connect(stream_relay, &StreamRelay::failed, this,
            [this](const QString& error) { _on_stream_opened(false, error); });
}

bool Player::checking_stream() const { return stream_relay && stream_relay->opening(); }

qint64 Player::effective_duration() const {
    const qint64 engine = media_player->duration();
    return engine > 0 ? engine : _container_duration;
}

bool Player::_reads_through_relay() const {
    return _stream_check_enabled && current_url && StreamRelay::applies_to(*current_url);
}

void Player::_open_current() {
    if (!current_url || current_url->isEmpty()) return;
    // Connections of the previous attempt end first: an engine still reading from one lets go at once.
    stream_relay->close();
    if (!_reads_through_relay()) {
        _set_engine_source(*current_url);
        media_player->play();
        return;
    }
    // The engine would connect on this thread and freeze the window until the server answers, on every
    // connection it makes; it reads through the relay, which has the server's answer before it is asked.
    media_player->setSource(QUrl());
    _engine_source_closed = false;
    recovery->on_checking(true);
    stream_relay->open(*current_url, recovery->schedule().check_timeout_ms);
    update_loading_visibility();
}

void Player::_on_stream_opened(bool ok, const QString& local_url_or_error) {
    recovery->on_checking(false);
    // The pause belongs to this check only; from here the engine's own state holds it.
    const bool paused = std::exchange(_paused_while_checking, false);
    if (!current_url) return;
    if (!ok) {
        _handle_player_error(int(QMediaPlayer::NetworkError),
                             QStringLiteral("Stream check failed: %1").arg(local_url_or_error));
        update_loading_visibility();
        return;
    }
    log_line(QStringLiteral("DEBUG: Stream answered; the engine reads %1 through the local relay")
                 .arg(mask_credentials(*current_url)));
    _set_engine_source(local_url_or_error);
    if (paused) {
        media_player->pause();
    } else {
        media_player->play();
    }
    update_loading_visibility();
}

void Player::update_loading_visibility() {
    if (!loading_overlay) return;
    if (recovery->spinner_wanted()) {
        if (!loading_overlay->isVisible()) {
            loading_overlay->show();
            update_overlay_geometry();
        }
    } else {
        loading_overlay->hide();
    }
}

void Player::_on_media_status(QMediaPlayer::MediaStatus status) {
    recovery->on_status(engine_status(status));
    update_loading_visibility();
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        _attempt_reconnect_seek(QStringLiteral("mediaStatus(%1)").arg(status_name(status)));
    if (status == QMediaPlayer::LoadedMedia) _read_container_duration();
    if (status == QMediaPlayer::InvalidMedia) {
        log_line(QStringLiteral("DEBUG: Media status InvalidMedia reached. Triggering retry handler."));
        _handle_player_error(-1, QStringLiteral("Media status became invalid"));
    }
    if (status == QMediaPlayer::LoadedMedia && !media_player->subtitleTracks().isEmpty()) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        media_player->setActiveSubtitleTrack(0);
#else
        // Decoding an embedded subtitle track crashes the FFmpeg back end of Qt 6.4 (in
        // avcodec_decode_subtitle2 on its subtitle thread), so the track is left off there.
        log_line(QStringLiteral("Auto-subtitle error: embedded subtitles are not decoded safely by Qt %1; left off")
                     .arg(QString::fromLatin1(qVersion())));
#endif
    }
    show_controls();
}

void Player::_on_playback_state_changed(QMediaPlayer::PlaybackState state) {
    recovery->on_state(engine_state(state));
    update_loading_visibility();
    _set_sleep_prevention(state == QMediaPlayer::PlayingState);
}

void Player::_handle_player_error(int error, const QString& error_string) {
    log_line(QStringLiteral("DEBUG: Player Error (%1): %2").arg(error).arg(mask_credentials(error_string)));
    recovery->on_error();
}

void Player::_give_up() {
    stop();
    subtitle_label->set_temporary_text(QStringLiteral("Stream unavailable. Please try again later."), unavailable_ms);
}

void Player::_retry_playback() {
    if (!current_url || current_url->isEmpty()) return;
    log_line(QStringLiteral("DEBUG: Reconnecting to %1 (target seek: %2ms)")
                 .arg(mask_credentials(*current_url), QString::number(recovery->reconnect_seek_target())));
    recovery->on_reload_started();
    _paused_while_checking = false;
    _open_current();
    overlay->play_pause_btn->setText(QStringLiteral("⏸"));
}

void Player::_attempt_reconnect_seek(const QString& source) {
    recovery->attempt_restore(source, media_player->isSeekable());
}

void Player::_on_seekable_changed(bool seekable) {
    recovery->on_seekable(seekable);
    if (seekable) _attempt_reconnect_seek(QStringLiteral("seekableChanged"));
    if (seekable) _read_container_duration();
}

void Player::_on_buffer_progress_changed(float progress) {
    const int percent = progress <= 1.0F ? static_cast<int>(progress * 100.0F) : static_cast<int>(progress);
    overlay->progress_slider->setBufferValue(percent);
}

void Player::_read_container_duration() {
    if (_container_duration_asked || media_player->duration() > 0 || !media_player->isSeekable()) return;
    if (!current_url || current_url->isEmpty()) return;
    _container_duration_asked = true;
    // Opening the container again takes a network round trip or a file read: never on this thread.
    const QString url = *current_url;
    const quint64 request = ++_duration_request;
    const int timeout = recovery->schedule().probe_timeout_ms;
    QPointer<Player> self(this);
    QThreadPool::globalInstance()->start([self, url, request, timeout] {
        const qint64 duration = container_duration_ms(url, timeout);
        if (duration <= 0) return;
        // The application object outlives every player; the player itself may be gone by now.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, duration] {
                if (!self || request != self->_duration_request || self->media_player->duration() > 0) return;
                log_line(QStringLiteral("DEBUG: Engine reports no duration; the container states %1ms").arg(duration));
                self->_container_duration = duration;
                self->duration_changed(duration);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velto
