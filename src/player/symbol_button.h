#pragma once

#include <QColor>
#include <QPushButton>

namespace velto {

// Whether the fonts installed here draw every character of `text` in `font` (fallback fonts included).
[[nodiscard]] bool fonts_have_glyphs(const QString& text, const QFont& font);

// Whether this program can draw `symbol` itself.
[[nodiscard]] bool has_own_symbol(const QString& symbol);

// Draws `symbol` as a vector shape filling `box`, in `colour`. Returns false for a symbol it does not know.
bool paint_symbol(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& colour);

// A round overlay button whose text is a symbol. The style sheet draws the background; the symbol is drawn
// from the font when a font has it, else (or always, when asked) as a shape of its own in the same size and
// colours, so no button ever shows an empty box.
class SymbolButton : public QPushButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, int glyph_px, const QColor& colour, const QColor& hover_colour,
                 QWidget* parent = nullptr);

    // The symbol is always drawn as a shape, whatever the fonts hold.
    void set_always_own_symbol(bool on);
    // Whether the current text is drawn as a shape rather than from a font.
    [[nodiscard]] bool draws_own_symbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int glyph_px_;
    QColor colour_;
    QColor hover_colour_;
    bool always_own_ = false;
};

}  // namespace velto
