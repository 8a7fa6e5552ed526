// The seasons and episodes of a series: any body of a series answer.
#include <QJsonDocument>

#include "fuzz_support.h"
#include "playlist/xtream.h"

// Only the body varies; the server, user, password and series id "7" stay fixed. Every season key,
// every episode and the re-serialised info are read back, so damage in the results surfaces here,
// not just crashes while parsing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::quiet();
    const auto [seasons, info] =
        velto::read_series_info(velto::fuzz::answer(velto::fuzz::bytes(data, size)), velto::fuzz::kServer,
                                velto::fuzz::kUser, velto::fuzz::kPassword, QStringLiteral("7"));
    for (const auto& [season, episodes] : seasons) {
        velto::fuzz::touch(season);
        for (const velto::ChannelPtr& episode : episodes) velto::fuzz::touch(*episode);
    }
    velto::fuzz::touch(QString::fromUtf8(QJsonDocument(info).toJson()));
    return 0;
}
