#include "playlist/m3u.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "playlist/http_client.h"
#include "playlist/xtream.h"
#include "shell/log.h"

namespace velto {

namespace {

const QByteArray m3u_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 "
    "Safari/537.36";

// Keeps only well-formed UTF-8 sequences; every other byte is dropped.
QByteArray drop_invalid_utf8(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.constData());
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int len = 0;
        unsigned int cp = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            ++i;
            continue;
        }
        bool ok = i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            ++i;
            continue;
        }
        out.append(in.constData() + i, len);
        i += len;
    }
    return out;
}

bool valid_utf8(const QByteArray& bytes) { return drop_invalid_utf8(bytes).size() == bytes.size(); }

// The declared character set, else UTF-8 when the bytes are valid UTF-8 (with or without a byte-order
// mark), else Latin-1.
QString decode_body(const HttpResponse& r) {
    const QByteArray type = r.header("Content-Type");
    const qsizetype at = type.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray name = type.mid(at + 8).trimmed();
        if (const qsizetype end = name.indexOf(';'); end >= 0) name = name.left(end).trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2) name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid()) return decoder.decode(r.body);
    }
    if (const auto bom = QStringConverter::encodingForData(r.body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(r.body);
    }
    if (valid_utf8(r.body)) return QString::fromUtf8(r.body);
    return QString::fromLatin1(r.body);
}

bool is_break(QChar c, bool all_breaks) {
    const char16_t u = c.unicode();
    if (u == '\n' || u == '\r') return true;
    if (!all_breaks) return false;
    return u == 0x0B || u == 0x0C || u == 0x1C || u == 0x1D || u == 0x1E || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lines at "\r\n", "\r" or "\n"; `all_breaks` also splits at the other Unicode line and paragraph breaks.
QStringList split_lines(const QString& text, bool all_breaks) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_break(text[i], all_breaks)) continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

std::optional<QString> attribute(const QString& line, QLatin1String name) {
    const qsizetype at = line.indexOf(name);
    if (at < 0) return std::nullopt;
    const qsizetype start = at + name.size();
    const qsizetype end = line.indexOf(QLatin1Char('"'), start);
    return end < 0 ? line.mid(start) : line.mid(start, end - start);
}

}  // namespace

ChannelList parse_m3u(const QString& source) {
    ChannelList result;
    QStringList lines;
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
        const HttpResponse r = http_get(source, {{"User-Agent", m3u_agent}, {"Accept", "*/*"}},
                                        source_timeouts().long_ms, download_cap::list);
        if (!r.ok()) {
            log_line(mask_credentials(QStringLiteral("Error parsing M3U: %1").arg(r.error)));
            return result;
        }
        lines = split_lines(decode_body(r), true);
    } else {
        if (!QFileInfo::exists(source)) return result;
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            log_line(mask_credentials(
                QStringLiteral("Error parsing M3U: cannot read %1: %2").arg(source, file.errorString())));
            return result;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            log_line(mask_credentials(
                QStringLiteral("Error parsing M3U: cannot read %1: %2").arg(source, file.errorString())));
            return result;
        }
        QString text = QString::fromUtf8(drop_invalid_utf8(bytes));
        // A byte-order mark would otherwise hide the "#" of the first line.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        lines = split_lines(text, false);
    }

    QString name = QStringLiteral("Unknown");
    QString group = QStringLiteral("Uncategorized");
    std::optional<QString> logo;
    for (const QString& raw : std::as_const(lines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            const qsizetype comma = line.lastIndexOf(QLatin1Char(','));
            name = comma < 0 ? QStringLiteral("Unknown") : line.mid(comma + 1).trimmed();
            group = attribute(line, QLatin1String("group-title=\"")).value_or(QStringLiteral("Uncategorized"));
            logo = attribute(line, QLatin1String("tvg-logo=\""));
        } else if (line.startsWith(QLatin1Char('#'))) {
            continue;
        } else {
            result.append(std::make_shared<const Channel>(name, line, group, logo));
            name = QStringLiteral("Unknown");
            group = QStringLiteral("Uncategorized");
            logo.reset();
        }
    }
    return result;
}

}  // namespace velto
