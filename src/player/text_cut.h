#pragma once

#include <QString>

namespace velto {

// A server's texts (names, plots) are as long as its answer allows, and laying a text out costs time in its
// whole length, on every paint: a name of a million characters took most of a second per tile. What is drawn
// is cut well beyond anything a place on the screen can show. Records and labels keep the whole text for
// screen readers; category and season rows, whose text is what they are, are cut for those too.

// More than any one line shows, at any width: about 1,000 characters.
inline constexpr qsizetype line_text_limit = 1000;
// More than a block of wrapped lines shows: about 10,000 characters.
inline constexpr qsizetype block_text_limit = 10000;

// The text itself when it is at most `limit` characters long; otherwise its start, not splitting a surrogate
// pair, with "…" after it, so that a cut shows as one.
[[nodiscard]] QString cut_for_display(const QString& text, qsizetype limit);

}  // namespace velto
