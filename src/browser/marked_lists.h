#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "playlist/channel.h"

namespace velto {

// How many items the recently viewed list keeps.
inline constexpr int kRecentlyViewedCap = 50;

// The key under which favorites and recently viewed remember a record: its URL with the password masked.
[[nodiscard]] QString marked_key(const Channel& record);

// Stored favorites as read: every entry masked. `changed` tells whether any stored entry was not in that form
// (clear-form entries of earlier versions, or two entries that became one), so the store is rewritten.
[[nodiscard]] QSet<QString> read_favorites(const QStringList& stored, bool* changed = nullptr);

// Stored recently viewed list as read: every entry masked, a repeat dropped (the earlier place kept), at most
// kRecentlyViewedCap entries. `changed` as above.
[[nodiscard]] QStringList read_recently_viewed(const QStringList& stored, bool* changed = nullptr);

// `list` with `key` moved (or added) to the front and cut to kRecentlyViewedCap entries.
[[nodiscard]] QStringList with_recently_viewed(QStringList list, const QString& key);

// The key under which a record's position is saved and looked up: its stream key, masked.
[[nodiscard]] QString progress_key(const Channel& record);

// How much of a record's progress bar to fill, 0..1; nothing when neither a watched mark nor a saved
// position exists. `resume_data` holds a {"pos", "duration"} object or a bare position per key.
[[nodiscard]] std::optional<double> item_progress(const QString& key, const QSet<QString>& watched,
                                                  const QJsonObject& resume_data);

}  // namespace velto
