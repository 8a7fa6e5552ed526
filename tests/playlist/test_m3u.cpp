#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "local_provider.h"
#include "log_capture.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::parse_m3u;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace {

// One line per record: "name | url | group | logo" with "-" for an absent logo.
QStringList describe(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) {
        out << QStringLiteral("%1 | %2 | %3 | %4")
                   .arg(c->name(), c->url(), c->group(), c->logo().value_or(QStringLiteral("-")));
    }
    return out;
}

}  // namespace

class TestM3u : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QByteArray& bytes) {
        static int n = 0;
        const QString path = dir_.filePath(QStringLiteral("list%1.m3u").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return path;
    }

private slots:
    void local_playlists_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("extended playlist with header, comments and blank lines")
            << QByteArray(
                   "#EXTM3U x-tvg-url=\"http://epg\"\n\n"
                   "#EXTINF:-1 tvg-id=\"a\" tvg-logo=\"http://l/a.png\" group-title=\"News\",Channel A\n"
                   "   http://s/a.ts   \n"
                   "# a comment\n   \t \n"
                   "#EXTVLCOPT:network-caching=1000\n"
                   "#EXTINF:-1 group-title=\"Sport\",Channel B\n"
                   "http://s/b.ts\n")
            << QStringList{"Channel A | http://s/a.ts | News | http://l/a.png",
                           "Channel B | http://s/b.ts | Sport | -"};
        QTest::newRow("url without description")
            << QByteArray("http://s/bare.ts\n") << QStringList{"Unknown | http://s/bare.ts | Uncategorized | -"};
        QTest::newRow("two descriptions in a row: only the second counts")
            << QByteArray(
                   "#EXTINF:-1 tvg-logo=\"http://l/first.png\" group-title=\"First\",First\n"
                   "#EXTINF:-1,Second\nhttp://s/2.ts\n")
            << QStringList{"Second | http://s/2.ts | Uncategorized | -"};
        QTest::newRow("description is used once")
            << QByteArray("#EXTINF:-1 group-title=\"G\",Named\nhttp://s/1.ts\nhttp://s/2.ts\n")
            << QStringList{"Named | http://s/1.ts | G | -", "Unknown | http://s/2.ts | Uncategorized | -"};
        QTest::newRow("commas in attributes and name: text after the last comma")
            << QByteArray("#EXTINF:-1 tvg-name=\"a,b\" group-title=\"News, World\",Hello, World\nhttp://s/h.ts\n")
            << QStringList{"World | http://s/h.ts | News, World | -"};
        QTest::newRow("no comma gives Unknown")
            << QByteArray("#EXTINF:-1 group-title=\"G\"\nhttp://s/x\n") << QStringList{"Unknown | http://s/x | G | -"};
        QTest::newRow("empty group attribute")
            << QByteArray("#EXTINF:-1 group-title=\"\",E\nhttp://s/e\n") << QStringList{"E | http://s/e |  | -"};
        QTest::newRow("unterminated attribute takes the rest of the line")
            << QByteArray("#EXTINF:-1 group-title=\"Open,Name\nhttp://s/o\n")
            << QStringList{"Name | http://s/o | Open,Name | -"};
        QTest::newRow("CRLF and lone CR line ends")
            << QByteArray("#EXTM3U\r\n#EXTINF:-1,One\r\nhttp://s/1\r#EXTINF:-1,Two\rhttp://s/2")
            << QStringList{"One | http://s/1 | Uncategorized | -", "Two | http://s/2 | Uncategorized | -"};
        QTest::newRow("byte-order mark before the header")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n")
            << QStringList{"A | http://s/a | Uncategorized | -"};
        QTest::newRow("only comments") << QByteArray("#EXTM3U\n# nothing\n\n") << QStringList{};
    }
    void local_playlists() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        LogCapture log;
        const ChannelList list = parse_m3u(write(content));
        QCOMPARE(describe(list), expected);
        for (const auto& c : list) {
            QCOMPARE(c->stream_type(), QStringLiteral("live"));
            QCOMPARE(c->added(), 0);
            QVERIFY(!c->stream_id().isValid());
        }
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
    }

    void invalid_utf8_is_dropped_within_a_line() {
        const ChannelList list = parse_m3u(write(
            QByteArray("#EXTINF:-1 group-title=\"Caf\xC3\xA9\",Caf\xFF\xC3\xA9\xC3 \xF0\x9F\x93\xBA\nhttp://s/c\n")));
        QCOMPARE(describe(list), QStringList{QStringLiteral("Café 📺 | http://s/c | Café | -")});
    }

    void missing_file_is_empty_and_silent() {
        LogCapture log;
        QVERIFY(parse_m3u(dir_.filePath(QStringLiteral("nope.m3u"))).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    void unreadable_source_is_reported() {
        LogCapture log;
        QVERIFY(parse_m3u(dir_.path()).isEmpty());  // a directory exists but cannot be read as a file
        QVERIFY2(log.has_prefix(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
    }

    void from_a_url() {
        LocalProvider provider;
        provider.set_credentials(QStringLiteral("user"), QStringLiteral("Pl4ylistPw"));
        QVERIFY(provider.start());
        // Latin-1 bytes, declared as such: the declared character set decides.
        provider.set_action_body(QStringLiteral("playlist"),
                                 QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Fran\xE7"
                                            "ais\",Cha\xEEne\nhttp://s/1\n"),
                                 "audio/x-mpegurl; charset=ISO-8859-1");
        QCOMPARE(describe(parse_m3u(provider.api_url(QStringLiteral("playlist")))),
                 QStringList{QStringLiteral("Chaîne | http://s/1 | Français | -")});

        // Without a declared character set, UTF-8 is recognised.
        provider.set_action_body(QStringLiteral("playlist"), QByteArray("#EXTINF:-1,Cha\xC3\xAEne\nhttp://s/1\n"),
                                 "audio/x-mpegurl");
        QCOMPARE(describe(parse_m3u(provider.api_url(QStringLiteral("playlist")))),
                 QStringList{QStringLiteral("Chaîne | http://s/1 | Uncategorized | -")});
    }

    void url_failures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("404") << int(Fault::Kind::Status) << 404;
        QTest::newRow("500") << int(Fault::Kind::Status) << 500;
        QTest::newRow("time-out") << int(Fault::Kind::Slow) << 0;
        QTest::newRow("refused") << int(Fault::Kind::RefuseNext) << 0;
    }
    void url_failures() {
        QFETCH(int, kind);
        QFETCH(int, status);
        LocalProvider provider;
        provider.set_credentials(QStringLiteral("user"), QStringLiteral("Pl4ylistPw"));
        QVERIFY(provider.start());
        provider.set_action_body(QStringLiteral("playlist"), "#EXTINF:-1,A\nhttp://s/a\n", "audio/x-mpegurl");
        Fault fault;
        fault.kind = static_cast<Fault::Kind>(kind);
        fault.status = status;
        fault.delay_ms = 20000;
        provider.set_fault(QStringLiteral("playlist"), fault);
        const auto saved = velto::source_timeouts();
        velto::set_source_timeouts({500, 500});
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        const ChannelList list = parse_m3u(provider.api_url(QStringLiteral("playlist")));
        const qint64 elapsed = timer.elapsed();
        velto::set_source_timeouts(saved);
        QVERIFY(list.isEmpty());
        QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
        if (status) QVERIFY2(log.lines().first().contains(QString::number(status)), qPrintable(log.joined()));
        QVERIFY2(!log.joined().contains(QStringLiteral("Pl4ylistPw")), qPrintable(log.joined()));
        QVERIFY2(log.joined().contains(QStringLiteral("password=***")), qPrintable(log.joined()));
    }
};

QTEST_GUILESS_MAIN(TestM3u)
#include "test_m3u.moc"
