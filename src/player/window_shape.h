#pragma once

#include <QRegion>
#include <functional>
#include <optional>

class QWidget;

namespace velto {

// Whether a compositing manager blends translucent windows with what lies below them. On X11 that is
// whoever owns the selection _NET_WM_CM_S<screen>; other window systems always composite.
[[nodiscard]] bool compositing_active();
// Lets a test pretend either way; unset asks the window system again.
void set_compositing_for_testing(std::optional<bool> active);

// Without compositing, a translucent floating window shows black wherever it draws nothing, hiding the
// video below it. Such windows are masked (the X Shape extension) to what they draw.
[[nodiscard]] inline bool floating_windows_need_shapes() { return !compositing_active(); }

// A rounded rectangle as a region, for windows that draw rounded panels.
[[nodiscard]] QRegion rounded_region(const QRect& rect, int radius);

// Keeps `window` masked to `drawn()` (window coordinates) whenever it is shown or resized while no
// compositor runs, and unmasked while one runs.
void keep_shaped(QWidget* window, std::function<QRegion()> drawn);

// Keeps `window` masked to `drawn()` whatever the compositing state (an opaque window with rounded corners).
void keep_shaped_always(QWidget* window, std::function<QRegion()> drawn);

// Sets or clears the mask of `window` as the compositing state asks; an unchanged mask is left alone.
void apply_shape(QWidget* window, const QRegion& drawn);

}  // namespace velto
