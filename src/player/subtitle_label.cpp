#include "player/subtitle_label.h"

#include <QTimer>

#include "player/player.h"
#include "player/window_shape.h"

namespace velto {

SubtitleLabel::SubtitleLabel(Player* owner, QWidget* parent_window) : QLabel(parent_window), player(owner) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAlignment(Qt::AlignCenter);
    // Cues come from files off the disk or the network: read as rich text, a tag left in one by a tag inside
    // it ("<i<b>mg src=...>") would be drawn, and an image tag would have the label read any local file.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(QStringLiteral(
        "background: rgba(0, 0, 0, 180); color: white; font-size: 28px; font-weight: bold; padding: 15px;"
        " border-radius: 10px; border: 1px solid rgba(255, 255, 255, 50);"));
    // Named by its text: a name of its own would hide the text from screen readers; the description says what it is.
    setAccessibleDescription(QStringLiteral("Subtitles"));
    keep_shaped(this, [this] { return rounded_region(rect(), 10); });
    hide();
}

void SubtitleLabel::setText(const QString& text) {
    if (text.isEmpty()) {
        if (!_is_temp) hide();
        QLabel::setText(QString());
        return;
    }
    QLabel::setText(text);
    ensurePolished();
    adjustSize();
    show();
    raise();
}

void SubtitleLabel::set_temporary_text(const QString& text, int duration_ms) {
    _is_temp = true;
    // Placed over the video like a cue, whether or not a subtitle file runs the tick that places cues; a
    // player that is not on show keeps the message to itself.
    if (player && player->isVisible()) {
        QLabel::setText(text);
        player->reposition_subtitle_label();
    } else if (player) {
        QLabel::setText(text);
    } else {
        setText(text);
    }
    if (player) player->say_message(text);
    QTimer::singleShot(duration_ms, this, &SubtitleLabel::_clear_temp);
}

void SubtitleLabel::_clear_temp() {
    _is_temp = false;
    hide();
    QLabel::setText(QString());
    if (player) player->say_message({});
}

}  // namespace velto
