#pragma once

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velto {

// Raised by the Channel constructor when `added` cannot be converted to a whole number.
class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ChannelArena;

// What the records of one load have in common: the address prefixes their URLs start with, the category
// names and the memory the records themselves live in. Records refer to it instead of each holding a
// copy; it lives as long as any record of the load does.
struct ChannelContext : QSharedData {
    enum Prefix : std::uint8_t { None, Live, Movie, Episode, Stub, PrefixCount };
    ChannelContext();
    ~ChannelContext();
    ChannelContext(const ChannelContext&) = delete;
    ChannelContext& operator=(const ChannelContext&) = delete;

    QString prefixes[PrefixCount];
    QList<QString> groups{QStringLiteral("Uncategorized")};
    // Filled by one loader thread before its records are handed over; never touched afterwards.
    std::unique_ptr<ChannelArena> arena;
};

// One catalogue item: a live channel, a movie, a series entry ("series_stub") or an episode.
// Records are created once by a loader, never changed, shared by reference and compared by identity.
// Fields are read through accessors so the storage can stay compact for catalogues of 500,000 items.
class Channel {
public:
    // Throws ChannelError when `added` cannot be converted to a whole number.
    Channel(const QString& name, const QString& url, const QString& group = QStringLiteral("Uncategorized"),
            const std::optional<QString>& logo = std::nullopt, const QString& stream_type = QStringLiteral("live"),
            const QVariant& added = 0, const QVariant& stream_id = QVariant(), const QVariant& rating = QVariant(),
            const std::optional<QString>& plot = std::nullopt, const QVariant& genre = QVariant(),
            const std::optional<QString>& duration = std::nullopt);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    [[nodiscard]] QString name() const;
    [[nodiscard]] QString url() const;
    [[nodiscard]] QString group() const;
    [[nodiscard]] std::optional<QString> logo() const;
    [[nodiscard]] QString stream_type() const;
    [[nodiscard]] qint64 added() const;
    [[nodiscard]] QVariant stream_id() const;  // number or text as the server delivered it; invalid when absent
    [[nodiscard]] QVariant rating() const;
    [[nodiscard]] std::optional<QString> plot() const;
    [[nodiscard]] QVariant genre() const;
    [[nodiscard]] std::optional<QString> duration() const;
    // The programme-guide id a playlist gave the entry ("tvg-id"); empty when it gave none.
    [[nodiscard]] QString tvg_id() const;

    // "<Channel: {name} | {group}>", for diagnostics only.
    [[nodiscard]] QString to_string() const;

    // The compact form the loaders build. Texts are UTF-8; `url_tail` follows the context's prefix of
    // `prefix`; `stream_id` is the server's text of a number or of a text, as `id_kind` says.
    enum class Kind : std::uint8_t { Live, Movie, SeriesStub, SeriesEpisode, Other };
    enum class IdKind : std::uint8_t { Absent, Text, Number };
    struct Compact {
        std::string_view name;
        std::string_view url_tail;
        std::optional<std::string_view> logo;
        std::string_view stream_id;
        std::string_view tvg_id;
        IdKind id_kind = IdKind::Absent;
        Kind kind = Kind::Live;
        ChannelContext::Prefix prefix = ChannelContext::None;
        std::uint32_t group = 0;  // index into the context's groups
        qint64 added = 0;
        bool in_arena = false;  // set by make_arena_channel
    };
    Channel(QExplicitlySharedDataPointer<const ChannelContext> context, const Compact& parts);
    // For make_arena_channel: a record whose control block holds a reference to the context for as long as
    // the record lives, which the record borrows instead of taking one of its own.
    struct BorrowedContext {
        const ChannelContext* context;
    };
    Channel(BorrowedContext context, const Compact& parts);
    // Episodes carry their own group (the rating text), plot and duration.
    Channel(QExplicitlySharedDataPointer<const ChannelContext> context, const Compact& parts, const QString& group,
            const QString& plot, const QString& duration);

    // The conversion of `added`: absent, empty or zero gives 0; a number is truncated toward zero; a text
    // must hold a decimal whole number (sign and surrounding white space allowed). Numbers and texts beyond
    // the 64-bit range become its nearest end (the value only orders items). Throws ChannelError.
    [[nodiscard]] static qint64 convert_added(const QVariant& value);
    // Same rule for a text; nullopt when it is not a whole number. A whole number beyond the 64-bit range
    // is nullopt too, or with `saturate` the nearest end of the range (the rule for `added`).
    [[nodiscard]] static std::optional<qint64> parse_whole_number(std::string_view text, bool saturate = false);

private:
    struct Extras;
    void fill(const Compact& parts);
    [[nodiscard]] std::string_view field(int index) const;

    QExplicitlySharedDataPointer<const ChannelContext> context_;
    const char* text_ = nullptr;  // lengths as varints, then name, url tail, logo, stream id, tvg-id
    std::unique_ptr<Extras> extras_;
    qint64 added_ = 0;
    std::uint32_t group_ = 0;
    std::uint16_t logo_prefix_ = 0;  // a logo address's first part, kept in the arena; 0: the text holds it all
    Kind kind_ = Kind::Live;
    IdKind id_kind_ = IdKind::Absent;
    ChannelContext::Prefix prefix_ = ChannelContext::None;
    bool has_logo_ = false;
    bool owns_text_ = false;        // false: the text lives in the context's arena
    bool borrows_context_ = false;  // context_ holds the control block's reference, not one of its own
};

// Makes a record of a load inside the load's arena (one allocation-free step per record, memory that
// the operating system can back with large pages).
[[nodiscard]] std::shared_ptr<const Channel> make_arena_channel(
    const QExplicitlySharedDataPointer<ChannelContext>& context, const Channel::Compact& parts);

using ChannelPtr = std::shared_ptr<const Channel>;
using ChannelList = QList<ChannelPtr>;

// The most records one stream list or one playlist makes, four times the largest catalogues known. Entries of
// a few bytes each would otherwise make tens of gigabytes of records from an answer within its size cap.
inline constexpr qsizetype max_list_records = 2'000'000;
// What a list that goes on beyond that is told with.
[[nodiscard]] QString too_many_records_text();

// Replaces the password in an Xtream URL, stream URL or series-stub text with "***". Idempotent.
[[nodiscard]] QString mask_credentials(const QString& text);

// A password known to this run that addresses may carry as a path segment of their own, in a form the rules
// of mask_credentials cannot tell from an ordinary path: the live entries of an Xtream provider's playlist
// ("http://host:8080/USER/PASSWORD/1234"). From now on mask_credentials masks any path segment equal to it
// (as written or percent-encoded, the escapes' hexadecimal digits in either case) too. "live", "movie" and
// "series" are not remembered: they are the words the path form is found by. A run remembers at most 1024
// forms of passwords, so that masking never grows slow. Safe from any thread.
void remember_secret(const QString& password);

}  // namespace velto

Q_DECLARE_METATYPE(velto::ChannelPtr)
