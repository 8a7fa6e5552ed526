#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace velto {

// Shows `message` as a short-lived label near the bottom of `window`: centred horizontally, its bottom edge
// 100 px above the window's, sized to its text. It is destroyed after `duration_ms` and does not follow later
// resizes; toasts shown close together lie on top of one another. Returns the label (owned by `window`).
QLabel* show_toast(QWidget* window, const QString& message, int duration_ms = 2000);

}  // namespace velto
