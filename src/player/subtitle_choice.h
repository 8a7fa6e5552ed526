#pragma once

#include <QMetaType>
#include <QString>

namespace velto {

// The user's subtitle choice: track -2 automatic, -1 off, 0.. an embedded track; or an external SRT file.
struct SubtitleChoice {
    int track = -2;
    QString external_path;  // non-empty: the external file is the choice and `track` is ignored
    [[nodiscard]] bool is_external() const { return !external_path.isEmpty(); }
    [[nodiscard]] bool is_auto() const { return !is_external() && track == -2; }
    // External choices are the same choice when they name the same file, whatever else they carry.
    friend bool operator==(const SubtitleChoice& a, const SubtitleChoice& b) {
        if (a.is_external() || b.is_external())
            return a.is_external() && b.is_external() && a.external_path == b.external_path;
        return a.track == b.track;
    }
    // The value as the log shows it: a number, or ('external', path).
    [[nodiscard]] QString describe() const {
        return is_external() ? QStringLiteral("('external', '%1')").arg(external_path) : QString::number(track);
    }
    [[nodiscard]] static SubtitleChoice external(const QString& path) { return SubtitleChoice{-2, path}; }
    [[nodiscard]] static SubtitleChoice index(int track) { return SubtitleChoice{track, {}}; }
};

}  // namespace velto

Q_DECLARE_METATYPE(velto::SubtitleChoice)
