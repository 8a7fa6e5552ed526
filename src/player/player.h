#pragma once

#include <QMediaPlayer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "player/subtitle_choice.h"
#include "player/subtitle_cue.h"

class QAudioOutput;
class QTimer;
class QVideoWidget;

namespace velto {

class ControlsOverlay;
class LoadingOverlay;
class ScreenSaverInhibitor;
class StreamRecovery;
class StreamRelay;
class SubtitleLabel;
class TechnicalInfoOverlay;

// The video widget: one media engine, its floating windows (controls, subtitles, spinner, technical
// panel) and the small interface the main window drives.
class Player : public QWidget {
    Q_OBJECT
public:
    explicit Player(QWidget* parent = nullptr);
    ~Player() override;

    // --- playback core (player.cpp)
    void play(const QString& url = {}, const QString& unique_id = {}, qint64 seek_to = 0);
    void stop();
    void pause();
    void toggle_play();
    void set_volume_slider(int val);
    void set_position(qint64 position);
    void seek_relative(qint64 ms);
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    [[nodiscard]] static QString format_time(qint64 ms);
    void set_title(const QString& title);
    // Current volume in whole percent; kept here so it survives a machine without a sound device.
    [[nodiscard]] int volume_percent() const { return _volume; }
    // Whether the audio output is attached to the engine (only while a sound device exists).
    [[nodiscard]] bool audio_attached() const;

    // --- overlay windows and auto-hide (player_overlays.cpp)
    void update_overlay_geometry();
    void show_controls();
    void hide_controls();
    void start_hide_timer();
    void stop_hide_timer();
    void poll_mouse();
    [[nodiscard]] bool is_app_active() const;
    // The countdown of the auto-hide; tests may shorten it.
    void set_hide_delay_for_testing(int ms) { _hide_delay_ms = ms; }
    [[nodiscard]] int hide_delay() const { return _hide_delay_ms; }
    // The controls window was hidden because another window was active; it comes back with the activation.
    bool _overlay_hidden_inactive = false;

    // --- stream state handlers and recovery (player_recovery.cpp); connected to the engine's signals.
    // The recovery's state and decisions live in `recovery` (StreamRecovery); these operations feed it and
    // carry out what it decides.
    void update_loading_visibility();
    void _on_media_status(QMediaPlayer::MediaStatus status);
    void _on_playback_state_changed(QMediaPlayer::PlaybackState state);
    void _handle_player_error(int error, const QString& error_string);
    void _on_seekable_changed(bool seekable);
    void _on_buffer_progress_changed(float progress);
    void _retry_playback();
    void _attempt_reconnect_seek(const QString& source);
    // The live player reconnects at the live edge, whatever the engine says about the stream.
    void set_live_player(bool live) { _is_live_player = live; }
    [[nodiscard]] bool is_live_player() const { return _is_live_player; }
    // Whether the current item's server is being waited for before the engine opens it (through the relay).
    [[nodiscard]] bool checking_stream() const;
    // The duration shown and used for resuming: the engine's, or the container's when the engine has none.
    [[nodiscard]] qint64 effective_duration() const;
    // Benchmarks compare opening through the relay with the engine opening the address itself.
    void set_stream_check_for_testing(bool enabled) { _stream_check_enabled = enabled; }

    // --- resume positions (player_resume.cpp)
    void save_position();
    [[nodiscard]] qint64 get_resume_position(const QString& unique_id);

    // --- subtitles (player_subtitles.cpp)
    void auto_discover_srt();
    void load_external_srt(const QString& file_path);
    void update_external_subtitles();
    void reposition_subtitle_label();
    // What the subtitle window's temporary message says while it shows (empty once it has gone), for screen
    // readers: that window never has the keyboard, the player does.
    void say_message(const QString& message);
    // The player's accessible description when no message shows: its keys.
    [[nodiscard]] static QString keys_description();

    // --- track selection (player_tracks.cpp)
    void show_audio_selection();
    void show_subtitle_selection();
    void apply_subtitle_selection(SubtitleChoice sel);

    // --- keys, full screen, sleep prevention (player_keys.cpp)
    void toggle_fullscreen();
    void toggle_tech_info();
    void _set_sleep_prevention(bool enable);
    [[nodiscard]] ScreenSaverInhibitor* screen_saver_inhibitor() const { return _inhibitor.get(); }

    // --- fields, in construction order
    QPoint last_mouse_pos{-1, -1};
    QPointer<QVideoWidget> video_widget;
    std::unique_ptr<ControlsOverlay> overlay;
    std::unique_ptr<TechnicalInfoOverlay> tech_overlay;
    QPointer<SubtitleLabel> subtitle_label;  // owned through the Qt parent
    std::unique_ptr<LoadingOverlay> loading_overlay;
    QList<SubtitleCue> external_subs;
    SubtitleChoice current_subtitle_option;
    QPointer<QTimer> subtitle_timer;
    QString resume_file;
    std::optional<QString> current_url;
    QPointer<QMediaPlayer> media_player;
    QPointer<QAudioOutput> audio_output;
    std::optional<bool> _last_sleep_state;
    // Retry count, restore target, last real position and their timers (owned through the Qt parent).
    QPointer<StreamRecovery> recovery;
    QPointer<StreamRelay> stream_relay;
    std::optional<QString> current_unique_id;
    QPointer<QTimer> hide_timer;
    QPointer<QTimer> poll_timer;
    bool show_tech = false;
    std::optional<int> _old_vol;

signals:
    void back_requested();
    void next_requested();
    void prev_requested();
    void fullscreen_requested(bool enabled);
    void closed();
    // A position was written to the resume file (the player stopped or left an item, or saved on request).
    void position_saved();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _apply_playback_options();
    void _set_engine_source(const QString& url);
    // Recovery (player_recovery.cpp): opening through the check, giving up, the container's duration.
    void _connect_recovery();
    void _open_current();
    // Whether the current item is opened through the stream relay (a network address the engine would open on
    // the window's thread).
    [[nodiscard]] bool _reads_through_relay() const;
    bool _engine_source_closed = false;  // the engine's source is a relay address that stopping closed
    void _on_stream_opened(bool ok, const QString& local_url_or_error);
    void _give_up();
    void _read_container_duration();
    bool _is_live_player = false;
    bool _paused_while_checking = false;
    qint64 _container_duration = 0;
    bool _container_duration_asked = false;
    bool _stream_check_enabled = true;
    quint64 _duration_request = 0;  // drops a container duration that arrives for an item already left
    void _sync_audio_device();
    void _apply_volume();

    int _volume = 80;
    int _hide_delay_ms = 4000;
    std::unique_ptr<ScreenSaverInhibitor> _inhibitor;
};

}  // namespace velto
