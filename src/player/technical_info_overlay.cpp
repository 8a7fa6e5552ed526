#include "player/technical_info_overlay.h"

#include <QLabel>
#include <QMediaMetaData>
#include <QVBoxLayout>

#include "player/player.h"
#include "player/window_shape.h"

namespace velto {

QString technical_info_text(const TechnicalStats& stats) {
    QString text = QStringLiteral("--- TECHNICAL INFO ---\n");
    text += QStringLiteral("Status: %1\n")
                .arg(stats.buffer_percent > 10.0 ? QStringLiteral("HEALTHY") : QStringLiteral("BUFFERING/DROPS"));
    text += QStringLiteral("Buffer: %1%\n").arg(stats.buffer_percent, 0, 'f', 1);
    if (stats.resolution && stats.resolution->isValid())
        text += QStringLiteral("Resolution: %1x%2\n").arg(stats.resolution->width()).arg(stats.resolution->height());
    if (stats.video_bitrate && *stats.video_bitrate != 0)
        text += QStringLiteral("Video Bitrate: %1 kbps\n").arg(*stats.video_bitrate / 1000);
    return text;
}

TechnicalInfoOverlay::TechnicalInfoOverlay(Player* owner) : QWidget(nullptr), player(owner) {
    // Never the active window: a click on it would take the keys from the player and hide its controls.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setStyleSheet(
        QStringLiteral("background: rgba(0, 0, 0, 180); color: #00FF00; padding: 15px; border-radius: 10px;"
                       " font-family: 'Consolas', 'Courier New', monospace; font-size: 13px;"
                       " border: 1px solid rgba(0, 255, 0, 50);"));
    column->addWidget(label);
    // Named by its text: a name of its own would hide the text from screen readers; the description says what it is.
    label->setAccessibleDescription(QStringLiteral("Technical information"));
    keep_shaped(this, [this] { return rounded_region(label->geometry(), 10); });
    hide();
}

void TechnicalInfoOverlay::update_stats() {
    if (!player || !player->media_player) return;
    const QMediaMetaData meta = player->media_player->metaData();
    TechnicalStats stats;
    stats.buffer_percent = static_cast<double>(player->media_player->bufferProgress()) * 100.0;
    const QVariant resolution = meta.value(QMediaMetaData::Resolution);
    if (resolution.isValid() && resolution.toSize().isValid()) stats.resolution = resolution.toSize();
    const QVariant bitrate = meta.value(QMediaMetaData::VideoBitRate);
    if (bitrate.isValid()) stats.video_bitrate = bitrate.toLongLong();
    label->setText(technical_info_text(stats));
    // Placed by its right edge: a line that widens it (the bit rate, once known) keeps that edge where it is.
    const int right = geometry().right();
    adjustSize();
    if (isVisible()) move(right - width() + 1, y());
}

}  // namespace velto
