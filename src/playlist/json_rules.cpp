#include "playlist/json_rules.h"

#include <simdjson.h>

#include "playlist/http_client.h"

namespace velto::json {

namespace {

// The length of the well-formed sequence starting at `p` (at most `n` bytes there), or 0 when it is
// ill-formed; `consumed` is then the length of its maximal ill-formed subpart (at least 1).
std::size_t sequence_length(const unsigned char* p, std::size_t n, std::size_t& consumed) {
    const unsigned char c = p[0];
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2;
        lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2;
        hi = 0x9F;  // no surrogates
    } else if (c == 0xF0) {
        need = 3;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3;
        hi = 0x8F;  // nothing above U+10FFFF
    } else {
        consumed = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need && k < n; ++k) {
        const unsigned char b = p[k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    }
    if (k == need + 1) return k;
    consumed = k;
    return 0;
}

}  // namespace

bool repair_utf8(QByteArray& bytes) {
    if (simdjson::validate_utf8(bytes.constData(), static_cast<std::size_t>(bytes.size()))) return false;
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto n = static_cast<std::size_t>(bytes.size());
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + http_body_padding);
    std::size_t run = 0;  // start of the well-formed bytes not yet copied
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t consumed = 0;
        if (const std::size_t length = sequence_length(p + i, n - i, consumed); length > 0) {
            i += length;
            continue;
        }
        out.append(bytes.constData() + run, static_cast<qsizetype>(i - run));
        out.append(replacement, 3);
        i += consumed;
        run = i;
    }
    out.append(bytes.constData() + run, static_cast<qsizetype>(n - run));
    out.reserve(out.size() + http_body_padding);
    bytes = std::move(out);
    return true;
}

std::size_t complete_utf8_prefix(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto n = static_cast<std::size_t>(bytes.size());
    // A sequence is at most four bytes long: only a lead byte among the last three can be cut off.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = p[n - back];
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

bool depth_within_limit(QByteArrayView body) {
    int depth = 0;
    bool in_string = false;
    const char* p = body.data();
    const char* const end = p + body.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (in_string) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return true;
}

QString too_deep_text() { return QStringLiteral("arrays and objects nest deeper than %1 levels").arg(max_depth); }

std::optional<QString> prepare(QByteArray& body) {
    repair_utf8(body);
    if (!depth_within_limit(body)) return too_deep_text();
    return std::nullopt;
}

}  // namespace velto::json
