#include "playlist/stream_list_reader.h"

// Without RAPIDJSON_SSE2: the vector string scan of rapidjson 1.1 lets the control bytes 0x1A-0x1F through,
// so whether a body was valid depended on where its strings lay in memory. Names and addresses are short;
// the scalar scan reads a catalogue as fast.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "playlist/json_rules.h"

namespace velto::stream_list {

namespace {

enum class Field { Other, Name, Logo, Category, Added, StreamId, Extension };

class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    Handler(const Keys& keys, const EntryFn& on_entry, Outcome& outcome)
        : keys_(keys), on_entry_(on_entry), outcome_(outcome) {}

    // The next value parsed is one element of the list.
    void start_element() { depth_ = 1; }

    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType members) { return close(members); }
    [[nodiscard]] bool too_deep() const { return too_deep_; }
    bool EndArray(rapidjson::SizeType elements) { return close(elements); }

    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (depth_ == 2) field_ = identify({text, length});
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return scalar([&] { return apply_string({text, length}); });
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return scalar([&] { return apply_number({text, length}); });
    }
    bool Bool(bool b) {
        return scalar([&] { return apply_bool(b); });
    }
    bool Null() {
        // null counts as absent: a null entry is no entry, a null field no field.
        if (depth_ == 1) {
            ++index_;
            return true;
        }
        return scalar([&] { return apply_null(); });
    }

    // Reads a list entry that is an object of plain fields in one pass over its bytes, where they lie, and
    // makes the entry as the reader's events would. Returns one past its closing brace; nullptr, with
    // nothing made or changed, when the entry goes on past `end`, holds something only the full reader
    // takes (escaped keys, surrogate escapes, exponents, long numbers, deep nesting) or is not valid JSON:
    // the caller then reads it the full way, which also gives the error texts.
    char* flat_object(char* p, char* end);

