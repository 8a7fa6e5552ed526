/*
 * Builds the masked keys that records are remembered by, and brings stored lists into that same
 * form. The two readers mask each stored entry and report through `changed` whether the result
 * differs from what was stored. item_progress then looks up a key, as progress_key makes it, in
 * the watched set and the saved positions. No state is kept here; the callers own the sets and
 * lists.
 */
#include "browser/marked_lists.h"

#include <QJsonValue>
#include <algorithm>

#include "browser/detail_rules.h"

namespace velto {

QString marked_key(const Channel& record) { return mask_credentials(record.url()); }

QSet<QString> read_favorites(const QStringList& stored, bool* changed) {
    QSet<QString> out;
    bool differs = false;
    for (const QString& entry : stored) {
        const QString masked = mask_credentials(entry);
        // Tested before the insert, because afterwards the set would contain every entry.
        if (masked != entry || out.contains(masked)) differs = true;
        out.insert(masked);
    }
    if (changed != nullptr) *changed = differs;
    return out;
}

QStringList read_recently_viewed(const QStringList& stored, bool* changed) {
    QStringList out;
    QSet<QString> seen;
    bool differs = false;
    for (const QString& entry : stored) {
        const QString masked = mask_credentials(entry);
        if (masked != entry) differs = true;
        if (seen.contains(masked) || out.size() >= kRecentlyViewedCap) {
            differs = true;
            continue;
        }
        seen.insert(masked);
        out.append(masked);
    }
    if (changed != nullptr) *changed = differs;
    return out;
}

// `key` must already be masked like the entries, or its old place is not found. [a, b, c] with c
// gives [c, a, b]; a new key on a full list of 50 makes 51, and the last one is dropped.
QStringList with_recently_viewed(QStringList list, const QString& key) {
    list.removeAll(key);
    list.prepend(key);
    if (list.size() > kRecentlyViewedCap) list.resize(kRecentlyViewedCap);
    return list;
}

QString progress_key(const Channel& record) { return mask_credentials(stream_key(record)); }

std::optional<double> item_progress(const QString& key, const QSet<QString>& watched, const QJsonObject& resume_data) {
    const bool is_watched = watched.contains(key);
    const QJsonValue entry = resume_data.value(key);
    // A zero, empty or missing entry counts as none.
    const bool has_entry = (entry.isDouble() && entry.toDouble() != 0) ||
                           (entry.isObject() && !entry.toObject().isEmpty()) ||
                           (entry.isString() && !entry.toString().isEmpty());
    if (!is_watched && !has_entry) return std::nullopt;

    // Stays 1.0 for a watched mark alone, a bare position, or an object without a positive
    // duration. An object with one wins over the watched mark: pos 30 of duration 120 gives 0.25.
    double progress = 1.0;
    if (has_entry && entry.isObject()) {
        const QJsonObject saved = entry.toObject();
        const double pos = saved.value(QLatin1String("pos")).toDouble(0);
        const double duration = saved.value(QLatin1String("duration")).toDouble(0);
        if (duration > 0) progress = std::clamp(pos / duration, 0.0, 1.0);
    }
    return progress;
}

}  // namespace velto
