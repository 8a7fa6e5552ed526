#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace velto {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The body of a response keeps at least this many bytes of spare capacity after its end, so a parser that
// reads ahead in blocks can work on it in place instead of copying it.
inline constexpr qsizetype http_body_padding = 64;

// The largest body a download may bring, by purpose. A transfer that announces more (Content-Length) or
// brings more is ended at once with a failure, and no more than the cap is ever reserved in advance; a
// logo address that points at an endless live stream thus ends after its cap instead of never.
namespace download_cap {
inline constexpr qint64 image = qint64(20) << 20;   // posters, logos, thumbnails
inline constexpr qint64 answer = qint64(16) << 20;  // account, categories, series and movie details
inline constexpr qint64 list = qint64(1) << 30;     // stream lists, M3U playlists
}  // namespace download_cap

struct HttpResponse {
    int status = 0;       // HTTP status of the final answer; 0 when none arrived
    QUrl final_url;       // after every redirect
    HttpHeaders headers;  // of the final answer
    QByteArray body;
    QString error;  // empty on success; otherwise a description naming the (masked) URL

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    [[nodiscard]] QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

// A blocking GET for background threads (never the GUI thread): its own QNetworkAccessManager and local
// event loop in the calling thread, redirects between http and https followed in either direction (up to
// Qt's limit of 50; other schemes refused), `timeout_ms` for connecting and for each wait for data (a
// transfer that keeps flowing is not cut), status >= 400 is a failure, a body beyond `max_bytes` (one of
// download_cap) is a failure. Safe from many threads.
[[nodiscard]] HttpResponse http_get(const QString& url, const HttpHeaders& headers, int timeout_ms,
                                    qint64 max_bytes = download_cap::list);

}  // namespace velto
