#include "playlist/channel.h"

#include <QJsonValue>
#include <QMetaType>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "playlist/huge_pages.h"
#include "shell/log.h"

namespace velto {

// Bump allocation in growing chunks; nothing is freed before the whole arena goes.
class ChannelArena {
public:
    ChannelArena() = default;
    ChannelArena(const ChannelArena&) = delete;
    ChannelArena& operator=(const ChannelArena&) = delete;
    ~ChannelArena() {
        for (const auto& [chunk, size] : chunks_) huge_pages::release(chunk, size);
    }

    void* allocate(std::size_t size, std::size_t alignment) {
        std::size_t at = (used_ + alignment - 1) & ~(alignment - 1);
        if (!current_ || at + size > capacity_) {
            next_chunk(size);
            at = 0;
        }
        used_ = at + size;
        return current_ + at;
    }

    // The logo addresses of one load mostly differ in their last segment only ("http://host/images/movie/"
    // then a file name): the part up to the last slash is kept once here, and a record keeps its index and
    // the rest, a sixth of a record's memory. A part is shared from the second record in a row that has
    // it on, so addresses that share nothing cost nothing here. Returns the index (0: nothing shared) and
    // sets `rest` to what the record keeps.
    std::uint16_t share_logo_prefix(std::string_view logo, std::string_view* rest) {
        *rest = logo;
        const std::size_t slash = logo.rfind('/');
        if (slash == std::string_view::npos || slash + 1 < min_shared_prefix) return 0;
        const std::string_view prefix = logo.substr(0, slash + 1);
        std::uint16_t index = 0;
        if (last_prefix_ != 0 && logo_prefixes_[last_prefix_] == prefix) {
            index = last_prefix_;
        } else if (const auto found = prefix_index_.find(prefix); found != prefix_index_.end()) {
            index = found->second;
        } else if (prefix == unshared_ && logo_prefixes_.size() <= max_prefix_index) {
            index = static_cast<std::uint16_t>(logo_prefixes_.size());
            logo_prefixes_.emplace_back(prefix);
            prefix_index_.emplace(logo_prefixes_.back(), index);
            unshared_.clear();
        } else {
            unshared_.assign(prefix);
            return 0;
        }
        last_prefix_ = index;
        *rest = logo.substr(slash + 1);
        return index;
    }
    [[nodiscard]] std::string_view logo_prefix(std::uint16_t index) const { return logo_prefixes_[index]; }

private:
    static constexpr std::size_t min_shared_prefix = 8;
    static constexpr std::size_t max_prefix_index = 0xffff;

    static constexpr std::size_t first_chunk = std::size_t(64) << 10;
    static constexpr std::size_t last_chunk = std::size_t(8) << 20;

    void next_chunk(std::size_t at_least) {
        const std::size_t size =
            std::max(at_least, std::min(last_chunk, chunks_.empty() ? first_chunk : capacity_ * 2));
        void* chunk = huge_pages::allocate(size);
        chunks_.emplace_back(chunk, size);
        current_ = static_cast<char*>(chunk);
        capacity_ = size;
        used_ = 0;
    }

    std::vector<std::pair<void*, std::size_t>> chunks_;
    // A deque: its texts stay where they are as it grows, so the index can view them.
    std::deque<std::string> logo_prefixes_{std::string()};
    std::unordered_map<std::string_view, std::uint16_t> prefix_index_;
    std::string unshared_;  // the last part seen once and not shared yet
    std::uint16_t last_prefix_ = 0;
    char* current_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

ChannelContext::ChannelContext() : arena(std::make_unique<ChannelArena>()) {}
ChannelContext::~ChannelContext() = default;

namespace {

// Allocates a record's control block in the context's arena. The block holds one reference to the context,
// taken with its memory and given back when its memory is released: the record itself may have dropped its
// own reference before, and the arena must outlive the block. Copies of the allocator (the standard library
// makes several per record) count nothing: counting them cost four atomic operations per record.
template <typename T>
struct ArenaAllocator {
    using value_type = T;
    ChannelContext* context;

    explicit ArenaAllocator(ChannelContext* c) : context(c) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : context(other.context) {}  // NOLINT: rebinding

