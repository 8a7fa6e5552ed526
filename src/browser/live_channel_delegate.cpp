/*
 * Draws the rows of a list view from the record that each index carries under Qt::UserRole. A
 * paint fills the background first, then works from left to right, placing the logo and the name
 * from the right edge of the box before, while the star is placed from the row's right end.
 * Favorites are looked up by marked_key, so the set given to the constructor must hold keys of
 * that same form. The size hint is the same for every row, whatever its record.
 */
#include "browser/live_channel_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "browser/item_paint.h"
#include "browser/marked_lists.h"
#include "images/image_loader.h"
#include "player/text_cut.h"
#include "playlist/channel.h"

namespace velto {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 60;
constexpr int kNumberInset = 10;
constexpr int kNumberWidth = 30;
constexpr int kLogoGap = 10;
constexpr int kLogoSize = 40;
constexpr int kLogoRadius = 4;
constexpr int kTitleGap = 15;
constexpr int kTitleWidthLess = 120;
constexpr int kStarFromRight = 40;
constexpr int kStarWidth = 30;
constexpr int kSelectedOutline = 2;
constexpr int kTextPoints = 12;
constexpr int kStarPoints = 14;

const QColor kSelected(0x40, 0x30, 0x60);
const QColor kHover(0x24, 0x18, 0x3E);
const QColor kEvenRow(0x1A, 0x12, 0x31);
const QColor kOddRow(0x15, 0x0D, 0x26);
const QColor kGold(0xE2, 0xB2, 0x2D);

}  // namespace

// The set is kept by reference, so it must outlive this delegate; the view is the QObject parent
// and deletes the delegate along with itself.
LiveChannelDelegate::LiveChannelDelegate(QAbstractItemView* view, const QSet<QString>& favorites)
    : QStyledItemDelegate(view), view_(view), favorites_(favorites), image_loader_(ImageLoader::instance()) {}

void LiveChannelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // An index without a record gives a null pointer; returning before save() keeps save and
    // restore paired.
    const ChannelPtr record = index.data(Qt::UserRole).value<ChannelPtr>();
    if (!record) return;
    const QRect r = option.rect;
    painter->save();

    painter->setPen(Qt::NoPen);
    if (option.state & QStyle::State_Selected) {
        painter->setBrush(kSelected);
        painter->setPen(QPen(kGold, kSelectedOutline));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->setBrush(kHover);
    } else {
        // Shading goes by the zero-based row, the number shown is one higher: row 0 takes kEvenRow
        // and reads 1.
        painter->setBrush(index.row() % 2 == 0 ? kEvenRow : kOddRow);
    }
    painter->drawRect(r);

    const QRect number_box(r.left() + kNumberInset, r.top(), kNumberWidth, r.height());
    // An unselected row still has NoPen at this point, and text drawn with that would not appear.
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Segoe UI"), kTextPoints));
    painter->drawText(number_box, Qt::AlignLeft | Qt::AlignVCenter, QString::number(index.row() + 1));

    // QRect::right() is left + width - 1: in a row starting at x = 0 the number box covers 10 to
    // 39, so the logo starts at 49.
    const QRect logo_box(number_box.right() + kLogoGap, r.center().y() - kLogoSize / 2, kLogoSize, kLogoSize);
    item_paint::draw_image(painter, logo_box, kLogoRadius, record->logo(), item_paint::Scale::Fit, image_loader_,
                           view_.data());

    const QRect title_box(logo_box.right() + kTitleGap, r.top(), r.width() - kTitleWidthLess, r.height());
    painter->setPen(Qt::white);
    painter->setFont(QFont(QStringLiteral("Segoe UI"), kTextPoints));
    // Cut to fit as the font drawn with measures it (the view's smaller font let the end spill and be cut off).
    painter->drawText(title_box, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(cut_for_display(record->name(), line_text_limit),
                                                        Qt::ElideRight, title_box.width()));

    if (favorites_.contains(marked_key(*record))) {
        painter->setPen(kGold);
        painter->setFont(QFont(QStringLiteral("Segoe UI"), kStarPoints));
        painter->drawText(QRect(r.right() - kStarFromRight, r.top(), kStarWidth, r.height()), Qt::AlignCenter,
                          QStringLiteral("⭐"));
    }
    painter->restore();
}

QSize LiveChannelDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {kWidth, kHeight}; }

}  // namespace velto
