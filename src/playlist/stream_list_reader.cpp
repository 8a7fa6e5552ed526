#include "playlist/stream_list_reader.h"

#define RAPIDJSON_SSE2
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "playlist/json_rules.h"

namespace velto::stream_list {

namespace {

enum class Field { Other, Name, Logo, Category, Added, StreamId, Extension };

class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    Handler(const Keys& keys, const std::function<void(const Entry&)>& on_entry, Outcome& outcome)
        : keys_(keys), on_entry_(on_entry), outcome_(outcome) {}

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
        return scalar([&] {
            const std::string_view v(text, length);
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
        });
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return scalar([&] {
            const std::string_view v(text, length);
            switch (field_) {
                case Field::Added: {
                    // A number is always a whole number once truncated; beyond 64 bits it gets the nearest end.
                    if (v.find_first_of(".eE") == std::string_view::npos) {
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
        });
    }
    bool Bool(bool b) {
        return scalar([&] { return field_ == Field::Added ? set_added(b ? 1 : 0) : set_text(b ? "true" : "false"); });
    }
    bool Null() {
        // null counts as absent: a null entry is no entry, a null field no field.
        if (depth_ == 1) {
            ++index_;
            return true;
        }
        return scalar([&] {
            if (field_ == Field::Added) return set_added(0);
            return true;
        });
    }

private:
    Field identify(std::string_view key) const {
        if (key == "name") return Field::Name;
        if (key == keys_.logo) return Field::Logo;
        if (key == "category_id") return Field::Category;
        if (key == keys_.added) return Field::Added;
        if (key == keys_.stream_id) return Field::StreamId;
        if (key == "container_extension") return Field::Extension;
        return Field::Other;
    }

    bool active() const { return !outcome_.stop.has_value(); }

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
            entry_ = Entry{};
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
            if (nested_field_ == Field::Added && active()) {
                // An empty list or object is "empty", anything else is no whole number.
                if (count == 0)
                    set_added(0);
                else
                    bad_added("(a non-empty list or object)");
            }
            nested_field_ = Field::Other;
        } else if (depth_ == 1) {
            if (array_entry_ && count > 0) unusable(QStringLiteral("a list entry is not a JSON object"));
            if ((in_object_ || array_entry_) && active() && outcome_.was_array) on_entry_(entry_);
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
    const std::function<void(const Entry&)>& on_entry_;
    Outcome& outcome_;
    Entry entry_;
    Field field_ = Field::Other;
    Field nested_field_ = Field::Other;
    int depth_ = 0;
    std::size_t index_ = 0;
    bool in_object_ = false;
    bool array_entry_ = false;
    bool too_deep_ = false;
};

}  // namespace

Outcome read(QByteArray& body, const Keys& keys, const std::function<void(const Entry&)>& on_entry) {
    json::repair_utf8(body);
    Outcome outcome;
    Handler handler(keys, on_entry, outcome);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(body.data());
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (result.IsError() && handler.too_deep()) {
        outcome.valid_json = false;
        outcome.json_error = QStringLiteral("%1 (at byte %2)").arg(json::too_deep_text()).arg(result.Offset());
    } else if (result.IsError()) {
        outcome.valid_json = false;
        outcome.json_error = QStringLiteral("%1 (at byte %2)")
                                 .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                                 .arg(result.Offset());
    } else if (static_cast<qsizetype>(stream.Tell()) < body.size()) {
        // A NUL byte ends the text for the reader; whatever follows it is not JSON.
        outcome.valid_json = false;
        outcome.json_error = QStringLiteral("unexpected NUL byte at byte %1").arg(stream.Tell());
    }
    return outcome;
}

}  // namespace velto::stream_list
