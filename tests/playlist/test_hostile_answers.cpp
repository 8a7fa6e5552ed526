// Answers a hostile or broken server can give, served by the local provider over real sockets and read
// by the real loaders: each must end in a clear line and an empty or partial result, in bounded time and
// memory, never a crash.

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "finish_within.h"
#include "local_provider.h"
#include "log_capture.h"
#include "playlist/http_client.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace {

const QString user = QStringLiteral("user");
const QString secret = QStringLiteral("Hostile-Pw-3");

// JSON written with single quotes, which read better in a C++ literal.
QByteArray js(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The small catalogue every case starts from; a case replaces one answer of it.
const QList<std::pair<const char*, const char*>> fixture{
    {"get_live_categories", "[{'category_id':'1','category_name':'News'}]"},
    {"get_live_streams", "[{'name':'L1','stream_id':1,'category_id':'1'},{'name':'L2','stream_id':2,'category_id':1}]"},
    {"get_vod_categories", "[{'category_id':'2','category_name':'Films'}]"},
    {"get_vod_streams", "[{'name':'M1','stream_id':11,'category_id':'2'},{'name':'M2','stream_id':12}]"},
    {"get_series_categories", "[{'category_id':'3','category_name':'Drama'}]"},
    {"get_series", "[{'name':'S1','series_id':21,'category_id':'3'}]"},
    {"get_series_info",
     "{'info':{'name':'S1','cover':'http://c/s.jpg'},'episodes':{'1':[{'id':'101','title':'E1'},"
     "{'id':'102','title':'E2'}],'2':[{'id':'201','title':'E3'}]}}"},
    {"get_vod_info", "{'info':{'plot':'P','rating':'7'}}"},
};

// Nesting of `levels` arrays (or objects under the key "a").
QByteArray nested(int levels, bool objects = false) {
    if (objects) return QByteArray("{\"a\":").repeated(levels) + "1" + QByteArray("}").repeated(levels);
    return QByteArray("[").repeated(levels) + QByteArray("]").repeated(levels);
}

// What a loader gave, in one line a table row can name.
QString summary_of(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) {
        QString item = c->name() + QLatin1Char('/') + c->group();
        if (c->added() != 0) item += QLatin1Char('@') + QString::number(c->added());
        out << item;
    }
    return out.join(QLatin1Char(' '));
}

QString summary_of(const std::optional<QJsonValue>& account) {
    if (!account) return QStringLiteral("absent");
    const QJsonObject o = account->toObject();
    if (o.contains(QStringLiteral("error"))) {
        QJsonObject shown = o;
        shown.remove(QStringLiteral("text"));  // the first 100 characters of the body, checked elsewhere
        return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    }
    const QJsonObject info = o.value(QStringLiteral("user_info")).toObject();
    return QStringLiteral("auth=%1 status=%2")
        .arg(info.value(QStringLiteral("auth")).toVariant().toString(),
             info.value(QStringLiteral("status")).toString());
}

QString summary_of(const velto::SeasonList& seasons) {
    QStringList out;
    for (const auto& [name, episodes] : seasons) {
        QStringList titles;
        for (const auto& e : episodes) titles << e->name();
        out << name.mid(QStringLiteral("Season ").size()) + QLatin1Char(':') + titles.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(' '));
}

QString summary_of(const std::optional<QVariantMap>& movie) {
    if (!movie) return QStringLiteral("absent");
    QStringList out;
    for (auto it = movie->cbegin(); it != movie->cend(); ++it) {
        if (!it->isNull()) out << it.key() + QLatin1Char('=') + it->toString();
    }
    return out.isEmpty() ? QStringLiteral("-") : out.join(QLatin1Char(' '));
}

// One case: the `loader` run against the fixture with `action` answered by `body` (when not empty) and
// faulted by `fault` with `bytes` as its parameter; `more` replaces further answers. `expected` is the
// result's summary; `line` a prefix some console line must have, `printed` a text some line must hold
// (empty: not checked).
void row(const char* name, const QString& loader, const QString& action, const QByteArray& body, int fault,
         qint64 bytes, const QString& expected, const QString& line, const QString& printed,
         const QVariantMap& more = {}) {
    QTest::newRow(name) << loader << action << body << fault << bytes << expected << line << printed << more;
}

