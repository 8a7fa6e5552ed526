#include "player/ffmpeg_log.h"

#include <QString>
#include <cstdarg>
#include <mutex>
#include <string>

#include "playlist/channel.h"
#include "shell/log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace velto {

namespace {

// FFmpeg may write one line in several calls; the pieces are gathered per thread up to the line's end, and a
// line that never ends is cut at this length rather than kept growing.
constexpr std::size_t max_line_bytes = 8192;

void masked_line(void* context, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level()) return;
    thread_local int print_prefix = 1;
    thread_local std::string pending;
    char piece[2048];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, piece, sizeof piece, &print_prefix);
    va_end(copy);
    pending += piece;
    const bool ended = !pending.empty() && pending.back() == '\n';
    if (!ended && pending.size() < max_line_bytes) return;
    if (ended) pending.pop_back();
    if (pending.size() > max_line_bytes) pending.resize(max_line_bytes);
    log_line(mask_credentials(QString::fromUtf8(pending.data(), static_cast<qsizetype>(pending.size()))));
    pending.clear();
}

}  // namespace

void route_ffmpeg_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(masked_line); });
}

}  // namespace velto
