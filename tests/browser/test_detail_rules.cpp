/*
 * Checks the rules that turn raw catalogue values into the keys and texts of a detail view: stream
 * keys, series ids cut from stub addresses, season order, type words, values and dates. The larger
 * rules are tables, with a _data slot that fills rows and a slot of the same name that runs once
 * for each. They call free functions and share no members. The zone test at the end changes TZ for
 * the whole process and leaves it at UTC, so a slot added after it would no longer run in the
 * machine's own zone.
 */
#include <QTest>
#include <QTimeZone>

#include "browser/detail_rules.h"

using namespace velto;

// Lets std::optional<QString> serve as the type of a test column. The macro has to stand outside
// any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestDetailRules : public QObject {
    Q_OBJECT
private slots:
    // The key is the id if there is one, otherwise the address cut at "?" and at "|||". The
    // address is not masked here, unlike the progress key of the browse tests.
    void stream_key_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("stream_id");
        QTest::addColumn<QString>("key");

        const QString movie = QStringLiteral("http://h:8080/movie/user/secret/77.mkv");
        QTest::newRow("number id") << movie << QVariant(qint64(77)) << "77";
        QTest::newRow("text id") << movie << QVariant(QStringLiteral("ab-7")) << "ab-7";
        // Text counts as an id unless it is empty, so "0" is kept, while the number 0 below means
        // no id.
        QTest::newRow("text zero is an id") << movie << QVariant(QStringLiteral("0")) << "0";
        // An id read as a double must give the same key as the whole number, without a fraction or
        // an exponent.
        QTest::newRow("fractionless double id") << movie << QVariant(1000002.0) << "1000002";
        QTest::newRow("number zero: the URL") << movie << QVariant(qint64(0)) << movie;
        QTest::newRow("double zero: the URL") << movie << QVariant(0.0) << movie;
        QTest::newRow("empty text: the URL") << movie << QVariant(QString()) << movie;
        QTest::newRow("absent: the URL") << movie << QVariant() << movie;
        QTest::newRow("query cut") << movie + QStringLiteral("?token=1|||x") << QVariant() << movie;
        QTest::newRow("stub cut") << "http://h|||user|||secret|||12" << QVariant() << "http://h";
        QTest::newRow("query before stub") << "http://h/a?b|||c" << QVariant() << "http://h/a";
    }

    void stream_key() {
        QFETCH(QString, url);
        QFETCH(QVariant, stream_id);
        QFETCH(QString, key);
        const Channel item(QStringLiteral("Item"), url, QStringLiteral("G"), std::nullopt, QStringLiteral("movie"), 0,
                           stream_id);
        QCOMPARE(velto::stream_key(item), key);
    }

    // Entries of the signed-in account give whatever follows its own fields, whatever bars the password or the
    // id hold; any other text needs exactly four fields.
    void series_stub_id_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<std::optional<QString>>("id");
        // Wraps the text so that id("") means an id that is present but empty, which differs from
        // none.
        const auto id = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        const std::optional<QString> none;
        QTest::newRow("four") << "http://h|||u|||p|||42"
                              << "p" << id("42");
        QTest::newRow("empty id") << "http://h|||u|||p|||"
                                  << "p" << id("");
        QTest::newRow("number forms kept as written") << "http://h|||u|||p|||7.0"
                                                      << "p" << id("7.0");
        QTest::newRow("password ending in a bar") << "http://h|||u|||pa||||42"
                                                  << "pa|" << id("42");
        QTest::newRow("password ending in two bars") << "http://h|||u|||pa|||||42"
                                                     << "pa||" << id("42");
        QTest::newRow("password holding bars") << "http://h|||u|||p|||a|||42"
                                               << "p|||a" << id("42");
        // Once the account's fields are removed, the rest is the id as it stands, bars included.
        QTest::newRow("id holding bars") << "http://h|||u|||p|||4|||2"
                                         << "p" << id("4|||2");
        QTest::newRow("another account, four fields") << "http://other|||v|||q|||42"
                                                      << "p" << id("42");
        // With five fields of an unknown account, nothing tells which bars belong to the password,
        // so there is no answer.
        QTest::newRow("another account, five fields") << "http://other|||v|||q|||a|||42"
                                                      << "p" << none;
        QTest::newRow("three") << "http://h|||u|||42"
                               << "p" << none;
        QTest::newRow("the account's fields without the last bars") << "http://h|||u|||p"
                                                                    << "p" << none;
        QTest::newRow("plain URL") << "http://h/series/u/p/42.mp4"
                                   << "p" << none;
    }

    void series_stub_id() {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(std::optional<QString>, id);
        // The server as typed: the entry holds it normalised.
        QCOMPARE(velto::series_stub_id(url, QStringLiteral("h//"), QStringLiteral("u"), password), id);
    }

    void season_order_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("numbers, not text")
            << QStringList{"Season 10", "Season 2", "Season 1"} << QStringList{"Season 1", "Season 2", "Season 10"};
        // A name without digits has no number and sorts ahead of all numbered ones.
        QTest::newRow("no digits first") << QStringList{"Season 2", "Specials", "Season 1"}
                                         << QStringList{"Specials", "Season 1", "Season 2"};
        // "3 B" and "03 A" both have the number 3 and stay in the given order, so the sort must be
        // stable. "Season 0" does have a number and therefore follows "Extras".
        QTest::newRow("equal numbers keep server order")
            << QStringList{"Season 3 B", "Season 1", "Season 03 A", "Extras", "Season 0"}
            << QStringList{"Extras", "Season 0", "Season 1", "Season 3 B", "Season 03 A"};
        // The digits 1 and 2 join to 12, which is more than 3.
        QTest::newRow("all digits of a name form its number")
            << QStringList{"Season 1 Part 2", "Season 3"} << QStringList{"Season 3", "Season 1 Part 2"};
        // The value doesn't fit a 64-bit integer, so a plain conversion would overflow or fail and
        // misplace the name.
        QTest::newRow("numbers beyond 64 bits") << QStringList{"Season 123456789012345678901234", "Season 9"}
                                                << QStringList{"Season 9", "Season 123456789012345678901234"};
        QTest::newRow("other scripts' decimal digits") << QStringList{"Season ١٠", "Season 2"}  // Arabic-Indic 10
                                                       << QStringList{"Season 2", "Season ١٠"};
        // The superscript is a digit but not a decimal one. A single such name puts the whole list
        // in text order, which is why "Season 10" comes before "Season 2" here.
        QTest::newRow("superscript digit: plain text order")
            << QStringList{"Season 10", "Season ²", "Season 2"} << QStringList{"Season 10", "Season 2", "Season ²"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }

    void season_order() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, ordered);
        QCOMPARE(order_season_names(given), ordered);
    }

    void type_word_upper_first_lower_rest() {
        QCOMPARE(type_word(QStringLiteral("movie")), QStringLiteral("Movie"));
        QCOMPARE(type_word(QStringLiteral("series_stub")), QStringLiteral("Series_stub"));
        QCOMPARE(type_word(QStringLiteral("LIVE")), QStringLiteral("Live"));
        // Empty text has no first letter to raise and must come back empty.
        QCOMPARE(type_word(QString()), QString());
    }

    void detail_values_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << QVariant() << false << "";
        QTest::newRow("null") << QVariant::fromValue(nullptr) << false << "";
        // Absent and empty values both give empty text, so only detail_present can tell them
        // apart.
        QTest::newRow("empty text counts") << QVariant(QString()) << true << "";
        QTest::newRow("text") << QVariant(QStringLiteral("7.5")) << true << "7.5";
        // Whole doubles lose their fraction: 8.0 is written "8", while 6.4 stays as it is.
        QTest::newRow("whole number") << QVariant(8.0) << true << "8";
        QTest::newRow("fraction") << QVariant(6.4) << true << "6.4";
        QTest::newRow("integer") << QVariant(qint64(9)) << true << "9";
    }

    void detail_values() {
        QFETCH(QVariant, value);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QCOMPARE(detail_present(value), present);
        QCOMPARE(detail_value_text(value), text);
    }

    void detail_date() {
        // A release date is shown as the server wrote it, whatever its form.
        QCOMPARE(detail_date_text(QStringLiteral("17/05/1999"), 86400), QStringLiteral("17/05/1999"));
        // Without one, the added time as a local date; 0 is the first day of 1970 in UTC (the day before west of it).
        const QString epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().date().toString(Qt::ISODate);
        // Empty text counts as no release date here, although detail_present treats it as present.
        for (const QVariant& none : {QVariant(), QVariant::fromValue(nullptr), QVariant(QString())})
            QCOMPARE(detail_date_text(none, 0), epoch);
        QVERIFY(epoch == QStringLiteral("1970-01-01") || epoch == QStringLiteral("1969-12-31"));
        // Noon is taken in local time, so converting back to a local date gives 4 March whatever
        // zone the machine is in.
        const qint64 noon = QDateTime(QDate(2021, 3, 4), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch();
        QCOMPARE(detail_date_text(QVariant(), noon), QStringLiteral("2021-03-04"));
        // A time that is no calendar date.
        QCOMPARE(detail_date_text(QVariant(), std::numeric_limits<qint64>::max()), QStringLiteral("Unknown"));
        QCOMPARE(detail_date_text(QVariant(), std::numeric_limits<qint64>::min()), QStringLiteral("Unknown"));
    }

    void detail_date_in_a_zone_west_of_utc() {
        // Setting the variable is not enough: tzset makes the C library read it again.
        qputenv("TZ", "America/New_York");
        tzset();
        // Second 0 is 19:00 on 31 December in New York, five hours behind UTC.
        QCOMPARE(detail_date_text(QVariant(), 0), QStringLiteral("1969-12-31"));
        // The same input must now give the next day, which shows that the zone is looked up anew
        // and not kept from the first call.
        qputenv("TZ", "UTC");
        tzset();
        QCOMPARE(detail_date_text(QVariant(), 0), QStringLiteral("1970-01-01"));
    }
};

QTEST_GUILESS_MAIN(TestDetailRules)
#include "test_detail_rules.moc"
