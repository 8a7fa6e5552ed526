/*
 * Shows a spinner in a window of its own: a repeating timer advances one angle, and each step
 * requests a repaint that draws the ring from it.
 */
#include "player/loading_overlay.h"

#include <QPainter>
#include <QTimer>

#include "player/window_shape.h"

namespace velto {

// Having no Qt parent, the window must be deleted by its creator; Player holds it in a unique_ptr.
LoadingOverlay::LoadingOverlay(QWidget* /*parent*/) : QWidget(nullptr) {
    // Never the active window: a click on it would take the keys from the player and hide its controls.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &LoadingOverlay::rotate);
    timer->start(30);
    setAccessibleName(QStringLiteral("Loading"));
    // The radius matches the panel drawn in paintEvent; change both together.
    keep_shaped(this, [this] { return rounded_region(rect(), 15); });
    hide();
}

void LoadingOverlay::rotate() {
    // At 10 degrees per 30 ms tick, a turn takes 36 ticks, about 1.1 seconds.
    angle = (angle + 10) % 360;
    update();
}

void LoadingOverlay::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 100));
    painter.drawRoundedRect(rect(), 15, 15);

    QPen ring(QColor(QStringLiteral("#E2B22D")));
    ring.setWidth(8);
    ring.setCapStyle(Qt::RoundCap);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const QRect square((width() - 80) / 2, (height() - 80) / 2, 80, 80);
    // Qt takes sixteenths of a degree, counter-clockwise from three o'clock: angle 90 gives 1440,
    // the top.
    painter.drawArc(square, angle * 16, 120 * 16);

    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Segoe UI"), 12, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter | Qt::AlignBottom, QStringLiteral("\n\n\n\n\nPRELOADING..."));
}

}  // namespace velto
