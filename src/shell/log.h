#pragma once

#include <QString>
#include <functional>

namespace velto {

// Writes one plain console line to standard error. Callers mask credentials first.
void log_line(const QString& line);

// Tests capture console lines through a sink; the sink runs in the logging thread.
using LogSink = std::function<void(const QString&)>;
void set_log_sink(LogSink sink);

}  // namespace velto