    T* allocate(std::size_t n) {
        T* memory = static_cast<T*>(context->arena->allocate(n * sizeof(T), alignof(T)));
        context->ref.ref();
        return memory;
    }
    void deallocate(T*, std::size_t) noexcept {
        // Nothing of the block is touched after this: the standard library destroys it before, from a copy
        // of this allocator that lives on its own stack.
        if (!context->ref.deref()) delete context;
    }
    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return context == other.context;
    }
};

}  // namespace

struct Channel::Extras {
    std::optional<QString> group;
    std::optional<QString> stream_type;
    std::optional<QVariant> stream_id;  // a value that is neither a number nor a text
    QVariant rating;
    QVariant genre;
    std::optional<QString> plot;
    std::optional<QString> duration;
};

namespace {

[[maybe_unused]] const int channel_ptr_type_id = qRegisterMetaType<ChannelPtr>();

constexpr int field_count = 5;  // name, url tail, logo, stream id, tvg-id

void put_varint(char*& out, std::size_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
}

std::size_t varint_size(std::size_t value) {
    std::size_t bytes = 1;
    for (; value >= 0x80; value >>= 7) ++bytes;
    return bytes;
}

std::size_t get_varint(const char*& in) {
    std::size_t value = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*in++);
        value |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
        shift += 7;
    }
}

std::string_view view_of(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

QString from_view(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

Channel::Kind kind_of(const QString& type) {
    if (type == QLatin1String("live")) return Channel::Kind::Live;
    if (type == QLatin1String("movie")) return Channel::Kind::Movie;
    if (type == QLatin1String("series_stub")) return Channel::Kind::SeriesStub;
    if (type == QLatin1String("series_episode")) return Channel::Kind::SeriesEpisode;
    return Channel::Kind::Other;
}

// Truncated toward zero; a number beyond the 64-bit range is still a number and gets the nearest end.
std::optional<qint64> whole_from_double(double d) {
    if (std::isnan(d)) return std::nullopt;
    const double t = std::trunc(d);
    if (t < -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    if (t >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(t);
}

}  // namespace

std::optional<qint64> Channel::parse_whole_number(std::string_view text, bool saturate) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    quint64 value = 0;
    if (text.size() <= 18) {
        // Below 10^18, far from the 64-bit range: no check per digit (a catalogue has one such number per
        // record, and the check's division was most of the time spent here).
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<quint64>(c - '0');
        }
        return negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    }
    const quint64 limit =
        negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<quint64>(c - '0');
        if (overflow || value > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (overflow) {
        if (!saturate) return std::nullopt;
        value = limit;
    }
    if (negative) return value == limit ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(value);
    return static_cast<qint64>(value);
}

qint64 Channel::convert_added(const QVariant& value) {
    const auto fail = [&](const QString& shown) -> qint64 {
        throw ChannelError(QStringLiteral("invalid literal for a whole number: '%1'").arg(shown).toStdString());
    };
    if (!value.isValid() || value.isNull()) return 0;
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return value.toLongLong();
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = value.toULongLong();
            return static_cast<qint64>(std::min<qulonglong>(u, quint64(std::numeric_limits<qint64>::max())));
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const auto whole = whole_from_double(value.toDouble());
            return whole ? *whole : fail(value.toString());
        }
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toString().toUtf8();
            if (bytes.isEmpty()) return 0;
            const auto whole = parse_whole_number(view_of(bytes), true);
            return whole ? *whole : fail(value.toString());
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            if (value.toList().isEmpty()) return 0;
            return fail(QStringLiteral("(list)"));
        case QMetaType::QVariantMap:
            if (value.toMap().isEmpty()) return 0;
            return fail(QStringLiteral("(map)"));
        default:
            break;
    }
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return convert_added(value.value<QJsonValue>().toVariant());
    return fail(value.toString());
}

