#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

#include "playlist/channel.h"
#include "playlist/http_client.h"

namespace velto {

class CancelToken;

// How far a catalogue load has come, for a progress line.
struct LoadProgress {
    enum class Stage : quint8 {
        Account,
        LiveCategories,
        Live,
        MovieCategories,
        Movies,
        SeriesCategories,
        Series,
        Playlist  // an M3U playlist: records are its entries
    };
    Stage stage = Stage::Account;
    qint64 records = 0;  // made so far from the stream list being read
    qint64 bytes = 0;    // of the answer being read
    bool done = false;   // the stream list's final figures
};

// "Loading movies… 250,000 (96 MB)": what loads and how far; the size is named from 10 MB on.
[[nodiscard]] QString progress_text(const LoadProgress& progress);

// Reports come at most this often while an answer arrives, plus one at each change of stage and one with
// each stream list's final figures.
inline constexpr int progress_interval_ms = 100;

// What the caller of a load can do meanwhile: hear how far it is (on the loading thread) and stop it.
// A cancelled load returns an empty list and says so on the console.
struct LoadControl {
    std::function<void(const LoadProgress&)> on_progress;
    CancelToken* cancel = nullptr;
};

// Seasons in server order: season name ("Season {key}") -> episodes in server order.
using SeasonList = QList<std::pair<QString, ChannelList>>;

// The most one series answer makes. The longest-running series have a few thousand episodes in a few dozen
// seasons (a daily show numbered by year); the caps are far above that. Within the answer's size cap, entries
// of two or three bytes would otherwise make millions of episode records, or millions of seasons that the
// series page lists and sorts row by row. A season or episode beyond a cap ends the answer there, with what
// came before it kept.
inline constexpr qsizetype max_series_episodes = 100'000;
inline constexpr qsizetype max_series_seasons = 10'000;

// The whole catalogue: live channels, then movies, then series stubs. Never throws; partial on failure.
[[nodiscard]] ChannelList parse_xtream(const QString& server, const QString& username, const QString& password);

// The account answer, an error object ({"error": "AUTH_FAILED"|"ISP_REDIRECTION"|"INVALID_RESPONSE", ...}),
// or nullopt on any other failure.
[[nodiscard]] std::optional<QJsonValue> get_user_data(const QString& server, const QString& username,
                                                      const QString& password, CancelToken* cancel = nullptr);

// (seasons, series info). Never throws.
[[nodiscard]] std::pair<SeasonList, QJsonObject> parse_series_info(const QString& server, const QString& username,
                                                                   const QString& password, const QString& series_id);

// The six-key movie map, or nullopt on any failure.
[[nodiscard]] std::optional<QVariantMap> parse_vod_info(const QString& server, const QString& username,
                                                        const QString& password, const QString& stream_id);

// Time-outs of the source calls (connection and each wait for data): the account, category and detail
// calls use `short_ms`, the stream lists and M3U downloads `long_ms`. Tests shorten them.
// `details_ms` bounds a movie's or series' details call as a whole: each opening of a page starts one, which
// nothing cancels, and a server that sends a byte now and then would keep every one of them going for good.
struct SourceTimeouts {
    int short_ms = 15000;
    int long_ms = 30000;
    int details_ms = 60000;
};
[[nodiscard]] SourceTimeouts source_timeouts();
void set_source_timeouts(const SourceTimeouts& timeouts);

// Reads each stream list only once it has arrived whole, as a reference for the reading while it arrives.
void set_buffered_lists_for_testing(bool buffered);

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
    // Processor time of the thread that reads the answer (the wall clock also counts the time it waited for a
    // core): reading the body's structure, and walking the values and making the records.
    qint64 parse_ns = 0;
    qint64 build_ns = 0;
    qsizetype records = 0;
};
[[nodiscard]] ChannelList parse_xtream(const QString& server, const QString& username, const QString& password,
                                       QList<LoadStep>* steps);
[[nodiscard]] ChannelList parse_xtream(const QString& server, const QString& username, const QString& password,
                                       const LoadControl& control, QList<LoadStep>* steps = nullptr);

// The readers behind the calls above, on answers already fetched (parse_xtream and the others fetch them
// from the server and hand them over; the fuzz targets hand over bytes of their own).
// The catalogue load asks `answer` for each of its six calls in order, by action ("get_live_categories",
// "get_live_streams", ...). Given a sink, the answer hands its body to the sink as http_get_stream does
// and leaves `body` empty. A step that fails ends the load as a failed request would.
using CatalogueAnswer = std::function<HttpResponse(const QString& action, const HttpBodySink* sink)>;
[[nodiscard]] ChannelList read_xtream(const QString& server, const QString& username, const QString& password,
                                      const CatalogueAnswer& answer, QList<LoadStep>* steps = nullptr);
[[nodiscard]] std::optional<QJsonValue> read_user_data(const HttpResponse& answer);
[[nodiscard]] std::pair<SeasonList, QJsonObject> read_series_info(HttpResponse answer, const QString& server,
                                                                  const QString& username, const QString& password,
                                                                  const QString& series_id);
[[nodiscard]] std::optional<QVariantMap> read_vod_info(const HttpResponse& answer);

}  // namespace velto