private:
    // What a field's value means for the entry, whichever way it was read.
    bool apply_string(std::string_view v) {
        switch (field_) {
            case Field::Added: {
                if (v.empty()) return set_added(0);
                const auto whole = Channel::parse_whole_number(v, true);
                return whole ? set_added(*whole) : bad_added(v);
            }
            case Field::StreamId:
                entry_.stream_id = v;
                entry_.stream_id_is_number = false;
                return true;
            default:
                return set_text(v);
        }
    }
    bool apply_number(std::string_view v) {
        switch (field_) {
            case Field::Added: {
                // A number is always a whole number once truncated; beyond 64 bits it gets the nearest end.
                // A loop, not find_first_of: that looks each byte up in the set with a call of its own.
                if (std::none_of(v.begin(), v.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
                    const auto whole = Channel::parse_whole_number(v, true);
                    return whole ? set_added(*whole) : bad_added(v);
                }
                const double d = std::trunc(std::strtod(std::string(v).c_str(), nullptr));
                if (std::isnan(d)) return bad_added(v);
                if (d <= -9.2233720368547758e18) return set_added(std::numeric_limits<qint64>::min());
                if (d >= 9.2233720368547758e18) return set_added(std::numeric_limits<qint64>::max());
                return set_added(static_cast<qint64>(d));
            }
            case Field::StreamId:
                entry_.stream_id = v;
                entry_.stream_id_is_number = true;
                return true;
            default:
                return set_text(v);
        }
    }
    bool apply_bool(bool b) { return field_ == Field::Added ? set_added(b ? 1 : 0) : set_text(b ? "true" : "false"); }
    bool apply_null() { return field_ == Field::Added ? set_added(0) : true; }
    // A list or object as a field's value, with `count` members.
    void apply_container(rapidjson::SizeType count) {
        if (field_ != Field::Added) return;
        // An empty list or object is "empty", anything else is no whole number.
        if (count == 0)
            set_added(0);
        else
            bad_added("(a non-empty list or object)");
    }

    // The fast path's pieces: each returns where the value ends, or nullptr where the full reader has to
    // take over. The position is passed by value: by reference it lived in memory, and every byte looked at
    // after a call waited for it to be read back.
    char* flat_string(char* p, char* end, std::string_view* text);
    char* flat_value(char* p, char* end, int depth, rapidjson::SizeType* count);

    // Keys of the same length often differ at one end ("stream_type", "stream_icon", "category_id"):
    // looking at the last byte first spares most calls to the full comparison.
    static bool same_key(std::string_view key, std::string_view known) {
        if (key.size() != known.size() || (!known.empty() && key.back() != known.back())) return false;
        // Keys are a few bytes long: comparing them here costs less than a call of memcmp.
        for (std::size_t i = 0; i + 1 < known.size(); ++i) {
            if (key[i] != known[i]) return false;
        }
        return true;
    }
    Field identify(std::string_view key) const {
        if (same_key(key, "name")) return Field::Name;
        if (same_key(key, keys_.logo)) return Field::Logo;
        if (same_key(key, "category_id")) return Field::Category;
        if (same_key(key, keys_.added)) return Field::Added;
        if (same_key(key, keys_.stream_id)) return Field::StreamId;
        if (same_key(key, "container_extension")) return Field::Extension;
        return Field::Other;
    }

    bool active() const { return !outcome_.stop.has_value(); }

    void make_entry() {
        if (made_ == keys_.max_entries) return unusable(too_many_records_text());
        ++made_;
        on_entry_(entry_);
    }

    // Field by field: assigning a new Entry zeroes all of it with a string instruction, whose start-up
    // cost showed as a tenth of the time spent on a movie list's entries.
    void clear_entry() {
        entry_.name.reset();
        entry_.logo.reset();
        entry_.category.reset();
        entry_.stream_id.reset();
        entry_.stream_id_is_number = false;
        entry_.extension.reset();
        entry_.added = 0;
    }

    template <typename F>
    bool scalar(F&& apply) {
        if (depth_ == 0) return true;  // a root that is not a list: nothing to add
        if (depth_ == 1) {
            unusable(QStringLiteral("a list entry is not a JSON object"));
            ++index_;
            return true;
        }
        if (depth_ == 2 && array_entry_) {
            unusable(QStringLiteral("a list entry is not a JSON object"));
            return true;
        }
        if (depth_ == 2 && active()) apply();
        return true;
    }

    bool open(bool object) {
        // Stopping here also stops the reader's recursion, so a hostile depth cannot reach the stack.
        if (depth_ >= json::max_depth) {
            too_deep_ = true;
            return false;
        }
        if (depth_ == 0) {
            outcome_.was_array = !object;
        } else if (depth_ == 1) {
            // An empty list stands for an empty object (what PHP servers write for one); any other list
            // is no entry. Which of the two is known at its end.
            clear_entry();
            field_ = Field::Other;
            in_object_ = object;
            array_entry_ = !object;
        } else if (depth_ == 2 && array_entry_) {
            unusable(QStringLiteral("a list entry is not a JSON object"));
        } else if (depth_ == 2) {
            nested_field_ = field_;  // an array or object as a field value
        }
        ++depth_;
        return true;
    }

    bool close(rapidjson::SizeType count) {
        --depth_;
        if (depth_ == 2) {
            if (active()) {
                const Field field = field_;
                field_ = nested_field_;
                apply_container(count);
                field_ = field;
            }
            nested_field_ = Field::Other;
        } else if (depth_ == 1) {
            if (array_entry_ && count > 0) unusable(QStringLiteral("a list entry is not a JSON object"));
            if ((in_object_ || array_entry_) && active() && outcome_.was_array) make_entry();
            in_object_ = false;
            array_entry_ = false;
            ++index_;
        }
        return true;
    }

    bool set_text(std::string_view v) {
        switch (field_) {
            case Field::Name:
                entry_.name = v;
                break;
            case Field::Logo:
                entry_.logo = v;
                break;
            case Field::Category:
                entry_.category = v;
                break;
            case Field::Extension:
                entry_.extension = v;
                break;
            default:
                break;
        }
        return true;
    }
    bool set_added(qint64 value) {
        entry_.added = value;
        return true;
    }
    bool bad_added(std::string_view text) {
        unusable(QStringLiteral("invalid literal for a whole number: '%1'")
                     .arg(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
        return true;
    }
    void unusable(const QString& why) {
        if (!active() || !outcome_.was_array) return;
        outcome_.stop = why;
        outcome_.stop_index = index_;
    }

private:
    const Keys& keys_;
    const EntryFn& on_entry_;
    Outcome& outcome_;
    Entry entry_;
    Field field_ = Field::Other;
    Field nested_field_ = Field::Other;
    int depth_ = 0;
    std::size_t index_ = 0;
    std::size_t made_ = 0;  // entries handed on
    bool in_object_ = false;
    bool array_entry_ = false;
    bool too_deep_ = false;
    // Unescaped texts of the fast path's fields, reused from entry to entry.
    std::string unescaped_[7];
    // The keys of the last entries read the fast way, by their place in the entry, with what they mean:
    // the key's bytes and its closing quote, compared at once (keys are short; a longer one is never known).
    struct KnownKey {
        char bytes[32] = {};
        std::uint32_t care = 0;  // which of the 32 bytes are the key and its quote
        std::size_t size = 0;
        Field field = Field::Other;

        void learn(std::string_view key, Field meaning) {
            care = 0;
            if (key.size() + 1 > sizeof bytes) return;
            std::memcpy(bytes, key.data(), key.size());
            bytes[key.size()] = '"';
            size = key.size();
            care = key.size() + 1 == 32 ? ~0U : (1U << (key.size() + 1)) - 1;
            field = meaning;
        }
        // Whether `at` holds the key and its closing quote; reads 32 bytes, so only where that many are left.
        bool matches(const char* at, const char* end) const {
            if (care == 0 || end - at < 32) return false;
#if defined(__SSE2__)
            const auto same = [&](int half) {
                const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * half));
                const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * half));
                return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(have, want)));
            };
            // Both halves always: which one a key needs changes from place to place, and a branch on it was
            // mispredicted there.
            const std::uint32_t equal = same(0) | same(1) << 16;
            return (equal & care) == care;
