#pragma once

// Internal to the playlist sources: the fast JSON reader and the helpers shared by the loaders.

#include <simdjson.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "playlist/json_rules.h"

namespace velto::json {

namespace od = simdjson::ondemand;

// Valid JSON of a shape the caller cannot use (an element that is not an object, an `added` text that is
// not a number, ...). Kept apart from simdjson_error, which means the body is not valid JSON.
class ShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body as the reader wants it: in place when it has the spare capacity after its end (the HTTP helper
// leaves it), else one padded copy.
class PaddedBody {
public:
    explicit PaddedBody(const QByteArray& body);
    [[nodiscard]] simdjson::padded_string_view view() const;

private:
    const QByteArray& body_;
    simdjson::padded_string copy_;
    bool copied_ = false;
};

[[nodiscard]] inline QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The contents of a string value, unescaped; a view into the body when there is nothing to unescape,
// else into `scratch`. Throws simdjson_error for a broken escape.
[[nodiscard]] std::string_view string_content(od::value& value, std::string& scratch);
// The text form of a scalar: a string's contents, a number as the server wrote it, "true", "false",
// "null"; the compact JSON text of an array or object.
[[nodiscard]] std::string_view text_form(od::value& value, std::string& scratch);
// A number's text as written, validated.
[[nodiscard]] std::string_view number_text(od::value& value);

// The decoded value; `depth` is the nesting level of `value` itself (1 for an element of the root).
// Throws simdjson_error (DEPTH_ERROR) for containers nested deeper than max_depth.
[[nodiscard]] QJsonValue to_qjson(od::value value, int depth);
[[nodiscard]] QJsonValue to_qjson(od::document& document);

// The whole body decoded by the rules of json_rules.h, or nullopt with a description when it is not
// valid JSON or nests too deeply.
[[nodiscard]] std::optional<QJsonValue> parse(const QByteArray& body, QString* error = nullptr);

// Throws when something follows the value just read.
void expect_end(od::document& document);

// The field an object iteration step yields; throws when the body is broken there.
[[nodiscard]] inline od::field take_field(simdjson::simdjson_result<od::field>& result) {
    od::field field;
    if (const auto error = std::move(result).get(field)) throw simdjson::simdjson_error(error);
    return field;
}

// Compact JSON text of any value (scalars included).
[[nodiscard]] QString compact(const QJsonValue& value);

}  // namespace velto::json
