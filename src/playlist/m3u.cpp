#include "playlist/m3u.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "playlist/http_client.h"
#include "playlist/playlist_secrets.h"
#include "playlist/xtream.h"
#include "shell/log.h"

namespace velto {

namespace {

const QByteArray m3u_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 "
    "Safari/537.36";

constexpr qsizetype file_block = qsizetype(1) << 20;
// A line longer than this is not part of any real playlist; it is cut so that an endless line cannot
// make the reader hold unbounded memory.
constexpr qsizetype max_line = qsizetype(1) << 20;

constexpr std::array<std::string_view, 6> video_extensions = {".mp4", ".mkv", ".avi", ".mov", ".m4v", ".webm"};

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
    for (;;) {
        if (!s.empty() && is_space(static_cast<unsigned char>(s.front()))) {
            s.remove_prefix(1);
        } else if (s.size() >= 2 && static_cast<unsigned char>(s[0]) == 0xC2 &&
                   static_cast<unsigned char>(s[1]) == 0xA0) {
            s.remove_prefix(2);  // no-break space
        } else {
            break;
        }
    }
    for (;;) {
        if (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) {
            s.remove_suffix(1);
        } else if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
                   static_cast<unsigned char>(s.back()) == 0xA0) {
            s.remove_suffix(2);
        } else {
            break;
        }
    }
    return s;
}

bool all_ascii(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t block;
        std::memcpy(&block, s.data() + i, 8);
        if (block & 0x8080808080808080ULL) return false;
    }
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    }
    return true;
}

// Length of the well-formed UTF-8 sequence at `p`, or 0 when the bytes there are not one.
int utf8_sequence(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    int len = 0;
    unsigned int cp = 0;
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
        return 0;
    }
    if (static_cast<std::size_t>(len) > left) return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return len;
}

