/*
 * Draws the tiles of a view from the record that each index carries under Qt::UserRole. The layers
 * go on in order: highlight, picture, progress bar, star badge, then the name below the picture;
 * bar and badge are placed by the picture's box and must follow it, or it would cover them.
 * Progress and favorites are found by different keys, progress_key and marked_key, so the sets and
 * the saved positions must be keyed accordingly.
 */
#include "browser/poster_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "browser/item_paint.h"
#include "browser/marked_lists.h"
#include "images/image_loader.h"
#include "player/text_cut.h"
#include "playlist/channel.h"

namespace velto {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 260;
constexpr int kRadius = 8;
constexpr int kImageInset = 10;
constexpr int kImageWidthLess = 20;
constexpr int kImageHeightLess = 50;
constexpr int kBarHeight = 5;
constexpr int kBarRadius = 3;
constexpr int kBadgeInset = 5;
constexpr int kBadgeSize = 28;
constexpr int kStarPoints = 12;
constexpr int kTitleFromBottom = 35;
constexpr int kTitleHeight = 30;
constexpr int kTitlePoints = 10;

const QColor kSelected(0x3A, 0x2A, 0x5E);
const QColor kHover(0x24, 0x18, 0x3E);
const QColor kGold(0xE2, 0xB2, 0x2D);

}  // namespace

// Both sets and the saved positions are kept by reference and must outlive this delegate, which
// the view owns as its QObject parent.
PosterDelegate::PosterDelegate(QAbstractItemView* view, const QSet<QString>& favorites,
                               const QSet<QString>& watched_episodes, const QJsonObject& resume_data)
    : QStyledItemDelegate(view),
      view_(view),
      favorites_(favorites),
      watched_episodes_(watched_episodes),
      resume_data_(resume_data),
      image_loader_(ImageLoader::instance()) {}

void PosterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ChannelPtr record = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!record) return;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // A tile neither selected nor hovered gets no ground, so the view's own shows through; when
    // both states are set, the selected color wins.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.state & QStyle::State_Selected ? kSelected : kHover);
        painter->drawRoundedRect(r, kRadius, kRadius);
    }

    // A 160 x 260 tile at the origin gives a picture of 140 x 210, from 10 to 149 across and 10 to
    // 219 down.
    const QRect image_box(r.left() + kImageInset, r.top() + kImageInset, r.width() - kImageWidthLess,
                          r.height() - kImageHeightLess);
    item_paint::draw_image(painter, image_box, kRadius, record->logo(), item_paint::Scale::Cover, image_loader_,
                           view_.data());

    // Tests whether there is a progress, not its value: a saved position of 0 with a known
    // duration gives 0.0 and still draws the bar.
    if (const auto progress = item_progress(progress_key(*record), watched_episodes_, resume_data_))
        item_paint::draw_progress(painter, image_box, kBarHeight, kBarRadius, *progress);

    if (favorites_.contains(marked_key(*record))) {
        item_paint::draw_badge(
            painter, QRect(image_box.left() + kBadgeInset, image_box.top() + kBadgeInset, kBadgeSize, kBadgeSize),
            QStringLiteral("⭐"), kGold, kStarPoints, false);
    }

    // With the tile's bottom at 259, the name's box covers 224 to 253, just under the picture's
    // last row at 219.
    const QRect title_box(r.left() + kImageInset, r.bottom() - kTitleFromBottom, r.width() - kImageWidthLess,
                          kTitleHeight);
    // The highlight sets NoPen, which would leave the name undrawn, so the pen is set again here.
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Segoe UI"), kTitlePoints));
    // Cut to fit as the font drawn with measures it: measured in the view's smaller font, a long title came
    // out wider than its box and lost letters at both ends.
    painter->drawText(title_box, Qt::AlignHCenter | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(cut_for_display(record->name(), line_text_limit),
                                                        Qt::ElideRight, title_box.width()));
    painter->restore();
}

QSize PosterDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {kWidth, kHeight}; }

}  // namespace velto
