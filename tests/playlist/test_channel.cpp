/*
 * Tests the playlist record and the masking of passwords in text. The record half checks defaults,
 * the conversion of the loosely typed fields a server sends, the shared storage of logo addresses,
 * and identity when a record travels in a QVariant. The masking half runs mask_credentials over
 * queries, paths, addresses with an account before the host, and the bar-separated series stubs,
 * and over very long texts. Passwords given to remember_secret stay in force for the rest of the
 * process, so the tests that use it pick words that the other cases do not contain.
 */
#include <QTest>
#include <limits>
#include <vector>

#include "finish_within.h"
#include "playlist/channel.h"

using velto::Channel;
using velto::ChannelPtr;
using velto::mask_credentials;

class TestChannel : public QObject {
    Q_OBJECT

private slots:
    void defaults_of_a_minimal_record() {
        const Channel c(QStringLiteral("News"), QStringLiteral("http://h/live/u/p/1.m3u8"));
        QCOMPARE(c.name(), QStringLiteral("News"));
        QCOMPARE(c.url(), QStringLiteral("http://h/live/u/p/1.m3u8"));
        QCOMPARE(c.group(), QStringLiteral("Uncategorized"));
        // Absence has two forms in a record: text fields such as logo, plot and duration are empty
        // optionals, while stream_id, rating and genre, which may hold several types, are invalid
        // QVariants.
        QVERIFY(!c.logo().has_value());
        QCOMPARE(c.stream_type(), QStringLiteral("live"));
        QCOMPARE(c.added(), 0);
        QVERIFY(!c.stream_id().isValid());
        QVERIFY(!c.rating().isValid());
        QVERIFY(!c.plot().has_value());
        QVERIFY(!c.genre().isValid());
        QVERIFY(!c.duration().has_value());
    }

    void every_field_reads_back_as_given() {
        // The arguments are, in order, name, url, group, logo, stream type, added, stream id,
        // rating, plot, genre and duration. The time added is given as text with spaces around it
        // and must read back as a number.
        const Channel c(QStringLiteral("Ünïcødé, \"quoted\" 🎬"), QStringLiteral("http://h/movie/u/p/9.mkv"),
                        QStringLiteral("Drama"), QString(), QStringLiteral("radio"), QStringLiteral(" 1700000000 "),
                        QStringLiteral("0042"), 8.5, QStringLiteral("A plot"), QStringLiteral("Noir"),
                        QStringLiteral("01:02:03"));
        QCOMPARE(c.name(), QStringLiteral("Ünïcødé, \"quoted\" 🎬"));
        QCOMPARE(c.group(), QStringLiteral("Drama"));
        QVERIFY(c.logo().has_value());  // an empty logo is present, not absent
        QCOMPARE(*c.logo(), QString());
        QCOMPARE(c.stream_type(), QStringLiteral("radio"));
        QCOMPARE(c.added(), 1700000000);
        QCOMPARE(c.stream_id(), QVariant(QStringLiteral("0042")));
        // As a number "0042" would lose its zeros and no longer be the id the server knows, so the
        // text type must survive as well as the value.
        QCOMPARE(c.stream_id().metaType().id(), QMetaType::QString);
        QCOMPARE(c.rating(), QVariant(8.5));
        QCOMPARE(c.plot(), std::optional<QString>(QStringLiteral("A plot")));
        QCOMPARE(c.genre(), QVariant(QStringLiteral("Noir")));
        QCOMPARE(c.duration(), std::optional<QString>(QStringLiteral("01:02:03")));
    }