#else
            return std::memcmp(at, bytes, size + 1) == 0;
#endif
        }
    };
    static constexpr std::size_t max_known_keys = 64;
    KnownKey known_keys_[max_known_keys];
    std::size_t known_count_ = 0;  // how many places of known_keys_ were learnt
};

// Containers nested inside a field that the fast path still takes; deeper ones go to the full reader.
constexpr int flat_max_depth = 8;

inline char* skip_json_space(char* p, char* end) {
    while (p < end && json::is_space(*p)) ++p;
    return p;
}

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

// The reader's own error texts, so both ways of reading describe a broken body alike.
QString error_text(rapidjson::ParseErrorCode code, std::size_t offset) {
    // The handler stops the reader only where the nesting is too deep.
    if (code == rapidjson::kParseErrorTermination)
        return QStringLiteral("%1 (at byte %2)").arg(json::too_deep_text()).arg(offset);
    return QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(rapidjson::GetParseError_En(code))).arg(offset);
}

QString nul_text(std::size_t offset) { return QStringLiteral("unexpected NUL byte at byte %1").arg(offset); }

}  // namespace

Outcome read(QByteArray& body, const Keys& keys, const EntryFn& on_entry) {
    json::repair_utf8(body);
    Outcome outcome;
    Handler handler(keys, on_entry, outcome);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(body.data());
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (result.IsError()) {
        outcome.valid_json = false;
        outcome.json_error = error_text(result.Code(), result.Offset());
    } else if (static_cast<qsizetype>(stream.Tell()) < body.size()) {
        // A NUL byte ends the text for the reader; whatever follows it is not JSON.
        outcome.valid_json = false;
        outcome.json_error = nul_text(stream.Tell());
    }
    return outcome;
}

