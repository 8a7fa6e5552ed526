#include "playlist/stream_list_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "playlist/json_rules.h"
#include "playlist/stream_list_handler.h"

namespace velto::stream_list {

using detail::error_text;
using detail::Handler;
using detail::nul_text;
using detail::skip_json_space;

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
