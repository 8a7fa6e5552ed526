// The account call and the two details calls (a movie's, a series' seasons and episodes): small answers,
// read whole, beside the catalogue's stream lists in xtream.cpp.
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <optional>
#include <stdexcept>

#include "playlist/http_client.h"
#include "playlist/json_reader.h"
#include "playlist/xtream.h"
#include "playlist/xtream_text.h"
#include "shell/log.h"

namespace velto {

namespace {

namespace od = json::od;
using xtream_text::body_text;
using xtream_text::encoded;
using xtream_text::final_url_text;
using xtream_text::log_masked;

// Sent as the User-Agent header of the account, series and movie requests alike.
const QByteArray agent_details = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

QString make_absolute(const QString& server, const QString& image) {
    if (image.startsWith(QLatin1String("http"))) return image;
    return image.startsWith(QLatin1Char('/')) ? server + image : server + QLatin1Char('/') + image;
}

// The text form of a value read from a small answer: a text unchanged, a number in decimal.
QString text_of(const QJsonValue& v) {
    // Null and absent values give empty text, so a caller can try one candidate after another
    // until one is not empty. Where a missing value has a default of its own (title, extension,
    // rating), the caller tests for null itself, because an empty text sent by the server is kept
    // as it is.
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            return v.toVariant().toString();
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return {};
        default:
            // Only arrays and objects get here; their text is their JSON.
            return json::compact(v);
    }
}

// Called inside the try block of read_series_info, to end the reading there. It must not return:
// the code after the check of an episode's "info" dereferences the optional that was just found
// empty.
[[noreturn]] void shape_error(const QString& what) { throw json::ShapeError(what.toStdString()); }

// A value where an object is expected: the object itself, an empty one for [] (what PHP servers write for
// an empty object) and for null or absent; nullopt for anything else.
std::optional<QJsonObject> as_object(const QJsonValue& v) {
    // Callers test the optional, not whether the object is empty: [] and a missing key give an
    // empty object, while [1], "" and 0 give nullopt.
    if (v.isObject()) return v.toObject();
    if (v.isUndefined() || v.isNull() || (v.isArray() && v.toArray().isEmpty())) return QJsonObject();
    return std::nullopt;
}

// A field of a decoded answer, null counting as absent.
bool present(const QJsonObject& o, QLatin1String key) {
    // QJsonObject::value gives Undefined for a missing key. Empty text, 0 and false count as
    // present.
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}
}  // namespace

// Fetches only; read_user_data judges the answer. Unlike the two details calls it passes no
// `details_ms`, but it hands on the caller's `cancel`.
std::optional<QJsonValue> get_user_data(const QString& server, const QString& username, const QString& password,
                                        CancelToken* cancel) {
    return read_user_data(http_get(api_url(normalize_server(server), username, password),
                                   {{"User-Agent", agent_details}}, source_timeouts().short_ms, download_cap::answer,
                                   cancel));
}

