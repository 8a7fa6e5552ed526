#pragma once

// HTTP/1.1 messages of the local provider: parsed requests, replies, and the replies every route shares.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace velto::testing::detail {

struct Request {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QStringList segments;                   // decoded path segments, without empty ones
    QString path;
    QHash<QString, QString> query;
    bool keep_alive = true;
};

struct Reply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString file;  // a file body instead of `body`
    qint64 file_offset = 0;
    qint64 file_length = 0;
    bool live = false;
    bool endless = false;          // filler bytes at full speed until the client goes
    qint64 announced_length = -1;  // a Content-Length other than the body's; the connection then stays open
    bool refuse = false;
    int delay_ms = 0;
    int steady_interval_ms = 0;
    qint64 steady_chunk = 0;
    qint64 drop_after = -1;
    qint64 pause_after = -1;  // send this many body bytes, wait pause_ms, then the rest
    int pause_ms = 0;

    void add_header(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

[[nodiscard]] QByteArray reason_phrase(int status);
// Percent-decodes a query value or path segment; nullopt when it is not valid UTF-8 after decoding.
[[nodiscard]] std::optional<QString> percent_decode(QByteArrayView s, bool plus_is_space);
[[nodiscard]] Reply text_reply(int status, const QByteArray& body, const QByteArray& type);
[[nodiscard]] Reply error_reply(int status);
[[nodiscard]] Reply redirect_reply(const QString& location);
// Parses the head of a request; nullopt with `status` set when it is malformed.
[[nodiscard]] std::optional<Request> parse_head(const QByteArray& head, int* status);
[[nodiscard]] QByteArray content_type_for(const QString& file);
// The whole file, or the byte range the request asks for (206, 416 when unsatisfiable).
[[nodiscard]] Reply file_reply(const QString& file, const Request& req);

}  // namespace velto::testing::detail
