#include "playlist/xtream.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "playlist/http_client.h"
#include "playlist/huge_pages.h"
#include "playlist/json_reader.h"
#include "playlist/stream_list_reader.h"
#include "playlist/stream_load.h"
#include "playlist/xtream_text.h"
#include "shell/log.h"

namespace velto {

namespace {

namespace od = json::od;
using stream_load::PieceReader;
using stream_load::RecordChunks;
using xtream_text::body_text;
using xtream_text::encoded;
using xtream_text::final_url_text;
using xtream_text::log_masked;

const QByteArray agent_catalogue =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 "
    "Safari/537.36";

std::atomic<int> short_timeout{15000};
std::atomic<int> long_timeout{30000};
std::atomic<int> details_deadline{60000};
std::atomic<bool> buffered_lists{false};

constexpr bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Percent-encodes a path segment; the common case (digits and letters only) is returned as it is.
std::string_view encode_segment(std::string_view text, std::string& scratch) {
    std::size_t i = 0;
    while (i < text.size() && unreserved(text[i])) ++i;
    if (i == text.size()) return text;
    static constexpr char hex[] = "0123456789ABCDEF";
    scratch.assign(text.substr(0, i));
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (unreserved(static_cast<char>(c))) {
            scratch += static_cast<char>(c);
        } else {
            scratch += '%';
            scratch += hex[c >> 4];
            scratch += hex[c & 15];
        }
    }
    return scratch;
}

// Whether an element where an object is expected is an empty list (read whole, so iteration goes on).
bool is_empty_list(od::value& v) {
    od::array list = v.get_array().value();
    for (auto element : list) {
        (void)element;
        return false;
    }
    return true;
}

// A text field read from a list entry; null counts as absent.
std::optional<std::string_view> optional_text(od::value& value, std::string& scratch) {
    if (value.type().value() == od::json_type::null) {
        (void)value.is_null();
        return std::nullopt;
    }
    return json::text_form(value, scratch);
}

struct Section {
    const char* categories_action;
    const char* streams_action;
    Channel::Kind kind;
    ChannelContext::Prefix prefix;
    std::string_view logo_key;
    std::string_view added_key;
    std::string_view id_key;
    std::string_view default_extension;  // empty: the series-stub form, which has no extension
    LoadProgress::Stage categories_stage;
    LoadProgress::Stage streams_stage;
};

constexpr Section sections[] = {
    {"get_live_categories", "get_live_streams", Channel::Kind::Live, ChannelContext::Live, "stream_icon", "added",
     "stream_id", "m3u8", LoadProgress::Stage::LiveCategories, LoadProgress::Stage::Live},
    {"get_vod_categories", "get_vod_streams", Channel::Kind::Movie, ChannelContext::Movie, "stream_icon", "added",
     "stream_id", "mp4", LoadProgress::Stage::MovieCategories, LoadProgress::Stage::Movies},
    {"get_series_categories", "get_series", Channel::Kind::SeriesStub, ChannelContext::Stub, "cover", "last_modified",
     "series_id", "", LoadProgress::Stage::SeriesCategories, LoadProgress::Stage::Series},
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A stream list's category ids, with the group each names; an id not listed names group 0. Every record
// looks its category up, and the hash table's division and bucket walk were two fifths of the time spent
// making a movie record. Ids are nearly always small numbers written plainly ("17"), so those index a
// table; any other text ("017", "-1", "news", "") goes through the map, so ids stay compared as texts.
class CategoryMap {
public:
    void set(const std::string& id, std::uint32_t group) {
        if (const auto number = plain_number(id)) {
            if (*number >= by_number_.size()) by_number_.resize(*number + 1, 0);
            by_number_[*number] = group;
        } else {
            by_text_[id] = group;
        }
    }
    [[nodiscard]] std::uint32_t find(std::string_view id) const {
        if (const auto number = plain_number(id)) return *number < by_number_.size() ? by_number_[*number] : 0;
        const auto found = by_text_.find(id);
        return found == by_text_.end() ? 0 : found->second;
    }

private:
    // At most this many places: a hostile id like "99999999" must not make a table of that size.
    static constexpr std::uint32_t max_table = 1U << 16;

    // The id's value when it is a number below max_table written without sign, space or leading zero.
    static std::optional<std::uint32_t> plain_number(std::string_view id) {
        if (id.empty() || id.size() > 5 || (id[0] == '0' && id.size() > 1)) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : id) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (value >= max_table) return std::nullopt;
        return value;
    }

    std::vector<std::uint32_t> by_number_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> by_text_;
};

struct Failure {
    QString error;
    QString details;
};

// The load was stopped by its caller; nothing of it is kept.
struct Cancelled {};

qint64 elapsed_ns(const QElapsedTimer& t) { return t.nsecsElapsed(); }

// One record in this many has its building timed (for the load's statistics).
constexpr std::size_t build_sample = 32;

// Processor time of the calling thread. A system call here (about a microsecond), so read once per piece,
// not per record: unlike the wall clock it does not count the time the thread waited for a core, which
// the two cores of a busy machine make long and frequent.
qint64 thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class CatalogueLoader {
public:
    // Without `answer`, each step fetches its answer from the server.
    CatalogueLoader(const QString& server, const QString& username, const QString& password, const LoadControl& control,
                    QList<LoadStep>* steps, CatalogueAnswer answer = {})
        : server_(normalize_server(server)),
          username_(username),
          password_(password),
          control_(control),
          steps_(steps),
          answer_(std::move(answer)),
          context_(new ChannelContext) {
        const QString user = encoded(username), pass = encoded(password);
        context_->prefixes[ChannelContext::Live] = server_ + QStringLiteral("/live/%1/%2/").arg(user, pass);
        context_->prefixes[ChannelContext::Movie] = server_ + QStringLiteral("/movie/%1/%2/").arg(user, pass);
        context_->prefixes[ChannelContext::Episode] = server_ + QStringLiteral("/series/%1/%2/").arg(user, pass);
        // The stub is an identity, not an address: the credentials stay as typed.
        context_->prefixes[ChannelContext::Stub] = server_ + QStringLiteral("|||%1|||%2|||").arg(username, password);
    }

    ChannelList run() {
        int step = 0;
        try {
            for (const Section& section : sections) {
                CategoryMap categories;
                if (!load_categories(section, ++step, categories)) return joined();
                if (!load_streams(section, ++step, categories)) return joined();
            }
        } catch (const Cancelled&) {
            log_line(QStringLiteral("DEBUG: Catalogue load cancelled at step %1 of 6").arg(step));
            return {};
        } catch (const Failure& failure) {
            log_masked(QStringLiteral("Error fetching Xtream Codes: %1").arg(failure.error));
            log_masked(QStringLiteral("Details: %1").arg(failure.details));
        } catch (const std::exception& e) {
            log_masked(QStringLiteral("Error fetching Xtream Codes: %1").arg(QString::fromUtf8(e.what())));
            log_masked(QStringLiteral("Details: step %1 of 6").arg(step));
        }
        return joined();
    }

private:
    QString where(int step, const char* action) const {
        return QStringLiteral("%1 (step %2 of 6)").arg(QLatin1String(action)).arg(step);
    }

    // With a sink the body goes there as it arrives; without one it is kept in the answer.
    // `pieces`, when given, takes the place of `sink` for an answer from the network.
    HttpResponse fetch(int step, const char* action, int timeout_ms, qint64 max_bytes, LoadStep& stats,
                       const HttpBodySink* sink = nullptr, const HttpPieceSink* pieces = nullptr) {
        stats.action = QLatin1String(action);
        QElapsedTimer timer;
        timer.start();
        const QString url = api_url(server_, username_, password_, QStringLiteral("&action=%1").arg(stats.action));
        const HttpHeaders headers{{"User-Agent", agent_catalogue}};
        HttpResponse r = answer_  ? answer_(stats.action, sink)
                         : pieces ? http_get_pieces(url, headers, timeout_ms, *pieces, max_bytes, control_.cancel)
                         : sink   ? http_get_stream(url, headers, timeout_ms, *sink, max_bytes, control_.cancel)
                                  : http_get(url, headers, timeout_ms, max_bytes, control_.cancel);
        stats.download_ns = elapsed_ns(timer);
        stats.bytes = r.body_bytes;
        if (r.cancelled || (control_.cancel && control_.cancel->cancelled())) throw Cancelled{};
        if (!r.ok()) {
            throw Failure{r.error, QStringLiteral("%1: HTTP status %2, final URL %3")
                                       .arg(where(step, action))
                                       .arg(r.status)
                                       .arg(final_url_text(r))};
        }
        return r;
    }

    void record(const LoadStep& stats) {
        if (steps_) steps_->append(stats);
    }

    // A new stage and final figures are always told; figures in between at most every interval.
    void report(const LoadProgress& progress, bool always) {
        if (!control_.on_progress) return;
        if (!always && last_report_.isValid() && last_report_.elapsed() < progress_interval_ms) return;
        last_report_.start();
        control_.on_progress(progress);
    }

    // Returns false when the load ends here without the general failure message.
    bool load_categories(const Section& section, int step, CategoryMap& categories) {
        LoadStep stats;
        report({section.categories_stage, 0, 0, false}, true);
        HttpResponse r = fetch(step, section.categories_action, short_timeout.load(), download_cap::answer, stats);
        if (step == 1 && is_isp_redirect(final_url_text(r))) {
            log_masked(QStringLiteral("CRITICAL: ISP Redirection detected to: %1").arg(final_url_text(r)));
            record(stats);
            return false;
        }
        qint64 cpu_start = thread_cpu_ns();
        std::optional<QString> not_json = json::prepare(r.body);
        if (!not_json) {
            try {
                const json::PaddedBody padded(r.body);
                od::parser parser;
                od::document doc = parser.iterate(padded.view()).value();
                stats.parse_ns = thread_cpu_ns() - cpu_start;
                cpu_start = thread_cpu_ns();
                if (doc.type().value() == od::json_type::array) {
                    std::string id_scratch, name_scratch;
                    std::size_t index = 0;
                    od::array entries = doc.get_array().value();
                    for (auto element : entries) {
                        od::value v = element.value();
                        const od::json_type type = v.type().value();
                        if (type == od::json_type::null) {  // absent: no category
                            (void)v.is_null();
                            ++index;
                            continue;
                        }
                        if (type == od::json_type::array && is_empty_list(v)) {  // an empty object
                            categories.set(std::string(), group_index(QStringLiteral("Uncategorized")));
                            ++index;
                            continue;
                        }
                        if (type != od::json_type::object) {
                            throw Failure{QStringLiteral("a category is not a JSON object"),
                                          QStringLiteral("%1, element %2")
                                              .arg(where(step, section.categories_action))
                                              .arg(index)};
                        }
                        std::string id;
                        QString name = QStringLiteral("Uncategorized");
                        od::object fields = v.get_object().value();
                        for (auto field_result : fields) {
                            od::field field = json::take_field(field_result);
                            const od::raw_json_string key = field.key();
                            od::value value = field.value();
                            if (key == "category_id") {
                                // null is absent, the empty text, as the stream lists read it too.
                                const auto text = optional_text(value, id_scratch);
                                id = text ? std::string(*text) : std::string();
                            } else if (key == "category_name") {
                                const auto text = optional_text(value, name_scratch);
                                name = text ? json::from_utf8(*text) : QStringLiteral("Uncategorized");
                            }
                        }
                        categories.set(id, group_index(name));
                        ++index;
                    }
                } else {
                    (void)json::to_qjson(doc);  // reads the rest, so a broken body is still told apart
                }
                json::expect_end(doc);
            } catch (const simdjson::simdjson_error& e) {
                not_json = QString::fromUtf8(e.what());
            }
        }
        if (not_json) {
            if (step == 1) {
                log_masked(QStringLiteral("ERROR: Server returned non-JSON response. Content type: %1")
                               .arg(QString::fromUtf8(r.header("Content-Type"))));
                const QString head = body_text(r.body.left(800)).left(200);
                if (head.contains(QLatin1String("<!DOCTYPE html>")) ||
                    head.toLower().contains(QLatin1String("<html"))) {
                    log_line(QStringLiteral("DEBUG: Response is HTML (possible ISP block or captive portal)."));
                }
                log_masked(QStringLiteral("Details: %1: %2, final URL %3")
                               .arg(where(step, section.categories_action), *not_json, final_url_text(r)));
                record(stats);
                return false;
            }
            throw Failure{
                QStringLiteral("the answer is not valid JSON (%1)").arg(*not_json),
                QStringLiteral("%1, final URL %2").arg(where(step, section.categories_action), final_url_text(r))};
        }
        stats.build_ns = thread_cpu_ns() - cpu_start;
        record(stats);
        return true;
    }

    std::uint32_t group_index(const QString& name) {
        const auto found = group_ids_.constFind(name);
        if (found != group_ids_.constEnd()) return *found;
        const auto index = static_cast<std::uint32_t>(context_->groups.size());
        context_->groups.append(name);
        group_ids_.insert(name, index);
        return index;
    }

    bool load_streams(const Section& section, int step, const CategoryMap& categories) {
        LoadStep stats;
        LoadProgress progress{section.streams_stage, 0, 0, false};
        report(progress, true);
        // Records are made from each entry as soon as its bytes are in; only the unfinished entry is kept.
        qint64 reading_cpu_ns = 0;               // the reading thread's time in reading and building
        std::vector<std::uint32_t> build_times;  // of the sampled records, in nanoseconds
        const stream_list::Keys keys{section.logo_key, section.added_key, section.id_key};
        // Building is timed on one record in build_sample: reading the clock twice per record cost more than
        // a tenth of the building itself. The typical sample counts for every record; a mean would be
        // dominated by the samples during which the thread lost its core, each weighing build_sample times.
        std::size_t entries = 0;
        const stream_list::EntryFn on_entry = [&](const stream_list::Entry& entry) {
            if (entries++ % build_sample != 0) {
                build_stream(section, categories, entry);
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            build_stream(section, categories, entry);
            const auto took =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
            build_times.push_back(static_cast<std::uint32_t>(std::min<qint64>(took.count(), UINT32_MAX)));
        };
        stream_list::IncrementalReader reader(keys, on_entry);
        const bool buffered = buffered_lists.load();
        // From the network, the pieces are read on a thread of their own while this one receives the next
        // ones; answers handed over by a caller are read where they are handed over.
        std::optional<PieceReader> worker;
        const auto feed = [&](char* data, qsizetype size) {
            const qint64 start = thread_cpu_ns();
            reader.feed(data, size);
            reading_cpu_ns += thread_cpu_ns() - start;
            if (worker) worker->set_made(list_.size());
        };
        if (!buffered && !answer_) worker.emplace(feed, pieces_);
        const auto waiting = [&] {
            progress.records = worker->made();
            report(progress, false);
        };
        const HttpBodySink sink = [&](char* data, qsizetype size) {
            feed(data, size);
            progress.records = list_.size();
            progress.bytes += size;
            report(progress, false);
        };
        const HttpPieceSink to_worker = [&](QByteArray& piece) {
            progress.bytes += piece.size();
            worker->push(piece, waiting);
            progress.records = worker->made();
            report(progress, false);
        };
        HttpResponse r;
        try {
            r = fetch(step, section.streams_action, long_timeout.load(), download_cap::list, stats,
                      buffered ? nullptr : &sink, worker ? &to_worker : nullptr);
        } catch (...) {
            // What the broken transfer delivered is not kept: a list counts only when it arrived whole.
            if (worker) worker->stop();
            list_ = {};
            throw;
        }
        if (worker) worker->finish(waiting);
        const QString final_url = final_url_text(r);
        const qint64 start = thread_cpu_ns();
        const stream_list::Outcome outcome = buffered ? stream_list::read(r.body, keys, on_entry) : reader.finish();
        reading_cpu_ns += thread_cpu_ns() - start;
        r.body = QByteArray();
        // Each list is kept apart until the load ends, so the records move once into the catalogue's
        // list instead of the whole catalogue's list growing record by record.
        RecordChunks list = std::exchange(list_, {});
        const qsizetype made = list.size();
        if (outcome.valid_json) lists_.push_back(std::move(list));
        if (!build_times.empty()) {
            const auto middle = build_times.begin() + static_cast<std::ptrdiff_t>(build_times.size() / 2);
            std::nth_element(build_times.begin(), middle, build_times.end());
            stats.build_ns = std::min<qint64>(qint64(*middle) * qint64(entries), reading_cpu_ns);
        }
        stats.parse_ns = reading_cpu_ns - stats.build_ns;
        if (!outcome.valid_json) {
            // A body that is not valid JSON adds nothing, even if its start could be read.
            record(stats);
            if (step == 2) {
                log_line(
                    QStringLiteral("ERROR: Failed to parse streams JSON for %1. Response is not JSON.").arg(username_));
                return false;
            }
            throw Failure{QStringLiteral("the answer is not valid JSON: %1").arg(outcome.json_error),
                          QStringLiteral("%1, final URL %2").arg(where(step, section.streams_action), final_url)};
        }
        stats.records = made;
        record(stats);
        progress.records = stats.records;
        progress.done = true;
        report(progress, true);
        if (outcome.stop) {
            throw Failure{
                *outcome.stop,
                QStringLiteral("%1, entry %2").arg(where(step, section.streams_action)).arg(outcome.stop_index)};
        }
        return true;
    }

    void build_stream(const Section& section, const CategoryMap& categories, const stream_list::Entry& entry) {
        Channel::Compact parts;
        parts.kind = section.kind;
        parts.prefix = section.prefix;
        parts.name = entry.name.value_or("Unknown");
        parts.logo = entry.logo;
        parts.group = categories.find(entry.category.value_or(std::string_view()));
        parts.added = entry.added;
        parts.stream_id = entry.stream_id.value_or("");
        parts.id_kind = entry.stream_id_is_number ? Channel::IdKind::Number : Channel::IdKind::Text;
        if (section.default_extension.empty()) {
            parts.url_tail = parts.stream_id;
        } else {
            const std::string_view id = encode_segment(parts.stream_id, id_encoded_);
            const std::string_view ext =
                encode_segment(entry.extension.value_or(section.default_extension), extension_encoded_);
            tail_.assign(id);
            tail_ += '.';
            tail_ += ext;
            parts.url_tail = tail_;
        }
        list_.append(make_arena_channel(context_, parts));
    }

    // Live channels, then movies, then series stubs: what the lists read so far hold.
    ChannelList joined() {
        qsizetype total = 0;
        for (const RecordChunks& list : std::as_const(lists_)) total += list.size();
        // Moved into places made at once: appending record by record checked and grew the list at each one.
        ChannelList all;
        all.reserve(total);
        huge_pages::advise(all.data(), static_cast<std::size_t>(total) * sizeof(ChannelPtr));
        all.resize(total);
        qsizetype at = 0;
        for (RecordChunks& list : lists_) at = list.move_into(all, at);
        lists_.clear();
        return all;
    }

    QExplicitlySharedDataPointer<const ChannelContext> context_const() const {
        return QExplicitlySharedDataPointer<const ChannelContext>(context_.data());
    }

    QString server_, username_, password_;
    const LoadControl& control_;
    QList<LoadStep>* steps_;
    QElapsedTimer last_report_;
    CatalogueAnswer answer_;
    QExplicitlySharedDataPointer<ChannelContext> context_;
    QHash<QString, std::uint32_t> group_ids_;
    std::vector<RecordChunks> lists_;  // of the stream lists read so far
    std::vector<QByteArray> pieces_;   // buffers for the pieces of answers, kept from list to list
    RecordChunks list_;                // the records of the stream list being read, made on its reading thread
    // Scratch buffers for texts that need encoding, reused across entries.
    std::string id_encoded_, extension_encoded_, tail_;
};

}  // namespace

SourceTimeouts source_timeouts() { return {short_timeout.load(), long_timeout.load(), details_deadline.load()}; }

void set_source_timeouts(const SourceTimeouts& timeouts) {
    short_timeout = timeouts.short_ms;
    long_timeout = timeouts.long_ms;
    details_deadline = timeouts.details_ms;
}

void set_buffered_lists_for_testing(bool buffered) { buffered_lists = buffered; }

QString normalize_server(const QString& server) {
    QString s = server;
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    if (!s.startsWith(QLatin1String("http"))) s.prepend(QLatin1String("http://"));
    return s;
}

QString api_url(const QString& server, const QString& username, const QString& password, const QString& extra) {
    return QStringLiteral("%1/player_api.php?username=%2&password=%3%4")
        .arg(server, encoded(username), encoded(password), extra);
}

QString isp_redirect_domain() { return qEnvironmentVariable("VELTO_ISP_REDIRECT_DOMAIN"); }

bool is_isp_redirect(const QString& final_url) {
    const QString domain = isp_redirect_domain();
    if (!domain.isEmpty() && final_url.contains(domain)) return true;
    return final_url.toLower().contains(QLatin1String("redirection"));
}

ChannelList parse_xtream(const QString& server, const QString& username, const QString& password) {
    return parse_xtream(server, username, password, LoadControl{}, nullptr);
}

ChannelList parse_xtream(const QString& server, const QString& username, const QString& password,
                         QList<LoadStep>* steps) {
    return parse_xtream(server, username, password, LoadControl{}, steps);
}

ChannelList parse_xtream(const QString& server, const QString& username, const QString& password,
                         const LoadControl& control, QList<LoadStep>* steps) {
    return CatalogueLoader(server, username, password, control, steps).run();
}

ChannelList read_xtream(const QString& server, const QString& username, const QString& password,
                        const CatalogueAnswer& answer, QList<LoadStep>* steps) {
    const LoadControl control;
    return CatalogueLoader(server, username, password, control, steps, answer).run();
}

QString progress_text(const LoadProgress& progress) {
    using Stage = LoadProgress::Stage;
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    const auto counted = [&](const char* what) {
        QString text =
            QStringLiteral("Loading %1\u2026 %2").arg(QLatin1String(what), grouped.toString(progress.records));
        constexpr qint64 mb = 1024 * 1024;
        if (progress.bytes >= 10 * mb) text += QStringLiteral(" (%1 MB)").arg(grouped.toString(progress.bytes / mb));
        return text;
    };
    switch (progress.stage) {
        case Stage::Account:
            return QStringLiteral("Checking account\u2026");
        case Stage::LiveCategories:
            return QStringLiteral("Loading live categories\u2026");
        case Stage::Live:
            return counted("live channels");
        case Stage::MovieCategories:
            return QStringLiteral("Loading movie categories\u2026");
        case Stage::Movies:
            return counted("movies");
        case Stage::SeriesCategories:
            return QStringLiteral("Loading series categories\u2026");
        case Stage::Series:
            return counted("series");
        case Stage::Playlist:
            return counted("playlist");
    }
    return {};
}

}  // namespace velto