    void stream_id_keeps_its_kind_data() {
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("type");
        // An int is widened to 64 bits, so whole-number ids have one type however they were given.
        QTest::newRow("int") << QVariant(42) << QVariant(qlonglong(42)) << int(QMetaType::LongLong);
        // This is 2^53 + 1, the first whole number a double cannot hold: a detour through double
        // would give 9007199254740992.
        QTest::newRow("large") << QVariant(qlonglong(9007199254740993)) << QVariant(qlonglong(9007199254740993))
                               << int(QMetaType::LongLong);
        QTest::newRow("double") << QVariant(1.5) << QVariant(1.5) << int(QMetaType::Double);
        QTest::newRow("text") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("abc"))
                              << int(QMetaType::QString);
        QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString()) << int(QMetaType::QString);
        QTest::newRow("list") << QVariant(QVariantList{1, 2}) << QVariant(QVariantList{1, 2})
                              << int(QMetaType::QVariantList);
    }
    void stream_id_keeps_its_kind() {
        QFETCH(QVariant, given);
        QFETCH(QVariant, expected);
        QFETCH(int, type);
        const Channel c(QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("g"), std::nullopt,
                        QStringLiteral("movie"), 0, given);
        // The type needs its own check, since QVariant's == counts an int 42 and a 64-bit 42 as
        // equal.
        QCOMPARE(c.stream_id().metaType().id(), type);
        QCOMPARE(c.stream_id(), expected);
    }

    // A row with valid set to false expects the constructor to throw; its expected number is then
    // just a filler.
    void added_conversion_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("absent") << QVariant() << true << qint64(0);
        // Empty text counts as no date and gives 0, whereas text of nothing but spaces, further
        // down, is an error.
        QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << true << qint64(0);
        QTest::newRow("zero") << QVariant(0) << true << qint64(0);
        QTest::newRow("digits") << QVariant(QStringLiteral("1699999999")) << true << qint64(1699999999);
        QTest::newRow("sign and spaces") << QVariant(QStringLiteral("  -42\t")) << true << qint64(-42);
        QTest::newRow("plus") << QVariant(QStringLiteral("+7")) << true << qint64(7);
        QTest::newRow("beyond 32 bits") << QVariant(QStringLiteral("4102444800")) << true << qint64(4102444800);
        // A float loses its fraction toward zero, so -12.9 gives -12 and not -13. Text is held to
        // a stricter rule: "12.5" and "1e3" are refused, because text must be a whole number with
        // at most a sign and outer spaces.
        QTest::newRow("float truncated") << QVariant(12.9) << true << qint64(12);
        QTest::newRow("negative float toward zero") << QVariant(-12.9) << true << qint64(-12);
        QTest::newRow("bool") << QVariant(true) << true << qint64(1);
        QTest::newRow("empty list") << QVariant(QVariantList{}) << true << qint64(0);
        QTest::newRow("calendar date") << QVariant(QStringLiteral("2024-01-01")) << false << qint64(0);
        QTest::newRow("decimal text") << QVariant(QStringLiteral("12.5")) << false << qint64(0);
        QTest::newRow("exponent text") << QVariant(QStringLiteral("1e3")) << false << qint64(0);
        QTest::newRow("only spaces") << QVariant(QStringLiteral("   ")) << false << qint64(0);
        QTest::newRow("sign alone") << QVariant(QStringLiteral("-")) << false << qint64(0);
        QTest::newRow("inner space") << QVariant(QStringLiteral("1 2")) << false << qint64(0);
        // Whole numbers beyond 64 bits are still whole numbers: they take the nearest end of the range.
        constexpr qint64 most = std::numeric_limits<qint64>::max(), least = std::numeric_limits<qint64>::min();
        // 18 digits are read without range checks, 19 with them: both sides of that line, and its ends.
        QTest::newRow("18 digits") << QVariant(QStringLiteral("999999999999999999")) << true
                                   << qint64(999999999999999999);
        QTest::newRow("18 digits, negative")
            << QVariant(QStringLiteral("-999999999999999999")) << true << qint64(-999999999999999999);
        QTest::newRow("19 digits, the largest") << QVariant(QStringLiteral("9223372036854775807")) << true << most;
        // The negative end reaches one further than the positive: 9223372036854775808 fits with a
        // minus sign, but without one, in the next row, it is one too large and becomes
        // 9223372036854775807.
        QTest::newRow("19 digits, the smallest") << QVariant(QStringLiteral("-9223372036854775808")) << true << least;
        QTest::newRow("19 digits, one past") << QVariant(QStringLiteral("9223372036854775808")) << true << most;
        // The letter stands at the very end, so the reading without range checks must still look
        // at each character up to the last.
        QTest::newRow("18 digits, a letter last")
            << QVariant(QStringLiteral("99999999999999999x")) << false << qint64(0);
        QTest::newRow("overflowing text") << QVariant(QStringLiteral("99999999999999999999")) << true << most;
        QTest::newRow("overflowing negative text")
            << QVariant(QStringLiteral(" -99999999999999999999 ")) << true << least;
        // A plain cast of this value to a signed number would give -1; it has to stop at the
        // largest value instead.
        QTest::newRow("overflowing unsigned") << QVariant(std::numeric_limits<qulonglong>::max()) << true << most;
        QTest::newRow("huge float") << QVariant(-1e300) << true << least;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << true << most;
        // Infinity has a nearest end of the range and takes it; not-a-number has none and is
        // refused.
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << false << qint64(0);
        QTest::newRow("non-empty list") << QVariant(QVariantList{1}) << false << qint64(0);
    }
    void added_conversion() {
        QFETCH(QVariant, value);
        QFETCH(bool, valid);
        QFETCH(qint64, expected);
        // Building the record is wrapped in a lambda so that it happens inside the checking
        // macros. make() alone must throw, which means the value is converted when the record is
        // made and not when added() is first called.
        const auto make = [&] {
            return Channel(QStringLiteral("n"), QStringLiteral("u"), QStringLiteral("g"), std::nullopt,
                           QStringLiteral("movie"), value);
        };
        if (valid) {
            QCOMPARE(make().added(), expected);
        } else {
            QVERIFY_THROWS_EXCEPTION(velto::ChannelError, make());
        }
    }

    // Records of a load keep the first part of their logo address once for the whole load. Whatever the
    // addresses' order and shape, every record reads back its own address exactly.
    void logo_addresses_of_a_load_read_back_whole() {
        // The order matters: the context remembers what it saw from one record to the next, so the
        // rows mix repeated, interrupted and returning first parts with addresses that are too
        // short, have no slash, are empty or are absent.
        const std::optional<QString> logos[] = {
            QStringLiteral("http://img.example/movie/1.jpg"),
            QStringLiteral("http://img.example/movie/2.jpg"),  // the second in a row: its first part is shared
            QStringLiteral("http://img.example/movie/3.jpg"),
            QStringLiteral("https://cdn.example/posters/a.png"),  // another part, seen once
            QStringLiteral("http://img.example/movie/4.jpg"),     // back to the shared one
            QStringLiteral("https://cdn.example/posters/b.png"),  // not in a row with its first sight: whole
            QStringLiteral("https://cdn.example/posters/c.png"),
            QStringLiteral("https://cdn.example/posters/d.png"),
            QStringLiteral("http://img.example/movie/"),  // nothing after the last slash
            QStringLiteral("http://img.example/movie/"),
            QStringLiteral("a/b"),  // too short a part to share
            QStringLiteral("a/c"),
            QStringLiteral("no-slash-at-all.jpg"),
            QString(),  // present and empty
            std::nullopt,
            QStringLiteral("http://bilder.example/Ünïcødé/🎬.jpg"),
            QStringLiteral("http://bilder.example/Ünïcødé/é.jpg"),
            QStringLiteral("http://img.example/movie/5.jpg"),
        };
        // One context serves the whole list; with a new one for each record nothing could be
        // shared and the test would prove nothing.
        QExplicitlySharedDataPointer<velto::ChannelContext> context(new velto::ChannelContext);
        std::vector<QByteArray> texts;  // the record's parts are views: they must outlive the making
        QList<ChannelPtr> records;
        for (const auto& logo : logos) {
            // The bytes are stored first and the view is taken from the stored copy, because the
            // result of toUtf8() is a temporary.
            texts.push_back(logo ? logo->toUtf8() : QByteArray());
            Channel::Compact parts;
            parts.name = "n";
            parts.url_tail = "1.mp4";
            // Left unset for an absent logo, while an empty one gets a view of length 0: this is
            // how the two stay apart in the record.
            if (logo) parts.logo = std::string_view(texts.back().constData(), std::size_t(texts.back().size()));
            records.append(velto::make_arena_channel(context, parts));
        }
        // Read back after the whole list is made, so that damage done to an earlier record by a
        // later one would show.
        for (qsizetype i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i]->logo().has_value(), logos[i].has_value());
            if (logos[i]) QCOMPARE(*records[i]->logo(), *logos[i]);
        }
    }

    void records_are_compared_by_identity() {
        const ChannelPtr a = std::make_shared<const Channel>(QStringLiteral("n"), QStringLiteral("u"));
        const ChannelPtr b = std::make_shared<const Channel>(QStringLiteral("n"), QStringLiteral("u"));
        QVERIFY(a != b);
        // Carried through a QVariant (item data, queued signals) the same object comes back.
        const QVariant carried = QVariant::fromValue(a);
        QVERIFY(QMetaType::fromType<ChannelPtr>().isRegistered());
        // Comparing the raw pointers proves that the QVariant carried a reference to the same
        // object and not an equal copy.
        QCOMPARE(carried.value<ChannelPtr>().get(), a.get());
        QVERIFY(carried.value<ChannelPtr>() != b);
    }

    void text_form() {
        const Channel c(QStringLiteral("BBC One"), QStringLiteral("u"), QStringLiteral("UK"));
        QCOMPARE(c.to_string(), QStringLiteral("<Channel: BBC One | UK>"));
    }

    void mask_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("api url") << "http://h:8080/player_api.php?username=bob&password=s3cret&action=get_vod_streams"
                                 << "http://h:8080/player_api.php?username=bob&password=***&action=get_vod_streams";
        QTest::newRow("query at end") << "GET http://h/player_api.php?username=bob&password=s3cret"
                                      << "GET http://h/player_api.php?username=bob&password=***";
        // In running text such as an error message a space ends the password, so " def" is kept.
        QTest::newRow("query before space") << "Error for url: http://h/p?password=abc def"
                                            << "Error for url: http://h/p?password=*** def";
        // In a plain query an encoded "%26" belongs to the password; the value ends at the real
        // "&".
        QTest::newRow("percent-encoded password") << "http://h/p?username=u&password=a%26b%20c%2Fd&action=x"
                                                  << "http://h/p?username=u&password=***&action=x";
        // Here the "=" itself is encoded as "%3D", so the encoded "&", "%26", is what ends the
        // value. "%2540" is a percent sign encoded once more and still belongs to the password:
        // masking must not stop at it.
        QTest::newRow("address inside a landing page's query")
            << "http://isp/"
               "redirection?orig=http%3A%2F%2Fh%2Fplayer_api.php%3Fusername%3Dbob%26password%3Ds3%2540cret%26x%3D1"
            << "http://isp/redirection?orig=http%3A%2F%2Fh%2Fplayer_api.php%3Fusername%3Dbob%26password%3D***%26x%3D1";
        QTest::newRow("address inside a query, lower-case escapes")
            << "http://isp/r?o=h%3a%2f%2fh%2fp%3fpassword%3ds3cret"
            << "http://isp/r?o=h%3a%2f%2fh%2fp%3fpassword%3d***";
        // With two layers of encoding the separators become "%253D" and "%2526", and the value
        // lies between those.
        QTest::newRow("address encoded twice")
            << "http://isp/r?o=h%253A%252F%252Fh%252Fp%253Fpassword%253Ds3cret%2526x%253D1"
            << "http://isp/r?o=h%253A%252F%252Fh%252Fp%253Fpassword%253D***%2526x%253D1";
        QTest::newRow("key in capitals") << "http://h/get.php?Username=bob&Password=S3cret&type=m3u"
                                         << "http://h/get.php?Username=bob&Password=***&type=m3u";
        QTest::newRow("key in capitals inside a query") << "http://isp/r?o=h%2Fp%3FPASSWORD%3Ds3cret%26x"
                                                        << "http://isp/r?o=h%2Fp%3FPASSWORD%3D***%26x";
        // "password%3" is a cut-off escape and no "=", so ordinary sentences holding the word come
        // back unchanged.
        QTest::newRow("the word alone") << "password reset: see password%3 or passwords"
                                        << "password reset: see password%3 or passwords";
        QTest::newRow("two urls") << "http://a/?password=one and http://b/?password=two&x"
                                  << "http://a/?password=*** and http://b/?password=***&x";
        QTest::newRow("live") << "http://h:80/live/bob/s3cret/12.m3u8"
                              << "http://h:80/live/bob/***/12.m3u8";
        QTest::newRow("movie") << "http://h/movie/bob/s3cret/1000001.mkv"
                               << "http://h/movie/bob/***/1000001.mkv";
        QTest::newRow("episode") << "https://h/series/bob/p%2F%3Fw/ep-7.mp4"
                                 << "https://h/series/bob/***/ep-7.mp4";
        // The first colon ends the user name and the last "@" before the host ends the password,
        // so "s3:cr@t" is masked as one piece. The colon before the port is left alone.
        QTest::newRow("user and password before the host") << "Error: http://bob:s3:cr@t@h:8080/list.m3u?x=1 gone"
                                                           << "Error: http://bob:***@h:8080/list.m3u?x=1 gone";
        QTest::newRow("user alone before the host") << "https://bob@h/list.m3u"
                                                    << "https://bob@h/list.m3u";
        // Once a slash has ended the host, a colon and an "@" no longer mean an account.
        QTest::newRow("colon and at sign after the host") << "http://h:80/a:b@c.m3u"
                                                          << "http://h:80/a:b@c.m3u";
        QTest::newRow("no password in url") << "http://h/images/poster.png"
                                            << "http://h/images/poster.png";
        QTest::newRow("live without password segment") << "http://h/live/only"
                                                       << "http://h/live/only";
        QTest::newRow("series stub") << "http://h|||bob|||s3cret|||42"
                                     << "http://h|||bob|||***|||42";
        // Six bars in a row are two separators with an empty password between them; the mask is
        // put in all the same.
        QTest::newRow("stub with empty password") << "http://h|||bob||||||42"
                                                  << "http://h|||bob|||***|||42";
        QTest::newRow("stub with typed characters") << "http://h|||b o&b|||p&ss #/?|||7"
                                                    << "http://h|||b o&b|||***|||7";
        QTest::newRow("three fields are no stub") << "a|||b|||c"
                                                  << "a|||b|||c";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two accounts before hosts") << "http://a:p1@h/x then ftp://b:p2@k:21/y"
                                                   << "http://a:***@h/x then ftp://b:***@k:21/y";
        QTest::newRow("password that is a marker word") << "http://h/live/bob/live/7/8.ts"
                                                        << "http://h/live/bob/***/7/8.ts";
        // Either "live" could be the marker. Read from the first, "bob" is in the password's
        // place; read from the second, "s3cret" is. Both are masked, at the price of hiding the
        // user name.
        QTest::newRow("server path holding a marker") << "http://h/live/live/bob/s3cret/7.ts"
                                                      << "http://h/live/live/***/***/7.ts";
        // The bars between the colon and the "@" rule out an account before the host, and with
        // just two fields the text is no stub either, so it stays as it is.
        QTest::newRow("separator before the host is the stub's") << "http://u:p|||x@h"
                                                                 << "http://u:p|||x@h";
    }

    // What a hostile server sends is logged masked, up to the size of a whole answer: masking takes time in
    // proportion to the text, however many matches it holds. (Each case took hours the way it was done.)
    void mask_ends_on_hostile_texts_data() {
        // Each row repeats one pattern up to about two million characters: "password=pw&" is 12
        // characters, and 180000 of them make 2160000. An empty second column means the text holds
        // no password and just has to be finished in time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("must_not_remain");
        QTest::newRow("scheme separators") << QStringLiteral("://").repeated(700000) << QString();
        QTest::newRow("accounts") << QStringLiteral("http://u:pw@h ").repeated(150000) << "pw@";
        QTest::newRow("query passwords") << QStringLiteral("password=pw&").repeated(180000) << "=pw";
        QTest::newRow("path accounts") << QStringLiteral("/live/u/pw/").repeated(200000) << "/pw/";
        QTest::newRow("remembered passwords") << QStringLiteral("/Rm3m%20b%26r").repeated(150000) << "Rm3m";
        QTest::newRow("bars") << QStringLiteral("|||").repeated(700000) << QString();
    }
    void mask_ends_on_hostile_texts() {
        QFETCH(QString, text);
        QFETCH(QString, must_not_remain);
        // Needed for the "remembered passwords" row, whose text has no marker that would give the
        // password away; it must be known before masking starts.
        velto::remember_secret(QStringLiteral("Rm3m b&r"));
        // The text is captured by copy, so the work holds its own and does not lean on this
        // function's local variable.
        const auto masked = velto::testing::finish_within(30000, [text] { return mask_credentials(text); });
        QVERIFY2(masked.has_value(), "masking did not end within 30 s");
        QVERIFY(!masked->isEmpty());
        // The guard is needed because every text contains the empty string, which would fail the
        // rows that have nothing to look for.
        if (!must_not_remain.isEmpty()) QVERIFY(!masked->contains(must_not_remain));
    }
    void mask() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(mask_credentials(text), expected);
        // Masking a masked text must change nothing, since a message may pass through the function
        // more than once on its way to a log.
        QCOMPARE(mask_credentials(mask_credentials(text)), expected);
    }

    // A remembered password is masked as a whole path segment, as written or percent-encoded, and nowhere
    // else. (Remembered for the rest of the run: no other case here uses it.)
    void remembered_password_is_masked_as_a_path_segment() {
        velto::remember_secret(QStringLiteral("Rm3m b&r"));
        // A segment ends at a slash, "?", "#" or the end of the text. One extra letter before or
        // after the password makes it another segment, and a query value is no segment at all, so
        // the last three texts stay unchanged.
        const QList<std::pair<QString, QString>> cases = {
            {"http://h:8080/bob/Rm3m b&r/7", "http://h:8080/bob/***/7"},
            {"http://h:8080/bob/Rm3m%20b%26r/7.ts", "http://h:8080/bob/***/7.ts"},
            {"http://h/bob/Rm3m%20b%26r", "http://h/bob/***"},
            {"http://h/bob/Rm3m%20b%26r?x=1 and http://g/Rm3m%20b%26r#f", "http://h/bob/***?x=1 and http://g/***#f"},
            {"http://h/xRm3m%20b%26r/7", "http://h/xRm3m%20b%26r/7"},
            {"http://h/Rm3m%20b%26rx/7", "http://h/Rm3m%20b%26rx/7"},
            {"http://h/a?k=Rm3m%20b%26r", "http://h/a?k=Rm3m%20b%26r"},
        };
        for (const auto& [text, expected] : cases) {
            QCOMPARE(mask_credentials(text), expected);
            QCOMPARE(mask_credentials(expected), expected);
        }
    }

    // A playlist may write a password's escapes in lower case ("%2f") where its encoding has upper case; only
    // the escapes' digits match in either case, the password's own letters do not.
    void remembered_password_matches_escapes_in_either_case() {
        velto::remember_secret(QStringLiteral("Sl4sh/Pw:x"));
        // "/" and ":" encode to "%2F" and "%3A". The first three texts mix the case of these
        // escapes and must match; the last two change the case of a letter of the password itself
        // and must not.
        const QList<std::pair<QString, QString>> cases = {
            {"http://h/bob/Sl4sh%2FPw%3Ax/7", "http://h/bob/***/7"},
            {"http://h/bob/Sl4sh%2fPw%3ax/7", "http://h/bob/***/7"},
            {"http://h/bob/Sl4sh%2fPw%3Ax/7.ts", "http://h/bob/***/7.ts"},
            {"http://h/bob/sl4sh%2fPw%3ax/7", "http://h/bob/sl4sh%2fPw%3ax/7"},
            {"http://h/bob/Sl4sh%2fPW%3ax/7", "http://h/bob/Sl4sh%2fPW%3ax/7"},
        };
        for (const auto& [text, expected] : cases) {
            QCOMPARE(mask_credentials(text), expected);
            QCOMPARE(mask_credentials(expected), expected);
        }
    }

    // The words the path form is found by are never remembered as passwords: masked as segments, they would
    // hide the marker and leave the password after it in clear.
    void marker_words_are_not_remembered() {
        for (const QString& word : {QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")})
            velto::remember_secret(word);
        // "Mk3r" was not remembered, so nothing but the marker in the path can lead to it: if
        // "live" were masked as a segment, it would stay readable.
        QCOMPARE(mask_credentials(QStringLiteral("http://h/live/bob/Mk3r/1.ts")),
                 QStringLiteral("http://h/live/bob/***/1.ts"));
        QCOMPARE(mask_credentials(QStringLiteral("http://h/series/bob/Mk3r/2.mkv and http://h/movie/bob/Mk3r/3.mp4")),
                 QStringLiteral("http://h/series/bob/***/2.mkv and http://h/movie/bob/***/3.mp4"));
    }

    // Texts with runs of bars that are no stub (a plot, a rating line) come back unchanged, whatever the
    // length of the run.
    void mask_leaves_bar_runs_alone_data() {
        QTest::addColumn<QString>("text");
        // A stub needs three separators of three bars, nine in all, so a single run of up to eight
        // cannot be one.
        for (int n = 1; n <= 8; ++n) {
            const QString run(n, QLatin1Char('|'));
            QTest::addRow("Rating: %d bars", n) << QStringLiteral("Rating: ") + run;
            // Up to five bars a run holds one separator at most: two such runs make no stub.
            if (n <= 5) QTest::addRow("%d bars between words", n) << QStringLiteral("a %1 b %1 c").arg(run);
            QTest::addRow("%d bars alone", n) << run;
        }
    }
    void mask_leaves_bar_runs_alone() {
        QFETCH(QString, text);
        QCOMPARE(mask_credentials(text), text);
    }

    // A user name or password holding bars of its own never leaves the password readable, and the result
    // keeps the stub's four-field form with the server and the series id intact.
    void mask_stub_with_bars_in_credentials_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // "Z" and "Q" occur in the passwords alone, not in the users, the server or the id, so
        // finding either letter in the result means that part of a password was left. Seven users
        // with ten passwords give 70 rows.
        const QStringList users{"bob", "b|b", "b||", "|bob", "b|||c", "|||", "||||||||"};
        const QStringList passwords{"", "ZQ", "Z|", "|Z", "Z||Q", "Z|||Q", "Z||||Q", "Z|||||||Q", "|||||||", "|||Z|||"};
        for (const QString& u : users) {
            for (const QString& p : passwords)
                QTest::addRow("user '%s' password '%s'", qPrintable(u), qPrintable(p)) << u << p;
        }
    }
    void mask_stub_with_bars_in_credentials() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        // Bars in the values can hide where the user ends: user "b||" with password "|Z" gives
        // "b||||||Z", which can be split in several ways. So the checks below fix the server, the
        // mask and the id, and leave open what remains of the user.
        const QString stub = QStringLiteral("http://h:80|||%1|||%2|||42").arg(user, password);
        const QString masked = mask_credentials(stub);
        QVERIFY2(!masked.contains(QLatin1Char('Z')) && !masked.contains(QLatin1Char('Q')), qPrintable(masked));
        QVERIFY2(masked.startsWith(QStringLiteral("http://h:80|||")), qPrintable(masked));
        // The id is what follows the last separator, and the mask must stand directly before it,
        // even where the password is empty or consists of bars.
        QVERIFY2(masked.endsWith(QStringLiteral("|||***|||42")), qPrintable(masked));
        QCOMPARE(mask_credentials(masked), masked);
    }
};

QTEST_GUILESS_MAIN(TestChannel)
#include "test_channel.moc"
