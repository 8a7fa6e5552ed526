// The relay between a network stream and the media engine, over real sockets to the local provider: what
// the engine reads through 127.0.0.1, which requests reach the server, what the relay refuses, and how
// much it holds for a reader that does not read.
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "local_provider.h"
#include "player/stream_relay.h"

Q_DECLARE_METATYPE(velto::testing::Fault)

using namespace velto;
using namespace velto::testing;

namespace {

struct Answer {
    int status = 0;
    QByteArray content_range;
    QByteArray accept_ranges;
    QByteArray body;
    bool failed = false;
};

Answer get(const QString& url, const QByteArray& range = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    if (!done.wait(20000)) return {};
    return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Range"),
                  reply->rawHeader("Accept-Ranges"), reply->readAll(), reply->error() != QNetworkReply::NoError};
}

qint64 resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

}  // namespace

class TestStreamRelay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        provider.set_credentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
        QVERIFY(provider.start());
        QVERIFY(provider.start_tls());
        QVERIFY(LocalProvider::trust_tls_certificate());
        elsewhere.set_credentials(QStringLiteral("alice"), QStringLiteral("s3cret"));
        QVERIFY(elsewhere.start());
        QFile file(LocalProvider::media_dir() + QStringLiteral("/long.mp4"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        movie = file.readAll();
        QVERIFY(movie.size() > 600 * 1024);
        movie_url = provider.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4"));
    }

    void init() {
        provider.set_rate(0);
        provider.clear_faults();
        provider.clear_request_log();
        elsewhere.clear_faults();
        elsewhere.clear_request_log();
        relay = std::make_unique<StreamRelay>();
    }

    void cleanup() { relay.reset(); }

    void the_engine_reads_the_opened_answer_and_later_ranges() {
        const QString local = open(movie_url);
        QVERIFY(!local.isEmpty());
        const QUrl parsed(local);
        QCOMPARE(parsed.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(parsed.path().endsWith(QStringLiteral("/stream.mp4")));
        QVERIFY(!local.contains(QStringLiteral("alice")) && !local.contains(QStringLiteral("s3cret")));
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 1);

        // The opening request is served from the connection the relay opened: no second request upstream.
        const Answer whole = get(local, "bytes=0-");
        QCOMPARE(whole.status, 206);
        QCOMPARE(whole.content_range,
                 "bytes 0-" + QByteArray::number(movie.size() - 1) + '/' + QByteArray::number(movie.size()));
        QCOMPARE(whole.accept_ranges, QByteArray("bytes"));
        QVERIFY(whole.body == movie);
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 1);

        // A seek: the same range upstream, its bytes and range forwarded.
        const Answer part = get(local, "bytes=500000-500999");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.content_range, "bytes 500000-500999/" + QByteArray::number(movie.size()));
        QVERIFY(part.body == movie.mid(500000, 1000));
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 2);
    }

    void only_the_current_token_is_served() {
        const QString first = open(movie_url);
        QVERIFY(!first.isEmpty());
        QUrl guessed(first);
        guessed.setPath(QStringLiteral("/0123456789abcdef0123456789abcdef/stream.mp4"));
        QCOMPARE(get(guessed.toString()).status, 404);
        QCOMPARE(get(first.section(QLatin1Char('/'), 0, 2) + QStringLiteral("/")).status, 404);

        const QString second = open(movie_url);
        QVERIFY(!second.isEmpty() && second != first);
        QCOMPARE(get(first).status, 404);  // the earlier item's address is dead
        QCOMPARE(get(second, "bytes=0-").status, 206);

        relay->close();
        QTRY_COMPARE(get(second).status, 404);
        QCOMPARE(provider.request_count(QStringLiteral("/movie/")), 2);  // nothing refused reached the server
    }

    void addresses_relative_to_the_stream_stay_on_its_server() {
        // A playlist names its segments relative to itself; the engine asks the relay for them.
        const QString local = open(movie_url);
        QVERIFY(!local.isEmpty());
        const QString base = local.section(QLatin1Char('/'), 0, 3);  // http://127.0.0.1:port/token
        QFile other(LocalProvider::media_dir() + QStringLiteral("/movie.mp4"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        const Answer segment = get(base + QStringLiteral("/9.mp4"));
        QCOMPARE(segment.status, 200);
        QVERIFY(segment.body == other.readAll());
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/9.mp4")), 1);
        // Nothing leaves the stream's server through the relay.
        QCOMPARE(get(base + QStringLiteral("//localhost:1/x.ts")).status, 404);
        QCOMPARE(get(base + QStringLiteral("/http://localhost:1/x.ts")).status, 404);
    }

    // Servers name a playlist's segments from their root ("/hls/…") or climbing up with "..": the engine would
    // resolve those against the relay's address, without its token. The relay hands the playlist over with
    // such addresses put under the token, and serves them from the playlist's server.
    void a_playlists_addresses_from_the_server_root_stay_with_the_relay() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString playlist_file = dir.filePath(QStringLiteral("index.m3u8"));
        QFile playlist(playlist_file);
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        playlist.write(
            "#EXTM3U\r\n#EXT-X-VERSION:6\r\n#EXT-X-TARGETDURATION:2\r\n"
            "#EXT-X-MAP:URI=\"/hls/k/init.mp4\"\r\n"
            "#EXT-X-KEY:METHOD=NONE\r\n"
            "#EXTINF:2.0,\r\n/hls/k/0.ts?t=1\r\n"
            "#EXTINF:2.0,\r\n../../../hls/k/1.ts\r\n"
            "#EXTINF:2.0,\r\n9.mp4\r\n"
            "#EXTINF:2.0,\r\nhttp://elsewhere.invalid/x.ts\r\n"
            "#EXTINF:2.0,\r\n//elsewhere.invalid/y.ts\r\n#EXT-X-ENDLIST\r\n");
        playlist.close();
        provider.set_stream_file(QStringLiteral("hls"), playlist_file);
        const QString segment_files[] = {LocalProvider::media_dir() + QStringLiteral("/movie.mp4"),
                                         LocalProvider::media_dir() + QStringLiteral("/live.ts"),
                                         LocalProvider::media_dir() + QStringLiteral("/movie.mkv")};
        provider.set_path_file(QStringLiteral("/hls/k/init.mp4"), segment_files[0]);
        provider.set_path_file(QStringLiteral("/hls/k/0.ts"), segment_files[1]);
        provider.set_path_file(QStringLiteral("/hls/k/1.ts"), segment_files[2]);

        const QString local =
            open(provider.stream_url(QStringLiteral("movie"), QStringLiteral("hls"), QStringLiteral("m3u8")));
        QVERIFY(!local.isEmpty());
        const QString origin = local.section(QLatin1Char('/'), 0, 2);  // http://127.0.0.1:port
        const QByteArray token = local.section(QLatin1Char('/'), 3, 3).toLatin1();
        const Answer answer = get(local, "bytes=0-");
        QCOMPARE(answer.status, 206);
        const QByteArray expected =
            "#EXTM3U\r\n#EXT-X-VERSION:6\r\n#EXT-X-TARGETDURATION:2\r\n"
            "#EXT-X-MAP:URI=\"/" +
            token +
            "/@/hls/k/init.mp4\"\r\n"
            "#EXT-X-KEY:METHOD=NONE\r\n"
            "#EXTINF:2.0,\r\n/" +
            token +
            "/@/hls/k/0.ts?t=1\r\n"
            "#EXTINF:2.0,\r\n/" +
            token +
            "/@/hls/k/1.ts\r\n"
            "#EXTINF:2.0,\r\n9.mp4\r\n"
            "#EXTINF:2.0,\r\nhttp://elsewhere.invalid/x.ts\r\n"
            "#EXTINF:2.0,\r\n//elsewhere.invalid/y.ts\r\n#EXT-X-ENDLIST\r\n";
        QCOMPARE(answer.body, expected);  // a wrong length would have cut it or failed the reply
        QCOMPARE(answer.content_range,
                 "bytes 0-" + QByteArray::number(expected.size() - 1) + '/' + QByteArray::number(expected.size()));
        // Asked for without a range, the server's whole answer is rewritten alike.
        QCOMPARE(get(local).body, expected);

        // What the engine then asks for reaches the same files on the playlist's server.
        const struct {
            const char* address;
            int file;
        } segments[] = {{"/@/hls/k/init.mp4", 0}, {"/@/hls/k/0.ts?t=1", 1}, {"/@/hls/k/1.ts", 2}};
        for (const auto& segment : segments) {
            QFile file(segment_files[segment.file]);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const Answer got = get(origin + '/' + QString::fromLatin1(token) + QLatin1String(segment.address));
            QCOMPARE(got.status, 200);
            QVERIFY2(got.body == file.readAll(), segment.address);
        }
        QCOMPARE(provider.request_count(QStringLiteral("GET /hls/k/0.ts?t=1")), 1);
        // The root form leaves neither the token's protection nor the server.
        QCOMPARE(get(origin + QStringLiteral("/@/hls/k/0.ts")).status, 404);
        QCOMPARE(get(origin + QStringLiteral("/0123456789abcdef0123456789abcdef/@/hls/k/0.ts")).status, 404);
        QCOMPARE(get(origin + '/' + QString::fromLatin1(token) + QStringLiteral("/@//localhost:1/x.ts")).status, 404);
        QCOMPARE(provider.request_count(QStringLiteral("/hls/")), 3);
    }

    // Bodies that only look like playlists by their address pass as the server sent them.
    void other_bodies_pass_unchanged() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file_name = dir.filePath(QStringLiteral("notes.m3u8"));
        QFile file(file_name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray body = "not a playlist\n/hls/k/0.ts\n";
        file.write(body);
        file.close();
        provider.set_stream_file(QStringLiteral("notes"), file_name);
        const QString local =
            open(provider.stream_url(QStringLiteral("movie"), QStringLiteral("notes"), QStringLiteral("m3u8")));
        QVERIFY(!local.isEmpty());
        const Answer answer = get(local, "bytes=0-");
        QCOMPARE(answer.status, 206);
        QCOMPARE(answer.body, body);
        // A range of a playlist is the server's bytes too.
        const Answer part = get(local, "bytes=4-6");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, body.mid(4, 3));
        // Video behind a playlist's address (a live channel that answers ".m3u8" with its stream) reaches the
        // engine as it arrives, not once a playlist's worth of it has: at 150 kB/s a megabyte would take 7 s.
        provider.set_stream_file(QStringLiteral("video"), LocalProvider::media_dir() + QStringLiteral("/minute.mkv"));
        provider.set_rate(150 * 1000);
        const QString video =
            open(provider.stream_url(QStringLiteral("movie"), QStringLiteral("video"), QStringLiteral("m3u8")));
        QVERIFY(!video.isEmpty());
        {
            QNetworkAccessManager manager;
            QNetworkRequest request{QUrl(video)};
            request.setRawHeader("Range", "bytes=0-");
            QElapsedTimer timer;
            timer.start();
            std::unique_ptr<QNetworkReply> reply(manager.get(request));
            QSignalSpy arrived(reply.get(), &QIODevice::readyRead);
            QVERIFY(arrived.wait(20000));
            QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        }
    }

    // Servers move streams from https to plain http and on to other servers. The relay follows each hop;
    // later ranges and a playlist's addresses from the server root go to where the stream ended up.
    void a_stream_redirected_from_https_to_http_is_served_from_where_it_landed() {
        const QString moved =
            elsewhere.stream_url(QStringLiteral("movie"), QStringLiteral("long"), QStringLiteral("mp4"));
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::RedirectTo, .text = moved, .count = 1});
        const QString local = open(on_tls(movie_url));
        QVERIFY(!local.isEmpty());
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 1);
        QVERIFY(!local.contains(QStringLiteral("s3cret")));
        const Answer whole = get(local, "bytes=0-");
        QCOMPARE(whole.status, 206);
        QVERIFY(whole.body == movie);
        const Answer part = get(local, "bytes=500000-500999");
        QCOMPARE(part.status, 206);
        QVERIFY(part.body == movie.mid(500000, 1000));
        QCOMPARE(elsewhere.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 2);
        QCOMPARE(provider.request_count(QStringLiteral("/movie/alice/s3cret/long.mp4")), 1);

        // An HLS playlist that moved: its addresses from the root are served by the server it moved to.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString master = write_file(dir, QStringLiteral("master.m3u8"),
                                          "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/hls/k/variant.m3u8\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=2\nvariant.m3u8\n");
        elsewhere.set_stream_file(QStringLiteral("master"), master);
        const QString segment_file = LocalProvider::media_dir() + QStringLiteral("/live.ts");
        elsewhere.set_path_file(QStringLiteral("/hls/k/0.ts"), segment_file);
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::RedirectTo,
                                 .text = elsewhere.stream_url(QStringLiteral("movie"), QStringLiteral("master"),
                                                              QStringLiteral("m3u8")),
                                 .count = 1});
        const QString hls = open(
            on_tls(provider.stream_url(QStringLiteral("movie"), QStringLiteral("master"), QStringLiteral("m3u8"))));
        QVERIFY(!hls.isEmpty());
        const QString base = hls.section(QLatin1Char('/'), 0, 3);  // http://127.0.0.1:port/token
        const QString token = hls.section(QLatin1Char('/'), 3, 3);
        QCOMPARE(get(hls).body, QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/" + token.toLatin1() +
                                           "/@/hls/k/variant.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nvariant.m3u8\n"));
        QFile segment(segment_file);
        QVERIFY(segment.open(QIODevice::ReadOnly));
        const Answer got = get(base + QStringLiteral("/@/hls/k/0.ts"));
        QCOMPARE(got.status, 200);
        QVERIFY(got.body == segment.readAll());
        QCOMPARE(elsewhere.request_count(QStringLiteral("GET /hls/k/0.ts")), 1);
        QCOMPARE(provider.request_count(QStringLiteral("/hls/")), 0);
    }

    // A playlist the engine asks for that the server redirects elsewhere: its relative addresses are no longer
    // relative to the place the engine thinks it has, so they are put where they really lead.
    void a_redirected_playlists_addresses_lead_where_it_moved() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        provider.set_stream_file(
            QStringLiteral("master"),
            write_file(dir, QStringLiteral("master.m3u8"), "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nvariant.m3u8\n"));
        provider.set_path_file(QStringLiteral("/hls/moved/variant.m3u8"),
                               write_file(dir, QStringLiteral("variant.m3u8"),
                                          "#EXTM3U\n#EXTINF:2.0,\n0.ts\n#EXTINF:2.0,\n/hls/k/1.ts\n#EXT-X-ENDLIST\n"));
        const QString segment_file = LocalProvider::media_dir() + QStringLiteral("/live.ts");
        provider.set_path_file(QStringLiteral("/hls/moved/0.ts"), segment_file);

        const QString local = open(
            on_tls(provider.stream_url(QStringLiteral("movie"), QStringLiteral("master"), QStringLiteral("m3u8"))));
        QVERIFY(!local.isEmpty());
        const QString base = local.section(QLatin1Char('/'), 0, 3);
        const QByteArray token = local.section(QLatin1Char('/'), 3, 3).toLatin1();

        // Moved on the stream's server: under the token, from the server's root.
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::RedirectTo,
                                 .text = provider.tls_server_url() + QStringLiteral("/hls/moved/variant.m3u8"),
                                 .count = 1});
        const Answer same = get(base + QStringLiteral("/variant.m3u8"));
        QCOMPARE(same.status, 200);
        QCOMPARE(same.body, "#EXTM3U\n#EXTINF:2.0,\n/" + token + "/@/hls/moved/0.ts\n#EXTINF:2.0,\n/" + token +
                                "/@/hls/k/1.ts\n#EXT-X-ENDLIST\n");
        QFile segment(segment_file);
        QVERIFY(segment.open(QIODevice::ReadOnly));
        QVERIFY(get(base + QStringLiteral("/@/hls/moved/0.ts")).body == segment.readAll());

        // Moved from https to plain http, another server to the relay: the engine is sent there itself.
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::RedirectTo,
                                 .text = provider.server_url() + QStringLiteral("/hls/moved/variant.m3u8"),
                                 .count = 1});
        const Answer away = get(base + QStringLiteral("/variant.m3u8"));
        QCOMPARE(away.status, 200);
        const QByteArray there = provider.server_url().toLatin1();
        QCOMPARE(away.body, "#EXTM3U\n#EXTINF:2.0,\n" + there + "/hls/moved/0.ts\n#EXTINF:2.0,\n" + there +
                                "/hls/k/1.ts\n#EXT-X-ENDLIST\n");
    }

    void failures_are_reported_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("error status") << Fault{.kind = Fault::Kind::Status, .status = 404} << "HTTP status 404";
        QTest::newRow("never answers") << Fault{.kind = Fault::Kind::NeverAnswer} << "No answer within 700ms";
        QTest::newRow("refused") << Fault{.kind = Fault::Kind::RefuseNext} << "closed";
        QTest::newRow("redirect to another scheme")
            << Fault{.kind = Fault::Kind::RedirectTo, .text = QStringLiteral("ftp://127.0.0.1/long.mp4")}
            << "Redirect to an address that is not http or https: ftp://127.0.0.1/long.mp4";
        QTest::newRow("endless redirects")
            << Fault{.kind = Fault::Kind::RedirectTo, .text = movie_url} << "More than 50 redirects";
    }

    void failures_are_reported() {
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        provider.set_fault(QStringLiteral("stream"), fault);
        QSignalSpy opened(relay.get(), &StreamRelay::opened);
        QSignalSpy failed(relay.get(), &StreamRelay::failed);
        relay->open(movie_url, 700);
        QVERIFY(relay->opening());
        QVERIFY(failed.wait(5000));
        QVERIFY2(failed.at(0).at(0).toString().contains(error), qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!relay->opening());
        QTest::qWait(200);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(failed.count(), 1);
    }

    void a_server_dropping_the_body_ends_the_engines_connection_there() {
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 100000});
        const QString local = open(movie_url);
        QVERIFY(!local.isEmpty());
        const Answer cut = get(local, "bytes=0-");
        QCOMPARE(cut.body.size(), 100000);
        QVERIFY(cut.body == movie.left(100000));
        // A later range meets the same server: its connection ends where the server ends it.
        const Answer later = get(local, "bytes=300000-");
        QCOMPARE(later.status, 206);
        QVERIFY(later.body == movie.mid(300000, 100000));
    }

    void a_reader_that_does_not_read_holds_the_server_back() {
        // A body without end at full loopback speed: without back-pressure the relay would take in hundreds
        // of megabytes a second for an engine that is paused.
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::Endless});
        const QString local =
            open(provider.stream_url(QStringLiteral("live"), QStringLiteral("1"), QStringLiteral("ts")));
        QVERIFY(!local.isEmpty());
        const QUrl parsed(local);
        QTcpSocket paused;
        paused.setReadBufferSize(64 * 1024);  // this reader takes no more than a paused engine would
        paused.connectToHost(parsed.host(), quint16(parsed.port()));
        QVERIFY(paused.waitForConnected(5000));
        paused.write("GET " + parsed.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QTRY_VERIFY(paused.bytesAvailable() > 0);
        const qint64 before = resident_kb();
        QTest::qWait(2000);
        const qint64 grown_kb = resident_kb() - before;
        QVERIFY2(grown_kb < 32 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown_kb)));
        // Reading again: the stream flows on.
        paused.setReadBufferSize(0);
        qint64 read = 0;
        QTRY_VERIFY((read += paused.readAll().size()) > 4 * 1024 * 1024);
    }

    void closing_during_a_silent_server_returns_at_once() {
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::NeverAnswer});
        relay->open(movie_url, 60000);
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        relay->close();
        relay.reset();  // the thread ends with connections still open upstream
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    }

private:
    QString on_tls(const QString& url) const {
        return provider.tls_server_url() + url.mid(provider.server_url().size());
    }

    static QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) return {};
        return file.fileName();
    }

    QString open(const QString& url) {
        QSignalSpy opened(relay.get(), &StreamRelay::opened);
        relay->open(url, 10000);
        if (!opened.wait(10000)) return {};
        return opened.at(0).at(0).toString();
    }

    LocalProvider provider;
    LocalProvider elsewhere;  // where streams are redirected to
    QByteArray movie;
    QString movie_url;
    std::unique_ptr<StreamRelay> relay;
};

QTEST_GUILESS_MAIN(TestStreamRelay)
#include "test_stream_relay.moc"
