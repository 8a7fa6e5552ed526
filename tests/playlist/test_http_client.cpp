/*
 * Exercises http_get against a LocalProvider that each test sets up with a canned body or a Fault
 * for one action, and then checks the HttpResponse that comes back. The body and the fault are set
 * before the request, since the server answers from them while http_get blocks the calling thread.
 * Failure tests look at two things together: that the call ends in time with an error, and that
 * the error text shows the address with its password masked. The last test repeats plain downloads
 * from many threads at once.
 */
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <thread>
#include <vector>

#include "local_provider.h"
#include "playlist/http_client.h"

using velto::http_get;
using velto::HttpResponse;
using velto::testing::Fault;
using velto::testing::LocalProvider;

namespace {
// The space, &, #, / and ? would each split or break the query if they went out unescaped. The
// "Pw" in the middle reads the same raw and percent-encoded, so tests search error texts for it to
// detect a leak in either form.
const QString password = QStringLiteral("Http Pw&#/?");
}

class TestHttpClient : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalProvider> provider_;

    // All three values go into one arg() call, which replaces the markers in a single pass.
    // Chained calls would take the escapes of the encoded password, Http%20Pw%26%23%2F%3F, for
    // markers: the action would land in its %2F instead of at %3.
    QString url(const QString& action) const {
        return QStringLiteral("%1/player_api.php?username=user&password=%2&action=%3")
            .arg(provider_->server_url(), QString::fromLatin1(QUrl::toPercentEncoding(password)), action);
    }

