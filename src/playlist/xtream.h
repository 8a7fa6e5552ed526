#pragma once

#include "playlist/channel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace velto {

// Seasons in server order: season name ("Season {key}") -> episodes in server order.
using SeasonList = QList<std::pair<QString, ChannelList>>;

// The whole catalogue: live channels, then movies, then series stubs. Never throws; partial on failure.
[[nodiscard]] ChannelList parse_xtream(const QString& server, const QString& username, const QString& password);

// The account answer, an error object ({"error": "AUTH_FAILED"|"ISP_REDIRECTION"|"INVALID_RESPONSE", ...}),
// or nullopt on any other failure.
[[nodiscard]] std::optional<QJsonValue> get_user_data(const QString& server, const QString& username,
                                                      const QString& password);

// (seasons, series info). Never throws.
[[nodiscard]] std::pair<SeasonList, QJsonObject> parse_series_info(const QString& server, const QString& username,
                                                                   const QString& password, const QString& series_id);

// The six-key movie map, or nullopt on any failure.
[[nodiscard]] std::optional<QVariantMap> parse_vod_info(const QString& server, const QString& username,
                                                        const QString& password, const QString& stream_id);

}  // namespace velto