const QString catalogue = QStringLiteral("L1/News L2/News M1/Films M2/Uncategorized S1/Drama");
const QString not_json_streams = QStringLiteral("ERROR: Failed to parse streams JSON for user. Response is not JSON.");
const QString not_json_first = QStringLiteral("ERROR: Server returned non-JSON response. Content type: ");
const QString general = QStringLiteral("Error fetching Xtream Codes: ");

}  // namespace

class TestHostileAnswers : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider_;
    QString server_;

private slots:
    void init() {
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(user, secret);
        for (const auto& [action, body] : fixture) provider_->set_action_body(QLatin1String(action), js(body));
        QVERIFY(provider_->start());
        server_ = provider_->server_url();
        velto::set_source_timeouts({6000, 6000});
    }
    void cleanup() {
        provider_.reset();
        velto::set_source_timeouts({15000, 30000});
    }

    void hostile_answers_data() {
        QTest::addColumn<QString>("loader");   // catalogue, account, series, movie, m3u
        QTest::addColumn<QString>("action");   // the answer replaced or faulted
        QTest::addColumn<QByteArray>("body");  // served verbatim; empty: the fixture's
        QTest::addColumn<int>("fault");        // a Fault::Kind, with `bytes` as its parameter
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");  // the result's summary
        QTest::addColumn<QString>("line");      // a console line that must start so; empty: no check
        QTest::addColumn<QString>("printed");   // a text some console line must hold whole; empty: no check
        QTest::addColumn<QVariantMap>("more");  // action -> body, further answers replaced

        const int none = int(Fault::Kind::None);
        const QByteArray latin1_e = "\xe9";

        // A run of bars in a text the loaders print must neither crash the mask nor cut the text.
        row("plot holding five bars", "movie", "get_vod_info", js("{'info':{'plot':'Rating: |||||','rating':'7'}}"),
            none, qint64(0), "plot=Rating: ||||| rating=7", "DEBUG: RAW VOD Response: ", "\"plot\":\"Rating: |||||\"");
        row("plot holding two runs of five bars", "movie", "get_vod_info", js("{'info':{'plot':'a ||||| b ||||| c'}}"),
            none, qint64(0), "plot=a ||||| b ||||| c", "DEBUG: RAW VOD Response: ", "a ||||| b ||||| c");
        row("series title holding seven bars", "series", "get_series_info",
            js("{'info':{'name':'|||||||'},'episodes':{'1':[{'title':'x'}]}}"), none, qint64(0), "1:x",
            "DEBUG: Series Info extracted: ", "|||||||");

        // Nesting deep enough to exhaust a thread's stack in a recursive reader.
        row("stream list nested 60,000 deep", "catalogue", "get_live_streams", nested(60000), none, qint64(0), "",
            not_json_streams, "");
        row("account nested 100,000 deep", "account", "account", nested(100000), none, qint64(0),
            "{\"error\":\"INVALID_RESPONSE\"}", "ERROR: Non-JSON user data response. URL: ", "");
        row("account of objects nested 100,000 deep", "account", "account", nested(100000, true), none, qint64(0),
            "{\"error\":\"INVALID_RESPONSE\"}", "ERROR: Non-JSON user data response. URL: ", "");
        row("series nested 100,000 deep", "series", "get_series_info",
            QByteArray("{\"episodes\":" + nested(100000) + "}"), none, qint64(0), "",
            "DEBUG: Failed to parse JSON for series 21", "");
        row("movie nested 100,000 deep", "movie", "get_vod_info", nested(100000, true), none, qint64(0), "absent",
            "Error fetching VOD Info: ", "64 levels");
        row("categories with a deep field the loader skips", "catalogue", "get_live_categories",
            QByteArray("[{\"category_id\":1,\"x\":" + nested(100000) + "}]"), none, qint64(0), "", not_json_first, "");
        row("stream list at the depth limit", "catalogue", "get_vod_streams",
            QByteArray("[{\"name\":\"M1\",\"x\":" + nested(62) + "}]"), none, qint64(0),
            "L1/News L2/News M1/Uncategorized S1/Drama", "", "");
        row("stream list one level deeper", "catalogue", "get_vod_streams",
            QByteArray("[{\"name\":\"M1\",\"x\":" + nested(63) + "}]"), none, qint64(0), "L1/News L2/News",
            general + "the answer is not valid JSON: arrays and objects nest deeper than 64", "");
        row("account at the depth limit", "account", "account",
            QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"x\":" + nested(62) + "}}"), none, qint64(0),
            "auth=1 status=Active", "", "");
        row("account one level deeper", "account", "account",
            QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"Active\",\"x\":" + nested(63) + "}}"), none, qint64(0),
            "{\"error\":\"INVALID_RESPONSE\"}", "ERROR: Non-JSON user data response. URL: ", "");

        // Bytes that are not UTF-8 become U+FFFD; the rest of the answer is read.
        row("Latin-1 category name", "catalogue", "get_live_categories",
            QByteArray("[{\"category_id\":\"1\",\"category_name\":\"Caf" + latin1_e + "\"}]"), none, qint64(0),
            QStringLiteral("L1/Caf\uFFFD L2/Caf\uFFFD M1/Films M2/Uncategorized S1/Drama"), "", "");
        row("Latin-1 category id in both lists", "catalogue", "get_vod_categories",
            QByteArray("[{\"category_id\":\"" + latin1_e + "\",\"category_name\":\"Films\"}]"), none, qint64(0),
            "L1/News L2/News M1/Films S1/Drama", "", "",
            {{"get_vod_streams", QByteArray("[{\"name\":\"M1\",\"category_id\":\"" + latin1_e + "\"}]")}});
        row("Latin-1 episode title", "series", "get_series_info",
            QByteArray("{\"episodes\":{\"1\":[{\"title\":\"No" + latin1_e + "l\"},{\"title\":\"B\"}]}}"), none,
            qint64(0), QStringLiteral("1:No\uFFFDl,B"), "", "");
        row("Latin-1 account status", "account", "account",
            QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"Activ" + latin1_e + "\"}}"), none, qint64(0),
            QStringLiteral("auth=1 status=Activ\uFFFD"), "", "");
        row("Latin-1 plot", "movie", "get_vod_info",
            QByteArray("{\"info\":{\"plot\":\"" + latin1_e + "t" + latin1_e + "\"}}"), none, qint64(0),
            QStringLiteral("plot=\uFFFDt\uFFFD"), "", "");
        row("ill-formed sequences in a name", "catalogue", "get_series",
            QByteArray(
                "[{\"name\":\"a\xC0\xAF b\xED\xA0\x80 c\xF8\x88\x80\x80\x80 d\x80 e\xE2\x82\",\"series_id\":1}]"),
            none, qint64(0),
            QStringLiteral(
                "L1/News L2/News M1/Films M2/Uncategorized "
                "a\uFFFD\uFFFD b\uFFFD\uFFFD\uFFFD c\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD d\uFFFD e\uFFFD/Uncategorized"),
            "", "");

        // Downloads end at the cap of their purpose; a length announced beyond it is refused at once.
        row("endless account", "account", "account", QByteArray(), int(Fault::Kind::Endless), qint64(0), "absent",
            "Error fetching User Data: Download of ", "more than the limit of 16 MB");
        row("endless movie details", "movie", "get_vod_info", QByteArray(), int(Fault::Kind::Endless), qint64(0),
            "absent", "Error fetching VOD Info: Download of ", "");
        row("endless series details", "series", "get_series_info", QByteArray(), int(Fault::Kind::Endless), qint64(0),
            "", "Error fetching Series Info: Download of ", "");
        row("endless categories", "catalogue", "get_vod_categories", QByteArray(), int(Fault::Kind::Endless), qint64(0),
            "L1/News L2/News", general + "Download of ", "");
        row("stream list announcing 3 GB", "catalogue", "get_live_streams", QByteArray(),
            int(Fault::Kind::AnnounceLength), (qint64(3) << 30), "", general + "Download of ",
            "the server announced 3221225472 bytes, more than the limit of 1024 MB");
        row("account announcing 3 GB", "account", "account", QByteArray(), int(Fault::Kind::AnnounceLength),
            (qint64(3) << 30), "absent", "Error fetching User Data: Download of ", "");
        row("playlist announcing 3 GB", "m3u", "playlist", QByteArray("#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n"),
            int(Fault::Kind::AnnounceLength), (qint64(3) << 30), "", "Error parsing M3U: Download of ", "");
        row("account announcing 17 MB", "account", "account", QByteArray(), int(Fault::Kind::AnnounceLength),
            (qint64(17) << 20), "absent", "Error fetching User Data: Download of ", "");

        // Bodies that end early.
        row("account ends early", "account", "account", QByteArray(), int(Fault::Kind::DropAfterBytes), qint64(20),
            "absent", "Error fetching User Data: Connection closed", "");
        row("series ends early", "series", "get_series_info", QByteArray(), int(Fault::Kind::DropAfterBytes),
            qint64(60), "", "Error fetching Series Info: ", "");
        row("movie details end early", "movie", "get_vod_info", QByteArray(), int(Fault::Kind::DropAfterBytes),
            qint64(10), "absent", "Error fetching VOD Info: ", "");
        row("series list ends early", "catalogue", "get_series", QByteArray(), int(Fault::Kind::DropAfterBytes),
            qint64(30), "L1/News L2/News M1/Films M2/Uncategorized", general, "");
        row("playlist ends early", "m3u", "playlist",
            QByteArray("#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n#EXTINF:-1,Two\nhttp://x/2\n"),
            int(Fault::Kind::DropAfterBytes), qint64(30), "", "Error parsing M3U: Connection closed", "");

        // Real answer shapes: [] where an object is expected is an empty object; null is absent.
        row("series info as an empty list", "series", "get_series_info",
            js("{'info':[],'episodes':{'1':[{'title':'A'}],'2':[{'title':'B'}]}}"), none, qint64(0), "1:A 2:B",
            "DEBUG: Series Info extracted: {}", "");
        row("episode info null or an empty list", "series", "get_series_info",
            js("{'episodes':{'1':[{'title':'A','info':null},{'title':'B','info':[]}],'2':[{'title':'C'}]}}"), none,
            qint64(0), "1:A,B 2:C", "", "");
        row("episode title null", "series", "get_series_info",
            js("{'episodes':{'1':[{'title':null,'episode_num':3},{'title':null,'episode_num':null},[],null]}}"), none,
            qint64(0), "1:Episode 3,Episode ?,Episode ?", "", "");
        row("series answer an empty list", "series", "get_series_info", QByteArray("[]"), none, qint64(0), "",
            "DEBUG: Series Info extracted: {}", "");
        row("category id null in both lists", "catalogue", "get_live_categories",
            js("[{'category_id':null,'category_name':'Unsorted'},{'category_id':'1','category_name':'News'}]"), none,
            qint64(0), "L1/Unsorted L2/Unsorted L3/News M1/Films M2/Uncategorized S1/Drama", "", "",
            {{"get_live_streams",
              js("[{'name':'L1','category_id':null},{'name':'L2'},{'name':'L3','category_id':1}]")}});
        row("null and empty entries in lists", "catalogue", "get_vod_streams",
            js("[null,{'name':'M1','category_id':'2'},[],{'name':'M3'}]"), none, qint64(0),
            "L1/News L2/News M1/Films Unknown/Uncategorized M3/Uncategorized S1/Drama", "", "");
        // A repeated key counts as its last occurrence, null as absent, in stream lists as in category lists.
        row("repeated keys in a stream list", "catalogue", "get_vod_streams",
            js("[{'name':'M1','name':null,'category_id':'2'},{'name':'M2','added':'2024-01-01','added':7}]"), none,
            qint64(0), "L1/News L2/News Unknown/Films M2/Uncategorized@7 S1/Drama", "", "");
        row("repeated keys in a category list", "catalogue", "get_vod_categories",
            js("[{'category_id':'2','category_name':'Films','category_name':null}]"), none, qint64(0),
            "L1/News L2/News M1/Uncategorized M2/Uncategorized S1/Drama", "", "");
        row("null and empty categories", "catalogue", "get_vod_categories",
            js("[null,[],{'category_id':'2','category_name':'Films'}]"), none, qint64(0),
            "L1/News L2/News M1/Films M2/Uncategorized S1/Drama", "", "");
        row("account status null", "account", "account", js("{'user_info':{'auth':0,'status':null}}"), none, qint64(0),
            "{\"error\":\"AUTH_FAILED\",\"status\":\"unknown\"}", "", "");
        // Unlike other answers' objects, a movie's info must be an object: [] is no details at all.
        row("movie info as an empty list", "movie", "get_vod_info", js("{'info':[]}"), none, qint64(0), "absent",
            "Error fetching VOD Info: ", "");
        row("movie info null", "movie", "get_vod_info", js("{'info':null}"), none, qint64(0), "absent",
            "Error fetching VOD Info: ", "");

        // Numbers beyond 64 bits are numbers.
        row("added beyond 64 bits", "catalogue", "get_vod_streams",
            js("[{'name':'M1','added':99999999999999999999},{'name':'M2','added':'-99999999999999999999'},"
               "{'name':'M3','added':1.0e+25},{'name':'M4','added':5}]"),
            none, qint64(0),
            "L1/News L2/News M1/Uncategorized@9223372036854775807 M2/Uncategorized@-9223372036854775808 "
            "M3/Uncategorized@9223372036854775807 M4/Uncategorized@5 S1/Drama",
            "", "");
        row("numbers beyond 64 bits in small answers", "catalogue", "get_live_categories",
            js("[{'category_id':99999999999999999999,'category_name':'Big','x':-1e999}]"), none, qint64(0),
            "L1/Uncategorized L2/Uncategorized M1/Films M2/Uncategorized S1/Drama", "", "");

        // NUL characters: written as escapes they are ordinary characters and kept; as raw bytes inside a
        // text the answer is not JSON, whichever reader meets them.
        row("escaped NUL in names", "catalogue", "get_live_streams",
            js("[{'name':'A\\u0000B','category_id':'1'},{'name':'\\u0000'}]"), none, qint64(0),
            QStringLiteral("A") + QChar(0) + QStringLiteral("B/News ") + QChar(0) +
                QStringLiteral("/Uncategorized M1/Films M2/Uncategorized S1/Drama"),
            "", "");
        row("escaped NUL in a category name", "catalogue", "get_series_categories",
            js("[{'category_id':'3','category_name':'Dr\\u0000ama'}]"), none, qint64(0),
            QStringLiteral("L1/News L2/News M1/Films M2/Uncategorized S1/Dr") + QChar(0) + QStringLiteral("ama"), "",
            "");
        row("raw NUL in a stream list name", "catalogue", "get_vod_streams", QByteArray("[{\"name\":\"M\0X\"}]", 16),
            none, qint64(0), "L1/News L2/News", general, "");
        row("raw NUL in a category name", "catalogue", "get_live_categories",
            QByteArray("[{\"category_id\":\"1\",\"category_name\":\"N\0\"}]", 42), none, qint64(0), "", not_json_first,
            "");
        row("raw NUL in an episode title", "series", "get_series_info",
            QByteArray("{\"episodes\":{\"1\":[{\"title\":\"A\0\"}]}}", 35), none, qint64(0), "",
            "DEBUG: Failed to parse JSON for series 21", "");
    }
    void hostile_answers() {
        QFETCH(QString, loader);
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(int, fault);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        QFETCH(QString, printed);
        QFETCH(QVariantMap, more);

        const bool playlist = loader == QLatin1String("m3u");
        if (!body.isEmpty())
            provider_->set_action_body(action, body, playlist ? "audio/x-mpegurl" : "application/json");
        for (auto it = more.cbegin(); it != more.cend(); ++it) provider_->set_action_body(it.key(), it->toByteArray());
        if (fault != int(Fault::Kind::None)) {
            Fault f;
            f.kind = static_cast<Fault::Kind>(fault);
            f.bytes = bytes;
            provider_->set_fault(action, f);
        }

        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QString got;
        if (loader == QLatin1String("catalogue")) {
            got = summary_of(velto::parse_xtream(server_, user, secret));
        } else if (loader == QLatin1String("account")) {
            got = summary_of(velto::get_user_data(server_, user, secret));
        } else if (loader == QLatin1String("series")) {
            got = summary_of(velto::parse_series_info(server_, user, secret, QStringLiteral("21")).first);
        } else if (loader == QLatin1String("movie")) {
            got = summary_of(velto::parse_vod_info(server_, user, secret, QStringLiteral("11")));
        } else {
            got = summary_of(velto::parse_m3u(provider_->api_url(action)));
        }
        QCOMPARE(got, expected);
        // Caps and refusals end a transfer at once, well before the 6 s time-out that waiting would take.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        if (!line.isEmpty()) QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        if (!printed.isEmpty()) QVERIFY2(log.contains(printed), qPrintable(log.joined()));
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }

    // Entries of two or three bytes each make a hundred bytes of record apiece: within the size cap of a list,
    // an answer of them would need tens of gigabytes. A list or playlist makes at most max_list_records
    // records; the entry after them fails the load as an unusable entry does, with the records before it kept.
    void lists_of_tiny_entries_stop_at_the_record_cap() {
        const qsizetype cap = velto::max_list_records;
        provider_->set_action_body(QStringLiteral("get_live_streams"),
                                   "[" + QByteArray("{},").repeated(cap + 2) + "{}]");
        LogCapture log;
        {
            const ChannelList live = velto::parse_xtream(server_, user, secret);
            QCOMPARE(live.size(), cap);  // the movies and series after it are not loaded
            QCOMPARE(live.last()->name(), QStringLiteral("Unknown"));
        }
        QVERIFY2(log.has_line(general + QStringLiteral("more than 2000000 entries; the rest is not read")),
                 qPrintable(log.joined()));
        QVERIFY2(log.has_line(QStringLiteral("Details: get_live_streams (step 2 of 6), entry 2000000")),
                 qPrintable(log.joined()));

        // Exactly the cap is a whole list.
        provider_->set_action_body(QStringLiteral("get_live_streams"),
                                   "[" + QByteArray("{},").repeated(cap - 1) + "{}]");
        QCOMPARE(velto::parse_xtream(server_, user, secret).size(), cap + 3);

        provider_->set_action_body(QStringLiteral("get_m3u"), "#EXTM3U\n" + QByteArray("a\n").repeated(cap + 2),
                                   "audio/x-mpegurl");
        log.clear();
        const velto::M3uResult playlist = velto::read_m3u(provider_->api_url(QStringLiteral("get_m3u")));
        QCOMPARE(playlist.channels.size(), cap);
        QVERIFY2(playlist.error.endsWith(QStringLiteral(": more than 2000000 entries; the rest is not read")),
                 qPrintable(playlist.error));
        QVERIFY2(log.has_prefix(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }

    // A series answer of tiny entries would make millions of episodes or seasons within its size cap. One
    // makes at most max_series_episodes episodes in all and max_series_seasons seasons: the one after a cap
    // ends the answer as a failure part-way does, with what came before kept.
    void series_answers_stop_at_their_caps_data() {
        QTest::addColumn<QByteArray>("episodes");  // the "episodes" object
        QTest::addColumn<QString>("expected");     // seasons, episodes in all
        QTest::addColumn<QString>("error");        // the failure line; empty: none
        const qsizetype episodes = velto::max_series_episodes, seasons = velto::max_series_seasons;
        const auto empty_seasons = [](qsizetype count, qsizetype first) {
            QByteArray out;
            for (qsizetype key = first; key < first + count; ++key) out += '"' + QByteArray::number(key) + "\":[],";
            return out;
        };
        const QString too_many_episodes =
            QStringLiteral("Error fetching Series Info: more than 100000 episodes; the rest is not read");
        QTest::newRow("episodes in one season") << "{\"1\":[" + QByteArray("{},").repeated(episodes) + "{}]}"
                                                << "1 100000" << too_many_episodes;
        QTest::newRow("episodes over two seasons")
            << "{\"1\":[" + QByteArray("{},").repeated(episodes - 2) + "{}],\"2\":[{},{},{}]}"
            << "2 100000" << too_many_episodes;
        QTest::newRow("exactly the episode cap") << "{\"1\":[" + QByteArray("{},").repeated(episodes - 1) + "{}]}"
                                                 << "1 100000"
                                                 << "";
        QTest::newRow("empty seasons") << "{" + empty_seasons(seasons + 1, 1) + "\"x\":[{}]}"
                                       << "10000 0"
                                       << "Error fetching Series Info: more than 10000 seasons; the rest is not read";
        QTest::newRow("exactly the season cap, and values that are no season")
            << "{" + empty_seasons(seasons - 1, 1) + "\"a\":null,\"b\":\"soon\",\"c\":{},\"x\":[{}]}"
            << "10000 1"
            << "";
    }
    void series_answers_stop_at_their_caps() {
        QFETCH(QByteArray, episodes);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        provider_->set_action_body(QStringLiteral("get_series_info"), "{\"info\":{},\"episodes\":" + episodes + "}");
        LogCapture log;
        const auto seasons = velto::testing::finish_within(60000, [server = server_] {
            return velto::parse_series_info(server, user, secret, QStringLiteral("21")).first;
        });
        QVERIFY2(seasons.has_value(), "the series answer was still being read after 60 s");
        qsizetype made = 0;
        for (const auto& season : *seasons) made += season.second.size();
        QCOMPARE(QStringLiteral("%1 %2").arg(seasons->size()).arg(made), expected);
        if (error.isEmpty()) {
            QVERIFY2(!log.has_prefix(QStringLiteral("Error fetching Series Info")), qPrintable(log.joined()));
        } else {
            QVERIFY2(log.has_line(error), qPrintable(log.joined()));
            QVERIFY2(log.has_prefix(QStringLiteral("Details: get_series_info for series 21, ")),
                     qPrintable(log.joined()));
        }
    }

    // Landing pages often carry the address they replaced in their own query, percent-encoded: the password
    // in it is masked there too, in the log lines and wherever the address is shown.
    void an_isp_landing_that_repeats_the_address_shows_no_password() {
        const QString api = server_ + QStringLiteral("/player_api.php?username=%1&password=%2").arg(user, secret);
        Fault hop;
        hop.kind = Fault::Kind::RedirectTo;
        hop.text = server_ + QStringLiteral("/redirection/landing.html?orig=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(api));
        provider_->set_fault(QStringLiteral("account"), hop);
        provider_->set_fault(QStringLiteral("get_live_categories"), hop);

        LogCapture log;
        const auto account = velto::get_user_data(server_, user, secret);
        QVERIFY2(summary_of(account).startsWith(QStringLiteral("{\"error\":\"ISP_REDIRECTION\"")),
                 qPrintable(summary_of(account)));
        const QString shown = velto::mask_credentials(account->toObject().value(QStringLiteral("url")).toString());
        QVERIFY2(shown.contains(QStringLiteral("password%3D***")), qPrintable(shown));
        QVERIFY(velto::parse_xtream(server_, user, secret).isEmpty());
        QVERIFY2(log.has_prefix(QStringLiteral("CRITICAL: User Data Fetch Redirected: ")), qPrintable(log.joined()));
        QVERIFY2(log.has_prefix(QStringLiteral("CRITICAL: ISP Redirection detected to: ")), qPrintable(log.joined()));
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }

    // A provider that moves its API from https to plain http is followed (the address carries the
    // credentials, no header does), and the ISP-redirection test sees where such a hop ends.
    void redirects_from_https_data() {
        QTest::addColumn<QString>("target");  // where the https API redirects: "api" or "landing"
        QTest::newRow("to the plain API") << "api";
        QTest::newRow("to an ISP landing page") << "landing";
    }
    void redirects_from_https() {
        QFETCH(QString, target);
        QVERIFY(provider_->start_tls());
        QVERIFY(LocalProvider::trust_tls_certificate());

        const bool landing = target == QLatin1String("landing");
        const QString https = provider_->tls_server_url();
        const QString query = QStringLiteral("/player_api.php?username=%1&password=%2").arg(user, secret);
        Fault hop;
        hop.kind = Fault::Kind::RedirectTo;
        hop.count = 1;  // the first call through https only; the plain address it leads to answers
        for (const QString& action : {QStringLiteral("account"), QStringLiteral("get_live_categories")}) {
            hop.text = landing
                           ? server_ + QStringLiteral("/redirection/landing.html")
                           : server_ + query +
                                 (action == QLatin1String("account") ? QString() : QStringLiteral("&action=") + action);
            provider_->set_fault(action, hop);
        }

        LogCapture log;
        const auto account = velto::get_user_data(https, user, secret);
        const ChannelList list = velto::parse_xtream(https, user, secret);
        if (landing) {
            QCOMPARE(
                summary_of(account),
                QStringLiteral("{\"error\":\"ISP_REDIRECTION\",\"url\":\"%1/redirection/landing.html\"}").arg(server_));
            QCOMPARE(summary_of(list), QString());
            QVERIFY2(
                log.has_line(
                    QStringLiteral("CRITICAL: ISP Redirection detected to: %1/redirection/landing.html").arg(server_)),
                qPrintable(log.joined()));
        } else {
            QCOMPARE(summary_of(account), QStringLiteral("auth=1 status=Active"));
            QCOMPARE(summary_of(list), catalogue);
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        }
        // Both calls went through https first, then to the plain address.
        const QStringList requests = provider_->request_log();
        QVERIFY2(requests.size() >= 4, qPrintable(requests.join('\n')));
        QVERIFY(!log.joined().contains(secret));
    }
};

QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "test_hostile_answers.moc"