namespace {

// Byte classes of the element scanner: what ends a run of ordinary bytes inside and outside a string, and
// what ends a number or literal (rapidjson never takes any of these as part of one).
struct ByteClasses {
    bool in_string[256] = {};
    bool structural[256] = {};
    bool scalar_end[256] = {};
    constexpr ByteClasses() {
        in_string[static_cast<unsigned char>('"')] = in_string[static_cast<unsigned char>('\\')] = true;
        for (const char c : {'"', '{', '}', '[', ']'}) structural[static_cast<unsigned char>(c)] = true;
        for (const char c : {' ', '\t', '\n', '\r', ',', ']', '}', '[', '{', '"', ':', '\0'})
            scalar_end[static_cast<unsigned char>(c)] = true;
    }
};
constexpr ByteClasses byte_class;

}  // namespace

struct IncrementalReader::State {
    enum class Phase { BeforeRoot, FirstValue, NextValue, CommaOrEnd, InElement, AfterRoot, WholeBody, Failed };
    enum class Kind { Container, String, Scalar };

    State(const Keys& k, EntryFn fn) : keys(k), on_entry(std::move(fn)), handler(keys, on_entry, outcome) {}

    Keys keys;
    EntryFn on_entry;
    Outcome outcome;
    Handler handler;
    rapidjson::Reader reader;

    Phase phase = Phase::BeforeRoot;
    Kind kind = Kind::Scalar;
    int depth = 0;  // open containers inside the element being scanned
    bool in_string = false;
    bool escape = false;
    // The unfinished element's bytes from earlier pieces; the whole body when the root is no list.
    QByteArray pending;
    QByteArray carry;           // the start of a UTF-8 sequence the last piece ended in
    qint64 consumed = 0;        // bytes of the (repaired) body before the current piece
    qint64 element_offset = 0;  // where the element being scanned starts in the body

    void fail(const QString& why) {
        outcome.valid_json = false;
        outcome.json_error = why;
        phase = Phase::Failed;
        pending = QByteArray();
    }
    void fail(rapidjson::ParseErrorCode code, qint64 offset) {
        fail(error_text(code, static_cast<std::size_t>(offset)));
    }

    // Scans on from `p`; returns one past the element's last byte, or nullptr when it goes on after `end`.
    char* scan(char* p, char* end) {
        switch (kind) {
            case Kind::Scalar:
                while (p < end && !byte_class.scalar_end[static_cast<unsigned char>(*p)]) ++p;
                return p < end ? p : nullptr;
            case Kind::String:
            case Kind::Container:
                break;
        }
        while (p < end) {
            if (in_string) {
                if (escape) {
                    escape = false;
                    ++p;
                    continue;
                }
                while (p < end && !byte_class.in_string[static_cast<unsigned char>(*p)]) ++p;
                if (p == end) break;
                if (*p == '\\') {
                    escape = true;
                } else {
                    in_string = false;
                    if (kind == Kind::String) return p + 1;
                }
                ++p;
                continue;
            }
            while (p < end && !byte_class.structural[static_cast<unsigned char>(*p)]) ++p;
            if (p == end) break;
            switch (*p++) {
                case '"':
                    in_string = true;
                    break;
                case '{':
                case '[':
                    // Too deep: the element is read up to here, where the reader refuses it just as it
                    // would inside the whole body.
                    if (++depth >= json::max_depth) return p;
                    break;
                default:
                    if (--depth == 0) return p;
                    break;
            }
        }
        return nullptr;
    }

