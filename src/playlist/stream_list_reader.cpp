#include "playlist/stream_list_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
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

// Nesting as the entry handler bounds it; nothing else of a root that is not a list counts.
class DepthHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthHandler> {
public:
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    bool open() {
        if (depth_ >= json::max_depth) return false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

// A root that is not a list makes no entries: all that counts is whether the body is JSON and, if not, the
// reader's text for where it stops being so. An error page can be as large as the download cap, so it is
// checked as it arrives instead of kept. The reader pulls its bytes and cannot stop inside a value, so it
// runs on a thread of its own, handed one piece at a time: the feeding thread waits until the piece is
// read (the pieces stay where they are and are only read) or the check has ended. Texts and offsets are
// those the reader gives for the whole body, which it reads the same way: a NUL byte ends the text.
class RootCheck {
public:
    // `offset`: where the root's first byte is in the body.
    explicit RootCheck(std::size_t offset) : tell_(offset), worker_([this] { run(); }) {}
    ~RootCheck() {
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    RootCheck(const RootCheck&) = delete;
    RootCheck& operator=(const RootCheck&) = delete;

    void feed(const char* data, std::size_t size) {
        std::unique_lock lock(mutex_);
        if (done_ || size == 0) return;
        piece_ = data;
        piece_size_ = size;
        has_piece_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return done_ || (!has_piece_ && waiting_); });
        piece_ = nullptr;
    }

    // Known not to be JSON already.
    [[nodiscard]] bool failed() {
        const std::lock_guard lock(mutex_);
        return done_ && result_.IsError();
    }

    // The body ended after `total` bytes.
    void finish(std::size_t total, Outcome& outcome) {
        {
            std::unique_lock lock(mutex_);
            ended_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return done_; });
        }
        if (result_.IsError()) {
            outcome.valid_json = false;
            outcome.json_error = error_text(result_.Code(), result_.Offset());
        } else if (stopped_at_ < total) {
            outcome.valid_json = false;
            outcome.json_error = nul_text(stopped_at_);
        }
    }

    // The reader's input, on the checking thread. Strings are read "in place" so that the reader keeps no
    // copy of them: nothing is written, and the handler never looks at their text.
    struct Stream {
        using Ch = char;
        RootCheck& check;

        Ch Peek() { return check.at_byte() ? *check.cur_ : '\0'; }
        Ch Take() {
            if (!check.at_byte()) return '\0';
            ++check.tell_;
            return *check.cur_++;
        }
        [[nodiscard]] std::size_t Tell() const { return check.tell_; }
        Ch* PutBegin() {
            put_ = 0;
            return &sink_;
        }
        void Put(Ch) { ++put_; }
        void Flush() {}
        std::size_t PutEnd(Ch*) { return put_; }

        std::size_t put_ = 0;
        Ch sink_ = 0;
    };

private:
    // Whether a byte is there to read, waiting for the next piece when this one is used up; false at the end.
    bool at_byte() {
        while (cur_ == end_) {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return has_piece_ || ended_; });
            if (!has_piece_) return false;
            cur_ = piece_;
            end_ = piece_ + piece_size_;
            has_piece_ = false;
            waiting_ = false;
        }
        return true;
    }

    void run() {
        Stream stream{*this};
        DepthHandler handler;
        rapidjson::Reader reader;
        constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
        const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
        const std::lock_guard lock(mutex_);
        result_ = result;
        stopped_at_ = tell_;
        done_ = true;
        changed_.notify_all();
    }

    // The checking thread's own.
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    std::size_t tell_;
    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* piece_ = nullptr;
    std::size_t piece_size_ = 0;
    bool has_piece_ = false;
    bool waiting_ = false;  // the checking thread has read all it was given
    bool ended_ = false;
    bool done_ = false;
    rapidjson::ParseResult result_;
    std::size_t stopped_at_ = 0;
    std::thread worker_;  // last: it starts once everything above is there
};

}  // namespace

struct IncrementalReader::State {
    enum class Phase { BeforeRoot, FirstValue, NextValue, CommaOrEnd, InElement, AfterRoot, OtherRoot, Failed };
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
    // The unfinished element's bytes from earlier pieces.
    QByteArray pending;
    std::unique_ptr<RootCheck> root_check;  // when the root is no list
    QByteArray carry;                       // the start of a UTF-8 sequence the last piece ended in
    qint64 consumed = 0;                    // bytes of the (repaired) body before the current piece
    qint64 element_offset = 0;              // where the element being scanned starts in the body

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

bool IncrementalReader::failed() const {
    return d->phase == State::Phase::Failed || (d->phase == State::Phase::OtherRoot && d->root_check->failed());
}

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
            case Phase::OtherRoot:
                s.root_check->feed(p, static_cast<std::size_t>(end - p));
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
                    // Spaces before it, in this piece or earlier ones, count in the offsets.
                    s.root_check = std::make_unique<RootCheck>(static_cast<std::size_t>(offset_of(p)));
                    s.phase = Phase::OtherRoot;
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
        case Phase::OtherRoot:
            s.root_check->finish(static_cast<std::size_t>(s.consumed), s.outcome);
            s.root_check.reset();
            s.phase = s.outcome.valid_json ? Phase::AfterRoot : Phase::Failed;
            break;
    }
    return s.outcome;
}

}  // namespace velto::stream_list
