#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace velto::testing::detail {

// An MPEG-TS file played as an endless channel: each pass shifts its time stamps (PCR, PTS, DTS) by the
// file's duration and keeps the continuity counters running, so a player sees one continuous stream.
struct LiveSource {
    struct State {
        qint64 position = 0;  // byte offset in `data`
        qint64 pass = 0;
        QHash<int, int> continuity;  // PID -> last counter
    };

    QByteArray data;  // whole 188-byte packets
    qint64 duration_90k = 0;
    double bytes_per_ms = 0;

    // The next `max_bytes` (rounded down to whole packets, at least one) of the endless stream.
    [[nodiscard]] QByteArray read(State& state, qint64 max_bytes) const;
};

// Loaded once per file and shared; null when the file is missing or is not MPEG-TS.
[[nodiscard]] std::shared_ptr<const LiveSource> live_source(const QString& path);

}  // namespace velto::testing::detail
