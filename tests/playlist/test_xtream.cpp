/*
 * Runs the Xtream source functions against a LocalProvider and checks the channels, account
 * answers, details and log lines they produce. Before each test init() restores the process-wide
 * settings and starts a fresh provider, whose address in server_ is the base of the expected
 * stream addresses. A test may then replace the provider, an answer body or a fault, open a
 * LogCapture, call the function and compare the result with the provider's own JSON or with
 * literals. Faults and bodies must be in place before the call they are meant to affect.
 * Data-driven tests pair a _data slot that lists rows with a slot that plays one row.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <thread>

#include "local_provider.h"
#include "log_capture.h"
#include "playlist/http_client.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::ChannelPtr;
using velto::get_user_data;
using velto::http_body_padding;
using velto::HttpBodySink;
using velto::HttpResponse;
using velto::mask_credentials;
using velto::parse_series_info;
using velto::parse_vod_info;
using velto::parse_xtream;
using velto::read_series_info;
using velto::read_user_data;
using velto::read_vod_info;
using velto::read_xtream;
using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace {

// A user name without special characters keeps the expected addresses readable; the tests on
// encoding set credentials of their own.
const QString user = QStringLiteral("user");
// Distinctive enough that finding it in a log means a leak rather than a chance match with an
// ordinary word.
const QString secret = QStringLiteral("Xt-Secret-9");

// JSON written with single quotes, which read better in a C++ literal.
QByteArray js(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The text form of a value of the server's lists: a text unchanged, a number in decimal.
QString text_of(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    // The detour through a variant keeps long ids intact: 1000002 gives "1000002", while
    // QString::number on a double keeps six digits by default and would give "1e+06".
    if (v.isDouble()) return v.toVariant().toString();
    // Null, absent and other kinds of value become an empty text, which the comparisons treat as
    // no value.
    return {};
}

// Builds the expected id-to-name table with Qt's own JSON classes, so the parser under test is not
// used to check itself. Ids pass through text_of, which lets a number 7 in one list match a text
// "7" in another. A later entry with the same id overwrites an earlier one, and a body that is not
// an array gives an empty map.
QMap<QString, QString> category_map(const QByteArray& body) {
    QMap<QString, QString> map;
    for (const QJsonValue& v : QJsonDocument::fromJson(body).array()) {
        const QJsonObject o = v.toObject();
        // An entry without a name still gets a row, so its channels land in the same group as
        // those whose category is unknown.
        map[text_of(o.value(QStringLiteral("category_id")))] = o.contains(QStringLiteral("category_name"))
                                                                   ? o.value(QStringLiteral("category_name")).toString()
                                                                   : QStringLiteral("Uncategorized");
    }
    return map;
}

// Shortens the set-up of a fault to one expression. Arguments left out stay 0, and members not
// named here, such as text, keep what Fault gives them.
Fault fault(Fault::Kind kind, int status = 0, int delay_ms = 0, qint64 bytes = 0) {
    Fault f;
    f.kind = kind;
    f.status = status;
    f.delay_ms = delay_ms;
    f.bytes = bytes;
    return f;
}

// Reduces a list to its names in order, so a whole slice can be compared in one QCOMPARE that also
// notices a wrong count.
QStringList names(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) out << c->name();
    return out;
}

}  // namespace

// Qt Test runs the private slots in order of declaration, with init() before and cleanup() after
// each row of data. A slot whose name ends in _data is not a test but fills the table for the slot
// of the same name, and it runs before init(), so rows cannot use the address of the provider that
// will serve them.
class TestXtream : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider_;
    // Address of the provider now running. start() refreshes it, so a test that calls start()
    // again must build its expected addresses afterwards.
    QString server_;

    // Replaces the provider with a new one serving a generated catalogue. The first three numbers
    // of the shape are the live, movie and series counts, so the default gives 5 + 6 + 4 = 15
    // entries, and many tests below rely on these: live at 0 to 4, movies at 5 to 10, series at 11
    // to 14. The function returns void because QVERIFY needs that.
    void start(const CatalogueShape& shape = {5, 6, 4, 3, 7, false}, const QString& password = secret) {
        // Assigning here destroys a provider left from an earlier call before the new one is
        // started.
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(user, password);
        provider_->generate_catalogue(shape);
        QVERIFY(provider_->start());
        server_ = provider_->server_url();
    }

private slots:
    // The environment variable and the time-outs belong to the process, not to the provider, so
    // they are put back to known values before anything is loaded.
    void init() {
        qunsetenv("VELTO_ISP_REDIRECT_DOMAIN");
        // The first value limits the short calls such as category lists, the second the stream
        // lists, both in milliseconds; time_outs() shows which applies where.
        velto::set_source_timeouts({15000, 30000});
        start();
    }
    // Runs also when a check has left the test early, so a test may change the time-outs or the
    // environment without restoring them itself.
    void cleanup() {
        provider_.reset();
        qunsetenv("VELTO_ISP_REDIRECT_DOMAIN");
        velto::set_source_timeouts({15000, 30000});
    }

    // Every record against the server's own lists, field by field, in the server's order.
    void catalogue_matches_the_server_lists() {
        // A larger and different shape than the one init() uses, so that the rarer record variants
        // turn up in the generated lists.
        start({40, 60, 25, 6, 11, false});
        LogCapture log;
        const ChannelList list = parse_xtream(server_, user, secret);
        // A clean catalogue must load without a single console line; the joined log is shown if it
        // does not.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));

        // What differs between the three sections: the actions to ask for, the keys to read and
        // how the stream address is put together. With these as data, one loop can check them all.
        struct SectionRule {
            const char* categories;
            const char* streams;
            const char* type;
            const char* logo_key;
            const char* added_key;
            const char* id_key;
            // Everything before the id. For live and movie entries it is a path, for series an
            // identity joined with "|||" that is not a web address.
            QString url_prefix;
            // An empty extension marks the series section, where the id ends the address and
            // nothing is appended.
            QString default_ext;
        };
        // The order of the rows is the order in which the sections must appear in the result,
        // because the loop below walks the list once from front to back.
        const SectionRule rules[] = {
            {"get_live_categories", "get_live_streams", "live", "stream_icon", "added", "stream_id",
             server_ + "/live/user/" + secret + "/", "m3u8"},
            {"get_vod_categories", "get_vod_streams", "movie", "stream_icon", "added", "stream_id",
             server_ + "/movie/user/" + secret + "/", "mp4"},
            {"get_series_categories", "get_series", "series_stub", "cover", "last_modified", "series_id",
             server_ + "|||user|||" + secret + "|||", QString()},
        };
        // Position in the combined list. It runs on across the sections, so one record too many or
        // too few shifts what follows and shows up as a mismatch.
        qsizetype at = 0;
        int uncategorized = 0, text_ids = 0, number_ids = 0, unnamed = 0;
        for (const SectionRule& rule : rules) {
            // The expectation is taken from the same body the provider serves, not from a second
            // copy that could drift apart from it.
            const auto categories = category_map(provider_->action_body(QLatin1String(rule.categories)));
            const QJsonArray streams =
                QJsonDocument::fromJson(provider_->action_body(QLatin1String(rule.streams))).array();
            // Without this an empty list would let the inner loop check nothing and still pass.
            QVERIFY(!streams.isEmpty());
            for (const QJsonValue& value : streams) {
                // Guards the index on the next lines: a short result fails here instead of reading
                // past the end.
                QVERIFY(at < list.size());
                const QJsonObject o = value.toObject();
                const ChannelPtr& c = list[at++];
                const QString id = text_of(o.value(QLatin1String(rule.id_key)));
                // An extension given by the entry wins over the default of its section, so a live
                // stream with "ts" ends in ".ts" and one without it in ".m3u8".
                const QString ext = o.contains(QStringLiteral("container_extension"))
                                        ? o.value(QStringLiteral("container_extension")).toString()
                                        : rule.default_ext;
                QCOMPARE(c->stream_type(), QLatin1String(rule.type));
                QCOMPARE(c->name(), o.value(QStringLiteral("name")).toString(QStringLiteral("Unknown")));
                unnamed += !o.contains(QStringLiteral("name"));
                // A live id 5 without an extension gives ".../live/user/<password>/5.m3u8", a
                // series id 5 gives "...|||5".
                QCOMPARE(c->url(),
                         rule.default_ext.isEmpty() ? rule.url_prefix + id : rule.url_prefix + id + "." + ext);
                const QString category = text_of(o.value(QStringLiteral("category_id")));
                QCOMPARE(c->group(), categories.value(category, QStringLiteral("Uncategorized")));
                // Counts entries whose category is not in the list. The check after the loop needs
                // at least one, or the fallback group would go untested.
                uncategorized += !categories.contains(category);
                const QJsonValue logo = o.value(QLatin1String(rule.logo_key));
                // A logo key that is absent must give no logo at all, which differs from a logo
                // that is an empty text.
                QCOMPARE(c->logo().has_value(), !logo.isUndefined());
                if (!logo.isUndefined()) QCOMPARE(*c->logo(), logo.toString());
                const QJsonValue added = o.value(QLatin1String(rule.added_key));
                // A time that is absent or an empty text counts as 0; otherwise the decimal text
                // is compared as a number, whether the server sent 1700000000 or "1700000000".
                QCOMPARE(c->added(), added.isUndefined() || text_of(added).isEmpty() ? 0 : text_of(added).toLongLong());
                QCOMPARE(c->stream_id().toString(), id);
                const bool is_text = o.value(QLatin1String(rule.id_key)).isString();
                // The id must keep the kind the server sent: text stays a QString and a number
                // must not become one, although both read the same in the address.
                QCOMPARE(c->stream_id().metaType().id() == QMetaType::QString, is_text);
                (is_text ? text_ids : number_ids)++;
            }
        }
        // The walk consumed the whole list, so no extra records follow the last series.
        QCOMPARE(list.size(), at);
        // The generated lists exercise the interesting cases; make sure this run saw them.
        QVERIFY(uncategorized > 0);
        // Both kinds of id must have occurred, otherwise the check on the kind of the id proved
        // half of its rule.
        QVERIFY(text_ids > 0 && number_ids > 0);
        Q_UNUSED(unnamed);
    }

    // The readers on answers handed over as bytes (whole, or through the sink in small pieces) give what a
    // load over the network gives.
    void answers_handed_over_read_like_a_load() {
        // 30 live, 40 movie and 20 series entries add up to the 90 expected below.
        start({30, 40, 20, 5, 3, false});
        // Folds a record into one text, so that two lists can be compared in a single step. The
        // fields are joined with a NUL character so that neighbours cannot run together: without
        // it "ab" + "c" and "a" + "bc" would look equal. An absent logo is written as "-" and so
        // stays distinct from an empty one.
        const auto key = [](const ChannelList& list) {
            QStringList out;
            for (const ChannelPtr& c : list)
                out << QStringList{c->name(),
                                   c->url(),
                                   c->group(),
                                   c->logo().value_or("-"),
                                   QString::number(c->added()),
                                   c->stream_id().toString()}
                           .join(QChar(0));
            return out;
        };
        // The load over the network is the reference. Its size is checked as well, since two empty
        // results would also compare equal.
        const QStringList loaded = key(parse_xtream(server_, user, secret));
        QCOMPARE(loaded.size(), 90);
        // 0 stands for the whole body in one call, 1 for single bytes and 37 for pieces that cut
        // through names, numbers and escapes at changing places. The reader must carry its state
        // over all of these cuts.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(37)}) {
            // Records which actions the reader asks for, to check their order and that none is
            // asked for twice.
            QStringList actions;
            const ChannelList read =
                read_xtream(server_, user, secret, [&](const QString& action, const HttpBodySink* sink) {
                    actions << action;
                    HttpResponse r;
                    r.status = 200;
                    const QByteArray body = provider_->action_body(action);
                    // Set on both paths: with a sink the body of the response stays empty, and
                    // this size is what tells how much was delivered.
                    r.body_bytes = body.size();
                    // A caller without a sink expects the body inside the response; with one the
                    // bytes go to the sink and are not stored here.
                    if (!sink) {
                        r.body = body;
                    } else {
                        // The step is at least 1 even for an empty body, so the loop can never
                        // stand still.
                        const qsizetype step = piece == 0 ? std::max<qsizetype>(body.size(), 1) : piece;
                        for (qsizetype at = 0; at < body.size(); at += step) {
                            QByteArray copy = body.mid(at, step);
                            // The sink gets a buffer with http_body_padding bytes of room behind
                            // the piece. The piece is a copy of its own, so the sink may write to
                            // it without changing the provider's body.
                            copy.reserve(copy.size() + http_body_padding);
                            (*sink)(copy.data(), copy.size());
                        }
                    }
                    return r;
                });
            QCOMPARE(key(read), loaded);
            // In each section the categories come before the streams, because the group name of a
            // channel is looked up while its entry is read.
            QCOMPARE(actions, (QStringList{"get_live_categories", "get_live_streams", "get_vod_categories",
                                           "get_vod_streams", "get_series_categories", "get_series"}));
        }

        // Wraps a body as a finished response with status 200, the form in which the read_
        // functions take an answer fetched elsewhere.
        const auto answer = [](const QByteArray& body) {
            HttpResponse r;
            r.status = 200;
            r.body = body;
            r.body_bytes = body.size();
            return r;
        };
        // The server's clock is in the account answer, so only the account part is compared.
        const auto user_info = [](const std::optional<QJsonValue>& account) {
            // No account at all becomes a null value, which the isObject() check below rejects, so
            // two failures cannot pass as equal.
            return account ? account->toObject().value("user_info") : QJsonValue();
        };
        const QJsonValue read_account = user_info(read_user_data(answer(provider_->action_body(QString()))));
        QVERIFY(read_account.isObject());
        QCOMPARE(read_account, user_info(get_user_data(server_, user, secret)));
        // The id is taken from the served list, so the detail request names an existing series.
        // The variant turns it into text whether it was sent as a number or as text.
        const QString series_id = QJsonDocument::fromJson(provider_->action_body("get_series"))
                                      .array()
                                      .first()
                                      .toObject()
                                      .value("series_id")
                                      .toVariant()
                                      .toString();
        const auto [seasons, info] = parse_series_info(server_, user, secret, series_id);
        // The reader needs the server and the credentials although it fetches nothing, because
        // they are part of the episode addresses it builds.
        const auto [read_seasons, read_info] = read_series_info(
            answer(provider_->action_body("get_series_info", series_id)), server_, user, secret, series_id);
        // Guards the loop below, which would check nothing if both sides were empty.
        QVERIFY(!seasons.isEmpty());
        QCOMPARE(read_info, info);
        QCOMPARE(read_seasons.size(), seasons.size());
        for (qsizetype i = 0; i < seasons.size(); ++i) {
            QCOMPARE(read_seasons[i].first, seasons[i].first);
            QCOMPARE(key(read_seasons[i].second), key(seasons[i].second));
        }
        const QString vod_id = QJsonDocument::fromJson(provider_->action_body("get_vod_streams"))
                                   .array()
                                   .first()
                                   .toObject()
                                   .value("stream_id")
                                   .toVariant()
                                   .toString();
        // The presence is checked first, since two absent results would make the comparison after
        // it meaningless.
        const std::optional<QVariantMap> movie = parse_vod_info(server_, user, secret, vod_id);
        QVERIFY(movie.has_value());
        QCOMPARE(read_vod_info(answer(provider_->action_body("get_vod_info", vod_id))), movie);
    }

    // A record stays whole after the list it came with is gone, also when its last holder is another thread.
    void records_outlive_their_list() {
        ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 15);
        // One pointer is held constant and stays on this thread, the other will be given away to a
        // second thread.
        const ChannelPtr first = list.first();
        ChannelPtr last = list.last();
        // Copies of the expected texts are taken while the list still exists; reading them later
        // would compare the records with themselves.
        const QString first_url = first->url(), last_url = last->url();
        const QString first_name = first->name(), last_group = last->group();
        // Drops the references held by the list. From here on the records live through first and
        // last alone, and must not depend on memory that went away with the list.
        list.clear();
        QCOMPARE(first->url(), first_url);
        QCOMPARE(first->name(), first_name);
        QCOMPARE(last->group(), last_group);
        // The pointer is moved into the thread, not copied, so this thread keeps no reference and
        // the record is released over there. join() makes sure that this has happened before the
        // checks go on.
        std::thread([held = std::move(last), last_url]() mutable {
            if (held->url() == last_url) held.reset();
        }).join();
        // The move left the pointer empty, which confirms that the thread was not handed a mere
        // copy.
        QVERIFY(!last);
        // Releasing one record on another thread must leave its neighbour from the same load
        // readable.
        QCOMPARE(first->url(), first_url);
    }

    // Pins the rule for each field with hand-written answers: 4 live entries, 3 movies and 1
    // series, checked below in that order as list[0] to list[7].
    void field_rules() {
        // The same id occurs twice as text with different names, and id 8 is a number without a
        // name.
        provider_->set_action_body(QStringLiteral("get_live_categories"),
                                   js("[{'category_id':'7','category_name':'News'},{'category_id':8},"
                                      "{'category_id':'7','category_name':'News 2'}]"));
        // The four entries cover an escaped name with a number as id, a null icon and null time,
        // an unknown category with a fractional time, and an id holding characters that matter in
        // an address.
        provider_->set_action_body(
            QStringLiteral("get_live_streams"),
            js("[{'name':'Caf\\u00e9 "
               "\\\"One\\\"','stream_id':1,'category_id':7,'stream_icon':'http://i/1.png','added':'1700000000'},"
               "{'stream_id':'2','category_id':'8','container_extension':'ts','stream_icon':null,'added':null},"
               "{'name':'Lost','stream_id':3,'category_id':99,'added':12.9,'stream_type':'movie'},"
               "{'name':'Odd id','stream_id':'a/b c','category_id':null,'added':''}]"));
        provider_->set_action_body(QStringLiteral("get_vod_categories"),
                                   js("[{'category_id':3,'category_name':'Films'}]"));
        // The ids and categories mix text and numbers on purpose. The third entry carries a nested
        // object that repeats the names of its own keys, placed before the real id and time so
        // that a reader that takes the first match would be caught.
        provider_->set_action_body(
            QStringLiteral("get_vod_streams"),
            js("[{'name':'Film','stream_id':'1000001','category_id':'3','stream_icon':''},"
               "{'name':'Film 2','stream_id':1000002,'category_id':3,'container_extension':'mkv','added':' -5 '},"
               "{'name':'Film 3','info':{'name':'inner','added':'not a "
               "number','stream_id':9},'stream_id':7,'added':1.7e9}]"));
        // An object where a list belongs: the series must still load, without category names.
        provider_->set_action_body(QStringLiteral("get_series_categories"), js("{'not':'a list'}"));
        provider_->set_action_body(QStringLiteral("get_series"),
                                   js("[{'name':'Show','series_id':42,'category_id':'1','cover':'http://i/"
                                      "s.jpg','last_modified':'1690000000','stream_icon':'x'}]"));

        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 8);
        const QString live = server_ + "/live/user/" + secret + "/";
        const QString movie = server_ + "/movie/user/" + secret + "/";

        QCOMPARE(list[0]->name(), QStringLiteral("Café \"One\""));
        QCOMPARE(list[0]->url(), live + "1.m3u8");
        QCOMPARE(list[0]->group(), QStringLiteral("News 2"));  // the later category of the same id wins
        QCOMPARE(list[0]->logo(), std::optional<QString>(QStringLiteral("http://i/1.png")));
        QCOMPARE(list[0]->added(), 1700000000);
        // A number arrives as a 64-bit integer variant, while a text id such as "2" in the next
        // entry stays a text.
        QCOMPARE(list[0]->stream_id(), QVariant(qlonglong(1)));

        QCOMPARE(list[1]->name(), QStringLiteral("Unknown"));
        QCOMPARE(list[1]->url(), live + "2.ts");
        QCOMPARE(list[1]->group(), QStringLiteral("Uncategorized"));  // category without a name
        // A null icon counts as no logo; compare list[4], where an empty text gives a logo that is
        // present but empty.
        QVERIFY(!list[1]->logo().has_value());
        QCOMPARE(list[1]->added(), 0);
        QCOMPARE(list[1]->stream_id(), QVariant(QStringLiteral("2")));

        QCOMPARE(list[2]->group(), QStringLiteral("Uncategorized"));  // unknown category
        QCOMPARE(list[2]->stream_type(), QStringLiteral("live"));     // the entry's own type is not consulted
        // A fractional time is cut, not rounded: 12.9 gives 12.
        QCOMPARE(list[2]->added(), 12);

        // A server-given id cannot reach into the path or query of the stream address.
        QCOMPARE(list[3]->url(), live + "a%2Fb%20c.m3u8");
        // Escaping applies to the address alone; the id is kept as the server sent it, for use in
        // later requests.
        QCOMPARE(list[3]->stream_id(), QVariant(QStringLiteral("a/b c")));

        QCOMPARE(list[4]->url(), movie + "1000001.mp4");
        QCOMPARE(list[4]->group(), QStringLiteral("Films"));  // number in one list, text in the other
        QCOMPARE(list[4]->logo(), std::optional<QString>(QString()));
        QCOMPARE(list[5]->url(), movie + "1000002.mkv");
        QCOMPARE(list[5]->group(), QStringLiteral("Films"));
        // Blanks around a number in a text are ignored and a sign is accepted: " -5 " gives -5.
        QCOMPARE(list[5]->added(), -5);

        // Fields of nested objects are not the entry's own.
        QCOMPARE(list[6]->name(), QStringLiteral("Film 3"));
        // 1.7e9 is written with an exponent and must still come out as the whole number
        // 1700000000.
        QCOMPARE(list[6]->added(), 1700000000);
        QCOMPARE(list[6]->stream_id(), QVariant(qlonglong(7)));
        QCOMPARE(list[6]->url(), movie + "7.mp4");

        QCOMPARE(list[7]->stream_type(), QStringLiteral("series_stub"));
        // The series address joins server, user, password and id with "|||", and the cover and
        // last_modified keys take the place of stream_icon and added, even though this entry has a
        // stream_icon too.
        QCOMPARE(list[7]->url(), server_ + "|||user|||" + secret + "|||42");
        QCOMPARE(list[7]->group(), QStringLiteral("Uncategorized"));  // series categories were not a list
        QCOMPARE(list[7]->logo(), std::optional<QString>(QStringLiteral("http://i/s.jpg")));
        QCOMPARE(list[7]->added(), 1690000000);
        QCOMPARE(list[7]->stream_id(), QVariant(qlonglong(42)));
    }

    void server_forms_data() {
        // %1 is replaced in the test by host and port, which are not known when the rows are
        // built.
        QTest::addColumn<QString>("form");
        QTest::newRow("no scheme, trailing slashes") << "%1///";
        QTest::newRow("scheme and trailing slash") << "http://%1/";
        QTest::newRow("as is") << "http://%1";
    }
    void server_forms() {
        QFETCH(QString, form);
        const QString host = server_.mid(QStringLiteral("http://").size());
        const ChannelList list = parse_xtream(form.arg(host), user, secret);
        QCOMPARE(list.size(), 15);
        // However the address was typed, the stream addresses must start with the normalised one,
        // without a doubled slash.
        QVERIFY(list.first()->url().startsWith(server_ + "/live/"));
        QVERIFY(list.last()->url().startsWith(server_ + "|||"));
        for (const QString& line : provider_->request_log()) {
            // The path is checked in the request itself: slashes left over from the input would
            // show here as "GET //player_api.php".
            QVERIFY2(line.startsWith(QStringLiteral("GET /player_api.php?")), qPrintable(line));
        }
    }

    void normalisation_rules() {
        QCOMPARE(velto::normalize_server(QStringLiteral("example.com:8080//")),
                 QStringLiteral("http://example.com:8080"));
        QCOMPARE(velto::normalize_server(QStringLiteral("https://example.com/")),
                 QStringLiteral("https://example.com"));
        // The scheme is compared with regard to case, so an upper-case one is not recognised and
        // gets the default put in front.
        QCOMPARE(velto::normalize_server(QStringLiteral("HTTP://example.com")),
                 QStringLiteral("http://HTTP://example.com"));
    }

    // Where each failure stops the load, and what is kept: live 5, movies 6, series 4.
    void failure_paths_data() {
        // One row is one fault on one action. The kept column follows from the position of the
        // action: a failure in the live section keeps 0, in the movie section 5, in the series
        // section 5 + 6 = 11.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        // A status code for Status rows and a byte count for DropAfterBytes rows; the other kinds
        // leave it at 0.
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("lines");   // prefixes that must be printed, in this order
        QTest::addColumn<QStringList>("absent");  // prefixes that must not be printed
        const QString general = QStringLiteral("Error fetching Xtream Codes: ");
        const QString non_json = QStringLiteral("ERROR: Server returned non-JSON response. Content type: ");
        const QString html = QStringLiteral("DEBUG: Response is HTML (possible ISP block or captive portal).");
        const QString critical = QStringLiteral("CRITICAL: ISP Redirection detected to: ");
        using K = Fault::Kind;
        // A failed first step is reported by status and details, without the diagnosis for answers
        // that are not JSON.
        QTest::newRow("live categories 500") << "get_live_categories" << int(K::Status) << 500 << 0
                                             << QStringList{general + "500", "Details: "} << QStringList{non_json};
        QTest::newRow("live categories html")
            << "get_live_categories" << int(K::HtmlLanding) << 0 << 0
            << QStringList{non_json + "text/html; charset=utf-8", html, "Details: "} << QStringList{general};
        QTest::newRow("live categories not json")
            << "get_live_categories" << int(K::NotJson) << 0 << 0
            << QStringList{non_json + "text/plain; charset=utf-8", "Details: "} << QStringList{html, general};
        // A redirection found in the first step has a line of its own and suppresses the general
        // error line.
        QTest::newRow("live categories redirected") << "get_live_categories" << int(K::RedirectChain) << 0 << 0
                                                    << QStringList{critical} << QStringList{general, non_json};
        QTest::newRow("live categories refused")
            << "get_live_categories" << int(K::RefuseNext) << 0 << 0 << QStringList{general} << QStringList{};
        QTest::newRow("live streams not json")
            << "get_live_streams" << int(K::NotJson) << 0 << 0
            << QStringList{"ERROR: Failed to parse streams JSON for user. Response is not JSON."}
            << QStringList{general};
        QTest::newRow("live streams 404")
            << "get_live_streams" << int(K::Status) << 404 << 0 << QStringList{general + "404"} << QStringList{};
        // The connection ends after 200 bytes. None of the live entries received until then may be
        // kept.
        QTest::newRow("live streams cut")
            << "get_live_streams" << int(K::DropAfterBytes) << 200 << 0 << QStringList{general} << QStringList{};
        // From the movie categories on, an answer that is not JSON is reported by the general line
        // instead of the diagnosis used in the first step.
        QTest::newRow("movie categories not json") << "get_vod_categories" << int(K::NotJson) << 0 << 5
                                                   << QStringList{general, "Details: "} << QStringList{non_json};
        QTest::newRow("movie categories html: no diagnosis after step 1")
            << "get_vod_categories" << int(K::HtmlLanding) << 0 << 5 << QStringList{general} << QStringList{html};
        QTest::newRow("movie categories redirected: no redirection test after step 1")
            << "get_vod_categories" << int(K::RedirectChain) << 0 << 5 << QStringList{general} << QStringList{critical};
        QTest::newRow("movies 500") << "get_vod_streams" << int(K::Status) << 500 << 5 << QStringList{general + "500"}
                                    << QStringList{};
        // The five live channels loaded earlier stay, while the movies contained in the first 700
        // bytes are dropped: a list counts when it has arrived whole.
        QTest::newRow("movies cut part-way")
            << "get_vod_streams" << int(K::DropAfterBytes) << 700 << 5 << QStringList{general} << QStringList{};
        QTest::newRow("series categories 503")
            << "get_series_categories" << int(K::Status) << 503 << 11 << QStringList{general + "503"} << QStringList{};
        QTest::newRow("series not json") << "get_series" << int(K::NotJson) << 0 << 11 << QStringList{general}
                                         << QStringList{};
    }
    void failure_paths() {
        QFETCH(QString, action);
        QFETCH(int, kind);
        QFETCH(int, param);
        QFETCH(int, kept);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, absent);
        const auto k = static_cast<Fault::Kind>(kind);
        // Passes the parameter into the one member that the kind uses and leaves the others 0.
        provider_->set_fault(
            action, fault(k, k == Fault::Kind::Status ? param : 0, 0, k == Fault::Kind::DropAfterBytes ? param : 0));
        LogCapture log;
        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), kept);
        const QStringList printed = log.lines();
        // The search for a prefix starts behind the line that matched the one before, so the lines
        // must appear in the given order, though others may stand between them.
        int from = 0;
        for (const QString& prefix : lines) {
            while (from < printed.size() && !printed[from].startsWith(prefix)) ++from;
            QVERIFY2(from < printed.size(), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(prefix, log.joined())));
            ++from;
        }
        for (const QString& prefix : absent) QVERIFY2(!log.has_prefix(prefix), qPrintable(log.joined()));
        // Only the first step tests for a redirection, and its line must name the final address,
        // after the chain was followed.
        if (k == Fault::Kind::RedirectChain && action == QLatin1String("get_live_categories")) {
            QVERIFY(log.has_line(
                QStringLiteral("CRITICAL: ISP Redirection detected to: %1/redirection/landing.html").arg(server_)));
        }
        // Nothing is asked after the step that failed.
        const QStringList order{"get_live_categories", "get_live_streams",      "get_vod_categories",
                                "get_vod_streams",     "get_series_categories", "get_series"};
        // For a failure in "get_vod_streams", at index 3, this checks that indexes 4 and 5 were
        // not requested. For the last action there is nothing left to check.
        for (qsizetype i = order.indexOf(action) + 1; i < order.size(); ++i) {
            for (const QString& request : provider_->request_log()) {
                // The comparison is at the end of the line because "action=get_series" is also the
                // beginning of "action=get_series_categories"; contains() would take the one for
                // the other.
                QVERIFY2(!request.endsWith(QStringLiteral("action=") + order[i]), qPrintable(request));
            }
        }
        // Failure lines can quote addresses and answers, so each row also checks that the password
        // was masked in them.
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }

    // Bodies that arrive with a good status but are malformed in some way. The movies and series
    // columns say what must survive besides the five live channels.
    void broken_lists_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("movies");  // names of the movies kept
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("line");
        const QByteArray a = js("{'name':'A','stream_id':1}");
        const QByteArray b = js("{'name':'B','stream_id':2}");
        // The third entry stops in the middle of a key. A and B were complete but are dropped with
        // the rest, and the series are not loaded.
        QTest::newRow("cut off list adds none of it") << "get_vod_streams" << QByteArray("[" + a + "," + b + ",{\"na")
                                                      << QStringList{} << 0 << "Error fetching Xtream Codes: ";
        QTest::newRow("garbage after the list adds none of it")
            << "get_vod_streams" << QByteArray("[" + a + "," + b + "] x") << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        // Here the JSON is valid and just one entry is of the wrong kind, so the entries before it
        // stay: A and B are kept, the 7 ends the load, and the last A is not reached.
        QTest::newRow("entry that is not an object ends the load")
            << "get_vod_streams" << QByteArray("[" + a + "," + b + ",7," + a + "]") << QStringList{"A", "B"} << 0
            << "Error fetching Xtream Codes: ";
        // The time must be a whole number. A is kept, C fails with the text quoted in the message,
        // and B behind it is not read.
        QTest::newRow("calendar date as added ends the load")
            << "get_vod_streams" << QByteArray("[" + a + ",{\"name\":\"C\",\"added\":\"2024-01-01\"}," + b + "]")
            << QStringList{"A"} << 0 << "Error fetching Xtream Codes: invalid literal for a whole number: '2024-01-01'";
        // By itself the bad time would keep A, as in the row above. The broken end of the body
        // takes precedence, so nothing is kept: the body must prove complete before entries are
        // added.
        QTest::newRow("a broken body wins over a bad entry")
            << "get_vod_streams" << QByteArray("[" + a + ",{\"added\":\"x\"}," + b + ",{") << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        // Valid JSON of the wrong shape is not a failure: there are no movies, no log line, and
        // the four series still load.
        QTest::newRow("an object in place of the list adds nothing and goes on")
            << "get_vod_streams" << QByteArray(js("{'error':'none'}")) << QStringList{} << 4 << "";
        QTest::newRow("empty list") << "get_vod_streams" << QByteArray("[]") << QStringList{} << 4 << "";
        // The objects nested inside look like movies, but must not be picked up from a body that
        // is no list.
        QTest::newRow("an object holding objects in place of the list adds nothing")
            << "get_vod_streams" << QByteArray("{\"a\":" + a + ",\"b\":[" + b + "]}") << QStringList{} << 4 << "";
        // An empty list as time counts as 0, so A stays, while an object with content cannot be
        // turned into a number and ends the load at B.
        QTest::newRow("added as an empty list is 0, as a non-empty list ends the load")
            << "get_vod_streams"
            << QByteArray("[{\"name\":\"A\",\"added\":[]},{\"name\":\"B\",\"added\":{\"x\":1}}," + b + "]")
            << QStringList{"A"} << 0 << "Error fetching Xtream Codes: ";
        QTest::newRow("NUL byte after the list adds none of it")
            << "get_vod_streams" << QByteArray("[" + a + "]\0" + b, 2 + a.size() + 1 + b.size()) << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        QTest::newRow("empty body") << "get_vod_streams" << QByteArray("") << QStringList{} << 0
                                    << "Error fetching Xtream Codes: ";
    }
    void broken_lists() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, movies);
        QFETCH(int, series);
        QFETCH(QString, line);
        provider_->set_action_body(action, body);
        LogCapture log;
        const ChannelList list = parse_xtream(server_, user, secret);
        // With movies A and B and no series this is 5 + 2 + 0 = 7, with an empty movie list and
        // all series 5 + 0 + 4 = 9.
        QCOMPARE(list.size(), 5 + movies.size() + series);
        // The movies start right behind the five live channels, so the slice must hold exactly the
        // expected names in order.
        QCOMPARE(names(list.mid(5, movies.size())), movies);
        for (const auto& c : list.mid(0, 5)) QCOMPARE(c->stream_type(), QStringLiteral("live"));
        // An empty text in the line column demands silence, not merely the absence of an error.
        if (line.isEmpty()) {
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        } else {
            QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        }
    }

    void live_categories_not_a_list_leave_channels_uncategorized() {
        provider_->set_action_body(QStringLiteral("get_live_categories"), js("{'1':'News'}"));
        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 15);
        for (const auto& c : list.mid(0, 5)) QCOMPARE(c->group(), QStringLiteral("Uncategorized"));
        // Movies and series have categories of their own, so at least one of them must still carry
        // a real group name.
        QVERIFY(std::any_of(list.begin() + 5, list.end(),
                            [](const ChannelPtr& c) { return c->group() != QLatin1String("Uncategorized"); }));
    }

    void isp_redirection_data() {
        QTest::addColumn<QString>("server");  // %1: host and port
        QTest::addColumn<QString>("domain");  // VELTO_ISP_REDIRECT_DOMAIN, "-" for unset
        QTest::addColumn<bool>("redirected");
        // The word stands in the user part in front of the "@", so the address contains it while
        // the request still reaches the local provider.
        QTest::newRow("word in the server address, any case") << "http://ReDiRection@%1"
                                                              << "-" << true;
        // The setting is filled with the provider's own host and port, so the final address
        // contains it without a real redirect.
        QTest::newRow("configured domain in the final address") << "http://%1"
                                                                << "%1" << true;
        // Each text contains the empty text, so a plain search would report a redirection for all
        // servers; an empty setting must count as none.
        QTest::newRow("empty setting matches nothing") << "http://%1"
                                                       << "" << false;
        QTest::newRow("unset setting matches nothing") << "http://%1"
                                                       << "-" << false;
        QTest::newRow("other domain") << "http://%1"
                                      << "isp.example" << false;
    }
    void isp_redirection() {
        QFETCH(QString, server);
        QFETCH(QString, domain);
        QFETCH(bool, redirected);
        const QString host = server_.mid(QStringLiteral("http://").size());
        // Set before the first call and removed again by cleanup(). The value "-" leaves the
        // variable unset, which is a different case from an empty one.
        if (domain != QLatin1String("-")) qputenv("VELTO_ISP_REDIRECT_DOMAIN", domain.arg(host).toUtf8());
        LogCapture log;
        const ChannelList list = parse_xtream(server.arg(host), user, secret);
        QCOMPARE(list.isEmpty(), redirected);
        QCOMPARE(log.has_prefix(QStringLiteral("CRITICAL: ISP Redirection detected to: ")), redirected);
        // The account request applies the same test but reports it as an error inside the answer,
        // so a value is present in both cases.
        const auto account = get_user_data(server.arg(host), user, secret);
        QVERIFY(account.has_value());
        QCOMPARE(account->toObject().value(QStringLiteral("error")).toString() == QLatin1String("ISP_REDIRECTION"),
                 redirected);
        QCOMPARE(log.has_prefix(QStringLiteral("CRITICAL: User Data Fetch Redirected: ")), redirected);
    }

    void time_outs() {
        // Two clearly different limits, so the number in the message tells which of them was
        // applied.
        velto::set_source_timeouts({500, 900});
        // A category call that never answers fails after its (short) time-out ...
        provider_->set_fault(QStringLiteral("get_vod_categories"), fault(Fault::Kind::Slow, 0, 30000));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 5);
        // The provider would hold its answer back for 30000 ms. Staying under 8000 shows that the
        // time-out ended the wait, with room for a slow machine.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(log.has_prefix(QStringLiteral("Error fetching Xtream Codes: Timed out after 500 ms")),
                 qPrintable(log.joined()));

        // ... a stream list that never answers after the long one ...
        provider_->clear_faults();
        provider_->set_fault(QStringLiteral("get_series"), fault(Fault::Kind::Slow, 0, 30000));
        log.clear();
        list = parse_xtream(server_, user, secret);
        // Live and movies came in before the series list stalled: 5 + 6 = 11.
        QCOMPARE(list.size(), 11);
        QVERIFY2(log.has_prefix(QStringLiteral("Error fetching Xtream Codes: Timed out after 900 ms")),
                 qPrintable(log.joined()));

        // ... while one that keeps flowing for longer than that is read whole.
        provider_->clear_faults();
        // The pace is derived from the real size of the body, so the transfer stays slow enough
        // when the generated catalogue changes.
        const qsizetype size = provider_->action_body(QStringLiteral("get_vod_streams")).size();
        // Pieces of a twelfth of the body at 150 ms apart take about 12 x 150 = 1800 ms, twice the
        // limit of 900, yet each pause is far below it. The lower bound of 1 keeps the piece from
        // becoming empty for a tiny body.
        Fault steady = fault(Fault::Kind::SlowSteady, 0, 150, std::max<qint64>(1, size / 12));
        provider_->set_fault(QStringLiteral("get_vod_streams"), steady);
        timer.restart();
        list = parse_xtream(server_, user, secret);
        // Proves that the case was really exercised: had the transfer been faster, the full list
        // below would say nothing about the time-out.
        QVERIFY2(timer.elapsed() > 900, "the steady transfer must outlast the time-out");
        QCOMPARE(list.size(), 15);
    }

    void time_outs_of_account_and_details() {
        velto::set_source_timeouts({500, 900});
        // The key "*" applies the fault to all requests, so the three functions below run into it
        // without a set-up each.
        provider_->set_fault(QStringLiteral("*"), fault(Fault::Kind::Slow, 0, 30000));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!get_user_data(server_, user, secret).has_value());
        QVERIFY(!parse_vod_info(server_, user, secret, QStringLiteral("1000001")).has_value());
        const auto [seasons, info] = parse_series_info(server_, user, secret, QStringLiteral("1"));
        QVERIFY(seasons.isEmpty() && info.isEmpty());
        // The calls together must end before a single delay of 30000 ms would have run out.
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching User Data: Timed out")));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching VOD Info: Timed out")));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching Series Info: Timed out")));
    }

    void credentials_with_url_breaking_characters() {
        // Contains characters that end a query value, a query or a path segment if they are sent
        // as they are.
        const QString odd_user = QStringLiteral("us er&x=1#/");
        // Unescaped, the tail of this password would add a second action parameter to the request.
        // The "%d" checks that the percent sign itself is escaped, to "%25d".
        const QString odd_pass = QStringLiteral("p&ss#w/o?r%d+ =x&action=get_series");
        provider_->set_credentials(odd_user, odd_pass);
        LogCapture log;
        const auto account = get_user_data(server_, odd_user, odd_pass);
        QVERIFY(account.has_value());
        // The value 1 shows that the provider recognised both credentials after decoding them.
        QCOMPARE(
            account->toObject().value(QStringLiteral("user_info")).toObject().value(QStringLiteral("auth")).toInt(), 1);
        const ChannelList list = parse_xtream(server_, odd_user, odd_pass);
        QCOMPARE(list.size(), 15);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));

        // Stream addresses carry the encoded credentials and are accepted by the server.
        const ChannelPtr movie = list[5];
        QCOMPARE(movie->stream_type(), QStringLiteral("movie"));
        QVERIFY(movie->url().startsWith(
            server_ + "/movie/us%20er%26x%3D1%23%2F/p%26ss%23w%2Fo%3Fr%25d%2B%20%3Dx%26action%3Dget_series/"));
        // Asks for the first byte alone, as the point is whether the address is accepted. A server
        // answers 206 if it honours the range and 200 if it ignores it.
        const velto::HttpResponse r = velto::http_get(movie->url(), {{"Range", "bytes=0-0"}}, 10000);
        QVERIFY2(r.status == 200 || r.status == 206, qPrintable(QString::number(r.status) + r.error));
        // The series stub is an identity and keeps them as typed; the mask still hides the password.
        const ChannelPtr stub = list.last();
        QVERIFY(stub->url().startsWith(server_ + "|||" + odd_user + "|||" + odd_pass + "|||"));
        // A piece from the middle of the password is searched for, so a mask that stops at the
        // first special character would be noticed.
        QVERIFY(!mask_credentials(stub->url()).contains(QStringLiteral("w/o")));
        // The same check on the encoded form, where "#" appears as "%23".
        QVERIFY(!mask_credentials(movie->url()).contains(QStringLiteral("ss%23w")));

        // Takes the id from the stub as a caller would do when a series is opened.
        const auto [seasons, info] = parse_series_info(server_, odd_user, odd_pass, stub->stream_id().toString());
        QVERIFY(!seasons.isEmpty());
        QVERIFY(parse_vod_info(server_, odd_user, odd_pass, movie->stream_id().toString()).has_value());

        // With a wrong password the same characters give a plain authentication failure.
        const auto wrong = get_user_data(server_, odd_user, odd_pass + "!");
        QVERIFY(wrong.has_value());
        QCOMPARE(wrong->toObject().value(QStringLiteral("error")).toString(), QStringLiteral("AUTH_FAILED"));
    }

    // No console line of any source function, succeeding or failing, shows the password in any form.
    void password_never_printed_data() {
        // Empty for no fault, "*" for all requests, or the single action at which the load fails
        // after earlier steps succeeded.
        QTest::addColumn<QString>("fault_key");
        QTest::addColumn<int>("kind");
        QTest::newRow("success") << "" << int(Fault::Kind::None);
        QTest::newRow("500 everywhere") << "*" << int(Fault::Kind::Status);
        QTest::newRow("html everywhere") << "*" << int(Fault::Kind::HtmlLanding);
        QTest::newRow("not json everywhere") << "*" << int(Fault::Kind::NotJson);
        QTest::newRow("redirected everywhere") << "*" << int(Fault::Kind::RedirectChain);
        QTest::newRow("refused everywhere") << "*" << int(Fault::Kind::RefuseNext);
        QTest::newRow("time-out everywhere") << "*" << int(Fault::Kind::Slow);
        QTest::newRow("cut everywhere") << "*" << int(Fault::Kind::DropAfterBytes);
        QTest::newRow("movies fail late") << "get_vod_streams" << int(Fault::Kind::Status);
        QTest::newRow("series fail late") << "get_series" << int(Fault::Kind::NotJson);
    }
    void password_never_printed() {
        QFETCH(QString, fault_key);
        QFETCH(int, kind);
        // The blank and the special characters split the password into parts that careless masking
        // could leave behind.
        const QString pass = QStringLiteral("Sec ret&#/?%+Pw");
        provider_->set_credentials(user, pass);
        // Short limits keep the time-out row quick, since several requests run into it one after
        // the other.
        velto::set_source_timeouts({400, 400});
        if (!fault_key.isEmpty()) {
            // One set of values serves all rows: status 500, a delay of 20000 ms, well above the
            // limit of 400, and a cut after 30 bytes.
            provider_->set_fault(fault_key, fault(static_cast<Fault::Kind>(kind), 500, 20000, 30));
        }
        // One capture spans the five calls below. Their results are dropped because the printed
        // text alone is judged here, and the playlist call covers an address that carries the
        // password as a query value.
        LogCapture log;
        (void)get_user_data(server_, user, pass);
        (void)parse_xtream(server_, user, pass);
        (void)parse_series_info(server_, user, pass, QStringLiteral("1"));
        (void)parse_vod_info(server_, user, pass, QStringLiteral("1000001"));
        (void)velto::parse_m3u(server_ + QStringLiteral("/player_api.php?username=user&password=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(pass)) +
                               QStringLiteral("&action=get_live_streams"));
        const QString all = log.joined();
        // Looks for the typed form, the encoded form and three fragments, so a mask that ends at a
        // blank or at "&" is caught as well.
        for (const QString& form : {pass, QString::fromLatin1(QUrl::toPercentEncoding(pass)), QStringLiteral("Sec"),
                                    QStringLiteral("ret&"), QStringLiteral("Pw")}) {
            QVERIFY2(!all.contains(form), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(form, all)));
        }
        // With a fault something must have been printed, otherwise the search above would pass on
        // an empty log. Without one, silence is allowed.
        if (!fault_key.isEmpty()) QVERIFY(!all.isEmpty());
    }

    void account_answers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // compact JSON of the result, "absent" for none, "*" for the body
        QTest::addColumn<QString>("line");
        // An empty body together with "*" means the generated account answer, of which the test
        // checks two fields.
        QTest::newRow("normal account") << int(Fault::Kind::None) << QByteArray() << "*"
                                        << "";
        // A 401 is read as a failed login without a status field, unlike the rows below where the
        // answer itself names or lacks one.
        QTest::newRow("401") << int(Fault::Kind::Status) << QByteArray()
                             << QString::fromUtf8(js("{'error':'AUTH_FAILED'}")) << "";
        QTest::newRow("auth 0 with status") << int(Fault::Kind::AuthZero) << QByteArray()
                                            << QString::fromUtf8(js("{'error':'AUTH_FAILED','status':'Banned'}")) << "";
        // The value false counts like the number 0, and a status the server did not give is
        // reported as "unknown".
        QTest::newRow("auth false without status")
            << int(Fault::Kind::None) << QByteArray(js("{'user_info':{'auth':false}}"))
            << QString::fromUtf8(js("{'error':'AUTH_FAILED','status':'unknown'}")) << "";
        QTest::newRow("auth 1 returned whole")
            << int(Fault::Kind::None)
            << QByteArray(js("{'user_info':{'auth':1,'status':'Active','exp_date':'null'},'x':[1,2]}")) << "*"
            << "";
        // The comparison is with the number 0, so the text "0" does not count as a failed login
        // and the answer is handed back unchanged.
        QTest::newRow("auth as text 0 is not 0")
            << int(Fault::Kind::None) << QByteArray(js("{'user_info':{'auth':'0'}}")) << "*"
            << "";
        QTest::newRow("no user_info returned whole")
            << int(Fault::Kind::None) << QByteArray(js("{'server_info':{'port':'80'}}")) << "*"
            << "";
        QTest::newRow("a list returned whole") << int(Fault::Kind::None) << QByteArray("[1,\"a\"]") << "*"
                                               << "";
        QTest::newRow("html landing") << int(Fault::Kind::HtmlLanding) << QByteArray() << "INVALID_RESPONSE"
                                      << "ERROR: Non-JSON user data response. URL: ";
        QTest::newRow("redirected") << int(Fault::Kind::RedirectChain) << QByteArray() << "ISP_REDIRECTION"
                                    << "CRITICAL: User Data Fetch Redirected: ";
        // The body column is not served here; it is a marker that makes the test choose status 500
        // instead of 401.
        QTest::newRow("500") << int(Fault::Kind::Status) << QByteArray("500") << "absent"
                             << "Error fetching User Data: 500";
        QTest::newRow("refused") << int(Fault::Kind::RefuseNext) << QByteArray() << "absent"
                                 << "Error fetching User Data: ";
    }
    void account_answers() {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        const auto k = static_cast<Fault::Kind>(kind);
        if (k == Fault::Kind::Status) {
            provider_->set_fault(QStringLiteral("account"), fault(k, body == "500" ? 500 : 401));
        } else if (k != Fault::Kind::None) {
            Fault f = fault(k);
            // The status text expected in the "auth 0" row.
            f.text = QStringLiteral("Banned");
            provider_->set_fault(QStringLiteral("account"), f);
        } else if (!body.isEmpty()) {
            provider_->set_action_body(QStringLiteral("account"), body);
        }
        LogCapture log;
        // The slash added to the address must not show in the result, which the redirected row
        // checks against server_.
        const auto result = get_user_data(server_ + "/", user, secret);
        if (expected == QLatin1String("absent")) {
            QVERIFY(!result.has_value());
        } else {
            QVERIFY(result.has_value());
            const QJsonObject o = result->toObject();
            if (expected == QLatin1String("*") && body.isEmpty()) {
                const QJsonObject info = o.value(QStringLiteral("user_info")).toObject();
                QCOMPARE(info.value(QStringLiteral("auth")).toInt(), 1);
                QCOMPARE(info.value(QStringLiteral("status")).toString(), QStringLiteral("Active"));
            } else if (expected == QLatin1String("*")) {
                const QJsonDocument doc = QJsonDocument::fromJson(body);
                // The result is compared as a value, so a list at the top must come back as a list
                // and not as an empty object.
                QCOMPARE(*result, doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
            } else if (expected == QLatin1String("INVALID_RESPONSE")) {
                QCOMPARE(o.value(QStringLiteral("error")).toString(), expected);
                // The error carries an excerpt of the page that must be exactly 100 characters
                // long, so a large landing page does not end up in the result.
                QCOMPARE(o.value(QStringLiteral("text")).toString().size(), 100);
            } else if (expected == QLatin1String("ISP_REDIRECTION")) {
                QCOMPARE(o.value(QStringLiteral("error")).toString(), expected);
                QCOMPARE(o.value(QStringLiteral("url")).toString(),
                         server_ + QStringLiteral("/redirection/landing.html"));
            } else {
                // A text comparison works because QJsonObject keeps its keys sorted: "error" comes
                // before "status" in both texts.
                QCOMPARE(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), expected);
            }
        }
        if (line.isEmpty()) {
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        } else {
            QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        }
    }

    void series_seasons_and_info() {
        // Season 2 stands before season 1 on purpose, and text stands where an episode and a
        // season belong. The episodes differ in which of title, number, extension, image and
        // rating they carry, so that the fallbacks are used.
        provider_->set_action_body(
            QStringLiteral("get_series_info"),
            js("{"
               "          'seasons': [],"
               "          'episodes': {"
               "            '2': ["
               "              {'id': '201', 'title': 'Second One', 'container_extension': 'mkv',"
               "               'info': {'movie_image': 'http://img/201.jpg', 'rating': 7.5, 'plot': 'P', 'duration': "
               "'00:42:00'}},"
               "              'not an episode',"
               "              {'id': 202, 'episode_num': 2, 'movie_image': '/own/202.jpg', 'info': {'rating': '8'}}"
               "            ],"
               "            '1': ["
               "              {'id': '101', 'info': {}},"
               "              {'id': '102', 'title': 'Relative', 'info': {'movie_image': 'thumbs/102.png', 'rating': "
               "9}}"
               "            ],"
               "            '3': 'not a season',"
               "            '4': []"
               "          },"
               "          'info': {'name': 'Show', 'cover': '', 'stream_icon': 'covers/show.jpg', 'plot': 'About'}"
               "        }"));
        LogCapture log;
        const auto [seasons, info] = parse_series_info(server_ + "//", user, secret, QStringLiteral("77"));
        QStringList season_names;
        for (const auto& s : seasons) season_names << s.first;
        // The seasons keep the order of the answer. A QJsonObject would sort them to 1, 2, 4.
        // Season 3 is a text and is left out, season 4 is an empty list and stays.
        QCOMPARE(season_names, (QStringList{"Season 2", "Season 1", "Season 4"}));
        // The cover is an empty text, so stream_icon takes its place, and the relative path is
        // completed with the server address, from which the two extra slashes are gone.
        QCOMPARE(info.value(QStringLiteral("cover")).toString(), server_ + "/covers/show.jpg");
        QCOMPARE(info.value(QStringLiteral("plot")).toString(), QStringLiteral("About"));

        const ChannelList& two = seasons[0].second;
        // Three elements were sent; the text between the two episodes is skipped and does not end
        // the season.
        QCOMPARE(two.size(), 2);
        const QString prefix = server_ + "/series/user/" + secret + "/";
        QCOMPARE(two[0]->name(), QStringLiteral("Second One"));
        QCOMPARE(two[0]->url(), prefix + "201.mkv");
        // The group of an episode holds its rating as text: 7.5 gives "7.5", the text "8" stays,
        // and a rating that is not given becomes "0.0".
        QCOMPARE(two[0]->group(), QStringLiteral("7.5"));
        QCOMPARE(two[0]->logo(), std::optional<QString>(QStringLiteral("http://img/201.jpg")));
        QCOMPARE(two[0]->stream_type(), QStringLiteral("series_episode"));
        QCOMPARE(two[0]->stream_id(), QVariant(QStringLiteral("201")));
        QCOMPARE(two[0]->plot(), std::optional<QString>(QStringLiteral("P")));
        QCOMPARE(two[0]->duration(), std::optional<QString>(QStringLiteral("00:42:00")));
        QCOMPARE(two[0]->added(), 0);
        // Without a title the name is made from episode_num, and without that a "?" stands in, as
        // for the first episode of season 1.
        QCOMPARE(two[1]->name(), QStringLiteral("Episode 2"));
        // The episode names no extension, so "mp4" is used.
        QCOMPARE(two[1]->url(), prefix + "202.mp4");
        QCOMPARE(two[1]->group(), QStringLiteral("8"));
        // The image stands beside info here, not inside it. The path begins with a slash, so none
        // is added, while "thumbs/102.png" below gets one.
        QCOMPARE(two[1]->logo(), std::optional<QString>(server_ + "/own/202.jpg"));
        QCOMPARE(two[1]->stream_id(), QVariant(qlonglong(202)));

        const ChannelList& one = seasons[1].second;
        QCOMPARE(one[0]->name(), QStringLiteral("Episode ?"));
        QCOMPARE(one[0]->group(), QStringLiteral("0.0"));
        QCOMPARE(one[0]->logo(), std::optional<QString>(server_ + "/covers/show.jpg"));  // the series cover
        // Absent details of an episode are present but empty, so a reader of the record need not
        // tell two kinds of nothing apart.
        QCOMPARE(one[0]->plot(), std::optional<QString>(QString()));
        QCOMPARE(one[0]->duration(), std::optional<QString>(QString()));
        QCOMPARE(one[1]->logo(), std::optional<QString>(server_ + "/thumbs/102.png"));
        QCOMPARE(one[1]->group(), QStringLiteral("9"));
        QVERIFY(seasons[2].second.isEmpty());

        // The output opens with an empty line and the heading follows it, so the position is
        // checked and not just the text.
        QCOMPARE(log.lines().value(0), QString());
        QCOMPARE(log.lines().value(1), QStringLiteral("DEBUG: RAW Series Response for id 77:"));
        QVERIFY(log.has_prefix(QStringLiteral("DEBUG: Series Info extracted: {")));
        QVERIFY(provider_->request_log().last().contains(QStringLiteral("action=get_series_info&series_id=77")));
    }

    void series_failures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("seasons");  // "Season N:count"
        QTest::addColumn<QString>("line");
        // The info of episode 4 is a text, which ends the reading. Season 1 is kept with two
        // episodes and season 2 with the one before the error; episode 5 and season 3 are not
        // reached.
        QTest::newRow("episode info not an object keeps what came before")
            << QByteArray(
                   js("{'info':{'cover':'http://"
                      "c'},'episodes':{'1':[{'id':1},{'id':2}],'2':[{'id':3},{'id':4,'info':'text'},{'id':5}],'3':[{"
                      "'id':6}]}}"))
            << 0 << QStringList{"Season 1:2", "Season 2:1"} << "Error fetching Series Info: ";
        QTest::newRow("not json") << QByteArray("{\"episodes\":") << 0 << QStringList{}
                                  << "DEBUG: Failed to parse JSON for series 9";
        QTest::newRow("not a dictionary")
            << QByteArray("[1,2]") << 0 << QStringList{} << "DEBUG: Response for series 9 is not a dictionary: [1,2]";
        // No episodes is a normal answer: no seasons, and the log shows the empty info object.
        QTest::newRow("no episodes") << QByteArray(js("{'info':{}}")) << 0 << QStringList{}
                                     << "DEBUG: Series Info extracted: {}";
        QTest::newRow("server error") << QByteArray() << 500 << QStringList{} << "Error fetching Series Info: 500";
    }
    void series_failures() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, seasons);
        QFETCH(QString, line);
        if (status)
            provider_->set_fault(QStringLiteral("get_series_info"), fault(Fault::Kind::Status, status));
        else
            provider_->set_action_body(QStringLiteral("get_series_info"), body);
        LogCapture log;
        const auto [got, info] = parse_series_info(server_, user, secret, QStringLiteral("9"));
        QStringList described;
        // Puts name and count into one text, such as "Season 2:1", so that order, names and sizes
        // are compared at once.
        for (const auto& s : got) described << QStringLiteral("%1:%2").arg(s.first).arg(s.second.size());
        QCOMPARE(described, seasons);
        QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        // The raw answer and the error lines are printed here, which makes this another place
        // where the password could slip out.
        QVERIFY(!log.joined().contains(secret));
    }

    void movie_details_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("line");
        // The field "extra" and the object movie_data must not appear in the result, which holds a
        // fixed set of six keys.
        QTest::newRow("full") << QByteArray(js("{'info':{'rating':'7.1','plot':'P','genre':'G','director':'D','actors':"
                                               "'A','releasedate':'2020-01-02','extra':1},'movie_data':{}}"))
                              << 0 << true << "DEBUG: RAW VOD Response: {";
        QTest::newRow("missing director") << QByteArray(js("{'info':{'rating':5,'plot':'P'}}")) << 0 << true << "";
        // A list with content cannot serve as a set of fields, so the whole result is absent and
        // not merely empty.
        QTest::newRow("info is a list with elements")
            << QByteArray(js("{'info':['P']}")) << 0 << false << "Error fetching VOD Info: ";
        QTest::newRow("answer is a list") << QByteArray("[]") << 0 << false << "Error fetching VOD Info: ";
        QTest::newRow("not json") << QByteArray("<html>") << 0 << false << "Error fetching VOD Info: ";
        QTest::newRow("not found") << QByteArray() << 404 << false << "Error fetching VOD Info: 404";
    }
    void movie_details() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, present);
        QFETCH(QString, line);
        if (status)
            provider_->set_fault(QStringLiteral("get_vod_info"), fault(Fault::Kind::Status, status));
        else
            provider_->set_action_body(QStringLiteral("get_vod_info"), body);
        LogCapture log;
        const auto movie = parse_vod_info(server_, user, secret, QStringLiteral("1000001"));
        QCOMPARE(movie.has_value(), present);
        if (present) {
            // The same six keys in both successful rows, also where the answer gave two of them.
            // QVariantMap sorts its keys, hence the alphabetical order.
            QCOMPARE(movie->keys(), (QStringList{"actors", "director", "genre", "plot", "rating", "releasedate"}));
            QCOMPARE(movie->value(QStringLiteral("plot")).toString(), QStringLiteral("P"));
            // The checks inside hold for this row alone, in which the director was not sent.
            if (QByteArray(QTest::currentDataTag()) == "missing director") {
                QVERIFY(movie->contains(QStringLiteral("director")));
                // A detail that was not sent is present with a null value, so callers can look it
                // up without testing for the key.
                QVERIFY(movie->value(QStringLiteral("director")).isNull());
                QCOMPARE(movie->value(QStringLiteral("rating")).toInt(), 5);
            }
        }
        // Here an empty line column means that the log is not checked, unlike in
        // account_answers(), where it demands silence.
        if (!line.isEmpty()) QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        QVERIFY(provider_->request_log().last().contains(QStringLiteral("action=get_vod_info&vod_id=1000001")));
        QVERIFY(!log.joined().contains(secret));
    }
};

// Runs the tests with an event loop but without a display, which is enough for network requests.
// The class is defined in a .cpp file, so the moc output has to be included below for the code
// behind Q_OBJECT to exist.
QTEST_GUILESS_MAIN(TestXtream)
#include "test_xtream.moc"
