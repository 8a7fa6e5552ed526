/*
 * Turns JSON read through simdjson's on-demand interface into Qt values or plain text. A whole
 * body goes through `parse`, which prepares it, pads it, walks it recursively into a `QJsonValue`
 * tree and then checks that nothing follows. A caller that holds a single on-demand value can take
 * its text with `text_form`, which avoids building a tree unless the value is an array or object.
 * Bad input travels as `simdjson_error` exceptions; `parse` alone catches them here, so callers of
 * the other functions must be ready for them.
 */
#include "playlist/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

#include "playlist/http_client.h"
#include "playlist/json_rules.h"

namespace velto::json {

namespace {

// A raw token from simdjson may run on through the whitespace before the next token, so the end is
// cut back to the last real character.
std::string_view trim_token(std::string_view token) {
    while (!token.empty() && is_space(token.back())) token.remove_suffix(1);
    return token;
}

[[noreturn]] void broken_string() { throw simdjson::simdjson_error(simdjson::STRING_ERROR); }

// Decodes the escapes of a string whose quotes are already gone. The result points into `scratch`
// and holds until that is next changed; `raw` must not lie in `scratch`, which is cleared first.
std::string_view unescape(std::string_view raw, std::string& scratch) {
    scratch.clear();
    scratch.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            scratch += c;
            continue;
        }
        if (++i >= raw.size()) broken_string();
        switch (raw[i]) {
            case '"':
                scratch += '"';
                break;
            case '\\':
                scratch += '\\';
                break;
            case '/':
                scratch += '/';
                break;
            case 'b':
                scratch += '\b';
                break;
            case 'f':
                scratch += '\f';
                break;
            case 'n':
                scratch += '\n';
                break;
            case 'r':
                scratch += '\r';
                break;
            case 't':
                scratch += '\t';
                break;
            case 'u': {
                const auto read4 = [&](std::size_t at) -> int {
                    if (at + 4 > raw.size()) broken_string();
                    int v = 0;
                    for (std::size_t k = at; k < at + 4; ++k) {
                        const int h = hex_value(raw[k]);
                        if (h < 0) broken_string();
                        v = v * 16 + h;
                    }
                    return v;
                };
                // `i` stands on the `u`, so the digits begin at `i + 1`. Adding 4 leaves it on the
                // last digit, and the loop's own step moves past it.
                char32_t cp = static_cast<char32_t>(read4(i + 1));
                i += 4;
                // Characters beyond U+FFFF come as two escapes, a high half and then a low half.
                if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
                    const auto low = static_cast<char32_t>(read4(i + 3));
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        // Skips the second escape only when it was used. Otherwise it stays in
                        // place and is decoded by itself in the next round, while the first half
                        // becomes U+FFFD.
                        i += 6;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
                append_utf8(scratch, cp);
                break;
            }
            default:
                broken_string();
        }
    }
    return scratch;
}

// A whole number beyond 64 bits is still a number: it is read as the nearest double, like any other.
template <typename Value>
QJsonValue number_to_qjson(Value& value) {
    switch (value.get_number_type().value()) {
        case od::number_type::signed_integer: {
            std::int64_t i = 0;
            if (value.get_int64().get(i) == simdjson::SUCCESS) return QJsonValue(static_cast<qint64>(i));
            break;
        }
        case od::number_type::unsigned_integer: {
            std::uint64_t u = 0;
            // `QJsonValue` has no unsigned 64-bit form, so values from 2^63 up become doubles and
            // may lose low digits: 18446744073709551615 is stored as 18446744073709551616.
            if (value.get_uint64().get(u) == simdjson::SUCCESS) return QJsonValue(static_cast<double>(u));
            break;
        }
        default:
            break;
    }
    return QJsonValue(value.get_double().value());
}

// Bounds the recursion, and so the stack: a container at `max_depth` is still read, one level
// deeper throws.
void enter(int depth) {
    if (depth > max_depth) throw simdjson::simdjson_error(simdjson::DEPTH_ERROR);
}

QJsonValue value_to_qjson(od::value value, int depth);

QJsonArray array_to_qjson(od::array array, int depth) {
    enter(depth);
    QJsonArray out;
    // Each element is converted before the loop advances, because an on-demand value can be read
    // only while the iterator stands on it.
    for (auto element : array) out.append(value_to_qjson(element.value(), depth + 1));
    return out;
}

QJsonObject object_to_qjson(od::object object, int depth) {
    enter(depth);
    QJsonObject out;
    for (auto field : object) {
        od::field f = take_field(field);
        const std::string_view key = f.unescaped_key().value();
        // The key has to be read before the value, as the input is walked forwards. When a key
        // repeats, `insert` replaces the earlier value, so the last one wins.
        out.insert(from_utf8(key), value_to_qjson(f.value(), depth + 1));
    }
    return out;
}

