#include "player/player.h"
#include "shell/log.h"

namespace velto {

// The audio and subtitle track dialogs arrive with a later change; the buttons are wired to these slots.

void Player::show_audio_selection() { log_line(QStringLiteral("DEBUG: Audio track selection is not available yet")); }

void Player::show_subtitle_selection() {
    log_line(QStringLiteral("DEBUG: Subtitle track selection is not available yet"));
}

}  // namespace velto