// The order of the checks decides what the caller learns. An engaged result is not yet a success:
// a refused login, a redirect and an unreadable body come back as objects with an "error" key,
// while a cancelled or otherwise failed request gives nullopt.
std::optional<QJsonValue> read_user_data(const HttpResponse& r) {
    // Tested first, so that a request the user stopped is not logged as an error.
    if (r.cancelled) {
        log_line(QStringLiteral("DEBUG: Account request cancelled"));
        return std::nullopt;
    }
    // Tested before ok(), so that a 401 can reach the caller as AUTH_FAILED. Other statuses from
    // 400 up, such as 403 or 500, are logged and give nullopt.
    if (r.status >= 400) {
        if (r.status == 401) return QJsonObject{{QStringLiteral("error"), QStringLiteral("AUTH_FAILED")}};
        log_masked(QStringLiteral("Error fetching User Data: %1").arg(r.error));
        return std::nullopt;
    }
    // Takes the failures that left a status below 400.
    if (!r.ok()) {
        log_masked(QStringLiteral("Error fetching User Data: %1").arg(r.error));
        return std::nullopt;
    }
    const QString final_url = final_url_text(r);
    // Must come before the parsing: a landing page that is not JSON would otherwise be reported as
    // INVALID_RESPONSE, and the caller would not learn the URL it was sent to.
    if (is_isp_redirect(final_url)) {
        log_masked(QStringLiteral("CRITICAL: User Data Fetch Redirected: %1").arg(final_url));
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("ISP_REDIRECTION")},
                           {QStringLiteral("url"), final_url}};
    }
    const std::optional<QJsonValue> data = json::parse(r.body);
    if (!data) {
        log_masked(QStringLiteral("ERROR: Non-JSON user data response. URL: %1").arg(final_url));
        // The body is cut twice: to 400 bytes, so that a large page is not decoded whole, then to
        // 100 characters. A UTF-8 character takes at most four bytes, so 400 bytes are enough to
        // fill the 100.
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("INVALID_RESPONSE")},
                           {QStringLiteral("text"), body_text(r.body.left(400)).left(100)}};
    }
    if (data->isObject()) {
        const QJsonValue user_info = data->toObject().value(QStringLiteral("user_info"));
        if (user_info.isObject()) {
            const QJsonObject info = user_info.toObject();
            const QJsonValue auth = info.value(QStringLiteral("auth"));
            // Only the number 0 and the value false mean a refused login. With an "auth" of 1, or
            // none at all, the answer goes back to the caller unchanged.
            const bool zero = (auth.isDouble() && auth.toDouble() == 0.0) || (auth.isBool() && !auth.toBool());
            if (zero) {
                // Keeps the server's own status, whatever its JSON type; a missing or null one
                // becomes "unknown".
                const QJsonValue status = present(info, QLatin1String("status"))
                                              ? info.value(QStringLiteral("status"))
                                              : QJsonValue(QStringLiteral("unknown"));
                return QJsonObject{{QStringLiteral("error"), QStringLiteral("AUTH_FAILED")},
                                   {QStringLiteral("status"), status}};
            }
        }
    }
    return data;
}

// The server and credentials are handed on as typed, because read_series_info builds the episode
// URLs from them and does its own normalizing and encoding. No cancel token is passed;
// `details_ms` bounds the call instead.
std::pair<SeasonList, QJsonObject> parse_series_info(const QString& server, const QString& username,
                                                     const QString& password, const QString& series_id) {
    return read_series_info(
        http_get(api_url(normalize_server(server), username, password,
                         QStringLiteral("&action=get_series_info&series_id=%1").arg(encoded(series_id))),
                 {{"User-Agent", agent_details}}, source_timeouts().short_ms, download_cap::answer, nullptr,
                 source_timeouts().details_ms),
        server, username, password, series_id);
}