bool valid_utf8(std::string_view in) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (std::size_t i = 0; i < in.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = utf8_sequence(p + i, in.size() - i);
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// Keeps the well-formed sequences only.
void keep_valid_utf8(std::string_view in, std::string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (std::size_t i = 0; i < in.size();) {
        const int len = utf8_sequence(p + i, in.size() - i);
        if (len == 0) {
            ++i;
            continue;
        }
        out.append(in.data() + i, static_cast<std::size_t>(len));
        i += static_cast<std::size_t>(len);
    }
}

void latin1_to_utf8(std::string_view in, std::string& out) {
    out.clear();
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    const std::string_view tail = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Movies: a "movie" or "series" path segment, or a video file at the end of the path. Playlists carry no
// season structure, so series episodes are listed as the movies the playlist names.
Channel::Kind kind_of_address(std::string_view url) {
    if (const auto cut = url.find_first_of("?#"); cut != std::string_view::npos) url = url.substr(0, cut);
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        const auto path = url.find('/', scheme + 3);
        url = path == std::string_view::npos ? std::string_view() : url.substr(path);
    }
    for (const std::string_view segment : {std::string_view("/movie/"), std::string_view("/series/")}) {
        if (url.find(segment) != std::string_view::npos) return Channel::Kind::Movie;
    }
    const auto file_start = url.find_last_of("/\\");
    const std::string_view file = file_start == std::string_view::npos ? url : url.substr(file_start + 1);
    for (const std::string_view ext : video_extensions) {
        if (ends_with_ci(file, ext)) return Channel::Kind::Movie;
    }
    return Channel::Kind::Live;
}

bool attribute_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

struct M3uReader::State {
    enum class Decoding { Utf8DropInvalid, Utf8ElseLatin1, Declared, Whole };

    Origin origin;
    Decoding decoding;
    std::optional<QStringDecoder> declared;
    bool utf8_breaks = true;  // the extra Unicode line breaks are read as UTF-8
    bool all_breaks = false;

    QByteArray head;     // the first bytes, until there are enough to look for a byte-order mark
    QByteArray pending;  // the start of a line whose end has not arrived yet
    QByteArray whole;    // only for UTF-16/32 input, which cannot be cut into lines as bytes
    bool started = false;
    bool first_line = true;
    bool skipping = false;  // the rest of an overlong line is dropped
    bool rejected = false;
    bool full = false;  // more entries came than a playlist may make
    QString reject_reason;

    // The description in force.
    bool has_name = false;
    std::string name, group, logo, tvg_id;
    bool has_group = false, has_logo = false;
    std::string extgrp;  // empty: none
    std::string scratch;

    QExplicitlySharedDataPointer<ChannelContext> context{new ChannelContext};
    QHash<QByteArray, std::uint32_t> group_index;
    std::string last_group;
    std::uint32_t last_group_index = 0;
    ChannelList channels;
    PlaylistSecrets* secrets = nullptr;

    std::array<bool, 256> special{};  // bytes that may end a line

    explicit State(Origin o)
        : origin(o),
          decoding(o == Origin::File ? Decoding::Utf8DropInvalid : Decoding::Utf8ElseLatin1),
          all_breaks(o == Origin::Download) {
        group_index.insert(QByteArrayLiteral("Uncategorized"), 0);
        set_breaks();
    }

    void set_breaks() {
        special.fill(false);
        for (const unsigned char c : {'\n', '\r'}) special[c] = true;
        if (!all_breaks) return;
        for (const unsigned char c : {0x0B, 0x0C, 0x1C, 0x1D, 0x1E}) special[c] = true;
        if (utf8_breaks) special[0xC2] = special[0xE2] = true;
    }

    void reset_description() {
        has_name = has_group = has_logo = false;
        tvg_id.clear();
    }

    std::uint32_t group_of(std::string_view g) {
        if (g == last_group) return last_group_index;
        const QByteArray key = QByteArray::fromRawData(g.data(), static_cast<qsizetype>(g.size()));
        auto it = group_index.constFind(key);
        std::uint32_t index;
        if (it != group_index.cend()) {
            index = *it;
        } else {
            index = static_cast<std::uint32_t>(context->groups.size());
            context->groups.append(QString::fromUtf8(g.data(), static_cast<qsizetype>(g.size())));
            group_index.insert(QByteArray(g.data(), static_cast<qsizetype>(g.size())), index);
        }
        last_group.assign(g);
        last_group_index = index;
        return index;
    }

    // The line as UTF-8, by the reading rules of the source.
    std::string_view decoded(std::string_view line) {
        if (decoding != Decoding::Declared && all_ascii(line)) return line;
        switch (decoding) {
            case Decoding::Utf8DropInvalid:
                if (valid_utf8(line)) return line;
                keep_valid_utf8(line, scratch);
                return scratch;
            case Decoding::Utf8ElseLatin1:
                if (valid_utf8(line)) return line;
                latin1_to_utf8(line, scratch);
                return scratch;
            case Decoding::Declared: {
                const QString text = declared->decode(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
                const QByteArray utf8 = text.toUtf8();
                scratch.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
                return scratch;
            }
            case Decoding::Whole:
                break;
        }
        return line;
    }

    void line(std::string_view raw) {
        if (skipping) {
            skipping = false;
            return;
        }
        if (static_cast<qsizetype>(raw.size()) > max_line) {
            // The same line arriving in pieces overflows `pending`: it must read alike when it arrives whole.
            overlong();
            skipping = false;
            return;
        }
        if (first_line) {
            if (starts_with(raw, "\xEF\xBB\xBF")) raw.remove_prefix(3);
        }
        std::string_view text = trim(raw);
        if (text.empty()) return;
        if (first_line) {
            first_line = false;
            // A web page or some other file given where a playlist was expected: no entry of it is an address.
            if (text.front() == '<') {
                rejected = true;
                reject_reason = QStringLiteral("an HTML page");
                return;
            }
            // Servers answer a refused playlist request with a JSON error object too ({"user_info":{"auth":0}});
            // read as a playlist it became one channel whose address was that text. No address or path starts
            // with "{".
            if (text.front() == '{') {
                rejected = true;
                reject_reason = QStringLiteral("a JSON answer");
                return;
            }
            if (text.find('\0') != std::string_view::npos) {
                rejected = true;
                reject_reason = QStringLiteral("binary data");
                return;
            }
        }
        text = decoded(text);
        if (starts_with(text, "#EXTINF:")) {
            describe(text);
        } else if (starts_with(text, "#EXTGRP:")) {
            extgrp.assign(trim(text.substr(8)));
        } else if (text.front() != '#') {
            entry(text);
        }
    }

    void describe(std::string_view text) {
        // One pass over the line: the name follows the first comma outside a quoted attribute value, and
        // each `key="value"` before it is an attribute (the first of each name counts).
        std::optional<std::string_view> group_attr, logo_attr, id_attr, name_attr;
        std::size_t comma = std::string_view::npos;
        std::size_t value_start = 0;
        std::optional<std::string_view>* open = nullptr;  // the attribute whose value is being read
        bool quoted = false;
        for (std::size_t i = 8; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') {
                if (quoted) {
                    if (open) *open = text.substr(value_start, i - value_start);
                    open = nullptr;
                } else if (i > 8 && text[i - 1] == '=') {
                    std::size_t key_start = i - 1;
                    while (key_start > 8 && attribute_name_char(text[key_start - 1])) --key_start;
                    const std::string_view key = text.substr(key_start, i - 1 - key_start);
                    open = key == "group-title" ? &group_attr
                           : key == "tvg-logo"  ? &logo_attr
                           : key == "tvg-id"    ? &id_attr
                           : key == "tvg-name"  ? &name_attr
                                                : nullptr;
                    if (open && open->has_value()) open = nullptr;
                    value_start = i + 1;
                }
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                comma = i;
                break;
            }
        }
        if (quoted) {
            // An attribute left open swallows the rest of the line; its last comma is the best guess for
            // where the name starts.
            if (open) *open = text.substr(value_start);
            comma = text.rfind(',');
        }

        std::string_view shown = comma == std::string_view::npos ? std::string_view() : trim(text.substr(comma + 1));
        if (shown.empty() && name_attr) shown = trim(*name_attr);
        has_name = !shown.empty();
        name.assign(shown);
        has_group = group_attr && !trim(*group_attr).empty();
        if (has_group) group.assign(trim(*group_attr));
        has_logo = logo_attr.has_value();
        if (has_logo) logo.assign(*logo_attr);
        tvg_id.assign(id_attr ? trim(*id_attr) : std::string_view());
    }

    void entry(std::string_view url) {
        if (channels.size() >= max_list_records) {
            full = true;
            return;
        }
        Channel::Compact parts;
        parts.name = has_name ? std::string_view(name) : std::string_view("Unknown");
        parts.url_tail = url;
        if (has_logo) parts.logo = std::string_view(logo);
        parts.tvg_id = tvg_id;
        parts.kind = kind_of_address(url);
        parts.group = has_group ? group_of(group) : extgrp.empty() ? 0 : group_of(extgrp);
        channels.append(make_arena_channel(context, parts));
        if (secrets) secrets->entry(url);
        reset_description();
    }

    bool breaks_line(const unsigned char* p, qsizetype left, qsizetype* width, bool final) const {
        const unsigned char c = *p;
        *width = 1;
        if (c == '\n' || c == '\r') return true;
        if (!all_breaks) return false;
        if (c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) return true;
        if (!utf8_breaks) return false;
        if (c == 0xC2) {
            if (left < 2) return !final ? (*width = -1, true) : false;
            *width = 2;
            return p[1] == 0x85;
        }
        if (c == 0xE2) {
            if (left < 3) return !final ? (*width = -1, true) : false;
            *width = 3;
            return p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9);
        }
        return false;
    }

    // Reads the complete lines of `data`; returns how many bytes were used. The bytes before `from` are
    // known to hold no line break.
    qsizetype lines(const char* data, qsizetype size, bool final, qsizetype from = 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        qsizetype start = 0;
        qsizetype next_newline = -1;  // position of the next "\n" at or after `i`, once looked up
        for (qsizetype i = from; i < size && !rejected;) {
            if (!all_breaks) {
                // Only "\n" and "\r" end lines here; memchr finds them far faster than a loop.
                if (next_newline < i) {
                    const void* nl = std::memchr(data + i, '\n', static_cast<std::size_t>(size - i));
                    next_newline = nl ? static_cast<const char*>(nl) - data : size;
                }
                const void* cr = std::memchr(data + i, '\r', static_cast<std::size_t>(next_newline - i));
                i = cr ? static_cast<const char*>(cr) - data : next_newline;
                if (i >= size) break;
            } else {
                while (i < size && !special[p[i]]) ++i;
                if (i >= size) break;
            }
            qsizetype width = 1;
            if (!breaks_line(p + i, size - i, &width, final)) {
                ++i;
                continue;
            }
            if (width < 0) break;  // a break that may continue in the next piece
            line(std::string_view(data + start, static_cast<std::size_t>(i - start)));
            if (p[i] == '\r' && i + 1 < size && p[i + 1] == '\n') ++width;
            i += width;
            start = i;
        }
        if (final && start < size && !rejected) {
            line(std::string_view(data + start, static_cast<std::size_t>(size - start)));
            start = size;
        }
        return start;
    }

    // The first bytes: a UTF-16 or UTF-32 byte-order mark means text that cannot be cut into lines byte by byte.
    void start(QByteArrayView bytes) {
        started = true;
        if (decoding != Decoding::Whole && bytes.size() >= 2) {
            const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF) ||
                (bytes.size() >= 4 && b0 == 0 && b1 == 0 && static_cast<unsigned char>(bytes[2]) == 0xFE &&
                 static_cast<unsigned char>(bytes[3]) == 0xFF)) {
                decoding = Decoding::Whole;
            }
        }
        feed(bytes);
    }

    void feed(QByteArrayView bytes) {
        if (decoding == Decoding::Whole) {
            whole.append(bytes);
            return;
        }
        if (pending.isEmpty()) {
            const qsizetype used = lines(bytes.data(), bytes.size(), false);
            pending.append(bytes.sliced(used));
        } else {
            // Only the new bytes are looked at, and the start of a line break the last piece may have cut:
            // a long line arriving in small pieces is not read again with each one.
            const qsizetype seen = std::max<qsizetype>(0, pending.size() - 2);
            pending.append(bytes);
            const qsizetype used = lines(pending.constData(), pending.size(), false, seen);
            pending.remove(0, used);
        }
        // What is left may end in the first bytes of a line break that continues in the next piece.
        if (pending.size() > max_line + 2) {
            pending.clear();
            overlong();
        }
    }

    // An endless line is no entry and no description; a playlist does not start with one.
    void overlong() {
        if (first_line) {
            rejected = true;
            reject_reason = QStringLiteral("binary data");
        }
        skipping = true;
    }
};

