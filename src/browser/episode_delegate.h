#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace velto {

class ImageLoader;

// A wide row of the series page's episode list: thumbnail with progress and watched mark, title, rating and
// duration, and the start of the plot.
class EpisodeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The window's own watched episodes and saved positions, read at every paint.
    EpisodeDelegate(QAbstractItemView* view, const QSet<QString>& watched_episodes, const QJsonObject& resume_data);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QAbstractItemView> view_;
    const QSet<QString>& watched_episodes_;
    const QJsonObject& resume_data_;
    ImageLoader& image_loader_;
};

}  // namespace velto
