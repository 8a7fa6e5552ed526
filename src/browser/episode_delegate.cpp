/*
 * Paints the rows of an episode list at a fixed size hint. Each paint takes the record from the
 * index's Qt::UserRole, draws background, thumbnail and marks, then stacks title, meta line and
 * plot to the right, each box placed from the bottom of the one above. Pictures come through
 * item_paint::draw_image, which shows a placeholder and updates the viewport once a fetch ends, so
 * painting does not wait for them.
 */
#include "browser/episode_delegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "browser/item_paint.h"
#include "browser/marked_lists.h"
#include "images/image_loader.h"
#include "player/text_cut.h"
#include "playlist/channel.h"

namespace velto {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 140;
constexpr int kRadius = 8;
constexpr int kSelectedOutline = 2;
constexpr int kThumbInset = 10;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 90;
constexpr int kThumbRadius = 6;
constexpr int kBarHeight = 6;
constexpr int kBarRadius = 2;
constexpr int kTickFromRight = 25;
constexpr int kTickInset = 5;
constexpr int kTickSize = 20;
constexpr int kTickPoints = 10;
constexpr int kTextGap = 20;
constexpr int kTitleTop = 20;
// The "WidthLess" values are taken off the row width, not off the space beside the thumbnail. At
// 800 wide the text starts at x 189 and the title box is 560 wide, ending at 748.
constexpr int kTitleWidthLess = 240;
constexpr int kTitleHeight = 30;
constexpr int kTitlePoints = 16;
constexpr int kLineGap = 5;
constexpr int kMetaWidthLess = 200;
constexpr int kMetaHeight = 20;
constexpr int kMetaPoints = 11;
constexpr int kPlotWidthLess = 220;
constexpr int kPlotHeight = 45;
constexpr int kPlotPoints = 10;

const QColor kSelected(0x40, 0x30, 0x60);
const QColor kHover(0x24, 0x18, 0x3E);
const QColor kRow(0x1A, 0x12, 0x31);
const QColor kGold(0xE2, 0xB2, 0x2D);
const QColor kTick(0x4C, 0xAF, 0x50);
const QColor kPlot(255, 255, 255, 153);

}  // namespace

// The set and the JSON object are kept as references, so both must outlive the delegate, which the
// view owns as its parent.
EpisodeDelegate::EpisodeDelegate(QAbstractItemView* view, const QSet<QString>& watched_episodes,
                                 const QJsonObject& resume_data)
    : QStyledItemDelegate(view),
      view_(view),
      watched_episodes_(watched_episodes),
      resume_data_(resume_data),
      image_loader_(ImageLoader::instance()) {}

void EpisodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ChannelPtr record = index.data(Qt::UserRole).value<ChannelPtr>();
    // Leaves before save(), so no restore() is owed; a return added further down would have to
    // restore the painter first.
    if (!record) return;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    painter->setPen(Qt::NoPen);
    // Selection wins over hover, and only a selected row gets an outline, its pen replacing the
    // NoPen set above.
    if (option.state & QStyle::State_Selected) {
        painter->setBrush(kSelected);
        painter->setPen(QPen(kGold, kSelectedOutline));
    } else {
        painter->setBrush(option.state & QStyle::State_MouseOver ? kHover : kRow);
    }
    painter->drawRoundedRect(r, kRadius, kRadius);

    const QRect thumb(r.left() + kThumbInset, r.center().y() - kThumbHeight / 2, kThumbWidth, kThumbHeight);
    item_paint::draw_image(painter, thumb, kThumbRadius, record->logo(), item_paint::Scale::Cover, image_loader_,
                           view_.data());

    // One key serves both lookups, so the bar and the tick refer to the same episode. Both are
    // drawn after the picture, which would otherwise cover them.
    const QString key = progress_key(*record);
    if (const auto progress = item_progress(key, watched_episodes_, resume_data_))
        item_paint::draw_progress(painter, thumb, kBarHeight, kBarRadius, *progress);
    if (watched_episodes_.contains(key)) {
        item_paint::draw_badge(painter,
                               QRect(thumb.right() - kTickFromRight, thumb.top() + kTickInset, kTickSize, kTickSize),
                               QStringLiteral("✓"), kTick, kTickPoints, true);
    }

    const QRect title_box(thumb.right() + kTextGap, r.top() + kTitleTop, r.width() - kTitleWidthLess, kTitleHeight);
    QFont title_font(QStringLiteral("Segoe UI"), kTitlePoints);
    title_font.setBold(true);
    painter->setFont(title_font);
    painter->setPen(Qt::white);
    // Texts are cut to fit as the font drawn with measures them: the view's smaller font let a title run past
    // its box and lose its end, "..." included.
    painter->drawText(title_box, Qt::AlignLeft | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(cut_for_display(record->name(), line_text_limit),
                                                        Qt::ElideRight, title_box.width()));

    const QRect meta_box(thumb.right() + kTextGap, title_box.bottom() + kLineGap, r.width() - kMetaWidthLess,
                         kMetaHeight);
    const QString duration = record->duration().value_or(QString());
    // A missing and an empty duration are treated alike, so no separator is left dangling after
    // the group.
    const QString meta = duration.isEmpty() ? QStringLiteral("⭐ %1").arg(record->group())
                                            : QStringLiteral("⭐ %1 | %2").arg(record->group(), duration);
    QFont meta_font(QStringLiteral("Segoe UI"), kMetaPoints);
    meta_font.setBold(true);
    painter->setFont(meta_font);
    painter->setPen(kGold);
    painter->drawText(meta_box, Qt::AlignLeft | Qt::AlignVCenter, meta);

    const QRect plot_box(thumb.right() + kTextGap, meta_box.bottom() + kLineGap, r.width() - kPlotWidthLess,
                         kPlotHeight);
    QString plot = record->plot().value_or(QString());
    if (plot.isEmpty()) plot = QStringLiteral("No description available.");
    // The font must be set before fontMetrics() is asked below, or the plot would be measured with
    // the bold meta font.
    painter->setFont(QFont(QStringLiteral("Segoe UI"), kPlotPoints));
    painter->setPen(kPlot);
    painter->drawText(plot_box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      painter->fontMetrics().elidedText(cut_for_display(plot, line_text_limit), Qt::ElideRight,
                                                        plot_box.width() * 2));
    painter->restore();
}

// Both arguments are ignored, so rows need no measuring. paint() still works from the rectangle it
// is given, and a wider row gets wider text boxes.
QSize EpisodeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {kWidth, kHeight}; }

}  // namespace velto
