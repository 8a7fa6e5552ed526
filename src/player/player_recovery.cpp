#include <QMediaMetaData>
#include <QMetaEnum>
#include <QPushButton>
#include <QTimer>

#include "player/controls_overlay.h"
#include "player/loading_overlay.h"
#include "player/player.h"
#include "player/subtitle_label.h"
#include "playlist/channel.h"
#include "shell/log.h"

namespace velto {

namespace {

constexpr int restore_recheck_ms = 500;
constexpr int restore_attempts = 15;
constexpr int retry_step_ms = 2000;

QString status_name(QMediaPlayer::MediaStatus status) {
    const char* key = QMetaEnum::fromType<QMediaPlayer::MediaStatus>().valueToKey(status);
    return key ? QString::fromLatin1(key) : QString::number(int(status));
}

}  // namespace

void Player::update_loading_visibility() {
    if (!loading_overlay) return;
    const QMediaPlayer::MediaStatus status = media_player->mediaStatus();
    const QMediaPlayer::PlaybackState state = media_player->playbackState();
    bool show = false;
    if (state != QMediaPlayer::PausedState) {
        if (status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::StalledMedia) {
            show = true;
        } else if (status == QMediaPlayer::BufferingMedia) {
            show = state == QMediaPlayer::StoppedState;
        }
    }
    if (show) {
        if (!loading_overlay->isVisible()) {
            loading_overlay->show();
            update_overlay_geometry();
        }
    } else {
        loading_overlay->hide();
    }
}

void Player::_on_media_status(QMediaPlayer::MediaStatus status) {
    update_loading_visibility();
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        _attempt_reconnect_seek(QStringLiteral("mediaStatus(%1)").arg(status_name(status)));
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
    update_loading_visibility();
    _set_sleep_prevention(state == QMediaPlayer::PlayingState);
}

void Player::_handle_player_error(int error, const QString& error_string) {
    log_line(QStringLiteral("DEBUG: Player Error (%1): %2").arg(error).arg(mask_credentials(error_string)));
    const qint64 pos = media_player->position();
    // Before the first position report a pending restore (the resume position) is kept, not dropped.
    if (pos > 0) {
        _reconnect_seek_target = pos;
    } else if (_last_valid_pos > 0) {
        _reconnect_seek_target = _last_valid_pos;
    }
    if (retry_count < max_retries) {
        ++retry_count;
        const int delay = retry_step_ms * retry_count;
        log_line(
            QStringLiteral("DEBUG: Retrying playback (%1/%2) in %3ms...").arg(retry_count).arg(max_retries).arg(delay));
        retry_timer->start(delay);
        subtitle_label->set_temporary_text(QStringLiteral("Connection lost. Retrying... (%1)").arg(retry_count), 2000);
        return;
    }
    log_line(QStringLiteral("DEBUG: Max retries reached. Stopping playback."));
    stop();
    subtitle_label->set_temporary_text(QStringLiteral("Stream unavailable. Please try again later."), 5000);
}

void Player::_retry_playback() {
    if (!current_url || current_url->isEmpty()) return;
    log_line(QStringLiteral("DEBUG: Reconnecting to %1 (target seek: %2ms)")
                 .arg(mask_credentials(*current_url))
                 .arg(_reconnect_seek_target));
    _set_engine_source(*current_url);
    media_player->play();
    overlay->play_pause_btn->setText(QStringLiteral("⏸"));
}

void Player::_attempt_reconnect_seek(const QString& source) {
    if (_reconnect_seek_target <= 0) return;
    if (media_player->isSeekable()) {
        const qint64 target = _reconnect_seek_target;
        _reconnect_seek_target = 0;
        _seek_retry_count = 0;
        log_line(QStringLiteral("DEBUG: Restoring position via %1 to %2ms").arg(source).arg(target));
        media_player->setPosition(target);
        return;
    }
    ++_seek_retry_count;
    if (_seek_retry_count < restore_attempts) {
        log_line(QStringLiteral("DEBUG: Media not seekable yet via %1 (attempt %2). Retrying in 500ms...")
                     .arg(source)
                     .arg(_seek_retry_count));
        _seek_retry_timer->start(restore_recheck_ms);
    } else {
        log_line(QStringLiteral("DEBUG: Media never became seekable. Giving up on position restoration."));
        _reconnect_seek_target = 0;
        _seek_retry_count = 0;
    }
}

void Player::_on_seekable_changed(bool seekable) {
    if (seekable) _attempt_reconnect_seek(QStringLiteral("seekableChanged"));
}

void Player::_on_buffer_progress_changed(float progress) {
    const int percent = progress <= 1.0F ? static_cast<int>(progress * 100.0F) : static_cast<int>(progress);
    overlay->progress_slider->setBufferValue(percent);
}

}  // namespace velto
