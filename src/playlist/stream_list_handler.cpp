#include "playlist/stream_list_handler.h"

#include <rapidjson/error/en.h>

namespace velto::stream_list::detail {

// Containers nested inside a field that the fast path still takes; deeper ones go to the full reader.
constexpr int flat_max_depth = 8;

namespace {

// The first byte at or after `p` that ends a plain run inside a string: a quote, a backslash or a control
// byte; `end` when there is none.
inline char* string_stop(char* p, char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1f);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return end;
}

}  // namespace

// `p` is at the opening quote; returns one past the closing one, and `text` (when asked for) holds the
// contents, unescaped. Escaped surrogates are left to the full reader.
char* Handler::flat_string(char* p, char* end, std::string_view* text) {
    char* const start = ++p;
    p = string_stop(p, end);
    if (p == end) return nullptr;
    if (*p == '"') {
        if (text) *text = std::string_view(start, static_cast<std::size_t>(p - start));
        return p + 1;
    }
    std::string* out = text ? &unescaped_[static_cast<int>(field_)] : nullptr;
    if (out) out->assign(start, static_cast<std::size_t>(p - start));
    for (;;) {
        if (*p == '"') break;
        if (*p != '\\' || end - p < 2) return nullptr;  // a control byte, or an escape cut off
        const char e = p[1];
        if (e == 'u') {
            if (end - p < 6) return nullptr;
            unsigned cp = 0;
            for (int k = 2; k < 6; ++k) {
                const int h = json::hex_value(p[k]);
                if (h < 0) return nullptr;
                cp = cp * 16 + static_cast<unsigned>(h);
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) return nullptr;
            if (out) json::append_utf8(*out, cp);
            p += 6;
        } else {
            static constexpr std::string_view escapes = "\"\\/bfnrt", meanings = "\"\\/\b\f\n\r\t";
            const std::size_t at = escapes.find(e);
            if (at == std::string_view::npos) return nullptr;
            if (out) *out += meanings[at];
            p += 2;
        }
        char* const run = p;
        p = string_stop(p, end);
        if (p == end) return nullptr;
        if (out) out->append(run, static_cast<std::size_t>(p - run));
    }
    if (text) *text = *out;
    return p + 1;
}

// Any value; `count` (for a list or object) receives its number of members. `depth` counts the containers
// already open inside the field.
char* Handler::flat_value(char* p, char* end, int depth, rapidjson::SizeType* count) {
    switch (*p) {
        case '"':
            return flat_string(p, end, nullptr);
        case 't':
        case 'f':
        case 'n': {
            const std::string_view word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
            if (static_cast<std::size_t>(end - p) <= word.size() || std::string_view(p, word.size()) != word)
                return nullptr;
            return p + word.size();
        }
        case '[':
        case '{': {
            if (depth >= flat_max_depth) return nullptr;
            const bool object = *p == '{';
            const char close = object ? '}' : ']';
            p = skip_json_space(p + 1, end);
            if (p == end) return nullptr;
            rapidjson::SizeType members = 0;
            if (*p != close) {
                for (;;) {
                    if (object) {
                        if (*p != '"' || !(p = flat_string(p, end, nullptr))) return nullptr;
                        p = skip_json_space(p, end);
                        if (p == end || *p != ':') return nullptr;
                        p = skip_json_space(p + 1, end);
                        if (p == end) return nullptr;
                    }
                    if (!(p = flat_value(p, end, depth + 1, nullptr))) return nullptr;
                    ++members;
                    p = skip_json_space(p, end);
                    if (p == end) return nullptr;
                    if (*p == close) break;
                    if (*p != ',') return nullptr;
                    p = skip_json_space(p + 1, end);
                    if (p == end) return nullptr;
                }
            }
            if (count) *count = members;
            return p + 1;
        }
        default: {
            // -?(0|[1-9][0-9]*)(.[0-9]+)? with at most 18 whole digits: what the reader takes without any
            // of its range checks. Exponents and longer numbers go the full way.
            char* q = p;
            if (*q == '-') ++q;
            if (q == end) return nullptr;
            if (*q == '0') {
                ++q;
            } else if (*q >= '1' && *q <= '9') {
                char* const digits = q;
                while (q < end && *q >= '0' && *q <= '9') ++q;
                if (q - digits > 18) return nullptr;
            } else {
                return nullptr;
            }
            if (q < end && *q == '.') {
                ++q;
                char* const digits = q;
                while (q < end && *q >= '0' && *q <= '9') ++q;
                if (q == digits) return nullptr;
            }
            if (q == end || *q == 'e' || *q == 'E') return nullptr;
            return q;
        }
    }
}

