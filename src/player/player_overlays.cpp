#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QTimer>
#include <QVideoWidget>

#include "player/controls_overlay.h"
#include "player/loading_overlay.h"
#include "player/player.h"
#include "player/subtitle_label.h"
#include "player/technical_info_overlay.h"

namespace velto {

namespace {

const QString shown_sheet = QStringLiteral("background: rgba(0, 0, 0, 80);");
const QString hidden_sheet = QStringLiteral("background: transparent;");

// Re-setting an identical sheet re-polishes every child; the controls are shown on every mouse move.
void set_sheet(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace

void Player::update_overlay_geometry() {
    if (!isVisible() || !overlay || !video_widget) return;
    const QRect g = video_widget->geometry();
    const QPoint top_left = mapToGlobal(g.topLeft());
    const int gx = top_left.x();
    const int gy = top_left.y();
    overlay->setGeometry(gx, gy, g.width(), g.height());
    if (tech_overlay) tech_overlay->move(gx + g.width() - tech_overlay->width() - 20, gy + 80);
    if (loading_overlay && loading_overlay->isVisible())
        loading_overlay->setGeometry(gx + (g.width() - 200) / 2, gy + (g.height() - 200) / 2, 200, 200);
    // A text on show (a cue or a message) follows the video when the window moves or resizes.
    if (subtitle_label && subtitle_label->isVisible()) reposition_subtitle_label();
}

bool Player::is_app_active() const {
    const QWidget* active = QApplication::activeWindow();
    return active != nullptr && (active == window() || active == overlay.get());
}

void Player::show_controls() {
    if (!overlay) return;
    if (!isVisible() || !is_app_active()) {
        if (isVisible()) _overlay_hidden_inactive = true;
        overlay->hide();
        return;
    }
    _overlay_hidden_inactive = false;
    // The frames first: without a compositor the window maps only when it has something to draw.
    set_sheet(overlay.get(), shown_sheet);
    overlay->bottom_frame->show();
    overlay->top_bar_frame->show();
    overlay->volume_frame->show();
    overlay->show();
    overlay->raise();
    start_hide_timer();
}

void Player::hide_controls() {
    if (!overlay) return;
    if (media_player->playbackState() != QMediaPlayer::PlayingState) return;
    const QPoint cursor = overlay->mapFromGlobal(QCursor::pos());
    // A frame hidden on purpose (the live player's top bar) keeps a stale rectangle; it does not count.
    for (const QFrame* frame :
         {overlay->bottom_frame.data(), overlay->volume_frame.data(), overlay->top_bar_frame.data()}) {
        if (frame && frame->isVisible() && frame->geometry().contains(cursor)) {
            start_hide_timer();
            return;
        }
    }
    overlay->bottom_frame->hide();
    overlay->top_bar_frame->hide();
    overlay->volume_frame->hide();
    set_sheet(overlay.get(), hidden_sheet);
}

void Player::start_hide_timer() {
    // While the seek bar is held nothing may start the countdown (a media status report shows the controls
    // too); its release starts it.
    if (overlay && overlay->progress_slider->isSliderDown()) return;
    hide_timer->start(_hide_delay_ms);
}

void Player::stop_hide_timer() { hide_timer->stop(); }

void Player::poll_mouse() {
    if (!overlay) return;
    if (!isVisible() || !is_app_active()) {
        if (overlay->isVisible() && !is_app_active()) {
            overlay->hide();
            tech_overlay->hide();
            _overlay_hidden_inactive = isVisible();
        }
        return;
    }
    // The activation came back without an activation event reaching the player (a bare X server may
    // deliver it before the window is visible): the controls window returns with its frames as they were.
    if (_overlay_hidden_inactive) {
        _overlay_hidden_inactive = false;
        overlay->show();
        if (show_tech) tech_overlay->show();
        update_overlay_geometry();
    }
    const QPoint pos = QCursor::pos();
    if (pos == last_mouse_pos) return;
    last_mouse_pos = pos;
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(pos)) show_controls();
}

void Player::mouseMoveEvent(QMouseEvent* event) {
    show_controls();
    QWidget::mouseMoveEvent(event);
}

void Player::mouseDoubleClickEvent(QMouseEvent* event) {
    // Without a compositor the controls window covers only its frames (or nothing, auto-hidden), so a
    // double click on the picture lands here rather than on it; it toggles full screen all the same.
    if (event->button() == Qt::LeftButton) toggle_fullscreen();
    QWidget::mouseDoubleClickEvent(event);
}

void Player::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && overlay) {
        // The controls window itself counts as the player's window: a window manager may activate it
        // on a click, and hiding the controls under the pointer then would make them unusable.
        if (!is_app_active()) {
            // The technical panel is a window of its own, kept on top: it goes with the controls, or it would
            // stay over whatever application the user turned to.
            overlay->hide();
            tech_overlay->hide();
            _overlay_hidden_inactive = isVisible();
        } else if (isVisible()) {
            _overlay_hidden_inactive = false;
            overlay->show();
            if (show_tech) tech_overlay->show();
            update_overlay_geometry();
        }
    }
    QWidget::changeEvent(event);
}

void Player::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_overlay_geometry();
}

void Player::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    update_overlay_geometry();
}

void Player::hideEvent(QHideEvent* event) {
    if (overlay) overlay->hide();
    if (tech_overlay) tech_overlay->hide();
    if (subtitle_label) subtitle_label->hide();
    if (loading_overlay) loading_overlay->hide();
    QWidget::hideEvent(event);
}

void Player::showEvent(QShowEvent* event) {
    if (overlay) {
        overlay->show();
        if (show_tech) tech_overlay->show();
        if (!external_subs.isEmpty() && subtitle_label) subtitle_label->show();
        update_overlay_geometry();
    }
    QWidget::showEvent(event);
}

}  // namespace velto
