/*
 * Checks how playlists become channels, through three ways in: parse_m3u for a path or an address,
 * read_m3u where the result's flags or the progress callback matter, and M3uReader fed by hand to
 * control where the pieces are cut. Channels are flattened to text by describe(), so that a whole
 * list is compared at once. LogCapture goes in place before the parse and shows whether it stayed
 * silent or reported a failure, with the password masked. Served playlists come from a
 * LocalProvider. Passwords remembered for masking and the source time-outs outlive a single test,
 * so tests use their own passwords and restore the time-outs.
 */
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "local_provider.h"
#include "log_capture.h"
#include "playlist/channel.h"
#include "playlist/m3u.h"
#include "playlist/xtream.h"

using velto::ChannelList;
using velto::M3uReader;
using velto::M3uResult;
using velto::parse_m3u;
using velto::read_m3u;
using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;
using velto::testing::LogCapture;

namespace {

// One line per record: "name | url | group | logo | kind" with "-" for an absent logo; the tvg-id follows
// as " | id=..." when there is one.
QStringList describe(const ChannelList& list) {
    QStringList out;
    for (const auto& c : list) {
        // One arg() call with all values replaces the markers in a single pass, so a % in a name
        // or an address is not taken for a marker.
        QString line =
            QStringLiteral("%1 | %2 | %3 | %4 | %5")
                .arg(c->name(), c->url(), c->group(), c->logo().value_or(QStringLiteral("-")), c->stream_type());
        if (!c->tvg_id().isEmpty()) line += QStringLiteral(" | id=") + c->tvg_id();
        out << line;
    }
    return out;
}

}  // namespace

