// The details of a movie: any body of a movie answer.
#include "fuzz_support.h"
#include "playlist/xtream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const std::optional<QVariantMap> movie = velto::read_vod_info(velto::fuzz::answer(velto::fuzz::bytes(data, size)));
    if (movie)
        for (const QVariant& value : *movie) velto::fuzz::touch(value.toString());
    return 0;
}
