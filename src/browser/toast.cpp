#include "browser/toast.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace velto {

namespace {

constexpr int bottom_gap = 100;
// Qt draws square corners when the radius exceeds half the height, and one line of 14 px text with its
// padding comes out a pixel or two short of the 40 px the 20 px radius needs.
constexpr int min_height = 40;

constexpr auto toast_style =
    "background-color: rgba(0, 0, 0, 0.8); color: white; padding: 10px 20px; border-radius: 20px;"
    " font-size: 14px; font-weight: bold; border: 1px solid #E2B22D;";

// Halving that rounds down also for a toast wider than its window.
int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

}  // namespace

QLabel* show_toast(QWidget* window, const QString& message, int duration_ms) {
    if (!window) return nullptr;
    auto* toast = new QLabel(message, window);
    toast->setStyleSheet(QString::fromLatin1(toast_style));
    toast->setAlignment(Qt::AlignCenter);
    toast->setMinimumHeight(min_height);
    toast->adjustSize();
    toast->move(floor_half(window->width() - toast->width()), window->height() - toast->height() - bottom_gap);
    toast->show();
    toast->raise();
    QTimer::singleShot(duration_ms, toast, &QObject::deleteLater);
    return toast;
}

}  // namespace velto