char* Handler::flat_object(char* p, char* end) {
    if (!active()) return nullptr;
    start_element();
    const bool stopped_before = outcome_.stop.has_value();
    const auto give_up = [&]() -> char* {
        if (!stopped_before) outcome_.stop.reset();
        field_ = Field::Other;
        return nullptr;
    };
    clear_entry();
    p = skip_json_space(p + 1, end);
    if (p == end) return give_up();
    std::size_t member = 0;
    if (*p != '}') {
        for (;;) {
            if (*p != '"') return give_up();
            char* const key = p + 1;
            // The entries of a list nearly always have the same keys in the same order: the key the last
            // entry had at this place is compared first, byte for byte with its closing quote, which spares
            // the scan for the key's end and the look-up of what it means. Those bytes were a whole plain key
            // then, so they are one now.
            char* key_end = nullptr;
            if (member < known_count_ && known_keys_[member].matches(key, end)) {
                key_end = key + known_keys_[member].size;
                field_ = known_keys_[member].field;
            }
            if (key_end == nullptr) {
                key_end = string_stop(key, end);
                if (key_end == end || *key_end != '"') return give_up();  // cut off, or escaped
                const std::string_view text(key, static_cast<std::size_t>(key_end - key));
                field_ = identify(text);
                if (member < max_known_keys) {
                    known_count_ = std::max(known_count_, member + 1);
                    known_keys_[member].learn(text, field_);
                }
            }
            ++member;
            p = skip_json_space(key_end + 1, end);
            if (p == end || *p != ':') return give_up();
            p = skip_json_space(p + 1, end);
            if (p == end) return give_up();
            switch (*p) {
                case '"': {
                    std::string_view text;
                    if (!(p = flat_string(p, end, field_ == Field::Other ? nullptr : &text))) return give_up();
                    if (field_ != Field::Other && active()) apply_string(text);
                    break;
                }
                case 't':
                case 'f':
                case 'n': {
                    const char first = *p;
                    if (!(p = flat_value(p, end, 0, nullptr))) return give_up();
                    if (active()) first == 'n' ? apply_null() : apply_bool(first == 't');
                    break;
                }
                case '[':
                case '{': {
                    rapidjson::SizeType count = 0;
                    if (!(p = flat_value(p, end, 0, &count))) return give_up();
                    if (active()) apply_container(count);
                    break;
                }
                default: {
                    char* const number = p;
                    if (!(p = flat_value(p, end, 0, nullptr))) return give_up();
                    if (field_ != Field::Other && active())
                        apply_number({number, static_cast<std::size_t>(p - number)});
                    break;
                }
            }
            p = skip_json_space(p, end);
            if (p == end) return give_up();
            if (*p == '}') break;
            if (*p != ',') return give_up();
            p = skip_json_space(p + 1, end);
            if (p == end) return give_up();
        }
    }
    field_ = Field::Other;
    if (active()) make_entry();
    ++index_;
    return p + 1;
}

QString error_text(rapidjson::ParseErrorCode code, std::size_t offset) {
    // The handler stops the reader only where the nesting is too deep.
    if (code == rapidjson::kParseErrorTermination)
        return QStringLiteral("%1 (at byte %2)").arg(json::too_deep_text()).arg(offset);
    return QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(rapidjson::GetParseError_En(code))).arg(offset);
}

QString nul_text(std::size_t offset) { return QStringLiteral("unexpected NUL byte at byte %1").arg(offset); }

}  // namespace velto::stream_list::detail
