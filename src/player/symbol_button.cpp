/*
 * Decides for each repaint whether a button's symbol comes from a font or is drawn here as a
 * vector shape. The paint handler asks whether a shape exists, whether it is forced and, failing
 * that, whether the fonts can draw the text; then it either leaves everything to QPushButton or
 * has the style draw a textless button and paints the shape over it. Font answers sit in one
 * unlocked cache shared by all buttons, so these functions belong on the GUI thread.
 */
#include "player/symbol_button.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTextLayout>

namespace velto {

namespace {

// Glyph look-ups lay the text out; buttons repaint often, so the answer is kept per text and font.
QHash<QString, bool>& glyph_cache() {
    // Entries are never dropped, so an answer holds until the program ends.
    static QHash<QString, bool> cache;
    return cache;
}

QPainterPath triangle(const QRectF& r, bool pointing_right) {
    QPainterPath path;
    if (pointing_right) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.center().y());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    return path;
}

}  // namespace

bool fonts_have_glyphs(const QString& text, const QFont& font) {
    if (text.isEmpty()) return true;
    // The font's key includes its size, so the same text at another size is looked up afresh.
    const QString key = font.key() + QLatin1Char('\n') + text;
    auto& cache = glyph_cache();
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs come only from laid-out lines; without this line the count below would stay 0 and
    // the answer would be false.
    layout.createLine();
    layout.endLayout();
    bool all = true;
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        glyphs += indexes.size();
        // Glyph 0 is every font's "missing glyph" box.
        if (indexes.contains(0U)) all = false;
    }
    // Text that yields no glyphs would leave nothing to see, so it counts as missing.
    if (glyphs == 0) all = false;
    cache.insert(key, all);
    return all;
}

bool has_own_symbol(const QString& symbol) {
    // Keep this list in step with the branches of paint_symbol: a symbol listed only here would
    // paint nothing yet report success, and one handled only there would never be reached. The
    // whole text must match.
    static const QStringList known = {QStringLiteral("⛶"), QStringLiteral("▶"), QStringLiteral("⏸"),
                                      QStringLiteral("⏮"), QStringLiteral("⏭"), QStringLiteral("⏪"),
                                      QStringLiteral("⏩"), QStringLiteral("🎵"), QStringLiteral("💬")};
    return known.contains(symbol);
}

