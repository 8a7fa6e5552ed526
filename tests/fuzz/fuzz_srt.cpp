// SRT subtitles: any bytes of a subtitle file, read the way the player reads one.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "player/srt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const QByteArray bytes = velto::fuzz::bytes(data, size);
    const QList<velto::SubtitleCue> cues =
        velto::parse_srt_text(velto::decode_utf8_dropping_invalid(bytes), QStringLiteral("fuzz.srt"));
    for (const velto::SubtitleCue& cue : cues) velto::fuzz::touch(cue.text);
    return 0;
}