// Takes the answer by value because json::prepare works on the body in place. The body is read
// twice: decoded whole for "info", then streamed for the seasons in their order. A failed request
// or unusable JSON gives an empty pair; an exception later on gives what was read up to then.
std::pair<SeasonList, QJsonObject> read_series_info(HttpResponse r, const QString& server, const QString& username,
                                                    const QString& password, const QString& series_id) {
    const QString base = normalize_server(server);
    SeasonList seasons;
    QJsonObject info;
    if (!r.ok()) {
        log_masked(QStringLiteral("Error fetching Series Info: %1").arg(r.error));
        log_masked(QStringLiteral("Details: get_series_info for series %1: HTTP status %2, final URL %3")
                       .arg(series_id, QString::number(r.status), final_url_text(r)));
        return {};
    }
    // Repaired and checked once here: the episodes are walked a second time on the same bytes below.
    std::optional<QJsonValue> data;
    // prepare returns something that tests true on failure; `data` then stays empty and the check
    // below ends the call.
    if (!json::prepare(r.body)) data = json::parse(r.body);
    if (!data) {
        log_masked(QStringLiteral("DEBUG: Failed to parse JSON for series %1").arg(series_id));
        return {};
    }
    log_line(QString());
    log_masked(QStringLiteral("DEBUG: RAW Series Response for id %1:").arg(series_id));
    // An empty list goes on into the try block, where toObject() turns it into an empty object:
    // the result is no seasons and an empty info, without an error.
    if (!data->isObject() && !(data->isArray() && data->toArray().isEmpty())) {  // [] stands for {}
        log_masked(QStringLiteral("DEBUG: Response for series %1 is not a dictionary: %2")
                       .arg(series_id, json::compact(*data)));
        return {};
    }

    QExplicitlySharedDataPointer<ChannelContext> context(new ChannelContext);
    context->prefixes[ChannelContext::Episode] =
        base + QStringLiteral("/series/%1/%2/").arg(encoded(username), encoded(password));
    // The episodes get a const view of the context, so its prefix has to be set before this point.
    const QExplicitlySharedDataPointer<const ChannelContext> shared(context.data());

    // `seasons` and `info` are declared outside the block, so whatever an exception interrupts,
    // the part already read is still returned.
    try {
        const QJsonObject answer = data->toObject();
        // Read before the episodes, which fall back on the series' cover. A wrong shape here ends
        // the call before any season is made.
        if (const auto info_object = as_object(answer.value(QStringLiteral("info")))) {
            info = *info_object;
        } else {
            shape_error(QStringLiteral("the series \"info\" is not an object"));
        }
        log_masked(QStringLiteral("DEBUG: Series Info extracted: %1").arg(json::compact(info)));

        // The season order is the order of the keys in the answer, which a decoded object does not keep:
        // walk the "episodes" object once more with the streaming reader.
        if (answer.value(QStringLiteral("episodes")).isObject()) {
            // The on-demand document reads straight from this padded copy and uses the parser's
            // buffers, so both must outlive `doc` and everything taken from it. Each value() below
            // throws on a JSON error, and the catch at the end handles it.
            const json::PaddedBody padded(r.body);
            od::parser parser;
            od::document doc = parser.iterate(padded.view()).value();
            od::value episodes = doc.get_object().value().find_field_unordered("episodes").value();
            od::object season_fields = episodes.get_object().value();
            qsizetype episodes_made = 0;  // in all seasons
            // The streaming reader only moves forward: keys and values are taken once, in the
            // order of the answer.
            for (auto season_field : season_fields) {
                od::field field = json::take_field(season_field);
                const QString key = json::from_utf8(field.unescaped_key().value());
                od::value season_value = field.value();
                // A season that is not a list is passed over before the cap is tested, so it does
                // not count: {"1": [], "2": null} gives "Season 1" alone.
                if (season_value.type().value() != od::json_type::array) continue;
                // Tested before the append, so exactly max_series_seasons are kept and the next
                // list ends the reading.
                if (seasons.size() == max_series_seasons) {
                    throw std::length_error(QStringLiteral("more than %1 seasons; the rest is not read")
                                                .arg(max_series_seasons)
                                                .toStdString());
                }
                // Added before its episodes are read: an empty list still shows as a season, and
                // an error halfway leaves the season with the episodes made so far.
                seasons.append({QStringLiteral("Season %1").arg(key), {}});
                // The reference stays valid because nothing is appended to `seasons` until this
                // season's loop is over.
                ChannelList& list = seasons.back().second;
                od::array season_entries = season_value.get_array().value();
                for (auto element : season_entries) {
                    // Root object, "episodes", the season's list: an episode sits at the fourth level.
                    const QJsonValue episode_value = json::to_qjson(element.value(), 4);
                    // Null needs its own test because as_object would accept it as an empty
                    // object. An entry of [] does pass and becomes an episode named "Episode ?".
                    if (episode_value.isNull() || !as_object(episode_value)) continue;
                    // Tested after the skip above, so only real records count, and the count runs
                    // across all seasons.
                    if (episodes_made == max_series_episodes) {
                        throw std::length_error(QStringLiteral("more than %1 episodes; the rest is not read")
                                                    .arg(max_series_episodes)
                                                    .toStdString());
                    }
                    const QJsonObject episode = episode_value.toObject();
                    const auto ep_info_object = as_object(episode.value(QStringLiteral("info")));
                    if (!ep_info_object) {
                        // One bad "info" ends the whole reading, not just this episode. The number
                        // in the message counts from 1 over the episodes made in this season;
                        // skipped entries are not included.
                        shape_error(QStringLiteral("the \"info\" of episode %1 of season %2 is not an object")
                                        .arg(list.size() + 1)
                                        .arg(key));
                    }
                    const QJsonObject& ep_info = *ep_info_object;

                    QString name;
                    // Without a title, an "episode_num" of 7 or "7" gives "Episode 7".
                    if (present(episode, QLatin1String("title"))) {
                        name = text_of(episode.value(QStringLiteral("title")));
                    } else {
                        name = QStringLiteral("Episode %1")
                                   .arg(present(episode, QLatin1String("episode_num"))
                                            ? text_of(episode.value(QStringLiteral("episode_num")))
                                            : QStringLiteral("?"));
                    }
                    QString thumbnail;
                    // The first candidate with any text wins: the episode's own images come first,
                    // then those of the series.
                    for (const QJsonValue& candidate :
                         {ep_info.value(QStringLiteral("movie_image")), episode.value(QStringLiteral("movie_image")),
                          info.value(QStringLiteral("cover")), info.value(QStringLiteral("stream_icon"))}) {
                        thumbnail = text_of(candidate);
                        if (!thumbnail.isEmpty()) break;
                    }
                    const QJsonValue id = episode.value(QStringLiteral("id"));
                    const QJsonValue ext = episode.value(QStringLiteral("container_extension"));
                    const QString id_text = text_of(id);
                    const QString ext_text = ext.isUndefined() || ext.isNull() ? QStringLiteral("mp4") : text_of(ext);
                    // `parts` below holds only views of these byte arrays, so they must stay
                    // alive, unchanged, until the Channel has been constructed.
                    const QByteArray name8 = name.toUtf8();
                    const QByteArray id8 = id_text.toUtf8();
                    // Id and extension are encoded separately so that a "/" or "?" in either
                    // cannot alter the URL, and the dot between them stays plain. Id 1234 with
                    // "mkv" gives "1234.mkv", which follows the context's prefix.
                    const QByteArray tail8 = QUrl::toPercentEncoding(id_text) + '.' + QUrl::toPercentEncoding(ext_text);
                    const QByteArray logo8 =
                        thumbnail.isEmpty() ? QByteArray() : make_absolute(base, thumbnail).toUtf8();

                    Channel::Compact parts;
                    parts.name = {name8.constData(), static_cast<size_t>(name8.size())};
                    parts.url_tail = {tail8.constData(), static_cast<size_t>(tail8.size())};
                    // Without a thumbnail the field keeps its default value.
                    if (!thumbnail.isEmpty())
                        parts.logo = std::string_view(logo8.constData(), static_cast<size_t>(logo8.size()));
                    parts.stream_id = {id8.constData(), static_cast<size_t>(id8.size())};
                    // The text form loses this difference: the ids 15 and "15" both become "15".
                    parts.id_kind = id.isDouble() ? Channel::IdKind::Number : Channel::IdKind::Text;
                    parts.kind = Channel::Kind::SeriesEpisode;
                    parts.prefix = ChannelContext::Episode;
                    // An episode's rating is passed in the place of the group; a missing or null
                    // one becomes "0.0".
                    const QJsonValue rating = ep_info.value(QStringLiteral("rating"));
                    const QString group =
                        rating.isUndefined() || rating.isNull() ? QStringLiteral("0.0") : text_of(rating);
                    list.append(std::make_shared<const Channel>(shared, parts, group,
                                                                text_of(ep_info.value(QStringLiteral("plot"))),
                                                                text_of(ep_info.value(QStringLiteral("duration")))));
                    ++episodes_made;
                }
            }
        }

        // Done after the episodes, which completed the untouched cover for themselves. A relative
        // cover, or a relative icon standing in for an empty cover, is stored under "cover" as a
        // full URL.
        QString cover = text_of(info.value(QStringLiteral("cover")));
        if (cover.isEmpty()) cover = text_of(info.value(QStringLiteral("stream_icon")));
        if (!cover.isEmpty() && !cover.startsWith(QLatin1String("http"))) {
            info.insert(QStringLiteral("cover"), make_absolute(base, cover));
        }
    } catch (const std::exception& e) {
        // Also reached when a cap is hit. Nothing is cleared, so the seasons read before the error
        // are returned below.
        log_masked(QStringLiteral("Error fetching Series Info: %1").arg(QString::fromUtf8(e.what())));
        log_masked(QStringLiteral("Details: get_series_info for series %1, %2 season(s) read")
                       .arg(series_id, QString::number(seasons.size())));
    }
    return {seasons, info};
}