    // Reads one delimited element; element[length] is NUL for the reader and has spare bytes after it.
    void parse_element(char* element, qsizetype length) {
        handler.start_element();
        rapidjson::InsituStringStream stream(element);
        constexpr unsigned flags =
            rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseStopWhenDoneFlag;
        const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
        if (result.IsError()) {
            fail(result.Code(), element_offset + static_cast<qint64>(result.Offset()));
        } else if (static_cast<qsizetype>(stream.Tell()) < length) {
            // A number or literal followed by something that is neither a separator nor the end ("1x").
            fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket,
                 element_offset + static_cast<qint64>(stream.Tell()));
        } else {
            phase = Phase::CommaOrEnd;
        }
    }

    void parse_pending() {
        if (pending.capacity() < pending.size() + http_spare) pending.reserve(pending.size() + http_spare);
        char* const begin = pending.data();
        char* const end = begin + pending.size();
        if (pending.startsWith('{') && handler.flat_object(begin, end) == end) {
            phase = Phase::CommaOrEnd;
        } else {
            parse_element(begin, pending.size());  // QByteArray keeps a NUL after its end
        }
        pending.resize(0);
    }

    void start_element(char c) {
        kind = (c == '{' || c == '[') ? Kind::Container : c == '"' ? Kind::String : Kind::Scalar;
        depth = kind == Kind::Container ? 1 : 0;
        in_string = kind == Kind::String;
        escape = false;
        phase = Phase::InElement;
    }

    static constexpr qsizetype http_spare = 64;
};

IncrementalReader::IncrementalReader(const Keys& keys, EntryFn on_entry)
    : d(std::make_unique<State>(keys, std::move(on_entry))) {}

IncrementalReader::~IncrementalReader() = default;

bool IncrementalReader::failed() const { return d->phase == State::Phase::Failed; }

namespace {

// The scanner over repaired bytes; data[size] is writable.
void feed_repaired(IncrementalReader::State& s, char* data, qsizetype size) {
    using Phase = IncrementalReader::State::Phase;
    char* p = data;
    char* const end = data + size;
    char* element = s.phase == Phase::InElement ? data : nullptr;  // where the element's bytes in this piece start
    const auto offset_of = [&](const char* at) { return s.consumed + (at - data); };
    while (p < end) {
        switch (s.phase) {
            case Phase::Failed:
                p = end;
                break;
            case Phase::WholeBody:
                s.pending.append(p, end - p);
                p = end;
                break;
            case Phase::BeforeRoot:
                p = skip_json_space(p, end);
                if (p == end) break;
                if (*p == '[') {
                    s.outcome.was_array = true;
                    s.phase = Phase::FirstValue;
                    ++p;
                } else {
                    s.phase = Phase::WholeBody;
                    // Spaces before the root are part of the body the whole-body reader sees.
                    s.pending.append(data, p - data);
                }
                break;
            case Phase::AfterRoot:
                p = skip_json_space(p, end);
                if (p == end) break;
                if (*p == '\0')
                    s.fail(nul_text(static_cast<std::size_t>(offset_of(p))));
                else
                    s.fail(rapidjson::kParseErrorDocumentRootNotSingular, offset_of(p));
                break;
            case Phase::CommaOrEnd:
                p = skip_json_space(p, end);
                if (p == end) break;
                if (*p == ',') {
                    s.phase = Phase::NextValue;
                    ++p;
                } else if (*p == ']') {
                    s.phase = Phase::AfterRoot;
                    ++p;
                } else {
                    s.fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket, offset_of(p));
                }
                break;
            case Phase::FirstValue:
            case Phase::NextValue:
                p = skip_json_space(p, end);
                if (p == end) break;
                if (s.phase == Phase::FirstValue && *p == ']') {
                    s.phase = Phase::AfterRoot;
                    ++p;
                    break;
                }
                if (*p == '\0') {
                    s.fail(rapidjson::kParseErrorValueInvalid, offset_of(p));
                    break;
                }
                if (*p == '{') {
                    // The usual entry: read in one pass, where it lies.
                    if (char* const after = s.handler.flat_object(p, end)) {
                        s.phase = Phase::CommaOrEnd;
                        p = after;
                        break;
                    }
                }
                element = p;
                s.element_offset = offset_of(p);
                s.start_element(*p);
                ++p;  // a number or literal's first byte too: whatever it is, the reader judges it
                break;
            case Phase::InElement: {
                char* const stop = s.scan(p, end);
                if (!stop) {
                    p = end;
                    break;
                }
                if (s.pending.isEmpty()) {
                    // The whole element is in this piece: read it where it lies.
                    const char kept = *stop;
                    *stop = '\0';
                    s.parse_element(element, stop - element);
                    *stop = kept;
                } else {
                    s.pending.append(element, stop - element);
                    s.parse_pending();
                }
                element = nullptr;
                p = stop;
                break;
            }
        }
    }
    if (s.phase == Phase::InElement && element) s.pending.append(element, end - element);
    s.consumed += size;
}