void Channel::fill(const Compact& parts) {
    const bool in_arena = parts.in_arena && context_ && context_->arena;
    std::string_view logo = parts.logo.value_or(std::string_view());
    if (in_arena && parts.logo) logo_prefix_ = context_->arena->share_logo_prefix(*parts.logo, &logo);
    const std::string_view fields[field_count] = {parts.name, parts.url_tail, logo, parts.stream_id, parts.tvg_id};
    // Exactly what is written: the bytes and their lengths' varints. (Room for the longest varint of each
    // length left some twenty bytes unused in every record, a tenth of a record's memory.)
    std::size_t total = 0;
    for (const auto& f : fields) total += f.size() + varint_size(f.size());
    char* out = nullptr;
    if (in_arena) {
        out = static_cast<char*>(context_->arena->allocate(total, 1));
    } else {
        out = new char[total];
        owns_text_ = true;
    }
    text_ = out;
    for (const auto& f : fields) put_varint(out, f.size());
    for (const auto& f : fields) {
        if (!f.empty()) std::memcpy(out, f.data(), f.size());
        out += f.size();
    }
    has_logo_ = parts.logo.has_value();
    added_ = parts.added;
    group_ = parts.group;
    kind_ = parts.kind;
    id_kind_ = parts.id_kind;
    prefix_ = parts.prefix;
}

std::string_view Channel::field(int index) const {
    const char* in = text_;
    std::size_t lengths[field_count];
    for (auto& l : lengths) l = get_varint(in);
    for (int i = 0; i < index; ++i) in += lengths[i];
    return {in, lengths[index]};
}

Channel::Channel(QExplicitlySharedDataPointer<const ChannelContext> context, const Compact& parts)
    : context_(std::move(context)) {
    fill(parts);
}

Channel::Channel(BorrowedContext context, const Compact& parts)
    : context_(context.context, QAdoptSharedDataTag{}), borrows_context_(true) {
    try {
        fill(parts);
    } catch (...) {
        (void)context_.take();  // the reference was never this record's to give back
        throw;
    }
}

Channel::Channel(QExplicitlySharedDataPointer<const ChannelContext> context, const Compact& parts, const QString& group,
                 const QString& plot, const QString& duration)
    : context_(std::move(context)), extras_(std::make_unique<Extras>()) {
    fill(parts);
    extras_->group = group;
    extras_->plot = plot;
    extras_->duration = duration;
}

Channel::Channel(const QString& name, const QString& url, const QString& group, const std::optional<QString>& logo,
                 const QString& stream_type, const QVariant& added, const QVariant& stream_id, const QVariant& rating,
                 const std::optional<QString>& plot, const QVariant& genre, const std::optional<QString>& duration)
    : extras_(std::make_unique<Extras>()) {
    const QByteArray name8 = name.toUtf8();
    const QByteArray url8 = url.toUtf8();
    const QByteArray logo8 = logo ? logo->toUtf8() : QByteArray();
    QByteArray id8;
    Compact parts;
    parts.name = view_of(name8);
    parts.url_tail = view_of(url8);
    if (logo) parts.logo = view_of(logo8);
    parts.kind = kind_of(stream_type);
    parts.added = convert_added(added);
    switch (stream_id.metaType().id()) {
        case QMetaType::UnknownType:
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray:
            id8 = stream_id.toString().toUtf8();
            parts.id_kind = IdKind::Text;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            id8 = stream_id.toString().toLatin1();
            parts.id_kind = IdKind::Number;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            id8 = QByteArray::number(stream_id.toDouble(), 'g', 17);
            parts.id_kind = IdKind::Number;
            break;
        default:
            extras_->stream_id = stream_id;
            break;
    }
    parts.stream_id = view_of(id8);
    fill(parts);
    extras_->group = group;
    if (parts.kind == Kind::Other) extras_->stream_type = stream_type;
    extras_->rating = rating;
    extras_->genre = genre;
    extras_->plot = plot;
    extras_->duration = duration;
}

Channel::~Channel() {
    if (owns_text_) delete[] text_;
    if (borrows_context_) (void)context_.take();
}

std::shared_ptr<const Channel> make_arena_channel(const QExplicitlySharedDataPointer<ChannelContext>& context,
                                                  const Channel::Compact& parts) {
    Channel::Compact in_arena = parts;
    in_arena.in_arena = true;
    // One reference per record, the control block's: a second one for the record itself was a second locked
    // instruction per record, each waiting for the stores of the record before it to land in memory.
    return std::allocate_shared<Channel>(ArenaAllocator<Channel>(context.data()),
                                         Channel::BorrowedContext{context.data()}, in_arena);
}

