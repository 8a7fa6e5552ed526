#pragma once

#include <QLabel>

class QTextLayout;

namespace velto {

// A word-wrapped label for a longer text of the server's (a title, a plot): lines break between words, and a
// word longer than the line breaks where the room runs out. A word-wrapped QLabel asked its layout for at least
// its longest word's width, so one long unbroken title or plot widened the window past the screen, also from a
// page not shown. The text is plain; text(), and with it what screen readers say, stays whole.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect text_rect() const;
    // The text in lines at most `width` wide; returns their height.
    [[nodiscard]] int lay_out(QTextLayout& layout, int width) const;
};

}  // namespace velto
