#pragma once

#include <QLabel>

namespace velto {

// A one-line label for a name of any length (a movie, a channel, a series): it never asks its layout for more
// width than the layout has, and shows its text cut at the end with "…" where the room runs out. A plain label
// asked for its whole text's width, so one long name widened the player's controls past the video and the
// window past the screen. text(), and with it what screen readers say, stays whole; a cut text shows whole as
// the label's tool tip (unless it has one of its own).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] QSize minimumSizeHint() const override;
    // The text as it is drawn now.
    [[nodiscard]] QString shown_text() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] Qt::LayoutDirection text_direction() const;
    [[nodiscard]] QRect text_rect() const;
};

}  // namespace velto
