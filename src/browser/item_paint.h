#pragma once

#include <QString>
#include <optional>

class QAbstractItemView;
class QColor;
class QPainter;
class QRect;

namespace velto {

class Channel;
class ImageLoader;
class ImageRetryGate;

// Pieces the three item painters share.
namespace item_paint {

enum class Scale {
    Fit,    // the whole picture inside the box
    Cover,  // the box covered, the excess cut off
};

// The record's picture from the loader's memory cache, scaled into `box` and centred, clipped to the box with
// corners of `radius`. Missing: the dark placeholder, and the picture is asked for (unless its address failed
// lately); `view`'s viewport is repainted when the loader is done with it. Never waits.
void draw_image(QPainter* painter, const QRect& box, int radius, const std::optional<QString>& address, Scale scale,
                ImageLoader& loader, QAbstractItemView* view);

// The red bar along the bottom of `box`: `progress` (0..1) of its width, `height` high.
void draw_progress(QPainter* painter, const QRect& box, int height, int radius, double progress);

// A dark disc in `circle` with `mark` centred on it (the favorite star, the watched tick).
void draw_badge(QPainter* painter, const QRect& circle, const QString& mark, const QColor& colour, int point_size,
                bool bold);

// The gate the painters consult before asking for a picture again.
[[nodiscard]] ImageRetryGate& retry_gate();

}  // namespace item_paint
}  // namespace velto
