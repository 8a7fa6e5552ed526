#pragma once

// Internal to the stream list reader: the handler that makes entries from the reader's events, and its fast
// path over an entry's bytes. Both ways of reading a list (whole, or piece by piece) drive it.

// Without RAPIDJSON_SSE2: the vector string scan of rapidjson 1.1 lets the control bytes 0x1A-0x1F through,
// so whether a body was valid depended on where its strings lay in memory. Names and addresses are short;
// the scalar scan reads a catalogue as fast.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "playlist/json_rules.h"
#include "playlist/stream_list_reader.h"

namespace velto::stream_list::detail {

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
    // A repeated key's last occurrence is the one that counts, as in every other answer: null (absent) undoes
    // an earlier value.
    bool apply_null() {
        if (field_ == Field::Added) return set_added(0);
        reset_field();
        return true;
    }
    // A list or object as a field's value, with `count` members.
    void apply_container(rapidjson::SizeType count) {
        if (field_ == Field::Other) return;
        if (field_ != Field::Added) return reset_field();  // no text: as if absent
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
        if (added_bad_) return unusable(added_bad_text_);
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
        added_bad_ = false;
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
            case Field::StreamId:  // true or false: no id, as if absent
                reset_field();
                break;
            default:
                break;
        }
        return true;
    }
    void reset_field() {
        switch (field_) {
            case Field::Name:
                entry_.name.reset();
                break;
            case Field::Logo:
                entry_.logo.reset();
                break;
            case Field::Category:
                entry_.category.reset();
                break;
            case Field::StreamId:
                entry_.stream_id.reset();
                entry_.stream_id_is_number = false;
                break;
            case Field::Extension:
                entry_.extension.reset();
                break;
            default:
                break;
        }
    }
    bool set_added(qint64 value) {
        entry_.added = value;
        added_bad_ = false;
        return true;
    }
    // Judged when the entry ends: a later occurrence of the key may still give a whole number.
    bool bad_added(std::string_view text) {
        added_bad_ = true;
        added_bad_text_ = QStringLiteral("invalid literal for a whole number: '%1'")
                              .arg(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
    bool added_bad_ = false;  // the entry's `added`, as it stands, is no whole number
    QString added_bad_text_;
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

inline char* skip_json_space(char* p, char* end) {
    while (p < end && json::is_space(*p)) ++p;
    return p;
}

// The reader's own error texts, so both ways of reading describe a broken body alike.
QString error_text(rapidjson::ParseErrorCode code, std::size_t offset);
QString nul_text(std::size_t offset);

}  // namespace velto::stream_list::detail
