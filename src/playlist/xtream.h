#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QVariantMap>
#include <optional>
#include <utility>

#include "playlist/channel.h"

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

// Time-outs of the source calls (connection and each wait for data): the account, category and detail
// calls use `short_ms`, the stream lists and M3U downloads `long_ms`. Tests shorten them.
struct SourceTimeouts {
    int short_ms = 15000;
    int long_ms = 30000;
};
[[nodiscard]] SourceTimeouts source_timeouts();
void set_source_timeouts(const SourceTimeouts& timeouts);

// Trailing "/" removed, "http://" put in front unless the text begins with "http".
[[nodiscard]] QString normalize_server(const QString& server);
// "{server}/player_api.php?username=..&password=.." plus `extra` ("&action=..."); the credentials are
// percent-encoded so that no typed character can change the request.
[[nodiscard]] QString api_url(const QString& server, const QString& username, const QString& password,
                              const QString& extra = {});
// The landing-page domain of the ISP, from the environment variable VELTO_ISP_REDIRECT_DOMAIN; empty when
// none is configured.
[[nodiscard]] QString isp_redirect_domain();
// The final URL of an answer contains the configured domain, or "redirection" in any letter case.
[[nodiscard]] bool is_isp_redirect(const QString& final_url);

// What one API call of a catalogue load cost, for the benchmark tool.
struct LoadStep {
    QString action;
    qint64 download_ns = 0;
    qint64 bytes = 0;
    qint64 parse_ns = 0;  // reading the body's structure
    qint64 build_ns = 0;  // walking the values and making the records
    qsizetype records = 0;
};
[[nodiscard]] ChannelList parse_xtream(const QString& server, const QString& username, const QString& password,
                                       QList<LoadStep>* steps);

}  // namespace velto
