// The catalogue load against the server's own lists: every record and field, answers handed over as bytes,
// records outliving their list, the field rules, the server address forms.
#include "xtream_test_support.h"

using namespace xtream_tests;

// Loads a catalogue from a provider that the fixture runs, then compares the records with the raw
// answers that same provider gives, so expectations come from the answers or from JSON written in
// the test. Tests either ask the fixture for a generated catalogue with start, replace single
// answers with set_action_body, or use what set_up leaves ready, which loads as 15 records. The
// members provider_ and server_ are shared by the slots. QObject has to stay the first base,
// because moc requires it.
class TestXtreamCatalogue : public QObject, XtreamProviderFixture {
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and again before each data row, so server_forms
    // gets it once per row.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    // Every record against the server's own lists, field by field, in the server's order.
    void catalogue_matches_the_server_lists() {
        start({40, 60, 25, 6, 11, false});
        // Has to exist before the load, since the check after it demands that a load of
        // well-formed lists logs nothing.
        LogCapture log;
        const ChannelList list = parse_xtream(server_, user, secret);
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));

        // What differs between the three sections. An empty default_ext marks the series row,
        // whose address is the prefix and the id with no extension.
        struct SectionRule {
            const char* categories;
            const char* streams;
            const char* type;
            const char* logo_key;
            const char* added_key;
            const char* id_key;
            QString url_prefix;
            QString default_ext;
        };
        // The row order is part of the test: records must come as live, then movies, then series,
        // because one index walks the whole list across all rows.
        const SectionRule rules[] = {
            {"get_live_categories", "get_live_streams", "live", "stream_icon", "added", "stream_id",
             server_ + "/live/user/" + secret + "/", "m3u8"},
            {"get_vod_categories", "get_vod_streams", "movie", "stream_icon", "added", "stream_id",
             server_ + "/movie/user/" + secret + "/", "mp4"},
            {"get_series_categories", "get_series", "series_stub", "cover", "last_modified", "series_id",
             server_ + "|||user|||" + secret + "|||", QString()},
        };
        // Not reset between sections. It counts the records matched so far, and the comparison
        // with list.size() after the loops catches surplus records at the end.
        qsizetype at = 0;
        int uncategorized = 0, text_ids = 0, number_ids = 0, unnamed = 0;
        for (const SectionRule& rule : rules) {
            const auto categories = category_map(provider_->action_body(QLatin1String(rule.categories)));
            const QJsonArray streams =
                QJsonDocument::fromJson(provider_->action_body(QLatin1String(rule.streams))).array();
            QVERIFY(!streams.isEmpty());
            for (const QJsonValue& value : streams) {
                // Guards the indexing below: a failed QVERIFY returns from the test, so a list
                // that is too short is reported instead of read past its end.
                QVERIFY(at < list.size());
                const QJsonObject o = value.toObject();
                const ChannelPtr& c = list[at++];
                // Ids arrive as numbers or as texts, so both sides are compared in text form here;
                // the JSON type is checked separately below.
                const QString id = text_of(o.value(QLatin1String(rule.id_key)));
                const QString ext = o.contains(QStringLiteral("container_extension"))
                                        ? o.value(QStringLiteral("container_extension")).toString()
                                        : rule.default_ext;
                QCOMPARE(c->stream_type(), QLatin1String(rule.type));
                // The default applies when the name is missing and also when it is not a string.
                QCOMPARE(c->name(), o.value(QStringLiteral("name")).toString(QStringLiteral("Unknown")));
                unnamed += !o.contains(QStringLiteral("name"));
                // Live and movie addresses end in the id, a dot and the entry's own extension or
                // the section's default. For series the extension is ignored even if the entry has
                // one.
                QCOMPARE(c->url(),
                         rule.default_ext.isEmpty() ? rule.url_prefix + id : rule.url_prefix + id + "." + ext);
                const QString category = text_of(o.value(QStringLiteral("category_id")));
                QCOMPARE(c->group(), categories.value(category, QStringLiteral("Uncategorized")));
                uncategorized += !categories.contains(category);
                const QJsonValue logo = o.value(QLatin1String(rule.logo_key));
                // A logo is expected exactly when the key is present, even if its text is empty. A
                // null would count as present here, while field_rules expects no logo for null, so
                // this check relies on generated entries without null logos.
                QCOMPARE(c->logo().has_value(), !logo.isUndefined());
                if (!logo.isUndefined()) QCOMPARE(*c->logo(), logo.toString());
                const QJsonValue added = o.value(QLatin1String(rule.added_key));
                // A missing or empty time counts as 0; otherwise number and text forms must give
                // the same integer.
                QCOMPARE(c->added(), added.isUndefined() || text_of(added).isEmpty() ? 0 : text_of(added).toLongLong());
                QCOMPARE(c->stream_id().toString(), id);
                const bool is_text = o.value(QLatin1String(rule.id_key)).isString();
                // The record keeps the id in the type the server used: a JSON text stays a QString
                // and a number does not become one.
                QCOMPARE(c->stream_id().metaType().id() == QMetaType::QString, is_text);
                (is_text ? text_ids : number_ids)++;
            }
        }
        QCOMPARE(list.size(), at);
        // The generated lists exercise the interesting cases; make sure this run saw them.
        QVERIFY(uncategorized > 0);
        QVERIFY(text_ids > 0 && number_ids > 0);
        Q_UNUSED(unnamed);
    }

    // The readers on answers handed over as bytes (whole, or through the sink in small pieces) give what a
    // load over the network gives.
    void answers_handed_over_read_like_a_load() {
        // The first three numbers add up to the 90 records expected below.
        start({30, 40, 20, 5, 3, false});
        // Flattens each record to one string so whole lists compare at once. The zero character
        // keeps neighbouring fields from running together, and "-" tells a missing logo from an
        // empty one. The stream type and the id's variant type are not part of the key.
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
        const QStringList loaded = key(parse_xtream(server_, user, secret));
        QCOMPARE(loaded.size(), 90);
        // 0 means the whole body in one piece, 1 cuts inside every token and multi-byte character,
        // and 37 gives pieces that end at arbitrary places.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(37)}) {
            QStringList actions;
            // The reader asks for one action at a time through this callback. With a sink the body
            // goes out in pieces and r.body stays empty; without one it is returned in r.body.
            // body_bytes holds the full size either way.
            const ChannelList read =
                read_xtream(server_, user, secret, [&](const QString& action, const HttpBodySink* sink) {
                    actions << action;
                    HttpResponse r;
                    r.status = 200;
                    const QByteArray body = provider_->action_body(action);
                    r.body_bytes = body.size();
                    if (!sink) {
                        r.body = body;
                    } else {
                        // A body of 100 bytes with piece 37 goes out as 37, 37 and 26 bytes. With
                        // piece 0 the step is the whole body, so the loop runs once; an empty body
                        // never reaches the sink.
                        const qsizetype step = piece == 0 ? std::max<qsizetype>(body.size(), 1) : piece;
                        for (qsizetype at = 0; at < body.size(); at += step) {
                            // Each piece is a separate buffer that dies after the call, so a
                            // reader that kept pointers into an earlier piece would not get the
                            // same result by luck of a shared body.
                            QByteArray copy = body.mid(at, step);
                            // Provides http_body_padding spare bytes of capacity behind the
                            // content; the size passed to the sink leaves them out.
                            copy.reserve(copy.size() + http_body_padding);
                            (*sink)(copy.data(), copy.size());
                        }
                    }
                    return r;
                });
            QCOMPARE(key(read), loaded);
            // Categories are asked for before the streams of the same section, and each action
            // exactly once.
            QCOMPARE(actions, (QStringList{"get_live_categories", "get_live_streams", "get_vod_categories",
                                           "get_vod_streams", "get_series_categories", "get_series"}));
        }

        const auto answer = [](const QByteArray& body) {
            HttpResponse r;
            r.status = 200;
            r.body = body;
            r.body_bytes = body.size();
            return r;
        };
        // The server's clock is in the account answer, so only the account part is compared.
        const auto user_info = [](const std::optional<QJsonValue>& account) {
            // A failed read becomes a null value, which the isObject check below rejects.
            return account ? account->toObject().value("user_info") : QJsonValue();
        };
        const QJsonValue read_account = user_info(read_user_data(answer(provider_->action_body(QString()))));
        // Checked before the comparison, since two failed reads would otherwise compare equal.
        QVERIFY(read_account.isObject());
        QCOMPARE(read_account, user_info(get_user_data(server_, user, secret)));
        // Going through QVariant gives the id as text whether the list holds it as a number or as
        // a string.
        const QString series_id = QJsonDocument::fromJson(provider_->action_body("get_series"))
                                      .array()
                                      .first()
                                      .toObject()
                                      .value("series_id")
                                      .toVariant()
                                      .toString();
        const auto [seasons, info] = parse_series_info(server_, user, secret, series_id);
        const auto [read_seasons, read_info] = read_series_info(
            answer(provider_->action_body("get_series_info", series_id)), server_, user, secret, series_id);
        // An empty result on both sides would make the loop below pass without comparing anything.
        QVERIFY(!seasons.isEmpty());
        QCOMPARE(read_info, info);
        // Has to precede the loop, which indexes both lists by the size of one.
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
        const std::optional<QVariantMap> movie = parse_vod_info(server_, user, secret, vod_id);
        // Two empty optionals are equal, so the comparison below means something only once a movie
        // was really read.
        QVERIFY(movie.has_value());
        QCOMPARE(read_vod_info(answer(provider_->action_body("get_vod_info", vod_id))), movie);
    }

    // A record stays whole after the list it came with is gone, also when its last holder is another thread.
    void records_outlive_their_list() {
        ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 15);
        // These two copies keep their records alive through list.clear(). The expected texts are
        // taken before it, while the list still exists.
        const ChannelPtr first = list.first();
        ChannelPtr last = list.last();
        const QString first_url = first->url(), last_url = last->url();
        const QString first_name = first->name(), last_group = last->group();
        list.clear();
        QCOMPARE(first->url(), first_url);
        QCOMPARE(first->name(), first_name);
        QCOMPARE(last->group(), last_group);
        // The record is moved into the thread, so this test function keeps no hold on it and the
        // release happens over there. The lambda is mutable because reset changes the captured
        // pointer.
        std::thread([held = std::move(last), last_url]() mutable {
            if (held->url() == last_url) held.reset();
        }).join();
        QVERIFY(!last);
        // Releasing one record on another thread must leave its neighbour from the same load
        // intact.
        QCOMPARE(first->url(), first_url);
    }

    void field_rules() {
        // Id 7 appears twice with different names and id 8 has no name. The stream entries below
        // refer to them with the other JSON type, number for text and text for number.
        provider_->set_action_body(QStringLiteral("get_live_categories"),
                                   js("[{'category_id':'7','category_name':'News'},{'category_id':8},"
                                      "{'category_id':'7','category_name':'News 2'}]"));
        provider_->set_action_body(
            QStringLiteral("get_live_streams"),
            js("[{'name':'Caf\\u00e9 "
               "\\\"One\\\"','stream_id':1,'category_id':7,'stream_icon':'http://i/1.png','added':'1700000000'},"
               "{'stream_id':'2','category_id':'8','container_extension':'ts','stream_icon':null,'added':null},"
               "{'name':'Lost','stream_id':3,'category_id':99,'added':12.9,'stream_type':'movie'},"
               "{'name':'Odd id','stream_id':'a/b c','category_id':null,'added':''}]"));
        provider_->set_action_body(QStringLiteral("get_vod_categories"),
                                   js("[{'category_id':3,'category_name':'Films'}]"));
        // In the third film the nested object stands after the entry's name but before its id and
        // time. A reader that mixed the levels would take "inner" as the name if the last value
        // won, or 9 as the id if the first did.
        provider_->set_action_body(
            QStringLiteral("get_vod_streams"),
            js("[{'name':'Film','stream_id':'1000001','category_id':'3','stream_icon':''},"
               "{'name':'Film 2','stream_id':1000002,'category_id':3,'container_extension':'mkv','added':' -5 '},"
               "{'name':'Film 3','info':{'name':'inner','added':'not a "
               "number','stream_id':9},'stream_id':7,'added':1.7e9}]"));
        provider_->set_action_body(QStringLiteral("get_series_categories"), js("{'not':'a list'}"));
        // Carries both cover and stream_icon, so the logo check shows that series read cover.
        provider_->set_action_body(QStringLiteral("get_series"),
                                   js("[{'name':'Show','series_id':42,'category_id':'1','cover':'http://i/"
                                      "s.jpg','last_modified':'1690000000','stream_icon':'x'}]"));

        const ChannelList list = parse_xtream(server_, user, secret);
        // Four live entries at 0 to 3, three films at 4 to 6 and one series at 7. The unusable
        // series categories do not cost the series itself.
        QCOMPARE(list.size(), 8);
        const QString live = server_ + "/live/user/" + secret + "/";
        const QString movie = server_ + "/movie/user/" + secret + "/";

        QCOMPARE(list[0]->name(), QStringLiteral("Café \"One\""));
        QCOMPARE(list[0]->url(), live + "1.m3u8");
        QCOMPARE(list[0]->group(), QStringLiteral("News 2"));  // the later category of the same id wins
        QCOMPARE(list[0]->logo(), std::optional<QString>(QStringLiteral("http://i/1.png")));
        QCOMPARE(list[0]->added(), 1700000000);
        QCOMPARE(list[0]->stream_id(), QVariant(qlonglong(1)));

        QCOMPARE(list[1]->name(), QStringLiteral("Unknown"));
        QCOMPARE(list[1]->url(), live + "2.ts");
        QCOMPARE(list[1]->group(), QStringLiteral("Uncategorized"));  // category without a name
        QVERIFY(!list[1]->logo().has_value());
        // A null time counts as 0, like a missing one.
        QCOMPARE(list[1]->added(), 0);
        QCOMPARE(list[1]->stream_id(), QVariant(QStringLiteral("2")));

        QCOMPARE(list[2]->group(), QStringLiteral("Uncategorized"));  // unknown category
        QCOMPARE(list[2]->stream_type(), QStringLiteral("live"));     // the entry's own type is not consulted
        // Fractions are cut off, not rounded: 12.9 gives 12.
        QCOMPARE(list[2]->added(), 12);

        // A server-given id cannot reach into the path or query of the stream address.
        QCOMPARE(list[3]->url(), live + "a%2Fb%20c.m3u8");
        // Only the address is percent-encoded; the record keeps the id as the server sent it.
        QCOMPARE(list[3]->stream_id(), QVariant(QStringLiteral("a/b c")));

        QCOMPARE(list[4]->url(), movie + "1000001.mp4");
        QCOMPARE(list[4]->group(), QStringLiteral("Films"));  // number in one list, text in the other
        // An empty icon text is still a logo, unlike the null of list[1].
        QCOMPARE(list[4]->logo(), std::optional<QString>(QString()));
        QCOMPARE(list[5]->url(), movie + "1000002.mkv");
        QCOMPARE(list[5]->group(), QStringLiteral("Films"));
        // Spaces around a time text are ignored and the sign is kept.
        QCOMPARE(list[5]->added(), -5);

        // Fields of nested objects are not the entry's own.
        QCOMPARE(list[6]->name(), QStringLiteral("Film 3"));
        // Exponent notation is read by value: 1.7e9 is 1700000000.
        QCOMPARE(list[6]->added(), 1700000000);
        QCOMPARE(list[6]->stream_id(), QVariant(qlonglong(7)));
        QCOMPARE(list[6]->url(), movie + "7.mp4");

        QCOMPARE(list[7]->stream_type(), QStringLiteral("series_stub"));
        QCOMPARE(list[7]->url(), server_ + "|||user|||" + secret + "|||42");
        QCOMPARE(list[7]->group(), QStringLiteral("Uncategorized"));  // series categories were not a list
        QCOMPARE(list[7]->logo(), std::optional<QString>(QStringLiteral("http://i/s.jpg")));
        QCOMPARE(list[7]->added(), 1690000000);
        QCOMPARE(list[7]->stream_id(), QVariant(qlonglong(42)));
    }

    // Category ids name their category by their text, however alike two ids are as numbers, whatever their
    // size and whether the server wrote them as a number or as a text.
    void category_ids_are_compared_as_texts() {
        // Holds pairs that a numeric comparison would merge, such as '1' and '01', values on both
        // sides of 2^16, and texts that are no plain number. The null id has an empty text, so a
        // stream with null or '' finds it.
        provider_->set_action_body(
            QStringLiteral("get_live_categories"),
            js("[{'category_id':'1','category_name':'One'},{'category_id':'01','category_name':'Zero one'},"
               "{'category_id':0,'category_name':'Zero'},{'category_id':65535,'category_name':'Last small'},"
               "{'category_id':'65536','category_name':'First large'},{'category_id':99999999,'category_name':'Huge'},"
               "{'category_id':'-1','category_name':'Minus'},{'category_id':'news','category_name':'News'},"
               "{'category_id':' 2','category_name':'Spaced'},{'category_id':null,'category_name':'Absent'},"
               "{'category_id':'1','category_name':'One again'}]"));
        // The category is pasted into the JSON unchanged, so the inner quotes decide whether the
        // server sends a text or a number. 1.0 finds nothing because its text is not "1", and ' 2'
        // and '2' stay apart because ids are not trimmed. 4294967297 is 2^32 + 1, which would turn
        // into 1 and find "One again" if ids were cut to 32 bits.
        const struct {
            const char* category;  // as the stream entry writes it
            const char* group;
        } cases[] = {
            {"1", "One again"},  // the later category of the same id wins
            {"'1'", "One again"},
            {"'01'", "Zero one"},
            {"'001'", "Uncategorized"},
            {"0", "Zero"},
            {"'0'", "Zero"},
            {"'00'", "Uncategorized"},
            {"65535", "Last small"},
            {"'65534'", "Uncategorized"},
            {"65536", "First large"},
            {"'99999999'", "Huge"},
            {"99999998", "Uncategorized"},
            {"'-1'", "Minus"},
            {"-1", "Minus"},
            {"'news'", "News"},
            {"' 2'", "Spaced"},
            {"'2'", "Uncategorized"},
            {"null", "Absent"},
            {"''", "Absent"},
            {"1.0", "Uncategorized"},
            {"'4294967297'", "Uncategorized"},
        };
        QByteArray streams = "[";
        // One entry per case, in order. For i = 1 it is {'name':'Channel
        // 1','stream_id':2,'category_id':'1'}.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            if (i > 0) streams += ',';
            streams += "{'name':'Channel " + QByteArray::number(qulonglong(i)) +
                       "','stream_id':" + QByteArray::number(qulonglong(i + 1)) +
                       ",'category_id':" + cases[i].category + "}";
        }
        streams += ']';
        provider_->set_action_body(QStringLiteral("get_live_streams"), js(streams));
        // With the other lists empty, the load holds just the live entries, so record i belongs to
        // case i.
        for (const char* action : {"get_vod_categories", "get_vod_streams", "get_series_categories", "get_series"})
            provider_->set_action_body(QString::fromLatin1(action), "[]");

        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), qsizetype(std::size(cases)));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // The message names the category and the group found, which a plain comparison inside
            // a loop would not tell.
            QVERIFY2(list[qsizetype(i)]->group() == QLatin1String(cases[i].group),
                     qPrintable(QStringLiteral("category %1: %2").arg(cases[i].category, list[qsizetype(i)]->group())));
        }
    }

    // The %1 stands for host and port, which server_forms fills in from the running server.
    void server_forms_data() {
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
        // However the address was written, records carry the normalised one; a slash left over
        // would show up as "//live/".
        QVERIFY(list.first()->url().startsWith(server_ + "/live/"));
        QVERIFY(list.last()->url().startsWith(server_ + "|||"));
        // The same holds for requests: a trailing slash that survived would give "GET
        // //player_api.php".
        for (const QString& line : provider_->request_log()) {
            QVERIFY2(line.startsWith(QStringLiteral("GET /player_api.php?")), qPrintable(line));
        }
    }

    void normalisation_rules() {
        QCOMPARE(velto::normalize_server(QStringLiteral("example.com:8080//")),
                 QStringLiteral("http://example.com:8080"));
        QCOMPARE(velto::normalize_server(QStringLiteral("https://example.com/")),
                 QStringLiteral("https://example.com"));
        QCOMPARE(velto::normalize_server(QStringLiteral("HTTP://example.com")),
                 QStringLiteral("http://HTTP://example.com"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestXtreamCatalogue)
#include "test_xtream_catalogue.moc"
