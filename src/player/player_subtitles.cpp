#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVideoWidget>

#include "player/player.h"
#include "player/srt.h"
#include "player/subtitle_label.h"
#include "shell/log.h"

namespace velto {

namespace {

// The path with its last extension replaced by ".srt" (appended when there is none). Leading dots of a
// name do not start an extension: ".hidden" has none.
QString srt_beside(const QFileInfo& video) {
    const QString name = video.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    bool has_extension = false;
    for (qsizetype k = 0; k < dot; ++k) {
        if (name[k] != QLatin1Char('.')) {
            has_extension = true;
            break;
        }
    }
    const QString base = has_extension ? name.left(dot) : name;
    return video.dir().filePath(base + QStringLiteral(".srt"));
}

}  // namespace

void Player::auto_discover_srt() {
    const QString path = media_player->source().toLocalFile();
    if (path.isEmpty()) return;
    const QFileInfo video(path);
    if (!video.isFile()) return;
    const QString candidate = srt_beside(video);
    if (QFileInfo::exists(candidate)) {
        log_line(QStringLiteral("DEBUG: Auto-discovered SRT: %1").arg(candidate));
        load_external_srt(candidate);
        return;
    }
    const QString fallback = video.dir().filePath(QStringLiteral("sub.srt"));
    if (QFileInfo::exists(fallback)) {
        log_line(QStringLiteral("DEBUG: Auto-discovered fallback SRT: %1").arg(fallback));
        load_external_srt(fallback);
    }
}

void Player::load_external_srt(const QString& file_path) {
    log_line(QStringLiteral("DEBUG: Loading external SRT: %1").arg(file_path));
    subtitle_timer->stop();
    external_subs = parse_srt(file_path);
    if (!external_subs.isEmpty()) {
        log_line(QStringLiteral("DEBUG: Successfully loaded %1 subs").arg(external_subs.size()));
        subtitle_timer->start(100);
    } else {
        log_line(QStringLiteral("DEBUG: Failed to parse or empty SRT: %1").arg(file_path));
        subtitle_label->set_temporary_text(QStringLiteral("--- SRT LOAD ERROR ---"), 3000);
    }
    media_player->setActiveSubtitleTrack(-1);
}

void Player::update_external_subtitles() {
    // The controls window counts as the player's window here too (see changeEvent). A hidden player is the
    // main window showing another page after Back: the tick keeps running there (the cues stay for a later
    // Play) and must not bring the subtitle window back over that page.
    if (!isVisible() || window()->isMinimized() || !is_app_active()) {
        subtitle_label->hide();
        return;
    }
    if (subtitle_label->_is_temp) {
        reposition_subtitle_label();
        return;
    }
    if (external_subs.isEmpty()) {
        subtitle_label->hide();
        return;
    }
    const qint64 pos = media_player->position();
    QString current;
    for (const SubtitleCue& cue : external_subs) {
        if (cue.start <= pos && pos <= cue.end) {
            current = cue.text;
            break;
        }
    }
    if (current != subtitle_label->text()) subtitle_label->setText(current);
    if (!current.isEmpty()) {
        reposition_subtitle_label();
    } else {
        subtitle_label->hide();
    }
}

QString Player::keys_description() {
    return QStringLiteral(
        "Space: play or pause. Left, Right: back or forward 10 seconds. Up, Down: volume. M: mute. F: full screen. "
        "I: technical information. A: audio track. S: subtitles. N, P: next or previous item. Escape: back.");
}

void Player::say_message(const QString& message) {
    const QString description = message.isEmpty() ? keys_description() : message;
    if (accessibleDescription() == description) return;
    // Qt announces the change itself (a second announcement made screen readers say each message twice).
    setAccessibleDescription(description);
}

void Player::reposition_subtitle_label() {
    // Sized with its style's font: an unpolished label measures with the default one and would change size
    // once shown.
    subtitle_label->ensurePolished();
    subtitle_label->adjustSize();
    const QRect v = video_widget->rect();
    const QPoint origin = video_widget->mapToGlobal(QPoint(0, 0));
    const int x = origin.x() + (v.width() - subtitle_label->width()) / 2;
    const int lift = window()->isFullScreen() ? 100 : 60;
    const int y = origin.y() + v.height() - subtitle_label->height() - lift;
    subtitle_label->move(x, y);
    subtitle_label->show();
    subtitle_label->raise();
}

}  // namespace velto
