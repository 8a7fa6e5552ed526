#pragma once

namespace velto {

// Sends FFmpeg's own console lines (the engine's and the duration probe's, such as "Opening '…' for
// reading" for every segment of a playlist) through the credential mask and the program's console. Without
// it, libavformat writes the addresses it opens to standard error as they are, the account password
// included. Safe to call any number of times, from any thread.
void route_ffmpeg_log();

}  // namespace velto
