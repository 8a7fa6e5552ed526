#pragma once

#include <QString>

namespace velto {

// One timed text of a subtitle file; times in milliseconds from the start of the media.
struct SubtitleCue {
    qint64 start = 0;
    qint64 end = 0;  // inclusive
    QString text;
    friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

}  // namespace velto
