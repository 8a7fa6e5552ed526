// Where the catalogue load fails and what it keeps: failing and broken lists, ISP redirection, time-outs,
// credentials that break a URL, and the password never on the console.
#include "xtream_test_support.h"

using namespace xtream_tests;

// Breaks the catalogue load at a chosen request and checks how much of the list survives, what is
// printed and what is requested afterwards. The load goes through live, movies and series in that
// order, asking for the categories and then the entries of each. An error ends it but keeps what
// was already added, so the list sizes 0, 5, 11 and 15 show how far it came. Further tests cover
// redirection, time-outs and awkward credentials, and they extend the same checks to the account
// and details calls.
class TestXtreamFailures : public QObject, XtreamProviderFixture {
    Q_OBJECT

private slots:
    void init() { set_up(); }
    void cleanup() { tear_down(); }

    // Where each failure stops the load, and what is kept: live 5, movies 6, series 4.
    void failure_paths_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        // The meaning depends on the kind: an HTTP status for Status, a number of bytes for
        // DropAfterBytes, and unused otherwise.
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("lines");   // prefixes that must be printed, in this order
        QTest::addColumn<QStringList>("absent");  // prefixes that must not be printed
        const QString general = QStringLiteral("Error fetching Xtream Codes: ");
        const QString non_json = QStringLiteral("ERROR: Server returned non-JSON response. Content type: ");
        const QString html = QStringLiteral("DEBUG: Response is HTML (possible ISP block or captive portal).");
        const QString critical = QStringLiteral("CRITICAL: ISP Redirection detected to: ");
        using K = Fault::Kind;
        QTest::newRow("live categories 500") << "get_live_categories" << int(K::Status) << 500 << 0
                                             << QStringList{general + "500", "Details: "} << QStringList{non_json};
        // The first request gets its own diagnosis: the content type, then the HTML hint, then the
        // details, and the general error line must stay away.
        QTest::newRow("live categories html")
            << "get_live_categories" << int(K::HtmlLanding) << 0 << 0
            << QStringList{non_json + "text/html; charset=utf-8", html, "Details: "} << QStringList{general};
        // The same diagnosis without the HTML hint, since plain text is no sign of a landing page.
        QTest::newRow("live categories not json")
            << "get_live_categories" << int(K::NotJson) << 0 << 0
            << QStringList{non_json + "text/plain; charset=utf-8", "Details: "} << QStringList{html, general};
        QTest::newRow("live categories redirected") << "get_live_categories" << int(K::RedirectChain) << 0 << 0
                                                    << QStringList{critical} << QStringList{general, non_json};
        QTest::newRow("live categories refused")
            << "get_live_categories" << int(K::RefuseNext) << 0 << 0 << QStringList{general} << QStringList{};
        // The live stream list has a message of its own for a body that is not JSON, and it
        // replaces the general line.
        QTest::newRow("live streams not json")
            << "get_live_streams" << int(K::NotJson) << 0 << 0
            << QStringList{"ERROR: Failed to parse streams JSON for user. Response is not JSON."}
            << QStringList{general};
        QTest::newRow("live streams 404")
            << "get_live_streams" << int(K::Status) << 404 << 0 << QStringList{general + "404"} << QStringList{};
        // The bytes that arrived before the cut do not count: none of the 5 channels is added.
        QTest::newRow("live streams cut")
            << "get_live_streams" << int(K::DropAfterBytes) << 200 << 0 << QStringList{general} << QStringList{};
        // From the third request on, a body that is not JSON is reported by the general line,
        // without the content type. The 5 live channels are already in the list and stay.
        QTest::newRow("movie categories not json") << "get_vod_categories" << int(K::NotJson) << 0 << 5
                                                   << QStringList{general, "Details: "} << QStringList{non_json};
        QTest::newRow("movie categories html: no diagnosis after step 1")
            << "get_vod_categories" << int(K::HtmlLanding) << 0 << 5 << QStringList{general} << QStringList{html};
        QTest::newRow("movie categories redirected: no redirection test after step 1")
            << "get_vod_categories" << int(K::RedirectChain) << 0 << 5 << QStringList{general} << QStringList{critical};
        // The movie categories succeeded but add no entries themselves, so the count is still 5.
        QTest::newRow("movies 500") << "get_vod_streams" << int(K::Status) << 500 << 5 << QStringList{general + "500"}
                                    << QStringList{};
        QTest::newRow("movies cut part-way")
            << "get_vod_streams" << int(K::DropAfterBytes) << 700 << 5 << QStringList{general} << QStringList{};
        // Live and movies are complete by now: 5 + 6 = 11.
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
        // The one param column is sent to the place its kind reads: 500 becomes the status for
        // Status, 700 the byte count for DropAfterBytes, and the other kinds get zeros.
        provider_->set_fault(
            action, fault(k, k == Fault::Kind::Status ? param : 0, 0, k == Fault::Kind::DropAfterBytes ? param : 0));
        LogCapture log;
        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), kept);
        const QStringList printed = log.lines();
        // The position moves forward through the output and steps past a line once it has matched.
        // The prefixes must therefore appear in the given order, other lines may stand between
        // them, and one line cannot satisfy two prefixes.
        int from = 0;
        for (const QString& prefix : lines) {
            while (from < printed.size() && !printed[from].startsWith(prefix)) ++from;
            QVERIFY2(from < printed.size(), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(prefix, log.joined())));
            ++from;
        }
        for (const QString& prefix : absent) QVERIFY2(!log.has_prefix(prefix), qPrintable(log.joined()));
        // Just the first request is tested for a redirection, so the exact address is checked for
        // that row alone.
        if (k == Fault::Kind::RedirectChain && action == QLatin1String("get_live_categories")) {
            QVERIFY(log.has_line(
                QStringLiteral("CRITICAL: ISP Redirection detected to: %1/redirection/landing.html").arg(server_)));
        }
        // Nothing is asked after the step that failed.
        const QStringList order{"get_live_categories", "get_live_streams",      "get_vod_categories",
                                "get_vod_streams",     "get_series_categories", "get_series"};
        // For a failure in get_series, the last step, the loop has nothing to go through.
        for (qsizetype i = order.indexOf(action) + 1; i < order.size(); ++i) {
            // The comparison is on the end of the request because "action=get_series" is also the
            // beginning of "action=get_series_categories"; a search anywhere in the text would
            // report the categories request as a forbidden one.
            for (const QString& request : provider_->request_log()) {
                QVERIFY2(!request.endsWith(QStringLiteral("action=") + order[i]), qPrintable(request));
            }
        }
        QVERIFY2(!log.joined().contains(secret), qPrintable(log.joined()));
    }

    void broken_lists_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("movies");  // names of the movies kept
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("line");
        const QByteArray a = js("{'name':'A','stream_id':1}");
        const QByteArray b = js("{'name':'B','stream_id':2}");
        // A and B are complete in the text, but the body as a whole is not valid JSON, so neither
        // is kept.
        QTest::newRow("cut off list adds none of it") << "get_vod_streams" << QByteArray("[" + a + "," + b + ",{\"na")
                                                      << QStringList{} << 0 << "Error fetching Xtream Codes: ";
        QTest::newRow("garbage after the list adds none of it")
            << "get_vod_streams" << QByteArray("[" + a + "," + b + "] x") << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        // Here the JSON is valid and the 7 is the fault: A and B were added before it and stay,
        // the A after it is not reached, and the series are never loaded.
        QTest::newRow("entry that is not an object ends the load")
            << "get_vod_streams" << QByteArray("[" + a + "," + b + ",7," + a + "]") << QStringList{"A", "B"} << 0
            << "Error fetching Xtream Codes: ";
        // The value of added must be a whole number; the message quotes the text that is not one.
        // A came earlier and stays, B comes later and is lost.
        QTest::newRow("calendar date as added ends the load")
            << "get_vod_streams" << QByteArray("[" + a + ",{\"name\":\"C\",\"added\":\"2024-01-01\"}," + b + "]")
            << QStringList{"A"} << 0 << "Error fetching Xtream Codes: invalid literal for a whole number: '2024-01-01'";
        // The bad added comes first in the text, yet the unfinished end of the body decides: were
        // the entry to blame, A would have been kept.
        QTest::newRow("a broken body wins over a bad entry")
            << "get_vod_streams" << QByteArray("[" + a + ",{\"added\":\"x\"}," + b + ",{") << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        // Valid JSON of the wrong shape is treated like an empty list, without a message, and the
        // load goes on to the 4 series.
        QTest::newRow("an object in place of the list adds nothing and goes on")
            << "get_vod_streams" << QByteArray(js("{'error':'none'}")) << QStringList{} << 4 << "";
        QTest::newRow("empty list") << "get_vod_streams" << QByteArray("[]") << QStringList{} << 4 << "";
        // Neither the object under "a" nor the list under "b" may be taken for entries of the
        // movie list.
        QTest::newRow("an object holding objects in place of the list adds nothing")
            << "get_vod_streams" << QByteArray("{\"a\":" + a + ",\"b\":[" + b + "]}") << QStringList{} << 4 << "";
        // An empty list as added counts as 0, so A is kept. The object given to B holds a value
        // and ends the load there, which also costs the good entry after it.
        QTest::newRow("added as an empty list is 0, as a non-empty list ends the load")
            << "get_vod_streams"
            << QByteArray("[{\"name\":\"A\",\"added\":[]},{\"name\":\"B\",\"added\":{\"x\":1}}," + b + "]")
            << QStringList{"A"} << 0 << "Error fetching Xtream Codes: ";
        QTest::newRow("NUL byte after the list adds none of it")
            << "get_vod_streams" << QByteArray("[" + a + "]\0" + b, 2 + a.size() + 1 + b.size()) << QStringList{} << 0
            << "Error fetching Xtream Codes: ";
        // A body without a single byte is not JSON and ends the load, unlike the empty list above.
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
        // The total is made of 5 live channels, the movies named in the row and the series, for
        // example 5 + 2 + 0 = 7 when the load ends at the number 7.
        QCOMPARE(list.size(), 5 + movies.size() + series);
        // The list holds live, then movies, then series, so the movies start at index 5.
        QCOMPARE(names(list.mid(5, movies.size())), movies);
        for (const auto& c : list.mid(0, 5)) QCOMPARE(c->stream_type(), QStringLiteral("live"));
        // Rows without a line cover answers that add nothing but are no error; they must print
        // nothing.
        if (line.isEmpty()) {
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        } else {
            QVERIFY2(log.has_prefix(line), qPrintable(log.joined()));
        }
    }

    // Without usable live categories the load neither stops nor drops channels: all 15 entries
    // arrive, and just the 5 live ones lose their group names.
    void live_categories_not_a_list_leave_channels_uncategorized() {
        provider_->set_action_body(QStringLiteral("get_live_categories"), js("{'1':'News'}"));
        const ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 15);
        for (const auto& c : list.mid(0, 5)) QCOMPARE(c->group(), QStringLiteral("Uncategorized"));
        // One entry with a real group is enough to show that the movie and series categories were
        // still applied.
        QVERIFY(std::any_of(list.begin() + 5, list.end(),
                            [](const ChannelPtr& c) { return c->group() != QLatin1String("Uncategorized"); }));
    }

    void isp_redirection_data() {
        QTest::addColumn<QString>("server");  // %1: host and port
        QTest::addColumn<QString>("domain");  // VELTO_ISP_REDIRECT_DOMAIN, "-" for unset
        QTest::addColumn<bool>("redirected");
        // The word stands before the @, in the user part of the address, so the request still goes
        // to the local provider while the address contains the word. The mixed case shows that the
        // comparison ignores case.
        QTest::newRow("word in the server address, any case") << "http://ReDiRection@%1"
                                                              << "-" << true;
        // Both placeholders receive the provider's own host and port, so an ordinary answer counts
        // as redirected because of the setting alone.
        QTest::newRow("configured domain in the final address") << "http://%1"
                                                                << "%1" << true;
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
        // Removing the scheme leaves host and port, which fit both the address patterns and the
        // domain setting.
        const QString host = server_.mid(QStringLiteral("http://").size());
        // The dash leaves the environment alone; the other rows must set the variable before the
        // calls below, which are the ones to be affected by it.
        if (domain != QLatin1String("-")) qputenv("VELTO_ISP_REDIRECT_DOMAIN", domain.arg(host).toUtf8());
        LogCapture log;
        const ChannelList list = parse_xtream(server.arg(host), user, secret);
        // Comparing with the flag tests both directions: a redirected row must give an empty list,
        // and the others must not.
        QCOMPARE(list.isEmpty(), redirected);
        QCOMPARE(log.has_prefix(QStringLiteral("CRITICAL: ISP Redirection detected to: ")), redirected);
        const auto account = get_user_data(server.arg(host), user, secret);
        // Even a redirected account request returns a value, namely an object that names the
        // error, so the caller can tell it from a failed connection.
        QVERIFY(account.has_value());
        QCOMPARE(account->toObject().value(QStringLiteral("error")).toString() == QLatin1String("ISP_REDIRECTION"),
                 redirected);
        QCOMPARE(log.has_prefix(QStringLiteral("CRITICAL: User Data Fetch Redirected: ")), redirected);
    }

    void time_outs() {
        // The first value limits the category calls and the second the stream lists, as the
        // messages checked below confirm with 500 ms and 900 ms.
        velto::set_source_timeouts({500, 900});
        // A category call that never answers fails after its (short) time-out ...
        provider_->set_fault(QStringLiteral("get_vod_categories"), fault(Fault::Kind::Slow, 0, 30000));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        ChannelList list = parse_xtream(server_, user, secret);
        QCOMPARE(list.size(), 5);
        // The provider would hold its answer for 30 s, so staying below 8 s shows that the
        // time-out ended the wait; the wide margin allows for slow machines.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(log.has_prefix(QStringLiteral("Error fetching Xtream Codes: Timed out after 500 ms")),
                 qPrintable(log.joined()));

        // ... a stream list that never answers after the long one ...
        provider_->clear_faults();
        provider_->set_fault(QStringLiteral("get_series"), fault(Fault::Kind::Slow, 0, 30000));
        // Clearing leaves only the second load's lines for the next check.
        log.clear();
        list = parse_xtream(server_, user, secret);
        // The fault sits in the last request, so live and movies are kept: 5 + 6 = 11.
        QCOMPARE(list.size(), 11);
        QVERIFY2(log.has_prefix(QStringLiteral("Error fetching Xtream Codes: Timed out after 900 ms")),
                 qPrintable(log.joined()));

        // ... while one that keeps flowing for longer than that is read whole.
        provider_->clear_faults();
        const qsizetype size = provider_->action_body(QStringLiteral("get_vod_streams")).size();
        // A twelfth of the body every 150 ms makes about 1800 ms in all, twice the 900 ms limit,
        // while a single pause stays well below it. The lower bound of 1 keeps the piece from
        // becoming 0 for a body shorter than 12 bytes.
        Fault steady = fault(Fault::Kind::SlowSteady, 0, 150, std::max<qint64>(1, size / 12));
        provider_->set_fault(QStringLiteral("get_vod_streams"), steady);
        timer.restart();
        list = parse_xtream(server_, user, secret);
        // Without this check a transfer that happened to be fast would pass and prove nothing
        // about the time-out.
        QVERIFY2(timer.elapsed() > 900, "the steady transfer must outlast the time-out");
        QCOMPARE(list.size(), 15);
    }

    void time_outs_of_account_and_details() {
        velto::set_source_timeouts({500, 900});
        // The star applies the fault to all actions, so one setting covers the three calls below.
        provider_->set_fault(QStringLiteral("*"), fault(Fault::Kind::Slow, 0, 30000));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!get_user_data(server_, user, secret).has_value());
        QVERIFY(!parse_vod_info(server_, user, secret, QStringLiteral("1000001")).has_value());
        const auto [seasons, info] = parse_series_info(server_, user, secret, QStringLiteral("1"));
        QVERIFY(seasons.isEmpty() && info.isEmpty());
        // The calls run one after another, and all three together must take less than half of a
        // single 30 s delay.
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching User Data: Timed out")));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching VOD Info: Timed out")));
        QVERIFY(log.has_prefix(QStringLiteral("Error fetching Series Info: Timed out")));
    }

    void credentials_with_url_breaking_characters() {
        // Put into an address unescaped, the # would start a fragment, the & a new parameter and
        // the / a new path segment.
        const QString odd_user = QStringLiteral("us er&x=1#/");
        // The end of the password imitates a parameter: unescaped it would add a second action to
        // the query. The bare % and the + test that both are escaped too, since a query may read +
        // as a space.
        const QString odd_pass = QStringLiteral("p&ss#w/o?r%d+ =x&action=get_series");
        // The provider must expect exactly these credentials, otherwise the calls would just show
        // a refused login.
        provider_->set_credentials(odd_user, odd_pass);
        LogCapture log;
        const auto account = get_user_data(server_, odd_user, odd_pass);
        QVERIFY(account.has_value());
        // An auth of 1 means that the provider decoded the escaped values back to the text set
        // above.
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
        // The range asks for a single byte, enough to see the address accepted without fetching
        // the film. A server may answer with 206 for the part or with 200 if it ignores the range.
        const velto::HttpResponse r = velto::http_get(movie->url(), {{"Range", "bytes=0-0"}}, 10000);
        QVERIFY2(r.status == 200 || r.status == 206, qPrintable(QString::number(r.status) + r.error));
        // The series stub is an identity and keeps them as typed; the mask still hides the password.
        const ChannelPtr stub = list.last();
        QVERIFY(stub->url().startsWith(server_ + "|||" + odd_user + "|||" + odd_pass + "|||"));
        // The fragments come from the middle of the password, once as typed and once escaped, so a
        // mask that stops at the first / or escape would be noticed.
        QVERIFY(!mask_credentials(stub->url()).contains(QStringLiteral("w/o")));
        QVERIFY(!mask_credentials(movie->url()).contains(QStringLiteral("ss%23w")));

        // The ids are taken from the loaded entries, which also shows that they can be passed
        // straight on to the details calls.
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
        QTest::addColumn<QString>("fault_key");
        QTest::addColumn<int>("kind");
        // The empty key means that no fault is installed, so this row covers what is printed when
        // the requests succeed.
        QTest::newRow("success") << "" << int(Fault::Kind::None);
        QTest::newRow("500 everywhere") << "*" << int(Fault::Kind::Status);
        QTest::newRow("html everywhere") << "*" << int(Fault::Kind::HtmlLanding);
        QTest::newRow("not json everywhere") << "*" << int(Fault::Kind::NotJson);
        QTest::newRow("redirected everywhere") << "*" << int(Fault::Kind::RedirectChain);
        QTest::newRow("refused everywhere") << "*" << int(Fault::Kind::RefuseNext);
        QTest::newRow("time-out everywhere") << "*" << int(Fault::Kind::Slow);
        QTest::newRow("cut everywhere") << "*" << int(Fault::Kind::DropAfterBytes);
        // The last two rows fail in the middle of a load, after earlier requests have succeeded.
        QTest::newRow("movies fail late") << "get_vod_streams" << int(Fault::Kind::Status);
        QTest::newRow("series fail late") << "get_series" << int(Fault::Kind::NotJson);
    }
    void password_never_printed() {
        QFETCH(QString, fault_key);
        QFETCH(int, kind);
        // The password mixes letters with characters that escaping changes, so its raw and escaped
        // forms differ and both can be searched for.
        const QString pass = QStringLiteral("Sec ret&#/?%+Pw");
        provider_->set_credentials(user, pass);
        // Both limits are short, because in the time-out row the requests run into them one after
        // another.
        velto::set_source_timeouts({400, 400});
        if (!fault_key.isEmpty()) {
            // One set of numbers serves all kinds: 500 as the status, 20000 ms as the delay and 30
            // as the byte count.
            provider_->set_fault(fault_key, fault(static_cast<Fault::Kind>(kind), 500, 20000, 30));
        }
        // One capture covers all the calls, and their results are discarded because just the
        // output matters. The playlist call differs from the others: the password is already
        // escaped inside the address it is given, so it has to be masked there as well.
        LogCapture log;
        (void)get_user_data(server_, user, pass);
        (void)parse_xtream(server_, user, pass);
        (void)parse_series_info(server_, user, pass, QStringLiteral("1"));
        (void)parse_vod_info(server_, user, pass, QStringLiteral("1000001"));
        (void)velto::parse_m3u(server_ + QStringLiteral("/player_api.php?username=user&password=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(pass)) +
                               QStringLiteral("&action=get_live_streams"));
        const QString all = log.joined();
        // Besides the two full forms, short pieces are searched for: "Sec" and "Pw" look the same
        // raw and escaped, so they reveal a password that was only partly masked or escaped in
        // another way.
        for (const QString& form : {pass, QString::fromLatin1(QUrl::toPercentEncoding(pass)), QStringLiteral("Sec"),
                                    QStringLiteral("ret&"), QStringLiteral("Pw")}) {
            QVERIFY2(!all.contains(form), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(form, all)));
        }
        // With a fault installed something must have been printed; otherwise the absence of the
        // password would say nothing.
        if (!fault_key.isEmpty()) QVERIFY(!all.isEmpty());
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be compiled and linked.
QTEST_GUILESS_MAIN(TestXtreamFailures)
#include "test_xtream_failures.moc"
