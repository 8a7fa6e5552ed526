/*
 * Builds the frameless window of playback controls that floats over the video and passes the
 * user's actions on to the Player. The constructor creates the top bar, volume column and bottom
 * panel before it connects them, so values set while building do not reach the player. Clicks and
 * drags go out through signals; pointer moves, double clicks and keys are forwarded from the event
 * handlers. Where floating windows need shapes, the window is masked to its three frames, and the
 * mask follows their changes.
 */
#include "player/controls_overlay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "player/elided_label.h"
#include "player/player.h"
#include "player/symbol_button.h"
#include "player/window_shape.h"
#include "shell/app_config.h"

namespace velto {

namespace {

// Leaves room for the hover handle: a radius of 8 is 16 pixels across, with 4 spare above and
// below.
constexpr int seek_bar_height = 24;
constexpr int handle_radius = 8;

// The 20 pixel radius is half the 40 pixel button size, which makes the hover background a circle.
const char* const round_button_style =
    "QPushButton { background: transparent; color: #EEEEEE; font-size: 20px; border: none; border-radius: 20px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 0.15); color: #E2B22D; }";

const char* const play_button_style =
    "QPushButton { background: #22B8CF; color: #000000; font-size: 24px; border: none; border-radius: 27px; }"
    "QPushButton:hover { background: #1DD1E6; }";

const char* const tool_tip_style =
    "QToolTip { background: rgba(20, 20, 20, 230); color: #FFFFFF; border: 1px solid rgba(255, 255, 255, 30);"
    " border-radius: 4px; padding: 5px; font-family: 'Segoe UI'; font-size: 12px; }";

// The negative margins let the handle stick out of the groove: 4 + 5 + 5 gives its 14 pixels. The
// add-page of a vertical slider lies below the handle, so the red grows with the volume.
const char* const volume_slider_style =
    "QSlider::groove:vertical { width: 4px; background: rgba(255, 255, 255, 30); border-radius: 2px; }"
    "QSlider::handle:vertical { width: 14px; height: 14px; background: #E21E1E; margin: 0 -5px;"
    " border-radius: 7px; }"
    "QSlider::add-page:vertical { background: #E21E1E; border-radius: 2px; }";

// The size also picks the look: 54 gives the play style, any other value the round one, whose
// corner radius suits 40. The symbol size and colours passed to the constructor repeat those in
// the style sheets, so change them together.
SymbolButton* make_button(QWidget* parent, const QString& text, int size, const QString& tip, const QString& name) {
    const bool play = size == 54;
    auto* btn = new SymbolButton(text, play ? 24 : 20, QColor(play ? "#000000" : "#EEEEEE"),
                                 QColor(play ? "#000000" : "#E2B22D"), parent);
    btn->setFixedSize(size, size);
    btn->setToolTip(tip);
    btn->setAccessibleName(name);
    btn->setStyleSheet(QString::fromLatin1(play ? play_button_style : round_button_style));
    btn->setCursor(Qt::PointingHandCursor);
    // The controls never take the keyboard: the keys belong to the player.
    btn->setFocusPolicy(Qt::NoFocus);
    return btn;
}

QLabel* make_time_label(QWidget* parent) {
    auto* lbl = new QLabel(QStringLiteral("00:00"), parent);
    lbl->setStyleSheet(QStringLiteral("color: white; font-family: 'Segoe UI'; font-weight: bold;"));
    return lbl;
}

}  // namespace

// ---------------------------------------------------------------- BaseClickableSlider

BaseClickableSlider::BaseClickableSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

// Maps a point in the widget to a slider value, with the maximum at the right or at the top. For a
// range of 0 to 100 on 200 pixels, x = 50 gives 100 * 50 / 200 = 25, while y = 50 gives (20000 -
// 5000) / 200 = 75. The products need 64 bits: a range of 7200000 on 1920 pixels already passes 13
// billion.
int BaseClickableSlider::value_at(const QPoint& pos) const {
    // Exact integer arithmetic: the fraction is formed first, then truncated toward zero.
    const qint64 lo = minimum();
    const qint64 hi = maximum();
    if (orientation() == Qt::Horizontal) {
        const qint64 w = width();
        if (w <= 0) return minimum();
        return static_cast<int>((lo * w + (hi - lo) * pos.x()) / w);
    }
    const qint64 h = height();
    if (h <= 0) return maximum();
    return static_cast<int>((hi * h - (hi - lo) * pos.y()) / h);
}

void BaseClickableSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The handle is moved under the pointer first, so the base class takes the press as a grab of the
    // handle (held, draggable); only then is the jump announced. A seek may report the old position at
    // once, and with the bar not yet held that report would pull the handle away and turn the press into
    // a page step.
    const int v = value_at(event->position().toPoint());
    setValue(v);
    QSlider::mousePressEvent(event);
    // setValue() on a bar that is not held emits only valueChanged, so the jump has to be
    // announced by hand for listeners of sliderMoved, such as the seek connection.
    emit sliderMoved(v);
}