// Bounded like the series call: short waits, `details_ms` for the whole, and no cancel token.
std::optional<QVariantMap> parse_vod_info(const QString& server, const QString& username, const QString& password,
                                          const QString& stream_id) {
    return read_vod_info(http_get(api_url(normalize_server(server), username, password,
                                          QStringLiteral("&action=get_vod_info&vod_id=%1").arg(encoded(stream_id))),
                                  {{"User-Agent", agent_details}}, source_timeouts().short_ms, download_cap::answer,
                                  nullptr, source_timeouts().details_ms));
}

// Any failure gives nullopt, with a log line that tells which check failed. An "info" of {} is not
// a failure: it gives the map with six empty values.
std::optional<QVariantMap> read_vod_info(const HttpResponse& r) {
    if (!r.ok()) {
        log_masked(QStringLiteral("Error fetching VOD Info: %1").arg(r.error));
        return std::nullopt;
    }
    QString parse_error;
    const std::optional<QJsonValue> data = json::parse(r.body, &parse_error);
    if (!data) {
        log_masked(QStringLiteral("Error fetching VOD Info: the answer is not valid JSON (%1), URL %2")
                       .arg(parse_error, final_url_text(r)));
        return std::nullopt;
    }
    log_masked(QStringLiteral("DEBUG: RAW VOD Response: %1").arg(json::compact(*data)));
    // Null is refused here although as_object would accept it. A top-level [] passes as an empty
    // object and then fails below, for want of an "info".
    const std::optional<QJsonObject> answer = data->isNull() ? std::nullopt : as_object(*data);
    if (!answer) {
        log_masked(QStringLiteral("Error fetching VOD Info: the answer is not a JSON object"));
        return std::nullopt;
    }
    // "info" must be an object: absent, null or a list (even [], which other answers read as an empty
    // object) is a failure, and the page shows the record's own details.
    const QJsonValue info = answer->value(QStringLiteral("info"));
    const std::optional<QJsonObject> info_object = info.isObject() ? std::optional(info.toObject()) : std::nullopt;
    if (!info_object) {
        log_masked(QStringLiteral("Error fetching VOD Info: the \"info\" of the answer is not an object"));
        return std::nullopt;
    }
    const QJsonObject& object = *info_object;
    QVariantMap movie;
    // All six keys are always set, so a reader of the map need not test for them: a key the server
    // left out holds an invalid QVariant. Values keep their JSON type, so a numeric rating stays a
    // number.
    for (const char* key : {"rating", "plot", "genre", "director", "actors", "releasedate"}) {
        const QString k = QLatin1String(key);
        movie.insert(k, object.contains(k) ? object.value(k).toVariant() : QVariant());
    }
    return movie;
}

}  // namespace velto
