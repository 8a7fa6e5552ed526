#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <mutex>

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
    QString error;           // empty on success; otherwise a description naming the (masked) URL
    qint64 body_bytes = 0;   // bytes of the final answer's body received (also when they went to a sink)
    bool cancelled = false;  // stopped through its CancelToken

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    [[nodiscard]] QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

// Lets another thread stop a load at once: the transfer in progress is aborted (its connection closed)
// and later requests made with the token fail at once.
class CancelToken {
public:
    void cancel();  // any thread
    [[nodiscard]] bool cancelled() const;

    // For the HTTP helper: `hook` aborts the transfer in progress (it must not touch the token); it runs
    // at once if the token is already cancelled. Cleared with an empty function before the transfer's
    // objects go away.
    void set_abort_hook(std::function<void()> hook);

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> hook_;
};

// A blocking GET for background threads (never the GUI thread): its own QNetworkAccessManager and local
// event loop in the calling thread, redirects between http and https followed in either direction (up to
// Qt's limit of 50; other schemes refused), `timeout_ms` for connecting and for each wait for data (a
// transfer that keeps flowing is not cut), status >= 400 is a failure, a body beyond `max_bytes` (one of
// download_cap) is a failure. `deadline_ms` > 0 bounds the whole GET, every redirect included: a transfer
// still running then is ended with a failure however steadily it flows. Safe from many threads.
[[nodiscard]] HttpResponse http_get(const QString& url, const HttpHeaders& headers, int timeout_ms,
                                    qint64 max_bytes = download_cap::list, CancelToken* cancel = nullptr,
                                    int deadline_ms = 0);

// Receives a body piece by piece, in order, while it downloads. `data` may be changed in place; it and
// http_body_padding bytes after its end are writable and valid during the call only.
using HttpBodySink = std::function<void(char* data, qsizetype size)>;

// The same GET, handing the body of the final, successful (2xx) answer to `sink` as it arrives instead of
// keeping it: `body` stays empty and `body_bytes` counts what arrived. Bytes are read no faster than the
// sink takes them, so memory stays small however large the answer is; the cap still applies.
// `head`, when given, sees the headers of that answer before its first piece (a reader that decodes text
// needs the declared character set).
using HttpHeadSink = std::function<void(const HttpHeaders& headers)>;
[[nodiscard]] HttpResponse http_get_stream(const QString& url, const HttpHeaders& headers, int timeout_ms,
                                           const HttpBodySink& sink, qint64 max_bytes = download_cap::list,
                                           CancelToken* cancel = nullptr, const HttpHeadSink& head = {});

// Like HttpBodySink, but handed the piece's buffer itself: its size() bytes are the piece, with
// http_body_padding writable bytes after them. The sink may keep the bytes without copying them by swapping
// the buffer for one of its own (of any capacity, its contents are not read).
using HttpPieceSink = std::function<void(QByteArray& piece)>;

// http_get_stream for a sink that keeps pieces.
[[nodiscard]] HttpResponse http_get_pieces(const QString& url, const HttpHeaders& headers, int timeout_ms,
                                           const HttpPieceSink& sink, qint64 max_bytes = download_cap::list,
                                           CancelToken* cancel = nullptr);

}  // namespace velto
