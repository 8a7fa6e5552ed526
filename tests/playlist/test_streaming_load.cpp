// The catalogue load reading each stream list while it arrives: the same records and console lines as
// reading it after it arrived whole, progress reports, and stopping a load part-way.
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <thread>

#include "local_provider.h"
#include "log_capture.h"
#include "playlist/http_client.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::LoadProgress;
using velto::parse_xtream;
using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace {

// The provider is started with this pair, and the loads in this file log in with the same one.
const QString user = QStringLiteral("user");
const QString secret = QStringLiteral("Xt-Secret-9");

// The order matters: it is the order in which a load makes its calls. The cancel test turns an
// action's index into the step number it expects in the log, and takes the actions after it as
// those that must not have been requested.
const QStringList actions{"get_live_categories", "get_live_streams",      "get_vod_categories",
                          "get_vod_streams",     "get_series_categories", "get_series"};

// Lets JSON be written with single quotes. The swap covers the whole text, so a body passed
// through here cannot contain an apostrophe, and a quote inside a JSON string still has to be
// written as an escaped double quote.
QByteArray js(const char* text) { return QByteArray(text).replace('\'', '"'); }

// What bytes means depends on the kind: a piece size for SlowSteady, a position in the body for
// PauseAfterBytes and DropAfterBytes. Kinds that need no position or pause can leave both at zero.
Fault fault(Fault::Kind kind, qint64 bytes = 0, int delay_ms = 0) {
    Fault f;
    f.kind = kind;
    f.bytes = bytes;
    f.delay_ms = delay_ms;
    return f;
}

// Flattens each record to one line so that two loads compare as plain string lists and a mismatch
// shows the record. The type name goes in front of the stream id because a number 1 and a text "1"
// would otherwise print alike; a missing logo prints as "-".
QStringList dump(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) {
        // The first arg call fills %1 to %5 at once. Each later call fills the lowest markers
        // still left, so the added time must come before the stream id pair.
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7:%8")
                   .arg(c->name(), c->url(), c->group(), c->logo().value_or(QStringLiteral("-")), c->stream_type())
                   .arg(c->added())
                   .arg(QString::fromLatin1(c->stream_id().typeName()), c->stream_id().toString());
    }
    return out;
}

struct Load {
    QStringList records;
    QStringList lines;
};

// Runs one complete load in the chosen reading mode and returns its records with the console lines
// it logged. The capture is created before the load, so it starts out ready for the first line,
// and streaming is switched back on afterwards for whatever runs next.
Load load(const QString& server, bool buffered) {
    velto::set_buffered_lists_for_testing(buffered);
    LogCapture log;
    const ChannelList list = parse_xtream(server, user, secret);
    velto::set_buffered_lists_for_testing(false);
    return {dump(list), log.lines()};
}

// A small movie list with escapes, nested fields and texts that hold brackets and commas.
const QByteArray small_list =
    js("[{'name':'A \\\"q\\\" [1,2]','stream_id':1,'category_id':'1','added':'17'},\n"
       " {'name':'Caf\\u00e9','stream_id':'2','info':{'x':[{'y':'}]'}]},'container_extension':'mkv'},"
       "{'name':'C','stream_id':3,'added':5e2}]");

}  // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so a body or
// fault set for one row is gone by the next.
class TestStreamingLoad : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider_;
    QString server_;

    // Replaces any provider already running, so a test that needs another catalogue calls this
    // again after init. The address is read again each time because it belongs to the new
    // provider.
    void start(const CatalogueShape& shape) {
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(user, secret);
        provider_->generate_catalogue(shape);
        QVERIFY(provider_->start());
        server_ = provider_->server_url();
    }