// ---------------------------------------------------------------- YouTubeSlider

YouTubeSlider::YouTubeSlider(Qt::Orientation orientation, QWidget* parent) : BaseClickableSlider(orientation, parent) {
    setFixedHeight(seek_bar_height);
    setMouseTracking(true);
}

// A percentage of the bar's width, not a position in the slider's range; paintEvent() divides it
// by 100.
void YouTubeSlider::setBufferValue(int value) {
    buffer_value = value;
    update();
}

void YouTubeSlider::enterEvent(QEnterEvent* event) {
    hovering = true;
    update();
    BaseClickableSlider::enterEvent(event);
}

void YouTubeSlider::leaveEvent(QEvent* event) {
    hovering = false;
    update();
    BaseClickableSlider::leaveEvent(event);
}

// Replaces the base class's drawing completely. The layers go from back to front: track, buffered
// part, played part, handle.
void YouTubeSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const int w = width();
    const int h = height();
    const int thickness = hovering ? 6 : 4;
    // Centred in the height: a 4 pixel line in 24 starts at 10, the 6 pixel hover line at 9.
    const int y = (h - thickness) / 2;

    painter.setBrush(QColor(255, 255, 255, 50));
    painter.drawRect(0, y, w, thickness);

    if (buffer_value > 0) {
        const int b = static_cast<int>(static_cast<qint64>(w) * buffer_value / 100);
        painter.setBrush(QColor(255, 255, 255, 100));
        painter.drawRect(0, y, b, thickness);
    }

    // A maximum of 0 draws no played part, which keeps a bar that starts at 0 from dividing by a
    // zero span. Otherwise 1800000 of 7200000 on 800 pixels ends at 200.
    if (maximum() > 0) {
        const qint64 span = static_cast<qint64>(maximum()) - minimum();
        const int p = static_cast<int>(static_cast<qint64>(w) * (value() - minimum()) / span);
        painter.setBrush(QColor(QStringLiteral("#FF0000")));
        painter.drawRect(0, y, p, thickness);
        if (hovering) painter.drawEllipse(QPoint(p, h / 2), handle_radius, handle_radius);
    }
}

// ---------------------------------------------------------------- ControlsOverlay

ControlsOverlay::ControlsOverlay(Player* owner) : QWidget(nullptr), player(owner) {
    // It never takes the keyboard focus, not even on a click (a window system activates a clicked window
    // otherwise), so the player's keys keep working after any use of the controls.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tool tips only in active windows by default, and this window is kept from becoming
    // active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    // Delivers moves without a pressed button, which mouseMoveEvent() needs. The flag is per
    // widget, so the frames set it too and let their unhandled moves travel up to this window.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Player controls"));

    auto* main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    // The build steps have to come before connect_controls() and the event filter, which use the
    // created widgets without checking them. The two stretches keep the volume row midway between
    // the bars.
    build_top_bar();
    main_layout->addWidget(top_bar_frame);
    main_layout->addStretch();
    main_layout->addLayout(build_middle_row());
    main_layout->addStretch();
    build_bottom_panel();
    main_layout->addWidget(bottom_frame);

    connect_controls();
    for (QFrame* frame : {top_bar_frame.data(), volume_frame.data(), bottom_frame.data()})
        frame->installEventFilter(this);
    hide();
}