M3uReader::M3uReader(Origin origin) : d(std::make_unique<State>(origin)) {}

M3uReader::~M3uReader() = default;

void M3uReader::set_declared_charset(const QByteArray& name) {
    const QByteArray lower = name.trimmed().toLower();
    if (lower.isEmpty()) return;
    if (lower == "utf-8" || lower == "utf8") {
        d->decoding = State::Decoding::Utf8DropInvalid;
        return;
    }
    if (lower.startsWith("utf-16") || lower.startsWith("utf-32") || lower == "ucs-2") {
        d->decoding = State::Decoding::Whole;
        return;
    }
    QStringDecoder decoder(name.trimmed().constData());
    if (!decoder.isValid()) return;  // unknown name: read it as if none were declared
    d->declared.emplace(std::move(decoder));
    d->decoding = State::Decoding::Declared;
    d->utf8_breaks = false;
    d->set_breaks();
}

void M3uReader::watch_secrets(PlaylistSecrets* secrets) { d->secrets = secrets; }

bool M3uReader::feed(QByteArrayView bytes) {
    if (d->rejected || d->full) return false;
    if (!d->started) {
        // A UTF-32 byte-order mark takes four bytes, and the first piece may be shorter than that.
        if (d->head.isEmpty() && bytes.size() >= 4) {
            d->start(bytes);
            return !d->rejected;
        }
        d->head.append(bytes);
        if (d->head.size() < 4) return true;
        d->start(std::exchange(d->head, {}));
        return !d->rejected;
    }
    d->feed(bytes);
    return !d->rejected && !d->full;
}

