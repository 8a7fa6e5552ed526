#include "player/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include "player/text_cut.h"

namespace velto {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidedLabel::minimumSizeHint() const {
    // As high as the label needs; as narrow as its frame, margins and indent with one "…".
    return {width() - text_rect().width() + fontMetrics().horizontalAdvance(QChar(0x2026)),
            QLabel::minimumSizeHint().height()};
}

// A plain label lays its text out in the text's own direction (an Arabic name starts at the right).
Qt::LayoutDirection ElidedLabel::text_direction() const {
    return text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// Where a plain label puts its text: inside the margin, and indented as documented for QLabel::indent (a
// label with a frame, which a style sheet's padding or border makes, indents by half an "x" by default).
QRect ElidedLabel::text_rect() const {
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0) in = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (in > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(text_direction(), alignment());
        if (align & Qt::AlignLeft) r.setLeft(r.left() + in);
        if (align & Qt::AlignRight) r.setRight(r.right() - in);
        if (align & Qt::AlignTop) r.setTop(r.top() + in);
        if (align & Qt::AlignBottom) r.setBottom(r.bottom() - in);
    }
    return r;
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(cut_for_display(text(), line_text_limit), Qt::ElideRight,
                                    std::max(0, text_rect().width()));
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shown_text() != text()) {
        // A tool tip takes a text that looks like markup for rich text; the label's text is plain.
        const QString whole = cut_for_display(text(), block_text_limit);
        const QString tip = Qt::mightBeRichText(whole) ? Qt::convertFromPlainText(whole) : whole;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);  // a style sheet's background and border
    const Qt::LayoutDirection direction = text_direction();
    const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                      (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    style()->drawItemText(&painter, text_rect(), flags, palette(), isEnabled(), shown_text(), foregroundRole());
}

}  // namespace velto
