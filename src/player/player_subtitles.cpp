#include "player/player.h"
#include "shell/log.h"

namespace velto {

// External SRT subtitles arrive with a later change; until then no file is discovered or loaded, and the
// tick has nothing to show. These entry points exist so that play(), the timer and the track dialog have
// their final wiring.

void Player::auto_discover_srt() {}

void Player::load_external_srt(const QString& file_path) {
    log_line(QStringLiteral("DEBUG: External SRT subtitles are not available yet: %1").arg(file_path));
}

void Player::update_external_subtitles() {}

void Player::reposition_subtitle_label() {}

}  // namespace velto
