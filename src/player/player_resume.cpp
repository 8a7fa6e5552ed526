/*
 * Keeps the resume entry of the current item up to date and looks entries up by id. Saving asks
 * the recovery object for a decision, then removes the entry, stores it or leaves it alone. A
 * change that reached the file is announced with position_saved. Failures are only logged, with
 * ids and error texts masked first.
 */
#include "player/player.h"
#include "player/resume_store.h"
#include "player/stream_recovery.h"
#include "playlist/channel.h"
#include "shell/log.h"

namespace velto {

void Player::save_position() {
    // Entries are keyed by this id, so an item without one is never saved.
    if (!current_unique_id || current_unique_id->isEmpty()) return;
    // The engine's own reading is wrong after a drop (the duration) or a failed reopen (0); the recovery
    // knows where the item really was, and whether it was watched to its end.
    const StreamRecovery::ResumeDecision decision =
        recovery->resume_decision(media_player->position(), effective_duration());
    QString error;
    if (decision.kind == StreamRecovery::ResumeDecision::Kind::Clear) {
        bool removed = false;
        if (!remove_resume_position(resume_file, *current_unique_id, &removed, &error)) {
            // A failed removal emits nothing, and neither does a successful one that found no
            // entry, since nothing changed for listeners.
            log_line(QStringLiteral("DEBUG: Error saving position: %1").arg(mask_credentials(error)));
        } else if (removed) {
            log_line(QStringLiteral("DEBUG: Watched to the end; cleared position for %1")
                         .arg(mask_credentials(*current_unique_id)));
            emit position_saved();  // the window's progress bars drop the entry too
        }
        return;
    }
    // With any other decision the stored entry stays as it was.
    if (decision.kind != StreamRecovery::ResumeDecision::Kind::Save) return;
    const qint64 pos = decision.position;
    const qint64 duration = decision.duration;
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

// Returns 0 for an empty id and for a read error, so a caller cannot tell a failure from having
// nothing to resume.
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
