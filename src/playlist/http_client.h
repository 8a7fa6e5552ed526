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
// event loop in the calling thread, redirects followed, `timeout_ms` for connecting and for each wait for
// data (a transfer that keeps flowing is not cut), status >= 400 is a failure. Safe from many threads.
[[nodiscard]] HttpResponse http_get(const QString& url, const HttpHeaders& headers, int timeout_ms);

}  // namespace velto
