#pragma once

#include <QString>

namespace velto {

// The duration in milliseconds that a media container states for itself (the segment's or the format's
// duration, else the longest stream's), read with libavformat; 0 when it states none or cannot be opened.
// Blocking: call it off the GUI thread. `timeout_ms` bounds each network wait.
[[nodiscard]] qint64 container_duration_ms(const QString& url_or_path, int timeout_ms);

}  // namespace velto
