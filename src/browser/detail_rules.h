#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "playlist/channel.h"

namespace velto {

// The resume key of a catalogue item: its stream id as text when it has one (not absent, not empty, not the
// number 0), otherwise its URL cut before the first "?" and then before the first "|||".
[[nodiscard]] QString stream_key(const Channel& item);

// The series id of a series entry's "server|||user|||password|||id" text. An entry of the signed-in account
// (`server` as typed, `username`, `password`) begins with exactly that account's fields, and its id is all that
// follows them, whatever bars the password or the id hold. Any other text must split at "|||" into exactly
// four fields, the fourth being the id; nullopt otherwise.
[[nodiscard]] std::optional<QString> series_stub_id(const QString& stub_url, const QString& server,
                                                    const QString& username, const QString& password);

// Season names in display order: by the number all their decimal digits form (no digits: 0), names with equal
// numbers in the order given. When a name holds a character that counts as a digit but is no decimal digit
// (a superscript two, a circled one), no number can be formed and all names are ordered as plain text.
[[nodiscard]] QStringList order_season_names(const QStringList& names);

// "Movie", "Series_stub": the stream type with its first letter upper-cased and the rest lower-cased.
[[nodiscard]] QString type_word(const QString& stream_type);

// Whether a value of a details map counts: the key exists and its value is not null.
[[nodiscard]] inline bool detail_present(const QVariant& value) { return value.isValid() && !value.isNull(); }

// A details value as the page shows it: texts unchanged, whole numbers without a fraction, other numbers in
// their shortest decimal form.
[[nodiscard]] QString detail_value_text(const QVariant& value);

// The date shown on the detail page: the release date as delivered when it is non-empty, else the local
// calendar date "yyyy-MM-dd" of `added` (seconds since 1970 UTC), or "Unknown" when that is no date.
[[nodiscard]] QString detail_date_text(const QVariant& releasedate, qint64 added);

}  // namespace velto