QString Channel::name() const { return from_view(field(0)); }

QString Channel::url() const {
    const QString tail = from_view(field(1));
    if (!context_ || prefix_ == ChannelContext::None) return tail;
    return context_->prefixes[prefix_] + tail;
}

QString Channel::group() const {
    if (extras_ && extras_->group) return *extras_->group;
    if (context_ && group_ < static_cast<std::uint32_t>(context_->groups.size())) return context_->groups[group_];
    return QStringLiteral("Uncategorized");
}

std::optional<QString> Channel::logo() const {
    if (!has_logo_) return std::nullopt;
    const std::string_view rest = field(2);
    if (logo_prefix_ == 0) return from_view(rest);
    const std::string_view prefix = context_->arena->logo_prefix(logo_prefix_);
    QByteArray whole;
    whole.reserve(static_cast<qsizetype>(prefix.size() + rest.size()));
    whole.append(prefix.data(), static_cast<qsizetype>(prefix.size()));
    whole.append(rest.data(), static_cast<qsizetype>(rest.size()));
    return QString::fromUtf8(whole);
}

QString Channel::stream_type() const {
    switch (kind_) {
        case Kind::Live:
            return QStringLiteral("live");
        case Kind::Movie:
            return QStringLiteral("movie");
        case Kind::SeriesStub:
            return QStringLiteral("series_stub");
        case Kind::SeriesEpisode:
            return QStringLiteral("series_episode");
        case Kind::Other:
            break;
    }
    return extras_ && extras_->stream_type ? *extras_->stream_type : QString();
}

qint64 Channel::added() const { return added_; }

QVariant Channel::stream_id() const {
    if (extras_ && extras_->stream_id) return *extras_->stream_id;
    const std::string_view id = field(3);
    switch (id_kind_) {
        case IdKind::Absent:
            return {};
        case IdKind::Text:
            return from_view(id);
        case IdKind::Number: {
            if (const auto whole = parse_whole_number(id);
                whole && id.find_first_of(" \t+") == std::string_view::npos) {
                return QVariant::fromValue<qlonglong>(*whole);
            }
            bool ok = false;
            const double d = QByteArray(id.data(), static_cast<qsizetype>(id.size())).toDouble(&ok);
            return ok ? QVariant(d) : QVariant(from_view(id));
        }
    }
    return {};
}

QVariant Channel::rating() const { return extras_ ? extras_->rating : QVariant(); }

std::optional<QString> Channel::plot() const { return extras_ ? extras_->plot : std::nullopt; }

QVariant Channel::genre() const { return extras_ ? extras_->genre : QVariant(); }

std::optional<QString> Channel::duration() const { return extras_ ? extras_->duration : std::nullopt; }

QString Channel::tvg_id() const { return from_view(field(4)); }

QString Channel::to_string() const { return QStringLiteral("<Channel: %1 | %2>").arg(name(), group()); }

namespace {

constexpr qsizetype max_remembered_segments = 1024;

struct RememberedSecrets {
    std::shared_mutex lock;
    QStringList segments;  // "/" and the password, as written and percent-encoded
    std::atomic<bool> any{false};
    bool full_told = false;
};

RememberedSecrets& remembered_secrets() {
    static RememberedSecrets secrets;
    return secrets;
}

// Ranges of a text to be masked, found left to right without overlapping, applied in one pass: replacing
// them one by one copied the rest of the text each time, and a hostile answer of a few megabytes with a
// match every few bytes then took hours.
class Masks {
public:
    void add(qsizetype start, qsizetype end) { ranges_.append({start, end}); }
    void apply(QString& text, const QString& stars) {
        if (ranges_.isEmpty()) return;
        QString out;
        out.reserve(text.size() + ranges_.size() * stars.size());
        qsizetype from = 0;
        for (const auto& [start, end] : std::as_const(ranges_)) {
            out += QStringView(text).mid(from, start - from);
            out += stars;
            from = end;
        }
        out += QStringView(text).mid(from);
        text = std::move(out);
        ranges_.clear();
    }

private:
    QList<std::pair<qsizetype, qsizetype>> ranges_;
};

// Whether `text` holds `segment` at `at`. The hexadecimal digits of a percent escape match in either case:
// a playlist may write "%2f" where the password's encoding has "%2F".
bool holds_segment_at(QStringView text, qsizetype at, QStringView segment) {
    if (at < 0 || at + segment.size() > text.size()) return false;
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const QChar a = text[at + i];
        const QChar b = segment[i];
        if (a == b) continue;
        const bool escape_digit = (i >= 1 && segment[i - 1] == QLatin1Char('%')) ||
                                  (i >= 2 && segment[i - 2] == QLatin1Char('%') && segment[i - 1] != QLatin1Char('%'));
        const char16_t lower_b = b.toLower().unicode();
        if (!escape_digit || lower_b < u'a' || lower_b > u'f' || a.toLower() != b.toLower()) return false;
    }
    return true;
}

