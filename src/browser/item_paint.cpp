#include "browser/item_paint.h"

#include <QAbstractItemView>
#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QWidget>
#include <algorithm>

#include "browser/image_retry_gate.h"
#include "images/image_loader.h"

namespace velto::item_paint {
namespace {

const QColor kPlaceholder(0x11, 0x0B, 0x1C);
const QColor kProgress(0xFF, 0x00, 0x00);

qint64 now_ms() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// Addresses each viewport already waits for: one callback each, however often the item is painted meanwhile.
QHash<const QObject*, QSet<QString>>& waiting() {
    static QHash<const QObject*, QSet<QString>> map;
    return map;
}

// Pictures already scaled and rounded for a box, keyed by the source picture, the box size and the shape. Smooth
// scaling of every visible poster at every paint made each keystroke in a big grid cost a frame or more; a grid
// repaints far more often than its pictures or their boxes change.
QCache<QString, QPixmap>& shaped_pictures() {
    static QCache<QString, QPixmap> cache(64 * 1024);  // cost in KiB
    return cache;
}

QPixmap shaped_picture(const QPixmap& source, const QSize& size, int radius, Scale scale, qreal ratio,
                       QPainter::RenderHints hints) {
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6|%7")
                            .arg(source.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(static_cast<int>(scale))
                            .arg(ratio)
                            .arg(static_cast<int>(hints));
    if (const QPixmap* hit = shaped_pictures().object(key)) return *hit;

    const QSize pixels = (QSizeF(size) * ratio).toSize();
    const QPixmap scaled = source.scaled(
        pixels, scale == Scale::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* shaped = new QPixmap(pixels);
    shaped->fill(Qt::transparent);
    {
        QPainter painter(shaped);
        painter.setRenderHints(hints);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * ratio, radius * ratio);
        painter.setClipPath(clip);
        painter.drawPixmap((pixels.width() - scaled.width()) / 2, (pixels.height() - scaled.height()) / 2, scaled);
    }
    shaped->setDevicePixelRatio(ratio);
    const int cost = std::max(1, static_cast<int>(qint64(pixels.width()) * pixels.height() * 4 / 1024));
    const QPixmap result = *shaped;  // implicitly shared: stays valid whatever the cache evicts
    shaped_pictures().insert(key, shaped, cost);
    return result;
}

}  // namespace

ImageRetryGate& retry_gate() {
    static ImageRetryGate gate;
    return gate;
}

void draw_image(QPainter* painter, const QRect& box, int radius, const std::optional<QString>& address, Scale scale,
                ImageLoader& loader, QAbstractItemView* view) {
    const QString url = address.value_or(QString());
    if (!url.isEmpty()) {
        const auto cached = loader.cache().constFind(url);
        if (cached != loader.cache().constEnd() && !cached->isNull()) {
            const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
            painter->drawPixmap(box.topLeft(),
                                shaped_picture(*cached, box.size(), radius, scale, ratio, painter->renderHints()));
            return;
        }
    }

    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(kPlaceholder);
    painter->drawRoundedRect(box, radius, radius);
    painter->restore();
    if (url.isEmpty() || view == nullptr) return;

    QObject* viewport = view->viewport();
    auto slot = waiting().find(viewport);
    if (slot != waiting().end() && slot->contains(url)) return;
    if (!retry_gate().may_request(url, now_ms())) return;
    if (slot == waiting().end()) {
        slot = waiting().insert(viewport, {});
        // A viewport destroyed while its fetches run never hears back (the loader drops its callbacks).
        QObject::connect(viewport, &QObject::destroyed, [viewport] { waiting().remove(viewport); });
    }
    slot->insert(url);
    loader.load_image(url, viewport, [url, viewport](const QPixmap& image) {
        // Runs only while the viewport exists.
        if (auto it = waiting().find(viewport); it != waiting().end()) it->remove(url);
        retry_gate().record(url, !image.isNull(), now_ms());
        static_cast<QWidget*>(viewport)->update();
    });
}

void draw_progress(QPainter* painter, const QRect& box, int height, int radius, double progress) {
    const int width = static_cast<int>(box.width() * progress);
    if (width <= 0) return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(kProgress);
    painter->drawRoundedRect(QRect(box.left(), box.bottom() - height, width, height), radius, radius);
    painter->restore();
}

void draw_badge(QPainter* painter, const QRect& circle, const QString& mark, const QColor& colour, int point_size,
                bool bold) {
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 150));
    painter->drawEllipse(circle);
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(bold);
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(circle, Qt::AlignCenter, mark);
    painter->restore();
}

}  // namespace velto::item_paint
