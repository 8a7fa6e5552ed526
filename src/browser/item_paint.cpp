#include "browser/item_paint.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QWidget>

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
            const QPixmap scaled =
                cached->scaled(box.size(), scale == Scale::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
            const QPoint at(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2);
            painter->save();
            QPainterPath clip;
            clip.addRoundedRect(box, radius, radius);
            painter->setClipPath(clip);
            painter->drawPixmap(at, scaled);
            painter->restore();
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