// The next place at or after `from` where `text` holds `segment` (escapes in either case), or -1.
qsizetype find_segment(const QString& text, const QString& segment, qsizetype from) {
    if (!segment.contains(QLatin1Char('%'))) return text.indexOf(segment, from);
    for (qsizetype at = text.indexOf(segment, from, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(segment, at + 1, Qt::CaseInsensitive)) {
        if (holds_segment_at(text, at, segment)) return at;
    }
    return -1;
}

// Masks every path segment of `out` that is one of the remembered passwords: after a "/", before a "/", "?",
// "#", white space or the end.
void mask_remembered_segments(QString& out, const QString& stars) {
    RememberedSecrets& secrets = remembered_secrets();
    if (!secrets.any.load(std::memory_order_acquire)) return;
    std::shared_lock guard(secrets.lock);
    Masks masks;
    for (const QString& segment : std::as_const(secrets.segments)) {
        for (qsizetype at = find_segment(out, segment, 0); at >= 0;) {
            const qsizetype start = at + 1;
            const qsizetype end = at + segment.size();
            if (end < out.size()) {
                const QChar next = out[end];
                if (next != QLatin1Char('/') && next != QLatin1Char('?') && next != QLatin1Char('#') &&
                    !next.isSpace()) {
                    at = find_segment(out, segment, at + 1);
                    continue;
                }
            }
            masks.add(start, end);
            at = find_segment(out, segment, end);  // the next segment may start at this one's closing slash
        }
        masks.apply(out, stars);
    }
}

}  // namespace

void remember_secret(const QString& password) {
    if (password.isEmpty()) return;
    // Masking such a word as a segment would hide the very word the path rule of mask_credentials looks for,
    // and with it the password after it.
    for (const QLatin1String marker : {QLatin1String("live"), QLatin1String("movie"), QLatin1String("series")}) {
        if (password == marker) return;
    }
    RememberedSecrets& secrets = remembered_secrets();
    std::unique_lock guard(secrets.lock);
    // Kept with their slash: masking runs for every record when the catalogue is indexed.
    for (const QString& form : {password, QString::fromLatin1(QUrl::toPercentEncoding(password))}) {
        const QString segment = QLatin1Char('/') + form;
        if (secrets.segments.contains(segment)) continue;
        // Every mask looks for each of them: a run that reads playlist after hostile playlist must not make
        // masking, and with it the indexing of a catalogue, ever slower.
        if (secrets.segments.size() >= max_remembered_segments) {
            if (!std::exchange(secrets.full_told, true))
                log_line(QStringLiteral("DEBUG: No more passwords are remembered for masking in this run"));
            break;
        }
        secrets.segments.append(segment);
    }
    secrets.any.store(true, std::memory_order_release);
}

QString too_many_records_text() {
    return QStringLiteral("more than %1 entries; the rest is not read").arg(max_list_records);
}