// The temporary directory belongs to the test object and is shared by all its tests, so files in
// it need distinct names.
class TestM3u : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The static counter gives each call a file of its own (list1.m3u, list2.m3u and so on), so no
    // row reads what another wrote. The file is flushed and closed when f goes out of scope,
    // before the caller can use the path. If it can't be opened, the returned path is empty.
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
        // Spaces around an address are trimmed, and a line of spaces and tabs counts as blank. A
        // directive such as #EXTVLCOPT yields no entry and leaves the descriptions around it
        // alone.
        QTest::newRow("extended playlist with header, comments and blank lines")
            << QByteArray(
                   "#EXTM3U x-tvg-url=\"http://epg\"\n\n"
                   "#EXTINF:-1 tvg-id=\"a.uk\" tvg-logo=\"http://l/a.png\" group-title=\"News\",Channel A\n"
                   "   http://s/a.ts   \n"
                   "# a comment\n   \t \n"
                   "#EXTVLCOPT:network-caching=1000\n"
                   "#EXTINF:-1 group-title=\"Sport\",Channel B\n"
                   "http://s/b.ts\n")
            << QStringList{"Channel A | http://s/a.ts | News | http://l/a.png | live | id=a.uk",
                           "Channel B | http://s/b.ts | Sport | - | live"};
        // The last address has no line break after it and must still be delivered when the input
        // ends.
        QTest::newRow("no header, last line without a break")
            << QByteArray("#EXTINF:-1,A\nhttp://s/a\nhttp://s/bare.ts")
            << QStringList{"A | http://s/a | Uncategorized | - | live",
                           "Unknown | http://s/bare.ts | Uncategorized | - | live"};
        // The second description replaces the first as a whole. Merging the two would give the
        // entry the logo and group of "First".
        QTest::newRow("two descriptions in a row: only the second counts")
            << QByteArray(
                   "#EXTINF:-1 tvg-logo=\"http://l/first.png\" group-title=\"First\",First\n"
                   "#EXTINF:-1,Second\nhttp://s/2.ts\n")
            << QStringList{"Second | http://s/2.ts | Uncategorized | - | live"};
        QTest::newRow("description is used once")
            << QByteArray("#EXTINF:-1 group-title=\"G\",Named\nhttp://s/1.ts\nhttp://s/2.ts\n")
            << QStringList{"Named | http://s/1.ts | G | - | live",
                           "Unknown | http://s/2.ts | Uncategorized | - | live"};
        // The name starts after the first comma outside quotes and runs to the end of the line.
        QTest::newRow("commas in the name stay in the name")
            << QByteArray("#EXTINF:-1 group-title=\"Western\",The Good, the Bad and the Ugly\nhttp://s/gbu.mkv\n")
            << QStringList{"The Good, the Bad and the Ugly | http://s/gbu.mkv | Western | - | movie"};
        // The crop values put three commas inside the quoted logo address. Splitting at the first
        // comma of the line would cut even tvg-name short.
        QTest::newRow("commas inside quoted attributes do not end them")
            << QByteArray(
                   "#EXTINF:-1 tvg-name=\"a,b\" tvg-logo=\"http://l/p.jpg?crop=0,0,300,450\" "
                   "group-title=\"News, World\",Hello, World\nhttp://s/h.ts\n")
            << QStringList{"Hello, World | http://s/h.ts | News, World | http://l/p.jpg?crop=0,0,300,450 | live"};
        // Attributes are looked for only ahead of the comma that starts the name.
        QTest::newRow("attribute-like text in the name is part of the name")
            << QByteArray("#EXTINF:-1,Late Show group-title=\"Fake\"\nhttp://s/l.ts\n")
            << QStringList{"Late Show group-title=\"Fake\" | http://s/l.ts | Uncategorized | - | live"};
        // One name ends with a known attribute and the other begins with one, so a match has to be
        // bounded on both sides.
        QTest::newRow("similar attribute names are not taken")
            << QByteArray("#EXTINF:-1 x-group-title=\"No\" tvg-logo-small=\"http://l/s.png\",N\nhttp://s/n\n")
            << QStringList{"N | http://s/n | Uncategorized | - | live"};
        // The two fallbacks differ: without a comma the name is "Unknown", while a comma followed
        // only by spaces falls back to tvg-name.
        QTest::newRow("no comma gives Unknown, an empty name the tvg-name")
            << QByteArray(
                   "#EXTINF:-1 group-title=\"G\"\nhttp://s/x\n#EXTINF:-1 tvg-name=\"Named Here\",  \nhttp://s/y\n")
            << QStringList{"Unknown | http://s/x | G | - | live", "Named Here | http://s/y | Uncategorized | - | live"};
        // With its closing quote missing, the group takes "Open,Name", but the comma still starts
        // the name. "Name" therefore shows up in both, and the entry is kept.
        QTest::newRow("unterminated attribute takes the rest of the line")
            << QByteArray("#EXTINF:-1 group-title=\"Open,Name\nhttp://s/o\n")
            << QStringList{"Name | http://s/o | Open,Name | - | live"};
        // "Films" holds across entries: Two overrides it for itself only, and Three falls back to
        // it because its own group is blank. The second #EXTGRP is trimmed to "Music" and applies
        // even to an address without a description.
        QTest::newRow("EXTGRP names the group until the next one; group-title wins")
            << QByteArray(
                   "#EXTM3U\n#EXTGRP:Films\n#EXTINF:-1,One\nhttp://s/1.mp4\n"
                   "#EXTINF:-1 group-title=\"Own\",Two\nhttp://s/2.mp4\n"
                   "#EXTINF:-1 group-title=\"\",Three\nhttp://s/3.mp4\n"
                   "#EXTGRP: Music \nhttp://s/4.ts\n")
            << QStringList{"One | http://s/1.mp4 | Films | - | movie", "Two | http://s/2.mp4 | Own | - | movie",
                           "Three | http://s/3.mp4 | Films | - | movie", "Unknown | http://s/4.ts | Music | - | live"};
        QTest::newRow("empty group attribute without EXTGRP")
            << QByteArray("#EXTINF:-1 group-title=\"\",E\nhttp://s/e\n")
            << QStringList{"E | http://s/e | Uncategorized | - | live"};
        // A CR alone ends a line just as LF and CRLF do. If only LF counted, the first address
        // would swallow the second description.
        QTest::newRow("CRLF and lone CR line ends")
            << QByteArray("#EXTM3U\r\n#EXTINF:-1,One\r\nhttp://s/1\r#EXTINF:-1,Two\rhttp://s/2\r\n\r\n")
            << QStringList{"One | http://s/1 | Uncategorized | - | live",
                           "Two | http://s/2 | Uncategorized | - | live"};
        QTest::newRow("byte-order mark and CRLF")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",A\r\nhttp://s/a\r\n")
            << QStringList{"A | http://s/a | G | - | live"};
        // With no header to absorb it, a mark left in place would become part of the address.
        QTest::newRow("byte-order mark without header")
            << QByteArray("\xEF\xBB\xBFhttp://s/a.ts\n")
            << QStringList{"Unknown | http://s/a.ts | Uncategorized | - | live"};
        QTest::newRow("only comments") << QByteArray("#EXTM3U\n# nothing\n\n") << QStringList{};
    }
    void local_playlists() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        LogCapture log;
        const ChannelList list = parse_m3u(write(content));
        QCOMPARE(describe(list), expected);
        for (const auto& c : list) {
            // A plain playlist has no date and no stream number to offer, so both fields keep
            // their empty values.
            QCOMPARE(c->added(), 0);
            QVERIFY(!c->stream_id().isValid());
        }
        // Every row is a valid playlist, even the one with only comments, so nothing may be
        // logged.
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
    }

    void kinds_by_address_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kind");
        const QString live = QStringLiteral("live"), movie = QStringLiteral("movie");
        QTest::newRow("live stream") << "http://h:8080/live/u/p/1.ts" << live;
        QTest::newRow("HLS") << "https://cdn.example/news/index.m3u8" << live;
        // The address has no video extension, so the path segment alone makes it a movie.
        QTest::newRow("movie segment") << "http://h/movie/u/p/7.ts" << movie;
        QTest::newRow("series segment") << "http://h/series/u/p/7.ts" << movie;
        QTest::newRow("video extension, any case") << "http://h/films/Heat.MKV" << movie;
        QTest::newRow("extensions") << "http://h/a.avi" << movie;
        QTest::newRow("mov") << "http://h/a.mov" << movie;
        QTest::newRow("m4v") << "http://h/a.m4v" << movie;
        QTest::newRow("webm") << "http://h/a.webm" << movie;
        QTest::newRow("mp4 before a query") << "http://h/v/a.mp4?token=1" << movie;
        // Only the path is searched for an extension. The row before is the opposite case, where
        // the query must not hide the extension of the path.
        QTest::newRow("extension only in the query") << "http://h/play?file=a.mp4" << live;
        // This row and the next two mark the limits of the segment rule: "movie" must be a
        // complete segment, must have something after it, and must not be the host, although
        // "//movie/" looks like a segment in the bare text.
        QTest::newRow("movies is not movie") << "http://h/movies/a.ts" << live;
        QTest::newRow("movie as the last segment") << "http://h/watch/movie" << live;
        QTest::newRow("host named movie") << "http://movie/stream" << live;
        QTest::newRow("local path") << "/home/ana/Videos/Holiday.webm" << movie;
        // Read as an address, this would have the scheme "C" and no slashes to split at, yet its
        // extension has to count.
        QTest::newRow("windows path") << "C:\\Videos\\clip.m4v" << movie;
        // The extension counts only at the end of the path, not in a segment further up.
        QTest::newRow("mp4 in a directory name") << "http://h/a.mp4/live" << live;
    }
    void kinds_by_address() {
        QFETCH(QString, url);
        QFETCH(QString, kind);
        // Goes through the whole parser, so the test also shows that the address comes out
        // unchanged.
        const ChannelList list = parse_m3u(write("#EXTINF:-1,X\n" + url.toUtf8() + "\n"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0]->url(), url);
        QCOMPARE(list[0]->stream_type(), kind);
    }

    // The reader gets a downloaded playlist in pieces of any size: a line, a CRLF pair, a multi-byte
    // character or a Unicode line break cut between two pieces must read the same as the whole.
    void pieces_read_like_the_whole() {
        // Holds something to break at nearly every spot: a byte-order mark, CRLF pairs, two-byte
        // letters, a four-byte emoji, a quoted comma, the line breaks U+2028 (E2 80 A8) and U+0085
        // (C2 85), and a lone CR at the very end.
        const QByteArray text =
            "\xEF\xBB\xBF#EXTM3U\r\n#EXTGRP:Caf\xC3\xA9\r\n#EXTINF:-1 tvg-logo=\"http://l/a,b.png\","
            "Cha\xC3\xAEne \xF0\x9F\x93\xBA, deux\r\nhttp://s/1.ts\r\n"
            "#EXTINF:-1,Next\xE2\x80\xA8http://s/2.mp4\xC2\x85http://s/3\r";
        M3uReader whole(M3uReader::Origin::Download);
        whole.feed(text);
        // finish() has to follow the last feed(), as only then is it known that no more bytes will
        // complete the last line. The channels are taken after that.
        whole.finish();
        const QStringList expected = describe(whole.take_channels());
        // The uncut result is checked against fixed text first. Otherwise the loops below could
        // agree with a reference that is wrong itself.
        QCOMPARE(expected,
                 (QStringList{QStringLiteral("Chaîne 📺, deux | http://s/1.ts | Café | http://l/a,b.png | live"),
                              QStringLiteral("Next | http://s/2.mp4 | Café | - | movie"),
                              QStringLiteral("Unknown | http://s/3 | Café | - | live")}));
        // Cuts the text into three pieces at a and b. Where b equals a, the middle piece is empty,
        // which covers each single cut and also an empty feed. Further on, b moves in steps of 7
        // (for a = 1: 1, 8, 15 and so on) to keep the number of runs down.
        for (qsizetype a = 1; a < text.size(); ++a) {
            for (qsizetype b = a; b < text.size(); b += 7) {
                // A reader carries the state of one playlist, such as the current group, so each
                // pair of cuts needs a new one.
                M3uReader reader(M3uReader::Origin::Download);
                reader.feed(QByteArrayView(text).first(a));
                reader.feed(QByteArrayView(text).sliced(a, b - a));
                reader.feed(QByteArrayView(text).sliced(b));
                reader.finish();
                const QStringList got = describe(reader.take_channels());
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("cut at %1 and %2: %3").arg(a).arg(b).arg(got.join('\n'))));
            }
        }
    }

    // Where the pieces fall must not matter either for a byte-order mark split over the first pieces or for
    // a line too long to be an entry, whether it arrives whole or in pieces.
    void cut_anywhere_reads_like_the_whole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        const QString text = QStringLiteral("#EXTM3U\r\n#EXTINF:-1 group-title=\"Télé\",Chaîne\r\nhttp://s/1.ts\r\n");
        const QStringList one{QStringLiteral("Chaîne | http://s/1.ts | Télé | - | live")};
        // The UTF-32 mark begins with zero bytes, so its length is given explicitly. Without it
        // the literal would end at once and the mark would be lost.
        QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF"), utf32be("\x00\x00\xFE\xFF", 4);
        for (const QChar c : text) {
            // Encodes one UTF-16 unit three ways. For é (U+00E9) that is E9 00, 00 E9 and 00 00 00
            // E9. Padding a unit with two zero bytes is valid UTF-32 only for characters up to
            // U+FFFF, so the text above must not contain an emoji.
            const char16_t u = c.unicode();
            utf16le += char(u & 0xFF) + QByteArray(1, char(u >> 8));
            utf16be += QByteArray(1, char(u >> 8)) + char(u & 0xFF);
            utf32be += QByteArray(2, '\0') + QByteArray(1, char(u >> 8)) + char(u & 0xFF);
        }
        QTest::newRow("UTF-16 little endian") << utf16le << one;
        QTest::newRow("UTF-16 big endian") << utf16be << one;
        QTest::newRow("UTF-32 big endian") << utf32be << one;
        // One byte over the longest line that is kept, which is 1 << 20 = 1048576 bytes.
        const QByteArray overlong((1 << 20) + 1, 'y');
        // The long line is dropped without ending the playlist, and the address after it is read
        // as an ordinary entry with no description.
        QTest::newRow("overlong line between entries")
            << "#EXTINF:-1,A\nhttp://s/a\n" + overlong + "\nhttp://s/b\n"
            << QStringList{"A | http://s/a | Uncategorized | - | live",
                           "Unknown | http://s/b | Uncategorized | - | live"};
        // A dropped description must not replace the pending one, so the address still gets the
        // name "A". This differs from two descriptions of normal length, where the second wins.
        QTest::newRow("overlong description drops only itself")
            << "#EXTINF:-1,A\n#EXTINF:-1," + overlong + "\nhttp://s/a\n"
            << QStringList{"A | http://s/a | Uncategorized | - | live"};
        // At the very start an overlong line speaks against the input being a playlist at all, so
        // even the valid entry after it is not taken.
        QTest::newRow("overlong first line") << overlong + "\n#EXTINF:-1,A\nhttp://s/a\n" << QStringList{};
        // Ends in a Unicode line break, which a piece may cut after its first bytes.
        QTest::newRow("longest line kept")
            << "#EXTINF:-1,A\nhttp://s/" + QByteArray((1 << 20) - 9, 'z') + "\xE2\x80\xA8http://s/b\n"
            << QStringList{"A | http://s/" + QString((1 << 20) - 9, 'z') + " | Uncategorized | - | live",
                           "Unknown | http://s/b | Uncategorized | - | live"};
    }
    void cut_anywhere_reads_like_the_whole() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        M3uReader whole(M3uReader::Origin::Download);
        whole.feed(text);
        whole.finish();
        // The verdict of the uncut read is kept as well, because an empty list alone would not
        // tell a rejected input from one without entries.
        const bool rejected = whole.not_a_playlist();
        QCOMPARE(describe(whole.take_channels()), expected);
        // Feeds the text between neighbouring offsets, so cuts must run from 0 to text.size(); {0,
        // 5, 12} gives the pieces 0-4 and 5-11. Once feed() returns false the reader wants no
        // more, and neither the remaining pieces nor finish() follow. QFAIL in here marks the test
        // as failed but returns only from the lambda.
        const auto read = [&](const QList<qsizetype>& cuts, const QString& how) {
            M3uReader reader(M3uReader::Origin::Download);
            bool going = true;
            for (qsizetype i = 0; going && i + 1 < cuts.size(); ++i)
                going = reader.feed(QByteArrayView(text).sliced(cuts[i], cuts[i + 1] - cuts[i]));
            if (going) reader.finish();
            if (reader.not_a_playlist() != rejected || describe(reader.take_channels()) != expected)
                QFAIL(qPrintable(how + QStringLiteral(" read otherwise")));
        };
        // Pieces of a few sizes, and two pieces cut anywhere in a short text or near each line break of a long one.
        for (const qsizetype size : {1, 7, 4096, 65536}) {
            // Single bytes are tried on short texts only, as the long ones would need over a
            // million feeds.
            if (size == 1 && text.size() > 4096) continue;
            QList<qsizetype> cuts;
            for (qsizetype at = 0; at < text.size(); at += size) cuts << at;
            // Appending the size closes the last piece, which may be shorter than the others.
            read(cuts << text.size(), QStringLiteral("pieces of %1 bytes").arg(size));
        }
        QList<qsizetype> cuts;
        for (qsizetype at = 1; at < text.size(); ++at) {
            if (text.size() <= 4096) {
                cuts << at;
            } else if (text[at] == '\n' || text[at] == '\xE2') {
                for (qsizetype near = std::max<qsizetype>(1, at - 3); near <= at + 3 && near < text.size(); ++near)
                    cuts << near;
            }
        }
        for (const qsizetype cut : cuts) read({0, cut, text.size()}, QStringLiteral("a cut at %1").arg(cut));
    }

    void invalid_utf8_is_dropped_within_a_line() {
        // FF is never valid in UTF-8, and the C3 before the space lacks its second byte. Just
        // these two bytes go, while the é and the emoji next to them survive.
        const ChannelList list = parse_m3u(write(
            QByteArray("#EXTINF:-1 group-title=\"Caf\xC3\xA9\",Caf\xFF\xC3\xA9\xC3 \xF0\x9F\x93\xBA\nhttp://s/c\n")));
        QCOMPARE(describe(list), QStringList{QStringLiteral("Café 📺 | http://s/c | Café | - | live")});
    }

    void not_a_playlist_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("what");
        // The page contains a line that looks like an entry. It must not become a channel, so the
        // verdict covers the whole input and not single lines.
        QTest::newRow("HTML page") << QByteArray("\n<!DOCTYPE html>\n<html><body>\nhttp://s/a.ts\n</body></html>\n")
                                   << QStringLiteral("an HTML page");
        QTest::newRow("HTML page with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF<html>\r\n<p>Login</p>\r\n") << QStringLiteral("an HTML page");
        // The length is explicit because the literal contains zero bytes: 4 + 8 + 4 + 1 + 4 = 21.
        // It is split after \x20 because the f that follows is a hex digit and would be read as
        // part of the escape.
        QTest::newRow("video file") << QByteArray(
                                           "\x00\x00\x00\x20"
                                           "ftypisom\x00\x00\x02\x00\nmoov",
                                           21)
                                    << QStringLiteral("binary data");
        // 3 << 20 is 3145728 bytes without a line break, three times the longest line kept.
        QTest::newRow("one endless line") << QByteArray(3 << 20, 'x') << QStringLiteral("binary data");
        QTest::newRow("JSON error answer")
            << QByteArray("{\"user_info\":{\"auth\":0}}") << QStringLiteral("a JSON answer");
        // The opening brace comes only after a byte-order mark and two spaces, so both have to be
        // skipped before the content is judged.
        QTest::newRow("JSON error answer over lines")
            << QByteArray("\xEF\xBB\xBF  {\r\n  \"error\": \"Access denied\"\r\n}\r\n")
            << QStringLiteral("a JSON answer");
        // Its only line ends with the file: it is judged when the reading finishes.
        QTest::newRow("HTML page on one line without a break")
            << QByteArray("<!DOCTYPE html><html><body>quota exceeded</body></html>") << QStringLiteral("an HTML page");
    }
    void not_a_playlist() {
        QFETCH(QByteArray, content);
        QFETCH(QString, what);
        LogCapture log;
        const velto::M3uResult result = read_m3u(write(content));
        QVERIFY(result.channels.isEmpty());
        QVERIFY(result.not_a_playlist);
        // One failure gives one log line, holding both the prefix and the kind of content found.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
        QVERIFY2(log.lines().first().endsWith(QStringLiteral("is not a playlist (it holds %1)").arg(what)),
                 qPrintable(log.joined()));
    }

    // The input has already proved to be a playlist when the 3 MiB line arrives, so the line is
    // skipped, where the same line at the start would reject the whole input. B keeps its name
    // because its description comes after the long line.
    void overlong_line_inside_a_playlist_is_skipped() {
        QByteArray content = "#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n";
        content += QByteArray(3 << 20, 'y') + "\n#EXTINF:-1,B\nhttp://s/b\n";
        QCOMPARE(describe(parse_m3u(write(content))), (QStringList{"A | http://s/a | Uncategorized | - | live",
                                                                   "B | http://s/b | Uncategorized | - | live"}));
    }

    // A file that does not exist counts as an empty playlist and not as an error, unlike the
    // sources of the next test, which exist but can't be read.
    void missing_file_is_empty_and_silent() {
        LogCapture log;
        QVERIFY(parse_m3u(dir_.filePath(QStringLiteral("nope.m3u"))).isEmpty());
        QVERIFY(log.lines().isEmpty());
    }

    // Each exists but is no file to read: a pipe used to block the loading thread until a writer came, past
    // any cancel, and a device never ends.
    void unreadable_source_is_reported_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a directory") << "dir";
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a link to an endless device") << "zero";
    }
    void unreadable_source_is_reported() {
        QFETCH(QString, kind);
        // Each row gets a directory of its own, as the pipe and the link both use the name
        // list.m3u. The directory itself is the source when neither branch below changes the path.
        QTemporaryDir dir;
        QString path = dir.path();
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("list.m3u"));
            // Nobody opens the writing end, so a plain blocking open for reading would hang here
            // and the test would never finish.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            path = dir.filePath(QStringLiteral("list.m3u"));
            // On Unix this makes a symbolic link, so the path looks like an ordinary playlist
            // until the link is followed to the device.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        LogCapture log;
        const M3uResult result = read_m3u(path);
        QVERIFY(result.channels.isEmpty());
        QVERIFY(!result.error.isEmpty());
        QVERIFY2(log.has_prefix(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
    }

    void generated_playlist_from_the_provider_and_as_a_file() {
        LocalProvider provider;
        provider.set_credentials(QStringLiteral("user"), QStringLiteral("Pl4ylistPw"));
        provider.generate_catalogue({.live = 40, .movies = 60, .series = 5, .categories_per_section = 4});
        QVERIFY(provider.start());
        QFile file(dir_.filePath(QStringLiteral("generated.m3u")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(provider.m3u_body());
        file.close();

        // The same catalogue is read once as a download and once as a local file, and both have to
        // give the same channels without a log line.
        for (const QString& source : {provider.m3u_url(), file.fileName()}) {
            LogCapture log;
            const ChannelList list = parse_m3u(source);
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
            // Each of the 5 series contributes 3 episodes, so the list has 40 + 60 + 15 = 115
            // entries.
            QCOMPARE(list.size(), 40 + 60 + 5 * 3);
            int live = 0, movies = 0;
            // Counts everything that is not live as a movie. The episodes are included, which is
            // why 60 + 15 are expected below.
            for (const auto& c : list) (c->stream_type() == QLatin1String("live") ? live : movies)++;
            QCOMPARE(live, 40);
            QCOMPARE(movies, 60 + 15);
            QCOMPARE(list[0]->tvg_id(), QStringLiteral("channel1.epg"));
            QVERIFY(list[0]->url().endsWith(QStringLiteral("/live/user/Pl4ylistPw/1.ts")));
            QVERIFY(list[0]->logo()->endsWith(QStringLiteral("/images/live/1.png")));
            // Movie 6 has a comma in its name, movie 4 commas in its logo address.
            QVERIFY2(list[40 + 5]->name().endsWith(QStringLiteral(", Revisited")), qPrintable(list[45]->name()));
            QVERIFY(list[40 + 3]->logo()->endsWith(QStringLiteral("?crop=0,0,300,450")));
            QCOMPARE(list.last()->name().right(7), QStringLiteral("S01 E03"));
            QVERIFY(list.last()->url().contains(QStringLiteral("/series/")));
            QVERIFY(!list.last()->group().isEmpty());
        }
    }

    // What a playlist shows of its account is remembered, so that its bare live addresses
    // ("http://host/USER/PASSWORD/1234") are masked; ordinary playlists make nothing masked. Each case has
    // passwords of its own: remembered passwords stay for the rest of the run.
    void a_playlists_password_is_remembered_for_masking_data() {
        QTest::addColumn<QString>("source");  // "{at}" is the provider's "127.0.0.1:port", "@file" a file
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("probes");  // "address => masked address"
        // Builds a probe for an address that must come back unmasked.
        const auto same = [](const QString& address) { return address + QStringLiteral(" => ") + address; };
        QTest::newRow("query value") << "http://{at}/pl.php?username=qa&password=Qv4lue&type=m3u_plus" << QStringList{}
                                     << QStringList{"http://h/qa/Qv4lue/11 => http://h/qa/***/11"};
        // A + in a query can mean a space or itself, so both readings are remembered and both
        // probes are masked.
        QTest::newRow("query value with + read as a space")
            << "http://{at}/pl.php?username=pl&password=Plus+Sp4ce" << QStringList{}
            << QStringList{"http://h/pl/Plus%20Sp4ce/1.ts => http://h/pl/***/1.ts",
                           "http://h/pl/Plus+Sp4ce/2 => http://h/pl/***/2"};
        QTest::newRow("query key in another case") << "http://{at}/pl.php?Username=ck&Password=C4seKey" << QStringList{}
                                                   << QStringList{"http://h/ck/C4seKey/3 => http://h/ck/***/3"};
        // The source writes its escapes as %2F and %3A and the probe as %2f and %3a. The hex
        // digits have to match in either case.
        QTest::newRow("query value with escapes, entries in lower case")
            << "http://{at}/pl.php?username=es&password=Sl%2Fsh%3Ax" << QStringList{}
            << QStringList{"http://h/es/Sl%2fsh%3ax/5 => http://h/es/***/5"};
        // The password is Us3r@Info once decoded, and both the escaped and the plain spelling are
        // masked.
        QTest::newRow("user and password before the host")
            << "http://ui:Us3r%40Info@{at}/pl.m3u" << QStringList{}
            << QStringList{"http://h/ui/Us3r%40Info/4 => http://h/ui/***/4",
                           "http://h/ui/Us3r@Info/4 => http://h/ui/***/4"};
        // The third entry has the form /movie/USER/PASSWORD/, which gives the account away and
        // unmasks the bare first entry as one of its addresses. The radio address on the same host
        // has another user segment and stays as it is.
        QTest::newRow("a path-form entry shows the password of bare ones")
            << "@file"
            << QStringList{"http://h1/pf/P4thForm/6", "http://h1/radio/news/7", "http://h1/movie/pf/P4thForm/1.mp4"}
            << QStringList{"http://h1/pf/P4thForm/6 => http://h1/pf/***/6", same("http://h1/radio/news/7")};
        // The series entry reveals the user name "kn" but carries a different password. The name
        // alone is enough to mark the segment after "kn" in the first entry, although that entry
        // was read earlier, so the decision needs the whole list.
        QTest::newRow("a user name known from a later entry")
            << "@file"
            << QStringList{"http://h2:8080/kn/Kn0wnL4ter/1.ts", "http://h2:8080/other/thing/2",
                           "http://h2:8080/series/kn/Unrelated/9.mp4"}
            << QStringList{"http://h2:8080/kn/Kn0wnL4ter/1.ts => http://h2:8080/kn/***/1.ts",
                           same("http://h2:8080/other/thing/2")};
        // Two numbered addresses on one host with the same two leading segments are taken as one
        // account, with no marker word needed.
        QTest::newRow("bare entries of a host sharing one account")
            << "@file" << QStringList{"http://h3/sh/Sh4red/1", "http://h3/sh/Sh4red/2.ts?token=x", "http://h9/a/b/c.ts"}
            << QStringList{"http://h3/sh/Sh4red/3 => http://h3/sh/***/3"};
        // Each group fails one condition: the cdn addresses differ in their leading segments, cdn2
        // has a single entry, the cdn3 path is one segment too deep, and the cdn4 addresses share
        // their segments but end in no number.
        QTest::newRow("an ordinary playlist")
            << "@file" << QStringList{"http://cdn/tv/One1/1",    "http://cdn/radio/Two2/2", "http://cdn2/hls/Single1/9",
                                      "http://cdn3/a/Deep1/b/4", "http://cdn4/x/N0id/abc",  "http://cdn4/x/N0id/def"}
            << QStringList{same("http://cdn/tv/One1/1"), same("http://cdn/radio/Two2/2"),
                           same("http://cdn2/hls/Single1/9"), same("http://cdn3/a/Deep1/b/4"),
                           same("http://cdn4/x/N0id/abc")};
        // By their shape these two entries would make "live" the password of user "x". Had it been
        // remembered, the probe would lose its /live/ segment; instead only Mkr1 is masked there.
        QTest::newRow("marker words are never the password")
            << "@file" << QStringList{"http://h4/x/live/1", "http://h4/x/live/2"}
            << QStringList{"http://h4/live/u/Mkr1/1.ts => http://h4/live/u/***/1.ts"};
        // The part after the colon becomes the file's name. It has the query of an address, but a
        // local path must not be searched for credentials.
        QTest::newRow("a file named like an address shows nothing")
            << "@file:get.php?username=fp&password=F1lePath" << QStringList{}
            << QStringList{same("http://h/fp/F1lePath/1")};
    }

    void a_playlists_password_is_remembered_for_masking() {
        QFETCH(QString, source);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, probes);
        const QByteArray body = "#EXTM3U\n" + entries.join(QLatin1Char('\n')).toUtf8() + "\n";
        LocalProvider provider;
        if (source.startsWith(QLatin1String("@file"))) {
            // Takes everything after the first colon, and nothing for a plain "@file".
            const QString name = source.section(QLatin1Char(':'), 1);
            if (name.isEmpty()) {
                source = write(body);
            } else {
                source = dir_.filePath(name);
                QFile file(source);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(body);
            }
        } else {
            // Only served rows get here. Both paths lead to the same file, so a row may use either
            // one in its address.
            QFile file(dir_.filePath(QStringLiteral("served.m3u")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(body);
            file.close();
            provider.set_path_file(QStringLiteral("/pl.php"), file.fileName());
            provider.set_path_file(QStringLiteral("/pl.m3u"), file.fileName());
            QVERIFY(provider.start());
            // The port is known only once the server runs, so the marker is filled in after
            // start().
            source.replace(QStringLiteral("{at}"), QStringLiteral("127.0.0.1:%1").arg(provider.port()));
        }
        LogCapture log;
        // Parsing is what makes the passwords known, so it has to come before the probes.
        const ChannelList list = parse_m3u(source);
        QCOMPARE(list.size(), entries.size());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        for (const QString& probe : probes) {
            const QString address = probe.section(QStringLiteral(" => "), 0, 0);
            const QString expected = probe.section(QStringLiteral(" => "), 1);
            QCOMPARE(velto::mask_credentials(address), expected);
            // Masking a masked address changes nothing, so a text may pass through it more than
            // once.
            QCOMPARE(velto::mask_credentials(expected), expected);
        }
    }

    // The order of precedence for downloads: a declared character set comes first, then a
    // byte-order mark or valid UTF-8, then Latin-1. The literals are split after \xE7 because the
    // "a" of "ais" is a hex digit and would join the escape.
    void from_a_url_by_declared_character_set() {
        LocalProvider provider;
        QVERIFY(provider.start());
        // Latin-1 bytes, declared as such: the declared character set decides.
        provider.set_action_body(QStringLiteral("m3u"),
                                 QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Fran\xE7"
                                            "ais\",Cha\xEEne\nhttp://s/1\n"),
                                 "audio/x-mpegurl; charset=ISO-8859-1");
        QCOMPARE(describe(parse_m3u(provider.m3u_url())),
                 QStringList{QStringLiteral("Chaîne | http://s/1 | Français | - | live")});

        // Without a declared character set, UTF-8 is recognised, and Latin-1 where the bytes are not UTF-8.
        provider.set_action_body(QStringLiteral("m3u"),
                                 QByteArray("#EXTINF:-1,Cha\xC3\xAEne\nhttp://s/1\n#EXTINF:-1,Fran\xE7"
                                            "ais\nhttp://s/2\n"),
                                 "audio/x-mpegurl");
        // Both encodings stand in one answer, and each line is read properly, so the choice is not
        // made once for the whole download. A local file differs: there, invalid bytes are
        // dropped.
        QCOMPARE(describe(parse_m3u(provider.m3u_url())),
                 (QStringList{QStringLiteral("Chaîne | http://s/1 | Uncategorized | - | live"),
                              QStringLiteral("Français | http://s/2 | Uncategorized | - | live")}));

        // UTF-16 with its byte-order mark.
        const QString text = QStringLiteral("#EXTM3U\r\n#EXTINF:-1,Ωmega\r\nhttp://s/w.mp4\r\n");
        QByteArray utf16 = "\xFF\xFE";
        // Two bytes per unit, taken straight from memory in the byte order of the machine. This
        // agrees with the FF FE mark on little-endian machines.
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        provider.set_action_body(QStringLiteral("m3u"), utf16, "audio/x-mpegurl");
        QCOMPARE(describe(parse_m3u(provider.m3u_url())),
                 QStringList{QStringLiteral("Ωmega | http://s/w.mp4 | Uncategorized | - | movie")});
    }

    void url_failures_data() {
        // The fault kind travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << int(Fault::Kind::Status) << 404 << "404 Client Error";
        QTest::newRow("500") << int(Fault::Kind::Status) << 500 << "500 Server Error";
        QTest::newRow("time-out") << int(Fault::Kind::Slow) << 0 << "Timed out";
        QTest::newRow("refused") << int(Fault::Kind::RefuseNext) << 0 << "";
        QTest::newRow("HTML page") << int(Fault::Kind::HtmlLanding) << 0 << "is not a playlist (it holds an HTML page)";
    }
    void url_failures() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        LocalProvider provider;
        provider.set_credentials(QStringLiteral("user"), QStringLiteral("Pl4ylistPw"));
        QVERIFY(provider.start());
        // The body is a valid playlist, so a failure can come only from the fault.
        provider.set_action_body(QStringLiteral("m3u"), "#EXTINF:-1,A\nhttp://s/a\n", "audio/x-mpegurl");
        Fault fault;
        fault.kind = static_cast<Fault::Kind>(kind);
        fault.status = status;
        fault.delay_ms = 20000;
        // The fault is registered under "playlist" although the body is set under "m3u".
        provider.set_fault(QStringLiteral("playlist"), fault);
        const auto saved = velto::source_timeouts();
        // Shortened so that the time-out row ends after about half a second instead of the 20 s
        // the server would delay.
        velto::set_source_timeouts({500, 500});
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        const ChannelList list = parse_m3u(provider.m3u_url());
        const qint64 elapsed = timer.elapsed();
        // The time-outs apply beyond this test, so they are restored before the first check: a
        // failing QVERIFY returns at once and would leave 500 ms for the tests that follow.
        velto::set_source_timeouts(saved);
        QVERIFY(list.isEmpty());
        QVERIFY2(elapsed < 8000, qPrintable(QString::number(elapsed)));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
        QVERIFY2(log.lines().first().contains(message), qPrintable(log.joined()));
        // The playlist address contains the password, and the message names that address, so it
        // must appear there as stars only.
        QVERIFY2(!log.joined().contains(QStringLiteral("Pl4ylistPw")), qPrintable(log.joined()));
        QVERIFY2(log.joined().contains(QStringLiteral("password=***")), qPrintable(log.joined()));
    }

    // A connection that breaks keeps what was read, but not the half line it broke in.
    void dropped_download_keeps_whole_entries() {
        LocalProvider provider;
        QVERIFY(provider.start());
        const QByteArray body = "#EXTM3U\n#EXTINF:-1,A\nhttp://s/a\n#EXTINF:-1,B\nhttp://s/bbbbbbbbbb\n";
        provider.set_action_body(QStringLiteral("m3u"), body, "audio/x-mpegurl");
        Fault fault;
        fault.kind = Fault::Kind::DropAfterBytes;
        fault.bytes = body.indexOf("bbbb");
        provider.set_fault(QStringLiteral("playlist"), fault);
        LogCapture log;
        QCOMPARE(describe(parse_m3u(provider.m3u_url())), QStringList{"A | http://s/a | Uncategorized | - | live"});
        // The entries read so far are returned, but the failure is still logged.
        QVERIFY2(log.has_prefix(QStringLiteral("Error parsing M3U: ")), qPrintable(log.joined()));
    }

    void progress_reports_and_stops() {
        LocalProvider provider;
        provider.generate_catalogue({.live = 15000, .movies = 0, .series = 0});
        QVERIFY(provider.start());
        const QByteArray body = provider.m3u_body();
        QVERIFY(body.size() > (2 << 20));  // read in several blocks
        QList<qsizetype> seen;
        qint64 last_bytes = 0;
        bool ordered = true;
        LogCapture log;
        // Called while the file is being read. The byte count has to grow with every call, the
        // entry count may stay the same but not fall, and returning false from 100 entries on asks
        // the reader to stop.
        const velto::M3uResult result = read_m3u(write(body), [&](qint64 bytes, qsizetype entries) {
            ordered = ordered && bytes > last_bytes && (seen.isEmpty() || entries >= seen.last());
            last_bytes = bytes;
            seen << entries;
            return entries < 100;
        });
        QVERIFY(ordered);
        // Stopping on request is an outcome of its own: no error, no log line, and the channels
        // read up to then are kept.
        QVERIFY(result.stopped);
        QVERIFY(result.error.isEmpty());
        // At least 100 entries, since the callback had seen that many when it said stop, and fewer
        // than 15000, which shows that the rest of the file was not read to its end.
        QVERIFY2(result.channels.size() >= 100 && result.channels.size() < 15000,
                 qPrintable(QString::number(result.channels.size())));
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
    }
};

// As in the other test program, a GUI is not needed, and the .moc include supplies the meta-object
// code for the class defined above.
QTEST_GUILESS_MAIN(TestM3u)
#include "test_m3u.moc"
