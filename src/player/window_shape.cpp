#include "player/window_shape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QWidget>

#if QT_CONFIG(xcb) && defined(VELTO_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace velto {

namespace {

std::optional<bool> forced_compositing;

#if QT_CONFIG(xcb) && defined(VELTO_HAVE_XCB)
// The screen of DISPLAY (":1.0" -> 0), which is the one Qt's windows live on.
int x11_screen_number() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0) return 0;
    bool ok = false;
    const int n = display.mid(dot + 1).toInt(&ok);
    return ok ? n : 0;
}

bool x11_compositing_active() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return true;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11_screen_number());
    xcb_intern_atom_reply_t* atom_reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (atom_reply == nullptr) return false;
    const xcb_atom_t atom = atom_reply->atom;
    std::free(atom_reply);
    if (atom == XCB_ATOM_NONE) return false;  // nobody ever claimed it
    xcb_get_selection_owner_reply_t* owner_reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    if (owner_reply == nullptr) return false;
    const bool owned = owner_reply->owner != XCB_NONE;
    std::free(owner_reply);
    return owned;
}
#endif

class ShapeKeeper : public QObject {
public:
    ShapeKeeper(QWidget* window, std::function<QRegion()> drawn, bool always)
        : QObject(window), window_(window), drawn_(std::move(drawn)), always_(always) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                   event->type() == QEvent::LayoutRequest)) {
            const QRegion drawn = drawn_();
            if (!always_) {
                apply_shape(window_, drawn);
            } else if (!drawn.isEmpty() && window_->mask() != drawn) {
                window_->setMask(drawn);
            }
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<QRegion()> drawn_;
    bool always_;
};

}  // namespace

bool compositing_active() {
    if (forced_compositing) return *forced_compositing;
#if QT_CONFIG(xcb) && defined(VELTO_HAVE_XCB)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return x11_compositing_active();
#endif
    return true;
}

void set_compositing_for_testing(std::optional<bool> active) { forced_compositing = active; }

QRegion rounded_region(const QRect& rect, int radius) {
    if (radius <= 0) return QRegion(rect);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void apply_shape(QWidget* window, const QRegion& drawn) {
    if (window == nullptr) return;
    if (!floating_windows_need_shapes() || drawn.isEmpty()) {
        if (!window->mask().isEmpty()) window->clearMask();
        return;
    }
    if (window->mask() != drawn) window->setMask(drawn);
}

void keep_shaped(QWidget* window, std::function<QRegion()> drawn) {
    window->installEventFilter(new ShapeKeeper(window, std::move(drawn), false));
}

void keep_shaped_always(QWidget* window, std::function<QRegion()> drawn) {
    window->installEventFilter(new ShapeKeeper(window, std::move(drawn), true));
}

}  // namespace velto
