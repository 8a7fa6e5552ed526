/*
 * Writes log lines to standard error and an optional sink, with one mutex keeping lines whole
 * across threads.
 */
#include "shell/log.h"

#include <cstdio>
#include <mutex>

namespace velto {

namespace {
std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}
LogSink& log_sink() {
    static LogSink sink;
    return sink;
}
}  // namespace

void log_line(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(log_mutex());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Runs with the mutex held, so a sink must not call log_line or set_log_sink.
    if (log_sink()) log_sink()(line);
}

void set_log_sink(LogSink sink) {
    std::lock_guard lock(log_mutex());
    log_sink() = std::move(sink);
}

}  // namespace velto
