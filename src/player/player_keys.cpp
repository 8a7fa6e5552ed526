/*
 * Turns key presses into player actions and holds the switches for full screen, the technical
 * panel and sleep prevention. A key either calls the player directly or emits a signal where the
 * surrounding window has to act. Volume keys move the overlay's slider instead of setting a level
 * themselves. Sleep prevention follows the playback state, not the keys.
 */
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/screensaver_inhibitor.h"
#include "player/technical_info_overlay.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velto {

void Player::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            toggle_play();
            break;
        case Qt::Key_Left:
            seek_relative(-10000);
            show_controls();
            break;
        case Qt::Key_Right:
            seek_relative(10000);
            show_controls();
            break;
        case Qt::Key_Up:
            // Clamped to 0..100 here and under Down: 98 becomes 100, not 103, and 3 becomes 0, not
            // -2.
            overlay->vol_slider->setValue(std::min(100, volume_percent() + 5));
            show_controls();
            break;
        case Qt::Key_Down:
            overlay->vol_slider->setValue(std::max(0, volume_percent() - 5));
            show_controls();
            break;
        case Qt::Key_M:
            if (volume_percent() > 0) {
                // Kept for the next M press. If Down brought the level to zero and M was never
                // used, there is nothing to restore and 80 is taken.
                _old_vol = overlay->vol_slider->value();
                overlay->vol_slider->setValue(0);
            } else {
                overlay->vol_slider->setValue(_old_vol.value_or(80));
            }
            show_controls();
            break;
        case Qt::Key_F:
            toggle_fullscreen();
            break;
        case Qt::Key_Escape:
            // In full screen the first Escape only leaves it; going back takes another press.
            if (window()->isFullScreen()) {
                emit fullscreen_requested(false);
            } else {
                emit back_requested();
            }
            break;
        case Qt::Key_I:
            toggle_tech_info();
            break;
        // The buttons of the floating controls take no focus; these keys reach them from the keyboard.
        case Qt::Key_A:
            show_audio_selection();
            break;
        case Qt::Key_S:
            show_subtitle_selection();
            break;
        case Qt::Key_N:
            emit next_requested();
            break;
        case Qt::Key_P:
            emit prev_requested();
            break;
        default:
            QWidget::keyPressEvent(event);
            break;
    }
    event->accept();
}

void Player::toggle_fullscreen() {
    const bool is_full = window()->isFullScreen();
    emit fullscreen_requested(!is_full);
    // The window system may resize the window after the signal returns, and the overlays are
    // separate windows placed in screen coordinates, so they are aligned again a little later.
    QTimer::singleShot(100, this, &Player::update_overlay_geometry);
}

void Player::toggle_tech_info() {
    // This flag outlives hiding: the activation and show handlers read it to bring the panel back.
    show_tech = !show_tech;
    if (show_tech) {
        tech_overlay->show();
        tech_overlay->update_stats();
        // Placed last, because the panel's position is worked out from its own width.
        update_overlay_geometry();
    } else {
        tech_overlay->hide();
    }
}

void Player::_set_sleep_prevention(bool enable) {
    if (_last_sleep_state == enable) return;
    _last_sleep_state = enable;
#ifdef Q_OS_WIN
    // ES_CONTINUOUS alone cancels the earlier request, which is how disabling works. The request
    // belongs to the calling thread, so both calls must come from the same one.
    EXECUTION_STATE flags = ES_CONTINUOUS;
    if (enable) flags |= ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
    SetThreadExecutionState(flags);  // a failure leaves the idle timers as they are; nothing to report
#else
    // Elsewhere a playing video keeps the screen awake through the desktop's screen saver service.
    if (_inhibitor) _inhibitor->set_inhibited(enable);
#endif
}

}  // namespace velto