bool paint_symbol(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& colour) {
    if (!has_own_symbol(symbol)) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    // The largest centred square: a 90 by 60 box gives a side of 60, starting 15 in from the left.
    // All shapes below are fractions of that side.
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const qreal stroke = std::max<qreal>(1.5, s / 9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);

    if (symbol == QStringLiteral("⛶")) {
        // Four corner brackets: the usual "fill the screen" sign.
        QPen pen(colour, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width falls outside the path, so the inset keeps the brackets within the
        // square. A side of 36 gives a stroke of 4 and a frame 28 wide.
        const QRectF f = r.adjusted(stroke, stroke, -stroke, -stroke);
        const qreal arm = f.width() * 0.32;
        QPainterPath path;
        path.moveTo(f.left(), f.top() + arm);
        path.lineTo(f.topLeft());
        path.lineTo(f.left() + arm, f.top());
        path.moveTo(f.right() - arm, f.top());
        path.lineTo(f.topRight());
        path.lineTo(f.right(), f.top() + arm);
        path.moveTo(f.right(), f.bottom() - arm);
        path.lineTo(f.bottomRight());
        path.lineTo(f.right() - arm, f.bottom());
        path.moveTo(f.left() + arm, f.bottom());
        path.lineTo(f.bottomLeft());
        path.lineTo(f.left(), f.bottom() - arm);
        painter.drawPath(path);
    } else if (symbol == QStringLiteral("▶")) {
        // Spans 0.2 to 0.9 of the width, a little right of centre, since a triangle's weight lies
        // towards its flat side.
        painter.drawPath(triangle(r.adjusted(s * 0.2, s * 0.1, -s * 0.1, -s * 0.1), true));
    } else if (symbol == QStringLiteral("⏸")) {
        // The bars cover 0.16 to 0.42 and 0.58 to 0.84 of the width, which leaves a gap of 0.16.
        const qreal w = s * 0.26;
        painter.drawRect(QRectF(r.left() + s * 0.16, r.top() + s * 0.12, w, s * 0.76));
        painter.drawRect(QRectF(r.right() - s * 0.16 - w, r.top() + s * 0.12, w, s * 0.76));
    } else if (symbol == QStringLiteral("⏪") || symbol == QStringLiteral("⏩")) {
        const bool right = symbol == QStringLiteral("⏩");
        const qreal h = s * 0.6;
        // The first triangle ends at half the width, exactly where its shifted copy begins.
        const QRectF a(r.left() + s * 0.05, r.center().y() - h / 2, s * 0.45, h);
        painter.drawPath(triangle(a, right));
        painter.drawPath(triangle(a.translated(s * 0.45, 0), right));
    } else if (symbol == QStringLiteral("⏮") || symbol == QStringLiteral("⏭")) {
        const bool right = symbol == QStringLiteral("⏭");
        const qreal h = s * 0.6;
        const qreal bar = std::max<qreal>(2, s * 0.1);
        const QRectF tri(r.left() + s * 0.22, r.center().y() - h / 2, s * 0.5, h);
        painter.drawPath(triangle(right ? tri.translated(-s * 0.06, 0) : tri.translated(s * 0.06, 0), right));
        // `tri` itself is not moved, so the shift is repeated here to make the bar touch the tip.
        // Pointing right, the triangle covers 0.16 to 0.66 and the bar starts at 0.66; pointing
        // left, the bar ends at 0.28, where the tip is.
        const qreal x = right ? tri.right() - s * 0.06 : tri.left() + s * 0.06 - bar;
        painter.drawRect(QRectF(x, r.center().y() - h / 2, bar, h));
    } else if (symbol == QStringLiteral("🎵")) {
        // Two beamed notes.
        const qreal head = s * 0.22;
        painter.drawEllipse(QRectF(r.left() + s * 0.12, r.bottom() - s * 0.32, head * 1.2, head));
        painter.drawEllipse(QRectF(r.left() + s * 0.56, r.bottom() - s * 0.42, head * 1.2, head));
        const qreal stem = std::max<qreal>(1.5, s * 0.07);
        // Each stem's right edge lines up with its note head's right edge, and its foot ends near
        // the head's middle.
        painter.drawRect(QRectF(r.left() + s * 0.12 + head * 1.2 - stem, r.top() + s * 0.2, stem, s * 0.6));
        painter.drawRect(QRectF(r.left() + s * 0.56 + head * 1.2 - stem, r.top() + s * 0.1, stem, s * 0.6));
        QPainterPath beam;
        // Runs from the first stem's left edge to the second's right edge, meeting both stem tops,
        // so changes to the stems must be repeated here.
        beam.moveTo(r.left() + s * 0.12 + head * 1.2 - stem, r.top() + s * 0.2);
        beam.lineTo(r.left() + s * 0.56 + head * 1.2, r.top() + s * 0.1);
        beam.lineTo(r.left() + s * 0.56 + head * 1.2, r.top() + s * 0.24);
        beam.lineTo(r.left() + s * 0.12 + head * 1.2 - stem, r.top() + s * 0.34);
        beam.closeSubpath();
        painter.drawPath(beam);
    } else if (symbol == QStringLiteral("💬")) {
        QPainterPath bubble;
        const QRectF body(r.left() + s * 0.08, r.top() + s * 0.14, s * 0.84, s * 0.56);
        bubble.addRoundedRect(body, s * 0.14, s * 0.14);
        QPainterPath tail;
        // The tail starts one unit inside the body so that the two overlap and unite into one
        // outline. Merely adding it to the same path would leave the overlap unfilled under the
        // default odd-even rule.
        tail.moveTo(body.left() + s * 0.2, body.bottom() - 1);
        tail.lineTo(body.left() + s * 0.14, r.bottom() - s * 0.1);
        tail.lineTo(body.left() + s * 0.42, body.bottom() - 1);
        tail.closeSubpath();
        painter.drawPath(bubble.united(tail));
    }
    painter.restore();
    return true;
}

SymbolButton::SymbolButton(const QString& symbol, int glyph_px, const QColor& colour, const QColor& hover_colour,
                           QWidget* parent)
    : QPushButton(symbol, parent), glyph_px_(glyph_px), colour_(colour), hover_colour_(hover_colour) {}

void SymbolButton::set_always_own_symbol(bool on) {
    always_own_ = on;
    update();
}

bool SymbolButton::draws_own_symbol() const {
    // Comes before the forced case, so a text without a shape is left to the font even when shapes
    // are forced.
    if (!has_own_symbol(text())) return false;
    if (always_own_) return true;
    QFont f = font();
    // The fonts are asked at the symbol's own pixel size, on a copy that leaves the button's font
    // alone.
    f.setPixelSize(glyph_px_);
    return !fonts_have_glyphs(text(), f);
}

void SymbolButton::paintEvent(QPaintEvent* event) {
    if (!draws_own_symbol()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the option's copy is emptied: the style then draws the button without a font glyph
    // under the shape, while text() still names the symbol.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    // A glyph size of 30 gives a side of 24, which starts 13 in from each edge of a 50 by 50
    // button.
    const qreal side = glyph_px_ * 0.8;
    const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    // The result can be ignored because draws_own_symbol has already established that the shape
    // exists.
    paint_symbol(painter, text(), box, underMouse() ? hover_colour_ : colour_);
}

}  // namespace velto
