#pragma once

#include <QString>
#include <QStringList>

namespace velto {

// A chosen subtitle file's path as it is stored: "." and ".." segments and repeated separators resolved,
// every backslash turned into "/".
[[nodiscard]] QString normalise_subtitle_path(const QString& path);

// The SRT files beside a local video: in the video's folder, names ending in ".srt" in any case, whose full
// path begins with the video's path less its extension (movie.mkv finds movie.srt, movie.en.srt and
// movie2.srt). Sorted by name; empty when the video is not an existing file or its folder cannot be listed.
[[nodiscard]] QStringList subtitle_files_beside(const QString& video_path);

}  // namespace velto
