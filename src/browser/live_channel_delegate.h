#pragma once

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace velto {

class ImageLoader;

// A numbered row of the live channel list: number, logo, name and the favorite star.
class LiveChannelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `favorites` is the window's own set (masked URLs), read at every paint so stars follow it at once.
    LiveChannelDelegate(QAbstractItemView* view, const QSet<QString>& favorites);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QAbstractItemView> view_;
    const QSet<QString>& favorites_;
    ImageLoader& image_loader_;
};

}  // namespace velto
