#pragma once

#include <QList>
#include <QString>

#include "player/subtitle_cue.h"

namespace velto {

// Reads an SRT file into cues, in file order. Never fails: a failure is logged ("SRT Error: ...") and the
// cues gathered until then are returned.
[[nodiscard]] QList<SubtitleCue> parse_srt(const QString& file_path);

// The cues of SRT text that has already been read (line endings as in the file).
[[nodiscard]] QList<SubtitleCue> parse_srt_text(const QString& text, const QString& file_path);

// "hh:mm:ss,mmm" (or with ".") in whole milliseconds; 0 when it does not have three fields.
// Returns false with an error text when a field is not a number.
[[nodiscard]] bool srt_time_to_ms(const QString& time, qint64* ms, QString* error);

// Decodes UTF-8, dropping byte sequences that are not valid UTF-8.
[[nodiscard]] QString decode_utf8_dropping_invalid(const QByteArray& bytes);

}  // namespace velto
