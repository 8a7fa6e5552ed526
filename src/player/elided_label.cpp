#include "player/elided_label.h"

#include <QPainter>
#include <QStyle>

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

// Where a plain label puts its text: inside the margin, and indented as documented for QLabel::indent (a
// label with a frame, which a style sheet's padding or border makes, indents by half an "x" by default).
QRect ElidedLabel::text_rect() const {
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0) in = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (in > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft) r.setLeft(r.left() + in);
        if (align & Qt::AlignRight) r.setRight(r.right() - in);
        if (align & Qt::AlignTop) r.setTop(r.top() + in);
        if (align & Qt::AlignBottom) r.setBottom(r.bottom() - in);
    }
    return r;
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, text_rect().width()));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);  // a style sheet's background and border
    style()->drawItemText(&painter, text_rect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

}  // namespace velto