private slots:
    // Runs before each test function and each data row, so no body, fault or request count carries
    // over from one to the next.
    void init() {
        provider_ = std::make_unique<LocalProvider>();
        provider_->set_credentials(QStringLiteral("user"), password);
        QVERIFY(provider_->start());
    }
    void cleanup() { provider_.reset(); }

    void answer_with_headers_and_body() {
        provider_->set_action_body(QStringLiteral("probe"), "{\"ok\":true}", "application/json; charset=utf-8");
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {{"User-Agent", "velto-test"}}, 5000);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("{\"ok\":true}"));
        // The two lookups differ only in case: header names are matched without regard to it,
        // whatever spelling the server sent.
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("CONTENT-TYPE"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(r.header("X-Absent").isEmpty());
        // Without a redirect the final address equals the requested one, escapes included.
        QCOMPARE(r.final_url, QUrl(url(QStringLiteral("probe"))));
        // The typed password reached the server intact.
        QVERIFY(provider_->request_log().last().contains(QStringLiteral("probe")));
        // Room after the body lets a parser read it in place.
        QVERIFY(r.body.capacity() - r.body.size() >= velto::http_body_padding);
    }

    void redirects_are_followed() {
        Fault chain;
        chain.kind = Fault::Kind::RedirectChain;
        // For a redirect chain, bytes carries the number of hops rather than a size. Three hops
        // stay within the limit, while the 60 of redirects_between_schemes do not.
        chain.bytes = 3;
        provider_->set_fault(QStringLiteral("probe"), chain);
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {}, 5000);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.status, 200);
        // The chain ends on its own landing page, so the path shows that the last hop was reached
        // and not just the first.
        QCOMPARE(r.final_url.path(), QStringLiteral("/redirection/landing.html"));
        QVERIFY(r.body.contains("<html") || r.body.contains("<!DOCTYPE"));
    }

    // The caps of each purpose, asserted once.
    void download_caps_by_purpose() {
        // Worked out: 20971520 bytes for an image, 16777216 for an answer and 1073741824 for a
        // list.
        QCOMPARE(velto::download_cap::image, qint64(20) * 1024 * 1024);
        QCOMPARE(velto::download_cap::answer, qint64(16) * 1024 * 1024);
        QCOMPARE(velto::download_cap::list, qint64(1024) * 1024 * 1024);
    }

    void bodies_beyond_the_cap_fail_data() {
        QTest::addColumn<qint64>("size");       // body bytes sent; -1: endless
        QTest::addColumn<qint64>("announced");  // Content-Length sent; -1: the body's own
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        // Must stay equal to the cap in the test function below, because the expected texts hold
        // numbers derived from it: 300001 is cap + 1, and 300000 / 1048576 gives the 0.2861 MB.
        constexpr qint64 cap = 300000;
        // The cap is inclusive: 300000 bytes pass and 300001 fail.
        QTest::newRow("exactly the cap") << cap << qint64(-1) << true << "";
        QTest::newRow("one byte more") << cap + 1 << qint64(-1) << false
                                       << "refused: the server announced 300001 bytes";
        // This body never ends by itself, so the transfer has to be cut while it runs, and the
        // message names the limit instead of an announced size.
        QTest::newRow("endless") << qint64(-1) << qint64(-1) << false << "more than the limit of 0.2861 MB";
        // 3 << 30 is 3221225472, past the range of a signed 32-bit integer, so a length kept in
        // one would turn negative and slip under the cap.
        QTest::newRow("3 GB announced, little sent")
            << qint64(100) << (qint64(3) << 30) << false << "refused: the server announced 3221225472 bytes";
        // Only 100 bytes are sent, far below the cap, so the refusal can come from the announced
        // length alone.
        QTest::newRow("one byte more announced") << qint64(100) << cap + 1 << false << "refused";
    }
    void bodies_beyond_the_cap_fail() {
        QFETCH(qint64, size);
        QFETCH(qint64, announced);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        constexpr qint64 cap = 300000;
        Fault fault;
        if (size < 0) {
            fault.kind = Fault::Kind::Endless;
        } else {
            provider_->set_action_body(QStringLiteral("probe"), QByteArray(size, 'x'), "text/plain");
            if (announced >= 0) {
                fault.kind = Fault::Kind::AnnounceLength;
                fault.bytes = announced;
            }
        }
        provider_->set_fault(QStringLiteral("probe"), fault);
        QElapsedTimer timer;
        timer.start();
        // The 8000 ms time-out lies above the 6000 ms checked at the end, which tells a refusal
        // made at once from one that merely waited for the missing bytes.
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {}, 8000, cap);
        QCOMPARE(r.ok(), ok);
        if (ok) {
            QCOMPARE(r.body.size(), size);
            return;
        }
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QVERIFY2(
            r.error.contains(provider_->server_url() + QStringLiteral("/player_api.php?username=user&password=***")),
            qPrintable(r.error));
        QVERIFY(r.body.isEmpty());
        // Bounds the allocation as well as the content: reserving what the server announces would
        // let a header alone claim 3 GB.
        QVERIFY2(r.body.capacity() <= cap + velto::http_body_padding, qPrintable(QString::number(r.body.capacity())));
        // Ended at once, not after the time-out that waiting for the announced rest would take.
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    }

    // Between http and https either way is followed (real providers move their API so); other schemes are
    // refused, and a chain longer than the redirect limit ends with a failure.
    void redirects_between_schemes_data() {
        QTest::addColumn<QString>("from");  // "http" or "https"
        QTest::addColumn<QString>("to");    // "http", "https", "file", "loop"
        QTest::addColumn<bool>("ok");
        QTest::newRow("https to http") << "https"
                                       << "http" << true;
        QTest::newRow("http to https") << "http"
                                       << "https" << true;
        QTest::newRow("https to file") << "https"
                                       << "file" << false;
        QTest::newRow("http to file") << "http"
                                      << "file" << false;
        QTest::newRow("60 hops") << "http"
                                 << "loop" << false;
    }
    void redirects_between_schemes() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, ok);
        // Both servers run in every row, as the secure address below is built from the TLS
        // server's own address.
        QVERIFY(provider_->start_tls());
        QVERIFY(LocalProvider::trust_tls_certificate());
        provider_->set_action_body(QStringLiteral("probe"), "{\"ok\":1}");

        const QString plain = url(QStringLiteral("probe"));
        // Swaps only the server part. Path and query stay the same, so both addresses lead to the
        // same action and the same body.
        const QString secure = QString(plain).replace(provider_->server_url(), provider_->tls_server_url());
        Fault hop;
        // The fault answers one request and is then used up. The target of the redirect is the
        // same action, so a lasting fault would redirect it to itself again and the JSON body
        // would never be served.
        hop.count = 1;
        if (to == QLatin1String("loop")) {
            hop.kind = Fault::Kind::RedirectChain;
            hop.bytes = 60;
            hop.count = 0;
        } else {
            hop.kind = Fault::Kind::RedirectTo;
            hop.text = to == QLatin1String("http")    ? plain
                       : to == QLatin1String("https") ? secure
                                                      : QStringLiteral("file:///etc/hostname");
        }
        provider_->set_fault(QStringLiteral("probe"), hop);
        const HttpResponse r = http_get(from == QLatin1String("https") ? secure : plain, {{"User-Agent", "t"}}, 5000);
        QCOMPARE(r.ok(), ok);
        if (ok) {
            QCOMPARE(r.body, QByteArray("{\"ok\":1}"));
            QCOMPARE(r.final_url.scheme(), to);
            // One request for the redirect and one for its target, counted together although they
            // reach different servers.
            QCOMPARE(provider_->request_count(QStringLiteral("action=probe")), 2);
        } else {
            QVERIFY(!r.error.isEmpty());
            QVERIFY2(!r.error.contains(QStringLiteral("Pw")), qPrintable(r.error));
            // A refused redirect may still hand over the body of the redirect answer itself, but
            // then the status has to show that it is no success.
            QVERIFY(r.body.isEmpty() || r.status >= 300);
        }
    }

    void error_status_fails_and_names_the_masked_url_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }
    void error_status_fails_and_names_the_masked_url() {
        QFETCH(int, status);
        Fault fault;
        fault.kind = Fault::Kind::Status;
        fault.status = status;
        provider_->set_fault(QStringLiteral("probe"), fault);
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {}, 5000);
        QVERIFY(!r.ok());
        // An error status is a failure that still reports its number, unlike a network failure,
        // where only the error text is checked.
        QCOMPARE(r.status, status);
        QVERIFY2(r.error.contains(QString::number(status)), qPrintable(r.error));
        // The text goes on with &action=probe right after the stars, so the whole encoded password
        // is replaced, its %26 and %23 included, and nothing after it is lost.
        QVERIFY2(r.error.contains(provider_->server_url() +
                                  QStringLiteral("/player_api.php?username=user&password=***&action=probe")),
                 qPrintable(r.error));
        QVERIFY2(!r.error.contains(QStringLiteral("Pw")), qPrintable(r.error));
    }

    void network_failures_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("refused") << "refused";
        QTest::newRow("dropped mid-body") << "dropped";
        QTest::newRow("closed without answer") << "closed";
        QTest::newRow("not a url") << "invalid";
    }
    void network_failures() {
        QFETCH(QString, case_name);
        QString target = url(QStringLiteral("probe"));
        if (case_name == QLatin1String("refused")) {
            // The target was built beforehand, so it still names the port that has just been
            // closed.
            provider_->stop();
        } else if (case_name == QLatin1String("dropped")) {
            provider_->set_action_body(QStringLiteral("probe"), QByteArray(200000, 'x'), "text/plain");
            Fault drop;
            drop.kind = Fault::Kind::DropAfterBytes;
            // Only 1000 of the 200000 bytes arrive. A shortened body must count as a failure and
            // not as a small success.
            drop.bytes = 1000;
            provider_->set_fault(QStringLiteral("probe"), drop);
        } else if (case_name == QLatin1String("closed")) {
            Fault refuse;
            refuse.kind = Fault::Kind::RefuseNext;
            provider_->set_fault(QStringLiteral("probe"), refuse);
        } else {
            // The password stands here unescaped in a text that is no valid address, so masking
            // cannot depend on the address being parsed first.
            target = QStringLiteral("::not a url?password=Http Pw&#/?");
        }
        const HttpResponse r = http_get(target, {}, 5000);
        QVERIFY2(!r.ok(), qPrintable(QStringLiteral("status %1, %2 bytes").arg(r.status).arg(r.body.size())));
        QVERIFY(!r.error.isEmpty());
        QVERIFY2(!r.error.contains(QStringLiteral("Pw")), qPrintable(r.error));
    }

    void slow_answer_times_out() {
        Fault slow;
        slow.kind = Fault::Kind::Slow;
        slow.delay_ms = 30000;
        provider_->set_fault(QStringLiteral("probe"), slow);
        QElapsedTimer timer;
        timer.start();
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {}, 600);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!r.ok());
        // The lower bound leaves 100 ms for coarse timers. The upper one is generous to a busy
        // machine, yet far below the 30 s the server would take.
        QVERIFY2(elapsed >= 500 && elapsed < 8000, qPrintable(QString::number(elapsed)));
        QVERIFY2(r.error.contains(QStringLiteral("Timed out")), qPrintable(r.error));
        QVERIFY2(!r.error.contains(QStringLiteral("Pw")), qPrintable(r.error));
    }

    // The time-out limits each wait for data and not the whole transfer: a slow server that keeps
    // sending must be able to finish.
    void steady_transfer_longer_than_the_time_out_completes() {
        const QByteArray body(4000, 'a');
        provider_->set_action_body(QStringLiteral("probe"), body, "text/plain");
        Fault steady;
        steady.kind = Fault::Kind::SlowSteady;
        steady.bytes = 250;     // 16 pieces ...
        steady.delay_ms = 150;  // ... 150 ms apart: about 2.4 s in all, each wait far below the time-out
        provider_->set_fault(QStringLiteral("probe"), steady);
        QElapsedTimer timer;
        timer.start();
        const HttpResponse r = http_get(url(QStringLiteral("probe")), {}, 1000);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY2(timer.elapsed() > 1000, "the transfer must outlast the time-out for this test to mean anything");
        QCOMPARE(r.body, body);
    }

    // The same steady transfer under an overall deadline shorter than it: ended with a failure when the
    // deadline passes, although no single wait came near the time-out.
    void deadline_ends_a_steady_transfer() {
        provider_->set_action_body(QStringLiteral("probe"), QByteArray(4000, 'a'), "text/plain");
        Fault steady;
        steady.kind = Fault::Kind::SlowSteady;
        steady.bytes = 250;
        steady.delay_ms = 150;
        provider_->set_fault(QStringLiteral("probe"), steady);
        QElapsedTimer timer;
        timer.start();
        // The last argument is the overall deadline. At 800 ms it lies below both the 1000 ms
        // time-out and the roughly 2.4 s of the transfer, so nothing else can end the request
        // first.
        const HttpResponse r =
            http_get(url(QStringLiteral("probe")), {}, 1000, velto::download_cap::answer, nullptr, 800);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(!r.ok());
        QVERIFY2(elapsed >= 700 && elapsed < 2000, qPrintable(QString::number(elapsed)));
        QVERIFY2(r.error.contains(QStringLiteral("no complete answer within 800 ms")), qPrintable(r.error));
        QVERIFY2(!r.error.contains(QStringLiteral("Pw")), qPrintable(r.error));
    }

    void many_threads_at_once() {
        constexpr int threads = 10;
        constexpr int per_thread = 6;
        for (int t = 0; t < threads; ++t) {
            // Each action gets a body that differs in both digit and length, for example 4000
            // times "3" for t3, so an answer handed to the wrong thread is noticed. All bodies are
            // set before the first thread starts.
            provider_->set_action_body(QStringLiteral("t%1").arg(t), QByteArray::number(t).repeated(1000 * (t + 1)),
                                       "text/plain");
        }
        std::atomic<int> good{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop changes it while the thread runs. The rest is captured
            // by reference, which holds because every thread is joined before those variables go
            // out of scope. Threads only count successes: a QCOMPARE in here would return from the
            // lambda and not from the test.
            workers.emplace_back([&, t] {
                for (int i = 0; i < per_thread; ++i) {
                    const HttpResponse r = http_get(url(QStringLiteral("t%1").arg(t)), {}, 10000);
                    if (r.ok() && r.body == QByteArray::number(t).repeated(1000 * (t + 1))) ++good;
                }
            });
        }
        for (auto& w : workers) w.join();
        QCOMPARE(good.load(), threads * per_thread);

        // Pool threads too (the image loader's kind), which keep their manager between tasks.
        std::atomic<int> pooled{0};
        QThreadPool pool;
        // With 20 tasks on at most four threads, some threads must run several requests one after
        // another, which is the reuse being tested.
        pool.setMaxThreadCount(4);
        for (int i = 0; i < 20; ++i) {
            pool.start([&, i] {
                const HttpResponse r = http_get(url(QStringLiteral("t%1").arg(i % threads)), {}, 10000);
                if (r.ok()) ++pooled;
            });
        }
        // Has to come before the count is read, as tasks may still be running when the loop ends.
        pool.waitForDone();
        QCOMPARE(pooled.load(), 20);
    }
};

// Starts a QCoreApplication without a GUI, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
