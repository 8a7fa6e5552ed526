#include "player/player.h"
#include "player/resume_store.h"
#include "playlist/channel.h"
#include "shell/log.h"

namespace velto {

void Player::save_position() {
    if (!current_unique_id || current_unique_id->isEmpty()) return;
    const qint64 pos = media_player->position();
    const qint64 duration = media_player->duration();
    if (pos < min_saved_position_ms) return;
    QString error;
    if (!store_resume_position(resume_file, *current_unique_id, pos, duration, &error)) {
        log_line(QStringLiteral("DEBUG: Error saving position: %1").arg(mask_credentials(error)));
        return;
    }
    log_line(QStringLiteral("DEBUG: Saved position %1/%2 for %3")
                 .arg(pos)
                 .arg(duration)
                 .arg(mask_credentials(*current_unique_id)));
    emit position_saved();
}

qint64 Player::get_resume_position(const QString& unique_id) {
    if (unique_id.isEmpty()) return 0;
    QString error;
    const qint64 pos = resume_position_from_file(resume_file, unique_id, &error);
    if (!error.isEmpty()) {
        log_line(QStringLiteral("DEBUG: Error loading resume data: %1").arg(mask_credentials(error)));
        return 0;
    }
    if (pos > 0)
        log_line(QStringLiteral("DEBUG: Found resume position %1 for %2").arg(pos).arg(mask_credentials(unique_id)));
    return pos;
}

}  // namespace velto
