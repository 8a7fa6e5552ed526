#include "player/player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "player/controls_overlay.h"
#include "player/ffmpeg_log.h"
#include "player/loading_overlay.h"
#include "player/screensaver_inhibitor.h"
#include "player/stream_recovery.h"
#include "player/stream_relay.h"
#include "player/subtitle_label.h"
#include "player/technical_info_overlay.h"
#include "player/time_format.h"
#include "playlist/channel.h"
#include "shell/app_config.h"
#include "shell/log.h"

#if __has_include(<QtMultimedia/qplaybackoptions.h>)
#include <QtMultimedia/qplaybackoptions.h>
#define VELTO_HAVE_PLAYBACK_OPTIONS 1
#endif

#include <algorithm>
#include <chrono>
#include <climits>

namespace velto {

namespace {

QSettings settings_store() { return QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")); }

}  // namespace

Player::Player(QWidget* parent) : QWidget(parent) {
    route_ffmpeg_log();  // before the engine opens anything
    setFocusPolicy(Qt::StrongFocus);
    // The player holds the keyboard while something plays and its buttons never take it: its keys are how
    // the controls are reached without a mouse, so a screen reader says them.
    setAccessibleName(QStringLiteral("Video player"));
    setAccessibleDescription(keys_description());
    setMouseTracking(true);
    last_mouse_pos = QPoint(-1, -1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    video_widget = new QVideoWidget(this);
    video_widget->setMouseTracking(true);
    column->addWidget(video_widget);

    overlay = std::make_unique<ControlsOverlay>(this);
    tech_overlay = std::make_unique<TechnicalInfoOverlay>(this);
    subtitle_label = new SubtitleLabel(this, this);
    loading_overlay = std::make_unique<LoadingOverlay>(this);

    subtitle_timer = new QTimer(this);
    subtitle_timer->setInterval(100);
    connect(subtitle_timer, &QTimer::timeout, this, &Player::update_external_subtitles);

    resume_file = RESUME_FILE();
    current_url.reset();

    _volume = std::clamp(settings_store().value(QStringLiteral("volume"), 80).toInt(), 0, 100);

    media_player = new QMediaPlayer(this);
    audio_output = new QAudioOutput(this);
    media_player->setVideoOutput(video_widget);
    _apply_volume();
    // Attaching an audio output while the machine has no sound device crashes Qt 6.4's FFmpeg back end,
    // so the output is attached only while a device exists and follows the device list.
    auto* devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, &Player::_sync_audio_device);
    _sync_audio_device();
    _last_sleep_state.reset();
    _inhibitor = std::make_unique<ScreenSaverInhibitor>();

    connect(media_player, &QMediaPlayer::positionChanged, this, &Player::position_changed);
    connect(media_player, &QMediaPlayer::durationChanged, this, &Player::duration_changed);
    connect(media_player, &QMediaPlayer::mediaStatusChanged, this, &Player::_on_media_status);
    connect(media_player, &QMediaPlayer::playbackStateChanged, this, &Player::_on_playback_state_changed);
    connect(media_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString& text) { _handle_player_error(int(error), text); });
    connect(media_player, &QMediaPlayer::seekableChanged, this, &Player::_on_seekable_changed);
    connect(media_player, &QMediaPlayer::bufferProgressChanged, this, &Player::_on_buffer_progress_changed);

    recovery = new StreamRecovery(this);
    stream_relay = new StreamRelay(this);
    current_unique_id.reset();
    _connect_recovery();

    hide_timer = new QTimer(this);
    hide_timer->setSingleShot(true);
    connect(hide_timer, &QTimer::timeout, this, &Player::hide_controls);
    poll_timer = new QTimer(this);
    connect(poll_timer, &QTimer::timeout, this, &Player::poll_mouse);
    poll_timer->start(250);