QJsonValue value_to_qjson(od::value value, int depth) {
    switch (value.type().value()) {
        case od::json_type::array:
            return array_to_qjson(value.get_array().value(), depth);
        case od::json_type::object:
            return object_to_qjson(value.get_object().value(), depth);
        case od::json_type::number:
            return number_to_qjson(value);
        case od::json_type::string:
            return QJsonValue(from_utf8(value.get_string().value()));
        case od::json_type::boolean:
            return QJsonValue(value.get_bool().value());
        case od::json_type::null:
            // `type()` judges by the first character alone, so a misspelt token such as `nul` also
            // arrives here and must be refused.
            if (!value.is_null().value()) throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
            return QJsonValue(QJsonValue::Null);
    }
    return {};
}

}  // namespace

PaddedBody::PaddedBody(const QByteArray& body) : body_(body) {
    // simdjson reads past the end of its input, so a body with too little spare capacity is
    // copied. With 1000 bytes in a capacity of 1040 only 40 are spare, fewer than the padding, and
    // the copy is made. Both sides are signed, so a capacity below the size also leads to a copy.
    if (body.capacity() - body.size() < static_cast<qsizetype>(simdjson::SIMDJSON_PADDING)) {
        copy_ = simdjson::padded_string(body.constData(), static_cast<size_t>(body.size()));
        copied_ = true;
    }
}

// The view owns nothing: this object must outlive every document and string view read through it.
simdjson::padded_string_view PaddedBody::view() const {
    if (copied_) return simdjson::padded_string_view(copy_);
    return simdjson::padded_string_view(body_.constData(), static_cast<size_t>(body_.size()),
                                        static_cast<size_t>(body_.capacity()));
}

std::string_view string_content(od::value& value, std::string& scratch) {
    std::string_view raw = trim_token(value.raw_json_token());
    // The size test catches a lone quote, which would pass as both the opening and the closing
    // one.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') broken_string();
    raw = raw.substr(1, raw.size() - 2);
    // Without a backslash the content is already final, so the view points straight into the body
    // and `scratch` is left alone.
    if (raw.find('\\') == std::string_view::npos) return raw;
    return unescape(raw, scratch);
}

// Gives the digits as written rather than a reformatted number: `1.50` stays `1.50`, and a long id
// loses nothing to rounding.
std::string_view number_text(od::value& value) {
    const std::string_view raw = trim_token(value.raw_json_token());
    (void)value.get_double().value();  // validates the token, also of a whole number beyond 64 bits
    return raw;
}

// Depending on the type, the result points into the body, into `scratch` or at a literal, so use
// or copy it before `scratch` is reused.
std::string_view text_form(od::value& value, std::string& scratch) {
    switch (value.type().value()) {
        case od::json_type::string:
            return string_content(value, scratch);
        case od::json_type::number:
            return number_text(value);
        case od::json_type::boolean:
            return value.get_bool().value() ? "true" : "false";
        case od::json_type::null:
            (void)value.is_null();
            return "null";
        case od::json_type::array:
        case od::json_type::object: {
            // Bodies are depth-checked before they are read; the count here only has to stay bounded.
            const QJsonValue v = to_qjson(value, 1);
            // The text must move into `scratch`, because the strings made on this line are
            // temporaries and a view of them would dangle.
            scratch = compact(v).toStdString();
            return scratch;
        }
    }
    return {};
}

QJsonValue to_qjson(od::value value, int depth) { return value_to_qjson(value, depth); }

// The root has its own switch because simdjson does not hand out a scalar document as a `value`.
// The outermost container counts as depth 1.
QJsonValue to_qjson(od::document& document) {
    QJsonValue out;
    switch (document.type().value()) {
        case od::json_type::array:
            out = array_to_qjson(document.get_array().value(), 1);
            break;
        case od::json_type::object:
            out = object_to_qjson(document.get_object().value(), 1);
            break;
        case od::json_type::number:
            out = number_to_qjson(document);
            break;
        case od::json_type::string:
            out = QJsonValue(from_utf8(document.get_string().value()));
            break;
        case od::json_type::boolean:
            out = QJsonValue(document.get_bool().value());
            break;
        case od::json_type::null:
            if (!document.is_null().value()) throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
            out = QJsonValue(QJsonValue::Null);
            break;
    }
    expect_end(document);
    return out;
}

void expect_end(od::document& document) {
    // The location is out of bounds only once every token has been consumed, so call this after
    // the root value was read in full. For `[1] 2` the `2` is still ahead and the document is
    // refused.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) {
        throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
    }
}

std::optional<QJsonValue> parse(const QByteArray& body, QString* error) {
    QByteArray prepared = body;  // shared until the repair has to change it
    if (const auto malformed = prepare(prepared)) {
        if (error) *error = *malformed;
        return std::nullopt;
    }
    try {
        // The document reads from both the padded body and the parser, so all three stay alive
        // until the tree, which holds its own data, is built.
        const PaddedBody padded(prepared);
        od::parser parser;
        od::document document = parser.iterate(padded.view()).value();
        return to_qjson(document);
    } catch (const simdjson::simdjson_error& e) {
        if (error) *error = QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

QString compact(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        default: {
            // Wrap the scalar in an array and strip the brackets, so strings get JSON quoting and escapes.
            const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            // For the string `a` the array text is `["a"]`, five bytes; taking three from position
            // 1 leaves `"a"` with its quotes.
            return QString::fromUtf8(text.mid(1, text.size() - 2));
        }
    }
}

}  // namespace velto::json
