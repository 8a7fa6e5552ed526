#pragma once

// Internal to the playlist sources: reads a catalogue stream list (a JSON array of flat objects) in one
// pass over the answer's own buffer, without building a document or an index of it.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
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
    // Entries beyond this many are not made: the first of them is unusable (too_many_records_text).
    std::size_t max_entries = max_list_records;
};

struct Outcome {
    bool valid_json = true;       // false: the body is not valid JSON (nothing of it may be kept)
    QString json_error;           // why, when it is not
    std::optional<QString> stop;  // the first unusable entry (valid JSON), after which entries are ignored
    std::size_t stop_index = 0;
    bool was_array = false;
};

using EntryFn = std::function<void(const Entry&)>;

// Calls `on_entry` for each entry in order until one is unusable (not an object, an `added` that is no
// whole number); reads on to the end in any case, so a broken body is told from a bad entry. The body
// is changed in place (UTF-8 repaired, unescaped texts). Reads by the rules of json_rules.h: nesting
// deeper than json::max_depth makes the body invalid JSON.
Outcome read(QByteArray& body, const Keys& keys, const EntryFn& on_entry);

// The same reading, fed piece by piece while the answer arrives: each entry is made as soon as its last
// byte is in, and only the unfinished entry is kept between pieces. Entries, outcome and error texts are
// those `read` gives for the whole body, UTF-8 repair and depth bound included. A body whose root is not a
// list is only checked as it arrives (on a thread of its own), not kept.
class IncrementalReader {
public:
    IncrementalReader(const Keys& keys, EntryFn on_entry);
    ~IncrementalReader();
    IncrementalReader(const IncrementalReader&) = delete;
    IncrementalReader& operator=(const IncrementalReader&) = delete;

    // The next piece of the body. It is changed in place, and data[size] must be writable (it is put back):
    // the HTTP helper's pieces have that spare room.
    void feed(char* data, qsizetype size);
    // The body is complete; the outcome of the whole of it.
    [[nodiscard]] Outcome finish();

    // Already known not to be JSON: later pieces are only counted.
    [[nodiscard]] bool failed() const;

    struct State;

private:
    std::unique_ptr<State> d;
};

}  // namespace velto::stream_list
