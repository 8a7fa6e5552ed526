#pragma once

// Internal to the playlist sources: the rules every JSON answer of a server is read by, whichever parser
// reads it (the document reader of small answers, the streaming reader of stream lists).
//   - Containers nest at most `max_depth` levels; a deeper answer is malformed, like any text that is not
//     JSON (the parsers recurse, and a hostile answer of a few kilobytes of "[" would exhaust the stack).
//   - Bytes that are not well-formed UTF-8 become U+FFFD and the rest of the answer is read.
//   - null counts as absent; [] where an object is expected counts as an empty object (the loaders apply
//     this one, field by field).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

namespace velto::json {

inline constexpr int max_depth = 64;

// The pieces of JSON text both readers take apart by hand.
constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of a hexadecimal digit; -1 for any other byte.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the UTF-8 form of a code point.
inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Replaces every maximal ill-formed subsequence by U+FFFD (the replacement practice of the Unicode
// standard and of Qt's decoder). Returns true when anything was replaced. A well-formed body (the usual
// case) is checked at memory speed and left untouched; a repaired one keeps spare capacity for the parser.
bool repair_utf8(QByteArray& bytes);

// Length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence, for readers that
// repair a body piece by piece as it arrives: repair [0, n) now, keep the rest for the next piece.
[[nodiscard]] std::size_t complete_utf8_prefix(QByteArrayView bytes);

// Whether arrays and objects nest at most `max_depth` levels (brackets inside strings do not count).
[[nodiscard]] bool depth_within_limit(QByteArrayView body);

// Text of the failure a too deeply nested answer is reported with.
[[nodiscard]] QString too_deep_text();

// Both rules for a body about to be read as a whole: the UTF-8 repair, then the depth check. nullopt when
// the body may be read; otherwise why it is malformed.
[[nodiscard]] std::optional<QString> prepare(QByteArray& body);

}  // namespace velto::json