void feed_copy(IncrementalReader::State& s, QByteArray& bytes) {
    json::repair_utf8(bytes);
    if (bytes.capacity() < bytes.size() + IncrementalReader::State::http_spare)
        bytes.reserve(bytes.size() + IncrementalReader::State::http_spare);
    feed_repaired(s, bytes.data(), bytes.size());
}

}  // namespace

// Bytes that are not UTF-8 are repaired as the whole body would be: piece by piece, with a sequence cut by
// the end of a piece kept back until the next one completes it.
void IncrementalReader::feed(char* data, qsizetype size) {
    State& s = *d;
    if (s.phase == State::Phase::Failed || size <= 0) return;
    if (s.carry.isEmpty()) {
        const auto whole = static_cast<qsizetype>(json::complete_utf8_prefix(QByteArrayView(data, size)));
        QByteArray view = QByteArray::fromRawData(data, whole);
        if (json::repair_utf8(view)) {
            // Something was replaced: `view` is now a repaired copy.
            feed_copy(s, view);
        } else {
            feed_repaired(s, data, whole);  // the usual case: read where it lies
        }
        s.carry = QByteArray(data + whole, size - whole);
        return;
    }
    QByteArray work;
    work.reserve(s.carry.size() + size + State::http_spare);
    work.append(s.carry).append(data, size);
    const auto whole = static_cast<qsizetype>(json::complete_utf8_prefix(work));
    s.carry = work.mid(whole);
    work.truncate(whole);
    feed_copy(s, work);
}

Outcome IncrementalReader::finish() {
    using Phase = State::Phase;
    State& s = *d;
    if (!s.carry.isEmpty() && s.phase != Phase::Failed) {
        QByteArray rest = std::move(s.carry);
        feed_copy(s, rest);  // a sequence the body ends in the middle of
    }
    switch (s.phase) {
        case Phase::Failed:
        case Phase::AfterRoot:
            break;
        case Phase::BeforeRoot:
            s.fail(rapidjson::kParseErrorDocumentEmpty, s.consumed);
            break;
        case Phase::FirstValue:
        case Phase::NextValue:
            s.fail(rapidjson::kParseErrorValueInvalid, s.consumed);
            break;
        case Phase::CommaOrEnd:
            s.fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket, s.consumed);
            break;
        case Phase::InElement:
            // A number or literal may end with the body; anything else is cut off and the reader says where.
            s.parse_pending();
            if (s.phase == Phase::CommaOrEnd) s.fail(rapidjson::kParseErrorArrayMissCommaOrSquareBracket, s.consumed);
            break;
        case Phase::WholeBody: {
            QByteArray body = std::move(s.pending);
            if (body.capacity() < body.size() + State::http_spare) body.reserve(body.size() + State::http_spare);
            return read(body, s.keys, s.on_entry);
        }
    }
    return s.outcome;
}

}  // namespace velto::stream_list
