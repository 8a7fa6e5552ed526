#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace velto::testing {

// The whole X display as a person sees it, read from the X server by ImageMagick (not a widget grab).
inline QImage capture_screen() {
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!import.waitForFinished(30000) || import.exitCode() != 0) return {};
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Real input through the X server (XTEST), so it takes the path a person's mouse and keyboard take.
inline bool xdotool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return tool.waitForFinished(15000) && tool.exitCode() == 0;
}

inline bool real_click(const QWidget* w, QPoint at = {-1, -1}) {
    const QPoint local = at.x() < 0 ? w->rect().center() : at;
    const QPoint p = w->mapToGlobal(local);
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

inline bool real_key(const QString& key) { return xdotool({QStringLiteral("key"), key}); }

// Counts, on a grid, the pixels of the test pattern's saturated colours inside `area`.
inline int saturated_pixels(const QImage& img, const QRect& area, int step = 4) {
    int n = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); y += step)
        for (int x = r.left(); x <= r.right(); x += step) n += img.pixelColor(x, y).hsvSaturation() > 150 ? 1 : 0;
    return n;
}

// Where a widget lies on the screen.
inline QRect screen_rect_of(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Where the picture of a 4:3 video lies inside the video widget (the rest is black bars).
inline QRect picture_rect(const QWidget* video) {
    const QRect v = screen_rect_of(video);
    const int w = std::min(v.width(), v.height() * 4 / 3);
    const int h = w * 3 / 4;
    return QRect(v.x() + (v.width() - w) / 2, v.y() + (v.height() - h) / 2, w, h);
}

// Grid points inside `area` whose colour differs between two captures: a moving picture changes many.
inline int changed_pixels(const QImage& a, const QImage& b, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// Share (0..1) of grid points inside `area` that are (nearly) black.
inline double black_share(const QImage& img, const QRect& area, int step = 4) {
    int black = 0;
    int all = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); y += step)
        for (int x = r.left(); x <= r.right(); x += step) {
            const QColor c = img.pixelColor(x, y);
            black += (c.red() < 24 && c.green() < 24 && c.blue() < 24) ? 1 : 0;
            ++all;
        }
    return all == 0 ? 0.0 : double(black) / all;
}

// Runs `handler` on each modal window that comes up while it lives (a modal dialog runs its own event loop,
// so it is handled from a timer inside that loop). The handler closes the window itself and returns true, or
// returns false for a window it does not handle (it is offered again later).
class ModalDriver : public QObject {
public:
    explicit ModalDriver(std::function<bool(QWidget*)> handler) : handler_(std::move(handler)) {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == busy_ || !modal->isVisible()) return;
            if (seen_.contains(modal)) return;
            busy_ = modal;
            QPointer<QWidget> guard(modal);
            if (handler_(modal)) {
                seen_ << guard;
                ++count;
            }
            busy_ = nullptr;
        });
        timer_.start();
    }
    int count = 0;

private:
    std::function<bool(QWidget*)> handler_;
    QTimer timer_;
    QWidget* busy_ = nullptr;
    QList<QPointer<QWidget>> seen_;
};

}  // namespace velto::testing
