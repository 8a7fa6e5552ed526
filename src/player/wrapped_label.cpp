#include "player/wrapped_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

#include "player/text_cut.h"

namespace velto {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);  // also tells layouts that the height follows the width
}

// Where a plain label puts its text: inside the margin, and indented as documented for QLabel::indent.
QRect WrappedLabel::text_rect() const {
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0) in = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (in > 0) {
        const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const Qt::Alignment align = QStyle::visualAlignment(direction, alignment());
        if (align & Qt::AlignLeft) r.setLeft(r.left() + in);
        if (align & Qt::AlignRight) r.setRight(r.right() - in);
        if (align & Qt::AlignTop) r.setTop(r.top() + in);
        if (align & Qt::AlignBottom) r.setBottom(r.bottom() - in);
    }
    return r;
}

int WrappedLabel::lay_out(QTextLayout& layout, int width) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A plain label lays its text out in the text's own direction (an Arabic plot starts at the right).
    option.setTextDirection(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setText(cut_for_display(text(), block_text_limit));
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal leading = std::max(0, fontMetrics().leading());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (line.lineNumber() > 0) height += leading;
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

int WrappedLabel::heightForWidth(int width) const {
    const int chrome_width = this->width() - text_rect().width();
    const int chrome_height = height() - text_rect().height();
    QTextLayout layout;
    return lay_out(layout, width - chrome_width) + chrome_height;
}

QSize WrappedLabel::sizeHint() const {
    // As wide as the text on one line, up to about 80 characters, as a word-wrapped label prefers.
    const int chrome_width = width() - text_rect().width();
    const int one_line = fontMetrics().horizontalAdvance(cut_for_display(text(), line_text_limit));
    const int wanted = std::min(one_line, fontMetrics().averageCharWidth() * 80) + chrome_width;
    return {wanted, heightForWidth(wanted)};
}

QSize WrappedLabel::minimumSizeHint() const {
    // As narrow as one wide letter; as high as one line.
    const int chrome_width = width() - text_rect().width();
    const int chrome_height = height() - text_rect().height();
    return {chrome_width + fontMetrics().horizontalAdvance(QLatin1Char('W')), fontMetrics().height() + chrome_height};
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);  // a style sheet's background and border
    const QRect r = text_rect();
    QTextLayout layout;
    const int height = lay_out(layout, r.width());
    int top = r.top();
    if (height < r.height()) {
        if (alignment() & Qt::AlignBottom)
            top = r.bottom() + 1 - height;
        else if (alignment() & Qt::AlignVCenter)
            top = r.top() + (r.height() - height) / 2;
    }
    painter.setClipRect(contentsRect());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(r.left(), top));
}

}  // namespace velto