void ControlsOverlay::build_top_bar() {
    top_bar_frame = new QFrame(this);
    top_bar_frame->setObjectName(QStringLiteral("top_bar_frame"));
    top_bar_frame->setFixedHeight(70);
    top_bar_frame->setMouseTracking(true);
    // Selecting by object name keeps the gradient off the child labels: QLabel derives from
    // QFrame, so a bare QFrame rule would match them as well.
    top_bar_frame->setStyleSheet(
        QStringLiteral("QFrame#top_bar_frame { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,"
                       " stop: 0 rgba(0, 0, 0, 200), stop: 1 rgba(0, 0, 0, 0)); }"));
    auto* bar = new QHBoxLayout(top_bar_frame);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setSpacing(0);

    back_btn = new QPushButton(QStringLiteral("← Back"), top_bar_frame);
    back_btn->setFixedSize(100, 40);
    back_btn->setToolTip(QStringLiteral("Go back to the previous screen"));
    back_btn->setCursor(Qt::PointingHandCursor);
    back_btn->setFocusPolicy(Qt::NoFocus);
    back_btn->setAccessibleName(QStringLiteral("Back"));
    back_btn->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(255, 255, 255, 20); color: white; border: none; border-radius: 5px;"
        " font-size: 16px; font-weight: bold; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 40); }"));
    bar->addWidget(back_btn);

    const QString logo_path = resource_path(QStringLiteral("velto-logo.png"));
    // A missing or unreadable logo gives a null pixmap; the bar then gets only the spacing, and
    // logo_img is not set here.
    const QPixmap logo = QFileInfo(logo_path).isFile() ? QPixmap(logo_path) : QPixmap();
    if (!logo.isNull()) {
        bar->addSpacing(20);
        logo_img = new QLabel(top_bar_frame);
        logo_img->setPixmap(logo.scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo_img->setAccessibleName(QStringLiteral("Velto TV logo"));
        bar->addWidget(logo_img);
        bar->addSpacing(10);
    } else {
        bar->addSpacing(20);
    }

    title_lbl = new ElidedLabel(QStringLiteral("Velto TV"), top_bar_frame);
    QFont title_font(QStringLiteral("Segoe UI"), 16, QFont::Bold);
    title_lbl->setFont(title_font);
    title_lbl->setStyleSheet(QStringLiteral("color: white;"));
    // Named by its text: a name of its own would hide the text from screen readers; the description says what it is.
    title_lbl->setAccessibleDescription(QStringLiteral("Title"));
    bar->addWidget(title_lbl);
    bar->addStretch();
}

