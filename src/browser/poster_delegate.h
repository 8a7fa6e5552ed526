#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace velto {

class ImageLoader;

// A poster tile of the movie and series grid: picture, progress bar, favorite star and name.
class PosterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The window's own favorites, watched episodes and saved positions, read at every paint.
    PosterDelegate(QAbstractItemView* view, const QSet<QString>& favorites, const QSet<QString>& watched_episodes,
                   const QJsonObject& resume_data);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QAbstractItemView> view_;
    const QSet<QString>& favorites_;
    const QSet<QString>& watched_episodes_;
    const QJsonObject& resume_data_;
    ImageLoader& image_loader_;
};

}  // namespace velto
