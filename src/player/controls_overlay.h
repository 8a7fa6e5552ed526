#pragma once

#include <QPointer>
#include <QSlider>
#include <QWidget>

#include "player/symbol_button.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velto {

class Player;

// A slider whose left-button press jumps straight to the point clicked, measured over the whole widget.
class BaseClickableSlider : public QSlider {
    Q_OBJECT
public:
    explicit BaseClickableSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a left press at `pos` (widget coordinates) jumps to.
    [[nodiscard]] int value_at(const QPoint& pos) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The seek bar: a thin track with a buffer bar, a red progress bar and, while hovered, a round handle.
class YouTubeSlider : public BaseClickableSlider {
    Q_OBJECT
public:
    explicit YouTubeSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void setBufferValue(int value);

    bool hovering = false;
    int buffer_value = 0;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The floating controls window of a Player: top bar, volume at the left edge, seek row and buttons.
class ControlsOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ControlsOverlay(Player* player);

    void handle_back();

    // Where no compositor runs, the window is masked to its shown frames and unmapped while none shows
    // (a translucent window would show black over the video there).
    [[nodiscard]] bool shaped() const;
    [[nodiscard]] QRegion drawn_region() const;
    void update_shape();
    // Masks the overlay to what it draws; with nothing to draw it is unmapped instead and false returned.
    bool mask_to_drawn();
    void setVisible(bool visible) override;

    QPointer<Player> player;

    // top bar
    QPointer<QFrame> top_bar_frame;
    QPointer<QPushButton> back_btn;
    QPointer<QLabel> logo_img;  // only when the logo file exists
    QPointer<QLabel> title_lbl;

    // volume
    QPointer<QFrame> volume_frame;
    QPointer<BaseClickableSlider> vol_slider;

    // bottom panel
    QPointer<QFrame> bottom_frame;
    QPointer<QFrame> progress_container;
    QPointer<QLabel> time_lbl;
    QPointer<YouTubeSlider> progress_slider;
    QPointer<QLabel> total_time_lbl;
    QPointer<QFrame> buttons_container;
    QPointer<SymbolButton> audio_btn;
    QPointer<SymbolButton> sub_btn;
    QPointer<SymbolButton> prev_btn;
    QPointer<SymbolButton> rewind_btn;
    QPointer<SymbolButton> play_pause_btn;
    QPointer<SymbolButton> forward_btn;
    QPointer<SymbolButton> next_btn;
    QPointer<SymbolButton> fs_btn;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_top_bar();
    QHBoxLayout* build_middle_row();
    void build_bottom_panel();
    void connect_controls();
};

}  // namespace velto
