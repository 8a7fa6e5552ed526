/*
 * Works on paths as text: one function cleans a path into a uniform form, the other compares
 * absolute paths by prefix to pair subtitles with a video.
 */
#include "player/subtitle_files.h"

#include <QDir>
#include <QFileInfo>

namespace velto {

QString normalise_subtitle_path(const QString& path) {
    QString cleaned = QDir::cleanPath(path);
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return cleaned;
}

QStringList subtitle_files_beside(const QString& video_path) {
    const QFileInfo video(video_path);
    if (video_path.isEmpty() || !video.isFile()) return {};
    const QString full = video.absoluteFilePath();
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = full.lastIndexOf(QLatin1Char('.'));
    // The dot must lie beyond the name's first character, so "/a.b/movie" and "/v/.clip" stay
    // whole while "/v/movie.en.mkv" gives "/v/movie.en".
    const QString stem = dot > slash + 1 ? full.left(dot) : full;

    QStringList found;
    const QDir folder = video.absoluteDir();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(QStringLiteral(".srt"), Qt::CaseInsensitive)) continue;
        const QString candidate = entry.absoluteFilePath();
        // Unlike the extension test, this prefix test is case-sensitive.
        if (candidate.startsWith(stem)) found << candidate;
    }
    return found;
}

}  // namespace velto
