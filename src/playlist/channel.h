#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace velto {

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

    // "<Channel: {name} | {group}>", for diagnostics only.
    [[nodiscard]] QString to_string() const;
};

using ChannelPtr = std::shared_ptr<const Channel>;
using ChannelList = QList<ChannelPtr>;

// Replaces the password in an Xtream URL, stream URL or series-stub text with "***". Idempotent.
[[nodiscard]] QString mask_credentials(const QString& text);

}  // namespace velto

Q_DECLARE_METATYPE(velto::ChannelPtr)