QHBoxLayout* ControlsOverlay::build_middle_row() {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(20, 0, 0, 0);

    volume_frame = new QFrame(this);
    volume_frame->setFixedWidth(60);
    volume_frame->setMouseTracking(true);
    auto* column = new QVBoxLayout(volume_frame);
    column->setAlignment(Qt::AlignCenter);

    auto* loud = new QLabel(QStringLiteral("🔊"), volume_frame);
    loud->setAlignment(Qt::AlignCenter);
    loud->setAccessibleName(QStringLiteral("Loud"));
    vol_slider = new BaseClickableSlider(Qt::Vertical, volume_frame);
    // Set before the value: QSlider starts with a range of 0 to 99 and would cut a stored 100 to
    // 99.
    vol_slider->setRange(0, 100);
    vol_slider->setToolTip(QStringLiteral("Adjust Volume"));
    vol_slider->setAccessibleName(QStringLiteral("Volume"));
    vol_slider->setFocusPolicy(Qt::NoFocus);
    vol_slider->setStyleSheet(QString::fromLatin1(volume_slider_style));
    // The stored volume, or 80 when there is none; setValue() clamps it to the range. The slider
    // is not connected yet, so this does not call Player::set_volume_slider().
    vol_slider->setValue(
        QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")).value(QStringLiteral("volume"), 80).toInt());
    auto* quiet = new QLabel(QStringLiteral("🔈"), volume_frame);
    quiet->setAlignment(Qt::AlignCenter);
    quiet->setAccessibleName(QStringLiteral("Quiet"));
    column->addWidget(loud, 0, Qt::AlignHCenter);
    column->addWidget(vol_slider, 0, Qt::AlignHCenter);
    column->addWidget(quiet, 0, Qt::AlignHCenter);

    row->addWidget(volume_frame);
    row->addStretch();
    return row;
}

void ControlsOverlay::build_bottom_panel() {
    bottom_frame = new QFrame(this);
    bottom_frame->setMouseTracking(true);
    auto* panel = new QVBoxLayout(bottom_frame);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);

    progress_container = new QFrame(bottom_frame);
    progress_container->setObjectName(QStringLiteral("progress_container"));
    progress_container->setFixedHeight(50);
    progress_container->setMouseTracking(true);
    progress_container->setStyleSheet(QStringLiteral("QFrame#progress_container { background: rgba(0, 0, 0, 150); }"));
    auto* seek_row = new QHBoxLayout(progress_container);
    time_lbl = make_time_label(progress_container);
    time_lbl->setAccessibleDescription(QStringLiteral("Position"));  // named by its text, as the title
    progress_slider = new YouTubeSlider(Qt::Horizontal, progress_container);
    progress_slider->setAccessibleName(QStringLiteral("Seek"));
    progress_slider->setFocusPolicy(Qt::NoFocus);
    total_time_lbl = make_time_label(progress_container);
    total_time_lbl->setAccessibleDescription(QStringLiteral("Duration"));
    seek_row->addWidget(time_lbl);
    seek_row->addWidget(progress_slider);
    seek_row->addWidget(total_time_lbl);
    panel->addWidget(progress_container);

    buttons_container = new QFrame(bottom_frame);
    buttons_container->setObjectName(QStringLiteral("buttons_container"));
    buttons_container->setFixedHeight(70);
    buttons_container->setMouseTracking(true);
    // Tool tips take their style from the widget they belong to and its ancestors, so the rule put
    // on the container reaches the buttons in it.
    buttons_container->setStyleSheet(QStringLiteral("QFrame#buttons_container { background: rgba(0, 0, 0, 220); }") +
                                     QString::fromLatin1(tool_tip_style));
    auto* row = new QHBoxLayout(buttons_container);
    row->setContentsMargins(20, 0, 20, 0);

    QWidget* bc = buttons_container;
    audio_btn =
        make_button(bc, QStringLiteral("🎵"), 40, QStringLiteral("Cycle Audio Tracks"), QStringLiteral("Audio track"));
    sub_btn =
        make_button(bc, QStringLiteral("💬"), 40, QStringLiteral("Cycle Subtitle Tracks"), QStringLiteral("Subtitles"));
    prev_btn = make_button(bc, QStringLiteral("⏮"), 40, QStringLiteral("Previous Episode"), QStringLiteral("Previous"));
    rewind_btn = make_button(bc, QStringLiteral("⏪"), 40, QStringLiteral("Rewind 10s (Left Arrow)"),
                             QStringLiteral("Rewind 10 seconds"));
    play_pause_btn =
        make_button(bc, QStringLiteral("▶"), 54, QStringLiteral("Play/Pause (Space)"), QStringLiteral("Play or pause"));
    forward_btn = make_button(bc, QStringLiteral("⏩"), 40, QStringLiteral("Fast Forward 10s (Right Arrow)"),
                              QStringLiteral("Forward 10 seconds"));
    next_btn = make_button(bc, QStringLiteral("⏭"), 40, QStringLiteral("Next Episode"), QStringLiteral("Next"));
    fs_btn = make_button(bc, QStringLiteral("⛶"), 40, QStringLiteral("Toggle Fullscreen (F)"),
                         QStringLiteral("Toggle full screen"));
    // The transport signs are drawn by the buttons themselves, in the buttons' colours: a colour emoji font
    // (Noto Color Emoji on most Linux desktops) would draw them as orange tiles that ignore the text colour
    // and the golden hover. The full-screen sign is in few fonts anyway.
    for (SymbolButton* btn : {prev_btn, rewind_btn, play_pause_btn, forward_btn, next_btn, fs_btn})
        btn->set_always_own_symbol(true);

    auto* left = new QHBoxLayout();
    left->setSpacing(10);
    left->addWidget(audio_btn);
    left->addWidget(sub_btn);
    left->addStretch();

    auto* centre = new QHBoxLayout();
    centre->setSpacing(15);
    centre->addWidget(prev_btn);
    centre->addWidget(rewind_btn);
    centre->addWidget(play_pause_btn);
    centre->addWidget(forward_btn);
    centre->addWidget(next_btn);

    auto* right = new QHBoxLayout();
    right->addStretch();
    right->addWidget(fs_btn);

    // Equal stretch on both sides keeps the transport buttons centred, although the left side
    // holds two buttons and the right side one.
    row->addLayout(left, 1);
    row->addLayout(centre, 0);
    row->addLayout(right, 1);
    panel->addWidget(buttons_container);
}

