// The account request and the details of a series or a movie, with their failures.
#include "finish_within.h"
#include "xtream_test_support.h"

using namespace xtream_tests;

// Runs the account, series and movie requests against the fixture's provider and checks both what
// they return and what they print. A test first arranges the answer, either a replaced body or a
// fault stored under the action's name, then opens a LogCapture and makes the call, so the
// captured lines belong to that call. The slots ending in _data supply the rows for the slot they
// are named after. Failures come back as values, an error object, an empty optional or empty
// containers, and the console line tells their causes apart.
class TestXtreamDetails : public QObject, XtreamProviderFixture {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row, not once per slot, so a row sets up its own faults
    // and bodies and need not undo those of the row before.
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    void account_answers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // compact JSON of the result, "absent" for none, "*" for the body
        QTest::addColumn<QString>("line");
        // Kind None with an empty body changes nothing at the provider, so this row reads its
        // standard account answer.
        QTest::newRow("normal account") << int(Fault::Kind::None) << QByteArray() << "*"
                                        << "";
        QTest::newRow("401") << int(Fault::Kind::Status) << QByteArray()
                             << QString::fromUtf8(js("{'error':'AUTH_FAILED'}")) << "";
        // The word Banned is not in the row's body: account_answers puts it into the fault's text.
        QTest::newRow("auth 0 with status") << int(Fault::Kind::AuthZero) << QByteArray()
                                            << QString::fromUtf8(js("{'error':'AUTH_FAILED','status':'Banned'}")) << "";
        // A false auth is refused like the number 0, and a missing status is reported as
        // "unknown".
        QTest::newRow("auth false without status")
            << int(Fault::Kind::None) << QByteArray(js("{'user_info':{'auth':false}}"))
            << QString::fromUtf8(js("{'error':'AUTH_FAILED','status':'unknown'}")) << "";
        QTest::newRow("auth 1 returned whole")
            << int(Fault::Kind::None)
            << QByteArray(js("{'user_info':{'auth':1,'status':'Active','exp_date':'null'},'x':[1,2]}")) << "*"
            << "";
        // The text "0" does not count as a refusal, unlike the number 0 and false, so the answer
        // passes through unchanged.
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
        // For kind Status the body column carries no body: the text "500" selects status 500, and
        // anything else selects 401, as in the "401" row above.
        QTest::newRow("500") << int(Fault::Kind::Status) << QByteArray("500") << "absent"
                             << "Error fetching User Data: 500";
        // The reason after the colon comes from the network layer, so the row fixes just the
        // prefix.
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
            // The text is set for all kinds that reach this branch; of the rows here, the AuthZero
            // one expects it back, as the status.
            Fault f = fault(k);
            f.text = QStringLiteral("Banned");
            provider_->set_fault(QStringLiteral("account"), f);
        } else if (!body.isEmpty()) {
            provider_->set_action_body(QStringLiteral("account"), body);
        }
        LogCapture log;
        // The added slash shows that a server address typed with a trailing slash still reaches
        // the provider.
        const auto result = get_user_data(server_ + "/", user, secret);
        if (expected == QLatin1String("absent")) {
            QVERIFY(!result.has_value());
        } else {
            QVERIFY(result.has_value());
            // For a list answer toObject() gives an empty object; that does no harm, because the
            // list row is compared through *result instead.
            const QJsonObject o = result->toObject();
            if (expected == QLatin1String("*") && body.isEmpty()) {
                // With no body of its own to compare against, the row settles for two fields of
                // the provider's standard answer.
                const QJsonObject info = o.value(QStringLiteral("user_info")).toObject();
                QCOMPARE(info.value(QStringLiteral("auth")).toInt(), 1);
                QCOMPARE(info.value(QStringLiteral("status")).toString(), QStringLiteral("Active"));
            } else if (expected == QLatin1String("*")) {
                const QJsonDocument doc = QJsonDocument::fromJson(body);
                // Comparing the whole value proves that nothing was dropped or converted, for
                // instance that exp_date is still the text "null".
                QCOMPARE(*result, doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
            } else if (expected == QLatin1String("INVALID_RESPONSE")) {
                QCOMPARE(o.value(QStringLiteral("error")).toString(), expected);
                // The page itself is not returned whole: the error object carries exactly 100
                // characters of text.
                QCOMPARE(o.value(QStringLiteral("text")).toString().size(), 100);
            } else if (expected == QLatin1String("ISP_REDIRECTION")) {
                QCOMPARE(o.value(QStringLiteral("error")).toString(), expected);
                // The reported address is where the redirects ended, not the one that was
                // requested.
                QCOMPARE(o.value(QStringLiteral("url")).toString(),
                         server_ + QStringLiteral("/redirection/landing.html"));
            } else {
                // QJsonObject keeps its keys sorted, so the compact text is stable and "error"
                // comes before "status" whatever order they were inserted in.
                QCOMPARE(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)), expected);
            }
        }
        // An empty line column is a demand for silence: a single printed line fails the row.
        if (line.isEmpty()) {
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        } else {
            QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        }
    }

    void series_seasons_and_info() {
        // The 'seasons' list is empty on purpose, so the seasons expected below can come only from
        // the keys of 'episodes'. Those keys are out of numeric order, and their values mix good
        // episodes with a plain string, a season that is not a list and an empty season.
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
        // Two trailing slashes go in, yet the addresses checked below have a single one after the
        // server.
        const auto [seasons, info] = parse_series_info(server_ + "//", user, secret, QStringLiteral("77"));
        QStringList season_names;
        for (const auto& s : seasons) season_names << s.first;
        // The order is that of the text, 2 then 1, which a QJsonObject would lose by sorting its
        // keys. Season 3 is dropped because its value is a string; Season 4 is an empty list and
        // stays.
        QCOMPARE(season_names, (QStringList{"Season 2", "Season 1", "Season 4"}));
        // An empty cover falls back to stream_icon, and the relative path is completed with the
        // server address before it is stored under cover.
        QCOMPARE(info.value(QStringLiteral("cover")).toString(), server_ + "/covers/show.jpg");
        QCOMPARE(info.value(QStringLiteral("plot")).toString(), QStringLiteral("About"));

        const ChannelList& two = seasons[0].second;
        // Three entries were sent; the plain string among them is skipped without ending the
        // season.
        QCOMPARE(two.size(), 2);
        const QString prefix = server_ + "/series/user/" + secret + "/";
        QCOMPARE(two[0]->name(), QStringLiteral("Second One"));
        QCOMPARE(two[0]->url(), prefix + "201.mkv");
        // The group of an episode holds its rating as text: the number 7.5 becomes "7.5", and the
        // text '8' of the next episode stays "8".
        QCOMPARE(two[0]->group(), QStringLiteral("7.5"));
        QCOMPARE(two[0]->logo(), std::optional<QString>(QStringLiteral("http://img/201.jpg")));
        QCOMPARE(two[0]->stream_type(), QStringLiteral("series_episode"));
        QCOMPARE(two[0]->stream_id(), QVariant(QStringLiteral("201")));
        QCOMPARE(two[0]->plot(), std::optional<QString>(QStringLiteral("P")));
        QCOMPARE(two[0]->duration(), std::optional<QString>(QStringLiteral("00:42:00")));
        QCOMPARE(two[0]->added(), 0);
        // Without a title the name is built from episode_num, and without container_extension the
        // address ends in mp4.
        QCOMPARE(two[1]->name(), QStringLiteral("Episode 2"));
        QCOMPARE(two[1]->url(), prefix + "202.mp4");
        QCOMPARE(two[1]->group(), QStringLiteral("8"));
        // The picture is found on the episode itself when its info has none.
        QCOMPARE(two[1]->logo(), std::optional<QString>(server_ + "/own/202.jpg"));
        // The id keeps the type it was sent with: 202 was a number, while '201' above stays a
        // string.
        QCOMPARE(two[1]->stream_id(), QVariant(qlonglong(202)));

        const ChannelList& one = seasons[1].second;
        // With neither title nor episode_num the number is shown as a question mark, and a missing
        // rating gives "0.0".
        QCOMPARE(one[0]->name(), QStringLiteral("Episode ?"));
        QCOMPARE(one[0]->group(), QStringLiteral("0.0"));
        QCOMPARE(one[0]->logo(), std::optional<QString>(server_ + "/covers/show.jpg"));  // the series cover
        // A missing plot or duration is an empty string inside the optional, not an empty
        // optional.
        QCOMPARE(one[0]->plot(), std::optional<QString>(QString()));
        QCOMPARE(one[0]->duration(), std::optional<QString>(QString()));
        QCOMPARE(one[1]->logo(), std::optional<QString>(server_ + "/thumbs/102.png"));
        QCOMPARE(one[1]->group(), QStringLiteral("9"));
        QVERIFY(seasons[2].second.isEmpty());

        // value(0) also yields an empty string when nothing was printed, so it is the next check,
        // on index 1, that proves a blank line came first.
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
        // Season 1 is complete with 2 episodes. In Season 2 episode 3 is read, then the text info
        // of episode 4 ends the parsing, so 5 and the whole of Season 3 are never added: "Season
        // 1:2", "Season 2:1".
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
        // No episodes is not an error: the result is empty and the normal info line is printed.
        QTest::newRow("no episodes") << QByteArray(js("{'info':{}}")) << 0 << QStringList{}
                                     << "DEBUG: Series Info extracted: {}";
        QTest::newRow("server error") << QByteArray() << 500 << QStringList{} << "Error fetching Series Info: 500";
    }
    void series_failures() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, seasons);
        QFETCH(QString, line);
        // A status other than 0 takes precedence, and the row's body is then not installed.
        if (status)
            provider_->set_fault(QStringLiteral("get_series_info"), fault(Fault::Kind::Status, status));
        else
            provider_->set_action_body(QStringLiteral("get_series_info"), body);
        LogCapture log;
        const auto [got, info] = parse_series_info(server_, user, secret, QStringLiteral("9"));
        QStringList described;
        for (const auto& s : got) described << QStringLiteral("%1:%2").arg(s.first).arg(s.second.size());
        QCOMPARE(described, seasons);
        QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        QVERIFY(!log.joined().contains(secret));
    }

    // A details call that never completes ends at its deadline, however steadily the bytes trickle in: each
    // opening of a page starts one, and nothing else would end it.
    void details_calls_end_at_their_deadline_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("movie") << QStringLiteral("get_vod_info");
        QTest::newRow("series") << QStringLiteral("get_series_info");
    }
    void details_calls_end_at_their_deadline() {
        QFETCH(QString, action);
        // The plot is 65,536 bytes long. At 16 bytes every 200 ms it would take over 13 minutes,
        // far beyond the 20 s allowed below, so an answer read to its end cannot pass for a
        // deadline.
        provider_->set_action_body(action, "{\"info\":{\"plot\":\"" + QByteArray(64 << 10, 'a') + "\"}}");
        provider_->set_fault(action, fault(Fault::Kind::SlowSteady, 0, 200, 16));
        // The third value is the overall deadline for a details call; the other two are far
        // longer, so neither can be what ends the call.
        velto::set_source_timeouts({15000, 30000, 1500});
        LogCapture log;
        // The lambda takes copies and not the fixture, so it touches no member of the test object
        // while it runs.
        const QString server = server_;
        // Two results are kept apart here: no value means the call was still running after 20 s,
        // and true means it came back with its failure result.
        const auto ended = velto::testing::finish_within(20000, [server, action] {
            if (action == QLatin1String("get_vod_info"))
                return !parse_vod_info(server, user, secret, QStringLiteral("5+")).has_value();
            return parse_series_info(server, user, secret, QStringLiteral("9+")).second.isEmpty();
        });
        // The time-outs go back before the checks, because a failing QVERIFY2 leaves the function
        // at once and would skip a later reset.
        velto::set_source_timeouts({15000, 30000});
        QVERIFY2(ended.has_value(), "still reading after 20 s");
        QVERIFY(*ended);
        QVERIFY2(log.joined().contains(QStringLiteral("no complete answer within 1500 ms")), qPrintable(log.joined()));
        // The id is sent escaped; its "%2B" is the address's own text, not a place for the deadline.
        QVERIFY2(log.joined().contains(
                     QLatin1String(action == QLatin1String("get_vod_info") ? "vod_id=5%2B" : "series_id=9%2B")),
                 qPrintable(log.joined()));
        QVERIFY(!log.joined().contains(secret));
    }

    void movie_details_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("line");
        QTest::newRow("full") << QByteArray(js("{'info':{'rating':'7.1','plot':'P','genre':'G','director':'D','actors':"
                                               "'A','releasedate':'2020-01-02','extra':1},'movie_data':{}}"))
                              << 0 << true << "DEBUG: RAW VOD Response: {";
        QTest::newRow("missing director") << QByteArray(js("{'info':{'rating':5,'plot':'P'}}")) << 0 << true << "";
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
            // Both successful rows must give the same six keys: 'extra' is dropped, and fields the
            // answer lacks are still listed.
            QCOMPARE(movie->keys(), (QStringList{"actors", "director", "genre", "plot", "rating", "releasedate"}));
            QCOMPARE(movie->value(QStringLiteral("plot")).toString(), QStringLiteral("P"));
            if (QByteArray(QTest::currentDataTag()) == "missing director") {
                // The key must exist and hold null; checking isNull() alone would not tell this
                // from a missing key.
                QVERIFY(movie->contains(QStringLiteral("director")));
                QVERIFY(movie->value(QStringLiteral("director")).isNull());
                QCOMPARE(movie->value(QStringLiteral("rating")).toInt(), 5);
            }
        }
        // Here an empty line column means the output is not checked, unlike in account_answers,
        // where it demands silence.
        if (!line.isEmpty()) QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        QVERIFY(provider_->request_log().last().contains(QStringLiteral("action=get_vod_info&vod_id=1000001")));
        QVERIFY(!log.joined().contains(secret));
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestXtreamDetails)
#include "test_xtream_details.moc"