QString mask_credentials(const QString& text) {
    static const QString stars = QStringLiteral("***");
    QString out = text;
    mask_remembered_segments(out, stars);

    // Series stub: "{server}|||{username}|||{password}|||{series_id}". Separators are found left to right
    // without overlapping, so a run of four to eight bars is not mistaken for two separators. A user name
    // or password may itself hold "|||" (or end in bars): then everything from the second separator to the
    // last one is the password as far as anyone can tell, and all of it is masked. The result keeps the
    // four-field form that stored favorites rely on.
    static const QString bars = QStringLiteral("|||");
    if (const qsizetype first = out.indexOf(bars); first >= 0) {
        const qsizetype second = out.indexOf(bars, first + bars.size());
        const qsizetype last = out.lastIndexOf(bars);
        if (second >= 0 && last >= second + bars.size()) {
            const qsizetype start = second + bars.size();
            out.replace(start, last - start, stars);
        }
    }

    // Query form: the value after every "password=" up to "&", white space or the end. The same inside an
    // address carried as a query value of another ("...?orig=http%3A%2F%2Fh%2Fp%3Fpassword%3Ds3cret%26x"),
    // as ISP landing pages and some redirects do, once or twice encoded: the "=" and the "&" are encoded
    // there like the rest.
    static const QString key = QStringLiteral("password");
    static const QLatin1String equals[] = {QLatin1String("="), QLatin1String("%3D"), QLatin1String("%253D")};
    static const QLatin1String ampersands[] = {QLatin1String("&"), QLatin1String("%26"), QLatin1String("%2526")};
    Masks masks;
    // The key in any case: "Password=" is read as "password=" by the servers that take it.
    for (qsizetype at = out.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;) {
        const qsizetype after = at + key.size();
        int form = -1;
        for (int f = 0; f < 3 && form < 0; ++f) {
            if (QStringView(out).mid(after).startsWith(equals[f], Qt::CaseInsensitive)) form = f;
        }
        if (form < 0) {
            at = out.indexOf(key, at + 1, Qt::CaseInsensitive);
            continue;
        }
        const qsizetype start = after + equals[form].size();
        qsizetype end = start;
        while (end < out.size() && !out[end].isSpace() &&
               !QStringView(out).mid(end).startsWith(ampersands[form], Qt::CaseInsensitive))
            ++end;
        masks.add(start, end);
        at = out.indexOf(key, end, Qt::CaseInsensitive);  // the value itself is masked whole
    }
    masks.apply(out, stars);

    // Address form: "scheme://user:password@host" (playlist addresses carry their account this way too).
    static const QString scheme_end = QStringLiteral("://");
    for (qsizetype at = out.indexOf(scheme_end); at >= 0; at = out.indexOf(scheme_end, at + 1)) {
        const qsizetype start = at + scheme_end.size();
        qsizetype end = start;
        while (end < out.size() && out[end] != QLatin1Char('/') && out[end] != QLatin1Char('?') &&
               out[end] != QLatin1Char('#') && !out[end].isSpace())
            ++end;
        // Each search stays inside this address's part: searching the whole text each time made a text of
        // many "://" cost the square of its length.
        const QStringView authority = QStringView(out).mid(start, end - start);
        const qsizetype at_sign = authority.lastIndexOf(QLatin1Char('@'));
        if (at_sign < 0) continue;
        const qsizetype colon = authority.first(at_sign).indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        // A stub's separator starting in this part is the stub rule's.
        if (QStringView(out).mid(start, std::min(end + bars.size() - 1, out.size()) - start).contains(bars)) continue;
        masks.add(start + colon + 1, start + at_sign);
    }
    masks.apply(out, stars);

    // Path form: "/live/", "/movie/" or "/series/", the user name, "/", the password, "/".
    for (const QLatin1String marker : {QLatin1String("/live/"), QLatin1String("/movie/"), QLatin1String("/series/")}) {
        qsizetype masked_start = -1;  // where the last masked segment starts
        for (qsizetype at = out.indexOf(marker); at >= 0; at = out.indexOf(marker, at + 1)) {
            // That segment reads "***" once masked, so it cannot be the marker's word of a later match.
            if (at + 1 == masked_start) continue;
            const qsizetype user_end = out.indexOf(QLatin1Char('/'), at + marker.size());
            if (user_end < 0) break;
            const qsizetype pass_start = user_end + 1;
            const qsizetype pass_end = out.indexOf(QLatin1Char('/'), pass_start);
            if (pass_end < 0) break;
            if (pass_start == masked_start) continue;  // masked already, from a match inside the last one
            masks.add(pass_start, pass_end);
            masked_start = pass_start;
        }
        masks.apply(out, stars);
    }
    return out;
}

}  // namespace velto
