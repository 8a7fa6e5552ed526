#pragma once

// Shared by the fuzz targets: inputs as Qt types, a silent log, and a sink the optimiser cannot drop.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "playlist/channel.h"
#include "playlist/http_client.h"
#include "shell/log.h"

namespace velto::fuzz {

// A copy of the input: the readers get the same kind of buffer the network or a file gives them.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The readers log every failure; millions of lines would only slow the run down.
inline void quiet() {
    static const bool done = [] {
        set_log_sink([](const QString&) {});
        return true;
    }();
    (void)done;
}

inline volatile std::size_t g_seen = 0;
inline void touch(const QString& text) { g_seen = g_seen + static_cast<std::size_t>(text.size()); }

// Reads every field of a record: the compact records point into shared buffers, so a wrong offset
// shows up here under AddressSanitizer.
inline void touch(const Channel& channel) {
    touch(channel.name());
    touch(channel.url());
    touch(channel.group());
    touch(channel.logo().value_or(QString()));
    touch(channel.stream_type());
    touch(channel.stream_id().toString());
    touch(channel.rating().toString());
    touch(channel.plot().value_or(QString()));
    touch(channel.genre().toString());
    touch(channel.duration().value_or(QString()));
    touch(mask_credentials(channel.url()));
    g_seen = g_seen + static_cast<std::size_t>(channel.added());
}

// An answer as the HTTP helper hands it over: status 200, the body with its spare capacity after the end.
inline HttpResponse answer(QByteArray body) {
    HttpResponse r;
    r.status = 200;
    r.final_url = QUrl(QStringLiteral("http://127.0.0.1:8080/player_api.php?username=user&password=pass"));
    r.headers = {{"Content-Type", "application/json"}};
    body.reserve(body.size() + http_body_padding);
    r.body = std::move(body);
    return r;
}

// How a reader that takes its input as it arrives gets it cut: the first bytes of a fuzz input give the sizes of
// the pieces, one byte each (1 to 256 bytes), used in turn. The fuzzer thus cuts lines, entries, escapes and
// UTF-8 sequences at every place.
struct Pieces {
    static constexpr std::size_t header = 3;
    std::array<qsizetype, header> sizes{};

    explicit Pieces(const std::uint8_t* first) {
        for (std::size_t i = 0; i < header; ++i) sizes[i] = qsizetype(first[i]) + 1;
    }

    // Calls `piece(QByteArrayView)` for each piece in order while it returns true.
    template <typename Fn>
    void split(QByteArrayView bytes, Fn&& piece) const {
        std::size_t turn = 0;
        for (qsizetype at = 0; at < bytes.size(); ++turn) {
            const qsizetype size = std::min(sizes[turn % header], bytes.size() - at);
            if (!piece(bytes.sliced(at, size))) return;
            at += size;
        }
    }
};

// Where the fuzzed answers claim to come from; the password holds stub separators on purpose.
inline const QString kServer = QStringLiteral("http://127.0.0.1:8080");
inline const QString kUser = QStringLiteral("user");
inline const QString kPassword = QStringLiteral("pa|||ss");

}  // namespace velto::fuzz