private slots:
    void init() {
        velto::set_source_timeouts({15000, 30000});
        // The first three figures are the live, movie and series counts: 5 + 6 + 4 gives the 15
        // records expected of an undisturbed load. The expected counts in the data rows below
        // build on these.
        start({5, 6, 4, 3, 7, false});
    }
    // Also runs when a check has ended the test function early, so the reading mode and timeouts
    // do not leak into the next test.
    void cleanup() {
        provider_.reset();
        velto::set_buffered_lists_for_testing(false);
        velto::set_source_timeouts({15000, 30000});
    }

    // What the provider serves, and how it sends it; each case is loaded both ways and must agree.
    void same_as_reading_whole_answers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");  // empty: the generated one
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("bytes");
        // Shows how far a load got. A failing list ends the load but keeps the lists before it: 0
        // when live fails, 5 when movies fail (no series follow), 11 when series fail.
        QTest::addColumn<int>("records");  // loaded, for a sanity check of the case itself
        using K = Fault::Kind;
        const QByteArray none;
        QTest::newRow("generated catalogue") << "" << none << int(K::None) << qint64(0) << 15;
        QTest::newRow("generated catalogue, slow steady movies")
            << "get_vod_streams" << none << int(K::SlowSteady) << qint64(97) << 15;
        // Pieces split at chosen bytes of the small list: inside a text, an escape, a key, between entries.
        for (const qint64 at :
             {qint64(1), qint64(2), qint64(11), qint64(12), qint64(14), qint64(40), qint64(69), qint64(70), qint64(71),
              small_list.indexOf("\\u00e9") + 2, small_list.indexOf("\"}]\"") + 2, small_list.size() - 1}) {
            QTest::addRow("small list paused after byte %lld", static_cast<long long>(at))
                << "get_vod_streams" << small_list << int(K::PauseAfterBytes) << at << 12;
        }
        // A cut list adds none of its movies, even the last case, where just the closing bracket
        // is missing and all three entries have arrived. The load ends there with the 5 live
        // channels.
        for (const qint64 at : {qint64(0), qint64(1), qint64(40), qint64(71), small_list.size() - 1}) {
            QTest::addRow("small list cut after byte %lld", static_cast<long long>(at))
                << "get_vod_streams" << small_list << int(K::DropAfterBytes) << at << 5;
        }
        // The first 80 bytes hold the whole first movie and end right after the second one's
        // "name" key. The complete movie is still not kept, so 5 remain.
        QTest::newRow("movies that stop mid-entry")
            << "get_vod_streams" << QByteArray(small_list.left(80)) << int(K::None) << qint64(0) << 5;
        QTest::newRow("live list that stops mid-entry")
            << "get_live_streams" << QByteArray(small_list.left(80)) << int(K::None) << qint64(0) << 0;
        QTest::newRow("live list not json") << "get_live_streams" << none << int(K::NotJson) << qint64(0) << 0;
        QTest::newRow("live list html") << "get_live_streams" << none << int(K::HtmlLanding) << qint64(0) << 0;
        QTest::newRow("movies not json") << "get_vod_streams" << none << int(K::NotJson) << qint64(0) << 5;
        QTest::newRow("series html") << "get_series" << none << int(K::HtmlLanding) << qint64(0) << 11;
        // Unlike a list that breaks off, valid JSON with an entry that cannot be read keeps what
        // came before it: 5 live + 6 movies + 1 series = 12. The third series is not loaded
        // either.
        QTest::newRow("bad entry in the series")
            << "get_series" << js("[{'name':'S1'},{'name':'S2','last_modified':'2024-01-01'},{'name':'S3'}]")
            << int(K::None) << qint64(0) << 12;
        // The 5000 open arrays are never closed. Both ways of reading must give up on this list
        // with the same log lines and leave the 5 live channels.
        QTest::newRow("movies nested too deep")
            << "get_vod_streams" << QByteArray("[{\"a\":" + QByteArray(5000, '[')) << int(K::None) << qint64(0) << 5;
    }
    void same_as_reading_whole_answers() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(qint64, bytes);
        QFETCH(int, records);
        if (!body.isEmpty()) provider_->set_action_body(action, body);
        // Applied again before each of the two loads, so that both meet the provider in the same
        // state.
        const auto set = [&] {
            provider_->clear_faults();
            if (kind != int(Fault::Kind::None)) {
                provider_->set_fault(action, fault(static_cast<Fault::Kind>(kind), bytes,
                                                   kind == int(Fault::Kind::SlowSteady) ? 5 : 40));
            }
        };
        set();
        const Load buffered = load(server_, true);
        set();
        const Load streamed = load(server_, false);
        QCOMPARE(streamed.records, buffered.records);
        QCOMPARE(streamed.lines, buffered.lines);
        // Equality alone would also hold if both loads failed in the same way, so the count
        // confirms that the case did what its row describes.
        QCOMPARE(streamed.records.size(), records);
    }

    // A larger catalogue, read both ways, record for record.
    void same_as_reading_whole_answers_large() {
        start({300, 2000, 400, 12, 3, false});
        const Load buffered = load(server_, true);
        const Load streamed = load(server_, false);
        // 300 + 2000 + 400. Checking the count first gives a short message before the long lists
        // are compared.
        QCOMPARE(streamed.records.size(), 2700);
        QCOMPARE(streamed.records, buffered.records);
        QCOMPARE(streamed.lines, buffered.lines);
    }

    // Reports come in load order, never go back within a list, are spaced by the interval while a list
    // arrives, and each list ends with its final figures.
    void progress_reports() {
        start({40, 300, 30, 4, 5, false});
        // A sixtieth of the body every 25 ms makes about 60 pieces, or 1500 ms. The lower bound of
        // one byte keeps the piece size from becoming zero.
        const qint64 movie_bytes = provider_->action_body(QStringLiteral("get_vod_streams")).size();
        // About 1.5 s of movies arriving in small pieces.
        provider_->set_fault(QStringLiteral("get_vod_streams"),
                             fault(Fault::Kind::SlowSteady, std::max<qint64>(1, movie_bytes / 60), 25));
        struct Report {
            LoadProgress progress;
            qint64 at_ms;
        };
        QList<Report> reports;
        QElapsedTimer clock;
        clock.start();
        velto::LoadControl control;
        control.on_progress = [&](const LoadProgress& p) { reports.append({p, clock.elapsed()}); };
        const ChannelList list = parse_xtream(server_, user, secret, control);
        QCOMPARE(list.size(), 370);

        using S = LoadProgress::Stage;
        QVERIFY(!reports.isEmpty());
        const Report& last = reports.last();
        QCOMPARE(last.progress.stage, S::Series);
        QVERIFY(last.progress.done);
        QCOMPARE(last.progress.records, 30);
        QCOMPARE(last.progress.bytes, provider_->action_body(QStringLiteral("get_series")).size());
        const QList<std::pair<S, qint64>> finals{{S::Live, 40}, {S::Movies, 300}, {S::Series, 30}};
        for (const auto& [stage, count] : finals) {
            // Exactly one closing report per list, carrying the full count.
            const auto done = std::count_if(reports.cbegin(), reports.cend(), [&](const Report& r) {
                return r.progress.stage == stage && r.progress.done && r.progress.records == count;
            });
            QCOMPARE(done, 1);
        }
        int movie_updates = 0;
        for (qsizetype i = 1; i < reports.size(); ++i) {
            const Report& a = reports[i - 1];
            const Report& b = reports[i];
            // Comparing as integers relies on the stages being declared in load order.
            QVERIFY2(int(a.progress.stage) <= int(b.progress.stage), "stages out of order");
            // Counters start again with each stage, so the first report of a new one must show
            // zero and is not measured against the previous stage.
            if (a.progress.stage != b.progress.stage) {
                QCOMPARE(b.progress.records, 0);
                continue;
            }
            // Two neighbours share a stage here, so a closing report can only be the last of its
            // stage.
            QVERIFY(!a.progress.done);
            QVERIFY(b.progress.records >= a.progress.records && b.progress.bytes >= a.progress.bytes);
            // The closing report is exempt from the spacing, since a list may finish right after
            // an update. The 5 ms allowance absorbs timer rounding.
            if (!b.progress.done) {
                QVERIFY2(b.at_ms - a.at_ms >= velto::progress_interval_ms - 5,
                         qPrintable(QStringLiteral("%1 ms apart").arg(b.at_ms - a.at_ms)));
                movie_updates += b.progress.stage == S::Movies;
            }
        }
        // The slow list moved the line several times on its way.
        QVERIFY2(movie_updates >= 4, qPrintable(QString::number(movie_updates)));
    }

    void progress_texts_data() {
        QTest::addColumn<int>("stage");
        QTest::addColumn<qint64>("records");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        using S = LoadProgress::Stage;
        QTest::newRow("account") << int(S::Account) << qint64(0) << qint64(0) << QStringLiteral("Checking account…");
        QTest::newRow("categories") << int(S::MovieCategories) << qint64(0) << qint64(0)
                                    << QStringLiteral("Loading movie categories…");
        QTest::newRow("live, small") << int(S::Live) << qint64(12000) << qint64(5'000'000)
                                     << QStringLiteral("Loading live channels… 12,000");
        // The size is in units of 1024 × 1024 bytes with the remainder dropped, so the 5 extra
        // bytes still read as 96 MB. The smaller live row above shows no size at all.
        QTest::newRow("movies, large") << int(S::Movies) << qint64(250000) << qint64(96) * 1024 * 1024 + 5
                                       << QStringLiteral("Loading movies… 250,000 (96 MB)");
        QTest::newRow("series, none yet")
            << int(S::Series) << qint64(0) << qint64(0) << QStringLiteral("Loading series… 0");
    }
    void progress_texts() {
        QFETCH(int, stage);
        QFETCH(qint64, records);
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(velto::progress_text({static_cast<LoadProgress::Stage>(stage), records, bytes, false}), text);
    }

    // Cancelled during any of the six calls (or the account request), the load ends at once with nothing,
    // its connection closed and nothing more asked.
    void cancel_during_each_call_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("account") << "account";
        for (const QString& a : actions) QTest::newRow(qPrintable(a)) << a;
    }
    // The load runs on its own thread so that this one can watch the provider, cancel in the
    // middle of a call and time how long the load takes to stop.
    void cancel_during_each_call() {
        QFETCH(QString, action);
        start({50, 400, 40, 4, 5, false});
        const bool list = action.endsWith(QLatin1String("_streams")) || action == QLatin1String("get_series");
        // Stream lists trickle in, so the cancel lands while their bytes arrive; others never answer.
        provider_->set_fault(action,
                             list ? fault(Fault::Kind::SlowSteady, 64, 20) : fault(Fault::Kind::Slow, 0, 60000));
        velto::CancelToken token;
        // These two are atomic because they are read while the loader is running. The result and
        // account_answered are plain, and are read only after the join.
        std::atomic<bool> done{false};
        std::atomic<qint64> records_seen{0};
        ChannelList result;
        bool account_answered = false;
        LogCapture log;
        std::thread loader([&] {
            if (action == QLatin1String("account")) {
                account_answered = velto::get_user_data(server_, user, secret, &token).has_value();
            } else {
                velto::LoadControl control;
                control.cancel = &token;
                control.on_progress = [&](const LoadProgress& p) { records_seen = p.records; };
                result = parse_xtream(server_, user, secret, control);
            }
            done = true;
        });
        const QString asked = action == QLatin1String("account") ? QStringLiteral("GET /player_api.php")
                                                                 : QStringLiteral("action=") + action;
        QTRY_VERIFY_WITH_TIMEOUT(provider_->request_count(asked) > 0, 10000);
        // A request having been made does not mean its body is being read; a counted record does.
        if (list) QTRY_VERIFY_WITH_TIMEOUT(records_seen > 0, 10000);
        QTest::qWait(50);
        // Proves that the load was still busy, so its end below comes from the cancel and not from
        // finishing by itself.
        QVERIFY(!done);
        QElapsedTimer clock;
        clock.start();
        token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        loader.join();
        // Two seconds is well below the 15 and 30 second timeouts and the 60 second stall, so none
        // of those can be what ended the call.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(result.isEmpty());
        QVERIFY(!account_answered);
        if (action == QLatin1String("account")) {
            QVERIFY2(log.has_line(QStringLiteral("DEBUG: Account request cancelled")), qPrintable(log.joined()));
        } else {
            // Steps count from one: get_vod_streams has index 3 and is step 4.
            const int step = static_cast<int>(actions.indexOf(action)) + 1;
            QVERIFY2(log.has_line(QStringLiteral("DEBUG: Catalogue load cancelled at step %1 of 6").arg(step)),
                     qPrintable(log.joined()));
            // A cancel must not be logged as a failed fetch.
            QVERIFY2(!log.has_prefix(QStringLiteral("Error fetching")), qPrintable(log.joined()));
            for (qsizetype i = actions.indexOf(action) + 1; i < actions.size(); ++i) {
                // Matching the end of the request keeps get_series apart from
                // get_series_categories.
                for (const QString& request : provider_->request_log())
                    QVERIFY2(!request.endsWith(QStringLiteral("action=") + actions[i]), qPrintable(request));
            }
        }
        // The provider sees the connection go: it is not left sending into it.
        QTRY_COMPARE_WITH_TIMEOUT(provider_->open_connections(), 0, 5000);
    }

    // A token cancelled before the load starts stops it before it asks anything.
    void cancelled_before_start() {
        velto::CancelToken token;
        token.cancel();
        velto::LoadControl control;
        control.cancel = &token;
        LogCapture log;
        QVERIFY(parse_xtream(server_, user, secret, control).isEmpty());
        // The log line names step 1 although no request was made: the step is the call that was
        // about to start.
        QCOMPARE(provider_->request_log().size(), 0);
        QVERIFY(log.has_line(QStringLiteral("DEBUG: Catalogue load cancelled at step 1 of 6")));
    }
};

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStreamingLoad)
#include "test_streaming_load.moc"