    _apply_playback_options();
}

Player::~Player() {
    // The engine stops and lets go of its outputs first: its threads may still deliver frames and reports,
    // and the video widget, the recovery and the floating windows below must not receive them half-gone.
    // The relay closes the engine's connections first, so an engine reading from a silent server ends at once.
    stream_relay->close();
    recovery->disconnect(this);
    recovery->stop();
    media_player->disconnect(this);
    media_player->stop();
    media_player->setVideoOutput(nullptr);
    media_player->setAudioOutput(nullptr);
    // The floating windows go next, so no event of the dying widget reaches them half-destroyed.
    poll_timer->stop();
    hide_timer->stop();
    overlay.reset();
    tech_overlay.reset();
    loading_overlay.reset();
}

void Player::_apply_playback_options() {
#ifdef VELTO_HAVE_PLAYBACK_OPTIONS
    QPlaybackOptions options = media_player->playbackOptions();
    options.setPlaybackIntent(QPlaybackOptions::PlaybackIntent::Playback);
    options.setProbeSize(50'000'000);
    options.setNetworkTimeout(std::chrono::milliseconds(30'000));
    media_player->setPlaybackOptions(options);
    log_line(QStringLiteral("DEBUG: Buffer optimization applied (probeSize=50MB, timeout=30s)"));
#else
    log_line(QStringLiteral("DEBUG: Could not set playback options: QMediaPlayer of Qt %1 has no playback options")
                 .arg(QString::fromLatin1(qVersion())));
#endif
}

bool Player::audio_attached() const { return media_player && media_player->audioOutput() == audio_output; }

void Player::_sync_audio_device() {
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (!outputs.isEmpty()) {
        const QAudioDevice wanted = QMediaDevices::defaultAudioOutput();
        if (!wanted.isNull() && audio_output->device() != wanted) audio_output->setDevice(wanted);
        if (!audio_attached()) {
            media_player->setAudioOutput(audio_output);
            log_line(QStringLiteral("DEBUG: Audio output attached: %1").arg(audio_output->device().description()));
        }
    } else if (audio_attached()) {
        media_player->setAudioOutput(nullptr);
        log_line(QStringLiteral("DEBUG: No audio output device; playing without sound"));
    }
}

void Player::_apply_volume() { audio_output->setVolume(static_cast<float>(_volume) / 100.0F); }

void Player::_set_engine_source(const QString& url) {
    _engine_source_closed = false;
    const QFileInfo info(url);
    const QUrl source = info.isFile() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(url);
    // The engine ignores a source equal to the one it holds, so a reload after an error would not reload.
    if (media_player->source() == source) media_player->setSource(QUrl());
    media_player->setSource(source);
}

void Player::play(const QString& url, const QString& unique_id, qint64 seek_to) {
    const bool new_item = !url.isEmpty();
    // Whatever opens from here on plays: a pause made while an earlier check ran is over.
    _paused_while_checking = false;
    if (new_item) {
        save_position();
        current_url = url;
        current_unique_id = !unique_id.isEmpty() ? unique_id : url.section(QLatin1Char('?'), 0, 0);
        log_line(QStringLiteral("DEBUG: Playing %1 (ID: %2)")
                     .arg(mask_credentials(url), mask_credentials(*current_unique_id)));
        // The new item's state is set before its source: the engine may report an error while the source
        // is being set (a refused connection), and that error must start the new item's first retry.
        external_subs.clear();
        subtitle_label->setText(QString());
        subtitle_timer->stop();
        stream_relay->close();
        _container_duration = 0;
        _container_duration_asked = false;
        ++_duration_request;
        recovery->start_item(_is_live_player, seek_to);
        _open_current();
    } else if (stream_relay->opening()) {
        // The check under way opens the item playing.
    } else if (recovery->phase() == StreamRecovery::Phase::Waiting) {
        // The reopen that is due plays the item where it broke; the engine's source is dead meanwhile, and
        // playing it would start the item again from its beginning.
    } else if ((media_player->source().isEmpty() || _engine_source_closed) && current_url && !current_url->isEmpty()) {
        // Stopped while its address was being checked (the engine never had it), or stopped while the engine
        // read through the relay, which stopping closed: the item opens again, from its start.
        if (recovery->phase() == StreamRecovery::Phase::Idle) recovery->start_item(_is_live_player, 0);
        _open_current();
    } else {
        media_player->play();
    }
    overlay->play_pause_btn->setText(QStringLiteral("⏸"));
    show_controls();
    if (new_item && current_subtitle_option.is_auto()) auto_discover_srt();
}

void Player::stop() {
    save_position();
    stream_relay->close();
    _paused_while_checking = false;
    media_player->stop();
    // The relay's address dies with its connections: a later Play opens the item again rather than have the
    // engine ask a dead address (a failed reconnection instead of the stream).
    if (_reads_through_relay()) _engine_source_closed = true;
    _set_sleep_prevention(false);
    recovery->stop();
    tech_overlay->hide();
    show_tech = false;
    subtitle_label->hide();
    loading_overlay->hide();
}

void Player::pause() {
    if (stream_relay->opening()) _paused_while_checking = true;
    media_player->pause();
    overlay->play_pause_btn->setText(QStringLiteral("▶"));
    show_controls();
}

void Player::toggle_play() {
    const bool playing =
        stream_relay->opening() ? !_paused_while_checking : media_player->playbackState() == QMediaPlayer::PlayingState;
    if (playing) {
        pause();
    } else {
        play();
    }
    tech_overlay->hide();
    show_tech = false;
}

void Player::set_volume_slider(int val) {
    _volume = std::clamp(val, 0, 100);
    _apply_volume();
    settings_store().setValue(QStringLiteral("volume"), _volume);
    show_controls();
}

void Player::position_changed(qint64 position) {
    recovery->on_position(position);
    if (!overlay->progress_slider->isSliderDown())
        overlay->progress_slider->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    overlay->time_lbl->setText(format_time(position));
    if (show_tech) tech_overlay->update_stats();
}

void Player::duration_changed(qint64 duration) {
    // Qt 6.4 reports 0 for some seekable files (an MKV whose tracks state no duration); the container's
    // own duration stands in then.
    if (duration <= 0 && _container_duration > 0) duration = _container_duration;
    recovery->on_duration(duration);
    overlay->progress_slider->setRange(0, static_cast<int>(std::clamp<qint64>(duration, 0, INT_MAX)));
    overlay->total_time_lbl->setText(format_time(duration));
    overlay->progress_container->setVisible(duration > 0);
}

void Player::set_position(qint64 position) {
    if (recovery->on_user_seek(position)) media_player->setPosition(position);
    show_controls();
}

void Player::seek_relative(qint64 ms) {
    // While the engine cannot seek yet (reconnecting, or a restore pending) it reads about 0 and may know no
    // duration; the step counts from where the item is to go, and only a known duration bounds it.
    const bool deferred = recovery->seek_deferred();
    qint64 target = recovery->seek_base(media_player->position()) + ms;
    const qint64 duration = effective_duration() > 0 ? effective_duration() : recovery->duration();
    if (duration > 0 || !deferred) target = std::min(target, duration);
    target = std::max<qint64>(target, 0);
    if (recovery->on_user_seek(target)) media_player->setPosition(target);
}

QString Player::format_time(qint64 ms) { return format_player_time(ms); }

void Player::set_title(const QString& title) { overlay->title_lbl->setText(title); }

void Player::closeEvent(QCloseEvent* event) {
    save_position();
    stream_relay->close();
    media_player->stop();
    recovery->stop();
    emit closed();
    QWidget::closeEvent(event);
}

}  // namespace velto
