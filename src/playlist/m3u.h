#pragma once

#include "playlist/channel.h"

namespace velto {

// Reads an M3U/M3U8 playlist from a local file or an http(s) URL. Never throws; partial on failure.
[[nodiscard]] ChannelList parse_m3u(const QString& source);

}  // namespace velto