bool M3uReader::full() const { return d->full; }

void M3uReader::finish() {
    if (d->rejected) return;
    if (!d->started) d->start(std::exchange(d->head, {}));
    if (d->rejected) return;
    if (d->decoding == State::Decoding::Whole) {
        const auto encoding = QStringConverter::encodingForData(d->whole);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf16));
        const QByteArray utf8 = QString(decoder.decode(d->whole)).toUtf8();
        d->whole.clear();
        d->decoding = State::Decoding::Utf8DropInvalid;
        d->lines(utf8.constData(), utf8.size(), true);
        return;
    }
    d->lines(d->pending.constData(), d->pending.size(), true);
    d->pending.clear();
}

bool M3uReader::not_a_playlist() const { return d->rejected; }

QString M3uReader::not_a_playlist_reason() const { return d->reject_reason; }

qsizetype M3uReader::entries() const { return d->channels.size(); }

ChannelList M3uReader::take_channels() { return std::exchange(d->channels, {}); }

bool is_m3u_url(const QString& source) {
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"));
}

namespace {

QByteArray declared_charset(const QByteArray& content_type) {
    const qsizetype at = content_type.toLower().indexOf("charset=");
    if (at < 0) return {};
    QByteArray name = content_type.mid(at + 8).trimmed();
    if (const qsizetype end = name.indexOf(';'); end >= 0) name = name.left(end).trimmed();
    if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2) name = name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

M3uResult read_m3u(const QString& source, const M3uProgress& progress, CancelToken* cancel) {
    M3uResult result;
    const bool download = is_m3u_url(source);
    M3uReader reader(download ? M3uReader::Origin::Download : M3uReader::Origin::File);
    PlaylistSecrets secrets(source);
    reader.watch_secrets(&secrets);
    CancelToken own_token;
    CancelToken* token = cancel ? cancel : &own_token;
    qint64 bytes_read = 0;
    // Whether to go on after `size` more bytes were read.
    const auto keep_going = [&](qsizetype size) {
        bytes_read += size;
        if (token->cancelled() || (progress && !progress(bytes_read, reader.entries()))) {
            result.stopped = true;
            return false;
        }
        return true;
    };

    if (download) {
        // Piece by piece as the bytes arrive: only the line being read is held, never the whole playlist.
        // The transfer has a token of its own, so that the reader can end it (not a playlist, the progress
        // callback said stop) without cancelling the caller's token; the caller's cancels it as well.
        CancelToken transfer;
        if (cancel) cancel->set_abort_hook([&transfer] { transfer.cancel(); });
        bool stopped_here = false;
        const HttpResponse r = http_get_stream(
            source, {{"User-Agent", m3u_agent}, {"Accept", "*/*"}}, source_timeouts().long_ms,
            [&](char* data, qsizetype size) {
                if (stopped_here) return;
                if (!reader.feed(QByteArrayView(data, size)) || !keep_going(size)) {
                    stopped_here = true;
                    transfer.cancel();
                }
            },
            download_cap::list, &transfer,
            [&](const HttpHeaders& headers) {
                for (const auto& [key, value] : headers) {
                    if (key.compare("Content-Type", Qt::CaseInsensitive) == 0)
                        reader.set_declared_charset(declared_charset(value));
                }
            });
        if (cancel) cancel->set_abort_hook({});
        if (token->cancelled()) {
            result.stopped = true;
        } else if (!r.ok() && !stopped_here) {
            // A transfer that broke off still gives the whole lines that arrived.
            result.error = r.error;
        }
    } else {
        const QFileInfo info(source);
        if (!info.exists()) return result;
        QFile file(source);
        if (!info.isFile()) {
            // A pipe would block this thread until something writes to it, past any cancel; a device such as
            // /dev/zero never ends.
            result.error = QStringLiteral("cannot read %1: not a regular file").arg(source);
        } else if (!file.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("cannot read %1: %2").arg(source, file.errorString());
        } else {
            QByteArray block(file_block, Qt::Uninitialized);
            while (!token->cancelled()) {
                const qint64 got = file.read(block.data(), block.size());
                if (got < 0) {
                    result.error = QStringLiteral("cannot read %1: %2").arg(source, file.errorString());
                    break;
                }
                if (got == 0) break;
                if (!reader.feed(QByteArrayView(block.constData(), got)) || !keep_going(got)) break;
            }
            if (token->cancelled()) result.stopped = true;
        }
    }

    if (reader.full()) result.error = QStringLiteral("%1: %2").arg(source, too_many_records_text());
    // The first line may end only with the input, so a page of one line is told apart at the finish.
    if (!reader.not_a_playlist() && result.error.isEmpty() && !result.stopped) reader.finish();
    secrets.finish();
    if (reader.not_a_playlist()) {
        result.not_a_playlist = true;
        result.not_a_playlist_reason = reader.not_a_playlist_reason();
        result.error = QStringLiteral("%1 is not a playlist (it holds %2)").arg(source, reader.not_a_playlist_reason());
    } else {
        result.channels = reader.take_channels();
    }
    if (!result.error.isEmpty()) {
        result.error = mask_credentials(result.error);
        log_line(QStringLiteral("Error parsing M3U: %1").arg(result.error));
    }
    return result;
}

ChannelList parse_m3u(const QString& source) { return read_m3u(source).channels; }

}  // namespace velto
