#pragma once

// Internal to the playlist sources: reads a catalogue stream list (a JSON array of flat objects) in one
// pass over the answer's own buffer, without building a document or an index of it.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "playlist/channel.h"

namespace velto::stream_list {

// The fields of one list entry that the loaders use; views into the answer buffer, valid during the call.
struct Entry {
    std::optional<std::string_view> name;
    std::optional<std::string_view> logo;
    std::optional<std::string_view> category;  // text form: a text unchanged, a number as written
    std::optional<std::string_view> stream_id;
    bool stream_id_is_number = false;
    std::optional<std::string_view> extension;
    qint64 added = 0;
};

struct Keys {
    std::string_view logo;
    std::string_view added;
    std::string_view stream_id;
};

struct Outcome {
    bool valid_json = true;       // false: the body is not valid JSON (nothing of it may be kept)
    QString json_error;           // why, when it is not
    std::optional<QString> stop;  // the first unusable entry (valid JSON), after which entries are ignored
    std::size_t stop_index = 0;
    bool was_array = false;
};

// Calls `on_entry` for each entry in order until one is unusable (not an object, an `added` that is no
// whole number); reads on to the end in any case, so a broken body is told from a bad entry. The body
// is changed in place (UTF-8 repaired, unescaped texts). Reads by the rules of json_rules.h: nesting
// deeper than json::max_depth makes the body invalid JSON.
Outcome read(QByteArray& body, const Keys& keys, const std::function<void(const Entry&)>& on_entry);

}  // namespace velto::stream_list
