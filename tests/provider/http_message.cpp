/*
 * Turns the raw head of an HTTP request into a Request and builds the basic replies sent back.
 * parse_head splits and percent-decodes the target into segments, path and query, and lower-cases
 * header names, which the lookups here depend on. file_reply reads the Range header from such a
 * Request and chooses between a whole file, a byte range and an error page. Replies only describe
 * what to send: a file is named with an offset and a length, and its bytes are not read here.
 */
#include "http_message.h"

#include <QFileInfo>
#include <algorithm>

namespace velto::testing::detail {

namespace {
// Gives -1 for a character that is not a hex digit, which percent_decode uses to reject the
// escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // A status outside the list still gets a word, so the status line and the error page
            // keep their shape.
            return "Status";
    }
}

// Bytes are collected first and converted from UTF-8 in one go, so a character spread over several
// escapes, such as %C3%A9, comes out as one character.
std::optional<QString> percent_decode(QByteArrayView s, bool plus_is_space) {
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            // Both digits must lie inside the input: "%4" has size 2, so 0 + 2 >= 2 rejects it,
            // while "%41" passes and gives 'A'.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.append(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

Reply text_reply(int status, const QByteArray& body, const QByteArray& type) {
    Reply r;
    r.status = status;
    r.body = body;
    r.add_header("Content-Type", type);
    return r;
}

Reply error_reply(int status) {
    Reply r = text_reply(
        status, "<html><body><h1>" + QByteArray::number(status) + ' ' + reason_phrase(status) + "</h1></body></html>\n",
        "text/html; charset=utf-8");
    return r;
}

Reply redirect_reply(const QString& location) {
    Reply r;
    r.status = 302;
    r.add_header("Location", location.toUtf8());
    return r;
}

// Expects the head without its closing blank line. The status starts as 400, so each early return
// reports a bad request, and it becomes 0 only at the end.
std::optional<Request> parse_head(const QByteArray& head, int* status) {
    *status = 400;
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) return std::nullopt;
    QByteArray first = lines.first();
    if (first.endsWith('\r')) first.chop(1);
    const QList<QByteArray> parts = first.split(' ');
    // Two spaces in a row produce an empty fourth part, so the request line must use single
    // spaces.
    if (parts.size() != 3) return std::nullopt;
    Request req;
    req.method = parts[0];
    req.target = parts[1];
    req.version = parts[2];
    if (req.method.isEmpty() || !req.version.startsWith("HTTP/1.")) return std::nullopt;
    for (char c : req.method)
        if (c < 'A' || c > 'Z') return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // Rejects a line without a colon as well as one with an empty name.
        if (colon <= 0) return std::nullopt;
        const QByteArray name = line.first(colon).toLower();
        // This also turns away a folded continuation line that contains a colon, because its name
        // part starts with white space.
        if (name.contains(' ') || name.contains('\t')) return std::nullopt;
        // A repeated header replaces the earlier one, so the last value counts.
        req.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    const QByteArray connection = req.headers.value("connection").toLower();
    // HTTP/1.1 connections persist unless the client says close; other 1.x versions must ask for
    // keep-alive.
    req.keep_alive = req.version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

    QByteArray target = req.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/')) return std::nullopt;
    // The fragment goes first, so that a '?' inside it is not taken for the start of the query.
    if (const qsizetype hash = target.indexOf('#'); hash >= 0) target.truncate(hash);
    const qsizetype q = target.indexOf('?');
    const QByteArray raw_path = q < 0 ? target : target.first(q);
    const QByteArray raw_query = q < 0 ? QByteArray() : target.mid(q + 1);
    // Splitting comes before decoding, so an escaped slash stays inside its segment: "/a//b%2Fc/"
    // gives the segments "a" and "b/c".
    for (const QByteArray& seg : raw_path.split('/')) {
        if (seg.isEmpty()) continue;
        const auto decoded = percent_decode(seg, false);
        if (!decoded) return std::nullopt;
        req.segments.append(*decoded);
    }
    req.path = QLatin1Char('/') + req.segments.join(QLatin1Char('/'));
    for (const QByteArray& pair : raw_query.split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        // A pair without '=' becomes a key with an empty value, and "a=b=c" becomes key "a" with
        // value "b=c". Here '+' means a space, unlike in the path.
        const auto key = percent_decode(eq < 0 ? pair : pair.first(eq), true);
        const auto value = percent_decode(eq < 0 ? QByteArray() : pair.mid(eq + 1), true);
        if (!key || !value) return std::nullopt;
        req.query.insert(*key, *value);
    }
    *status = 0;
    return req;
}

QByteArray content_type_for(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("mkv")) return "video/x-matroska";
    if (ext == QLatin1String("ts")) return "video/mp2t";
    if (ext == QLatin1String("srt")) return "application/x-subrip";
    if (ext == QLatin1String("m3u8")) return "application/vnd.apple.mpegurl";
    return "video/mp4";
}

// For a file of 1000 bytes, "bytes=200-299" sends 100 bytes from offset 200, "bytes=-300" sends
// 700 to 999, and "bytes=900-5000" is cut to 900 to 999.
Reply file_reply(const QString& file, const Request& req) {
    const QFileInfo info(file);
    if (!info.isFile()) return error_reply(404);
    const qint64 size = info.size();
    Reply r;
    r.file = file;
    r.add_header("Content-Type", content_type_for(file));
    r.add_header("Accept-Ranges", "bytes");
    r.file_length = size;
    const QByteArray range = req.headers.value("range").trimmed();
    // Without a range, or with another unit or several ranges, the whole file goes out with status
    // 200.
    if (range.isEmpty() || !range.startsWith("bytes=") || range.contains(',')) return r;
    const QByteArray byte_range = range.mid(6).trimmed();
    const qsizetype dash = byte_range.indexOf('-');
    bool ok_from = true, ok_to = true;
    qint64 from = 0, to = size - 1;
    if (dash < 0) return error_reply(400);
    if (dash == 0) {  // the last N bytes
        // A count that is zero or unreadable moves the start to the file's end, which leads to the
        // 416 below; a count larger than the file starts at 0.
        const qint64 n = byte_range.mid(1).toLongLong(&ok_to);
        if (!ok_to || n <= 0)
            from = size;
        else
            from = std::max<qint64>(0, size - n);
    } else {
        from = byte_range.first(dash).toLongLong(&ok_from);
        if (dash + 1 < byte_range.size()) to = std::min(size - 1, byte_range.mid(dash + 1).toLongLong(&ok_to));
        if (!ok_from || !ok_to || from < 0 || to < from) {
            // Numbers that cannot be read are a 400, while readable numbers that select nothing
            // are a 416.
            if (!ok_from || !ok_to) return error_reply(400);
            from = size;  // unsatisfiable
        }
    }
    if (from >= size) {
        Reply bad = error_reply(416);
        bad.add_header("Content-Range", "bytes */" + QByteArray::number(size));
        return bad;
    }
    r.status = 206;
    r.file_offset = from;
    // Both ends are inclusive, hence the extra one.
    r.file_length = to - from + 1;
    r.add_header("Content-Range",
                 "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + QByteArray::number(size));
    return r;
}

}  // namespace velto::testing::detail