// The lambdas capture the raw pointer but also name the player as context object, so Qt drops
// these connections when the player is destroyed.
void ControlsOverlay::connect_controls() {
    Player* p = player;
    connect(back_btn, &QPushButton::clicked, this, &ControlsOverlay::handle_back);
    connect(vol_slider, &QSlider::valueChanged, p, &Player::set_volume_slider);
    // sliderMoved comes from clicks and drags, not from setValue() on a bar that is not held, so
    // moving the bar along with playback causes no seek.
    connect(progress_slider, &QSlider::sliderMoved, p, [p](int value) { p->set_position(value); });
    // The hide timer stands still while the handle is held, so a long drag does not lose its
    // controls.
    connect(progress_slider, &QSlider::sliderPressed, p, &Player::stop_hide_timer);
    connect(progress_slider, &QSlider::sliderReleased, p, &Player::start_hide_timer);
    connect(play_pause_btn, &QPushButton::clicked, p, &Player::toggle_play);
    connect(rewind_btn, &QPushButton::clicked, p, [p] { p->seek_relative(-10000); });
    connect(forward_btn, &QPushButton::clicked, p, [p] { p->seek_relative(10000); });
    connect(prev_btn, &QPushButton::clicked, p, &Player::prev_requested);
    connect(next_btn, &QPushButton::clicked, p, &Player::next_requested);
    connect(audio_btn, &QPushButton::clicked, p, &Player::show_audio_selection);
    connect(sub_btn, &QPushButton::clicked, p, &Player::show_subtitle_selection);
    connect(fs_btn, &QPushButton::clicked, p, &Player::toggle_fullscreen);
}

// Goes back one level at a time: in full screen the first click only leaves full screen, and a
// second one emits back_requested.
void ControlsOverlay::handle_back() {
    if (!player) return;
    if (player->window()->isFullScreen()) {
        player->toggle_fullscreen();
    } else {
        emit player->back_requested();
    }
}

void ControlsOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (player) player->show_controls();
    QWidget::mouseMoveEvent(event);
}

void ControlsOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && player) player->toggle_fullscreen();
    QWidget::mouseDoubleClickEvent(event);
}

void ControlsOverlay::keyPressEvent(QKeyEvent* event) {
    // Should a window system hand the keyboard to this window after all, the keys still reach the player.
    if (player) {
        QCoreApplication::sendEvent(player, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The area the frames cover, in the window's own coordinates, since all three are its direct
// children; empty when each is hidden on purpose.
QRegion ControlsOverlay::drawn_region() const {
    QRegion drawn;
    for (const QFrame* frame : {top_bar_frame.data(), volume_frame.data(), bottom_frame.data()}) {
        // Shown, or about to show with the window (a frame never hidden on purpose counts as shown).
        if (frame != nullptr && !(frame->testAttribute(Qt::WA_WState_ExplicitShowHide) && frame->isHidden()))
            drawn += frame->geometry();
    }
    return drawn;
}

bool ControlsOverlay::shaped() const { return floating_windows_need_shapes(); }

// Brings the mask in line with the present layout. Callers skip it while the window is hidden,
// because setVisible() prepares the mask for the next show.
void ControlsOverlay::update_shape() {
    if (!shaped()) {
        if (!mask().isEmpty()) clearMask();
        return;
    }
    mask_to_drawn();
}

// Returns true when the mask fits something to show, false when there is nothing and the window is
// left invisible; setVisible() relies on that answer.
bool ControlsOverlay::mask_to_drawn() {
    // Frame positions may be stale before the first show or after a change, so a pending layout is
    // carried out before they are read.
    if (layout() != nullptr) layout()->activate();
    const QRegion drawn = drawn_region();
    if (drawn.isEmpty()) {
        // Nothing to draw: unmapped, so the whole picture shows and the pointer reaches the video.
        if (isVisible()) QWidget::setVisible(false);
        return false;
    }
    // The comparison saves a setMask() when a layout pass sends several events but the outline
    // stays the same.
    if (mask() != drawn) setMask(drawn);
    return true;
}

// show() and hide() come through here, because QWidget::setVisible() is virtual. With shapes in
// use, a show is refused while all frames are hidden. Showing a frame later does not undo that:
// the event filter ignores a hidden window, so setVisible(true) has to be called again.
void ControlsOverlay::setVisible(bool visible) {
    if (visible && shaped()) {
        // Masked before it maps, so it never shows black over the whole picture, even for a moment.
        if (!mask_to_drawn()) return;
    } else if (visible && !mask().isEmpty()) {
        clearMask();
    }
    QWidget::setVisible(visible);
}

void ControlsOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) update_shape();
}

// Qt updates a frame's geometry and hidden flag before it sends these events, so drawn_region()
// already sees the new state. The base class returns false, so the frames still get their events.
bool ControlsOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible()) update_shape();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velto
