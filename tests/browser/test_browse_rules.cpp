// Widget-free rules of browsing: the stored favorites and recently viewed lists, progress bars, the retry gate
// for failing image addresses.
#include <QJsonObject>
#include <QTest>

#include "browser/image_retry_gate.h"
#include "browser/marked_lists.h"

using namespace velto;

namespace {

// Same server, user and id as kMasked, with the password still in clear, so the two stand for one
// item once masked. kOther is a different item that is already masked and must come through
// unchanged.
const QString kClear = QStringLiteral("http://h:8080/movie/user/secret/1.mkv");
const QString kMasked = QStringLiteral("http://h:8080/movie/user/***/1.mkv");
const QString kOther = QStringLiteral("http://h:8080/live/user/***/7.ts");

}  // namespace

// Every rule is called with plain values, and times are passed in as numbers, so nothing here
// needs a window or a real wait. A slot whose name has a _data partner runs once per row of that
// partner.
class TestBrowseRules : public QObject {
    Q_OBJECT
private slots:
    // The flag is expected to be true as soon as the result differs from the stored list, whether
    // by masking, by a dropped repeat or by the cut to 50.
    void stored_recently_viewed_is_masked_deduplicated_and_capped_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changed");

        QTest::newRow("already masked") << QStringList{kMasked, kOther} << QStringList{kMasked, kOther} << false;
        QTest::newRow("clear form masked") << QStringList{kOther, kClear} << QStringList{kOther, kMasked} << true;
        // kClear masks to kMasked, which also stands third. The first place wins, so the result
        // starts with kMasked and the later copy goes.
        QTest::newRow("clear and masked collapse at the first place")
            << QStringList{kClear, kOther, kMasked} << QStringList{kMasked, kOther} << true;
        QTest::newRow("masked then clear") << QStringList{kMasked, kClear} << QStringList{kMasked} << true;
        // The 60 addresses are distinct and already masked, so the cap is the only thing that can
        // set the flag. Items 0 to 49 stay, since the front of the list is the recent end.
        QStringList many;
        for (int i = 0; i < 60; ++i) many << QStringLiteral("http://h/movie/u/***/%1.mp4").arg(i);
        QTest::newRow("more than 50 stored") << many << many.first(50) << true;
        QTest::newRow("empty") << QStringList{} << QStringList{} << false;
    }

    void stored_recently_viewed_is_masked_deduplicated_and_capped() {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, changed);
        // Starts as the opposite of what is expected, so a reader that left the flag untouched
        // would fail in both directions.
        bool was_changed = !changed;
        QCOMPARE(read_recently_viewed(stored, &was_changed), expected);
        QCOMPARE(was_changed, changed);
    }

    void stored_favorites_are_masked() {
        bool changed = false;
        QCOMPARE(read_favorites({kClear, kOther}, &changed), (QSet<QString>{kMasked, kOther}));
        QVERIFY(changed);
        // The flag is still true from the call before, so this also checks that clean input resets
        // it to false.
        QCOMPARE(read_favorites({kMasked, kOther}, &changed), (QSet<QString>{kMasked, kOther}));
        QVERIFY(!changed);
        // Both forms collapse to one key that was already stored, yet the flag must be true
        // because the stored list held a clear form.
        QCOMPARE(read_favorites({kMasked, kClear}, &changed), (QSet<QString>{kMasked}));
        QVERIFY(changed);
    }

    void recently_viewed_moves_to_the_front_and_keeps_fifty() {
        QStringList list;
        // Adds "0" to "50", which is 51 different keys with the newest in front: 50, 49, down to
        // 1.
        for (int i = 0; i < 51; ++i) list = with_recently_viewed(list, QString::number(i));
        QCOMPARE(list.size(), 50);
        QCOMPARE(list.first(), QStringLiteral("50"));
        QVERIFY(!list.contains(QStringLiteral("0")));  // the first one played dropped out
        // "25" is already in the list, so it moves instead of being added: the size stays 50 and
        // the former first entry slides to index 1.
        list = with_recently_viewed(list, QStringLiteral("25"));
        QCOMPARE(list.size(), 50);
        QCOMPARE(list.first(), QStringLiteral("25"));
        QCOMPARE(list.count(QStringLiteral("25")), 1);
        QCOMPARE(list[1], QStringLiteral("50"));
    }

    void progress_key_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("stream_id");
        QTest::addColumn<QString>("expected");

        QTest::newRow("number id") << kClear << QVariant(42) << "42";
        QTest::newRow("text id") << kClear << QVariant(QStringLiteral("ep7")) << "ep7";
        // The number 0 counts as no id, so the key falls back to the address, masked because
        // kClear holds the password.
        QTest::newRow("zero id uses the masked url") << kClear << QVariant(0) << kMasked;
        QTest::newRow("no id") << kClear + "?token=1" << QVariant() << kMasked;
        QTest::newRow("empty text id") << kClear << QVariant(QString()) << kMasked;
        // Cutting at the first "|||" leaves just the server, so no user or password reaches the
        // key.
        QTest::newRow("series stub cut before the bars")
            << "http://h:8080|||user|||secret|||12" << QVariant() << "http://h:8080";
    }

    void progress_key() {
        QFETCH(QString, url);
        QFETCH(QVariant, stream_id);
        QFETCH(QString, expected);
        const Channel record(QStringLiteral("n"), url, QStringLiteral("g"), std::nullopt, QStringLiteral("movie"), 0,
                             stream_id);
        // The qualifier is needed: inside the class the plain name finds this slot, not the free
        // function.
        QCOMPARE(velto::progress_key(record), expected);
    }

    void progress_data() {
        QTest::addColumn<QJsonValue>("entry");  // undefined: no entry
        QTest::addColumn<bool>("watched");
        QTest::addColumn<double>("expected");  // -1: nothing drawn

        const auto saved = [](double pos, double duration) {
            return QJsonValue(QJsonObject{{"pos", pos}, {"duration", duration}});
        };
        QTest::newRow("nothing") << QJsonValue(QJsonValue::Undefined) << false << -1.0;
        QTest::newRow("30 of 120 minutes") << saved(1800000, 7200000) << false << 0.25;
        // 9000000 / 7200000 is 1.25, held down to a full bar.
        QTest::newRow("beyond the end") << saved(9000000, 7200000) << false << 1.0;
        // There is nothing to divide by, so a saved position without a duration draws a full bar.
        QTest::newRow("duration unknown") << saved(600000, 0) << false << 1.0;
        QTest::newRow("bare position of an older file") << QJsonValue(600000) << false << 1.0;
        QTest::newRow("zero entry counts as none") << QJsonValue(0) << false << -1.0;
        QTest::newRow("empty entry counts as none") << QJsonValue(QJsonObject()) << false << -1.0;
        QTest::newRow("watched without a position") << QJsonValue(QJsonValue::Undefined) << true << 1.0;
        // The saved position wins over the watched mark: 1800000 / 7200000 gives 0.25, not a full
        // bar.
        QTest::newRow("watched with a position") << saved(1800000, 7200000) << true << 0.25;
        // A missing pos reads as 0, and 0 / 100 gives a value of 0.0, which differs from having no
        // value at all.
        QTest::newRow("missing pos") << QJsonValue(QJsonObject{{"duration", 100}}) << false << 0.0;
    }

    void progress() {
        QFETCH(QJsonValue, entry);
        QFETCH(bool, watched);
        QFETCH(double, expected);
        // The entry "other" and the watched key "41" below are decoys: if the lookup ignored the
        // key "42", the rows that expect no value would get one.
        QJsonObject resume{{"other", 5000}};
        if (!entry.isUndefined()) resume.insert(QStringLiteral("42"), entry);
        const QSet<QString> watched_set = watched ? QSet<QString>{"42"} : QSet<QString>{"41"};
        const std::optional<double> got = item_progress(QStringLiteral("42"), watched_set, resume);
        if (expected < 0) {
            QVERIFY(!got.has_value());
        } else {
            QVERIFY(got.has_value());
            QCOMPARE(*got, expected);
        }
    }

    void failing_address_is_asked_again_once_per_interval() {
        ImageRetryGate gate;
        QCOMPARE(gate.interval_ms(), 30000);
        const QString a = QStringLiteral("http://h/a.png");
        const QString b = QStringLiteral("http://h/b.png");
        QVERIFY(gate.may_request(a, 0));
        gate.record(a, false, 1000);
        QVERIFY(!gate.may_request(a, 1001));
        // The failure at 1000 blocks the address until 1000 + 30000 = 31000. One millisecond
        // earlier is refused, and 31000 itself is allowed.
        QVERIFY(!gate.may_request(a, 30999));
        QVERIFY(gate.may_request(b, 1001));  // per address
        QVERIFY(gate.may_request(a, 31000));
        gate.record(a, false, 31000);  // failed again: another whole interval
        // The interval counts from the latest failure: 31000 + 30000 = 61000, so 60000 is still
        // too early.
        QVERIFY(!gate.may_request(a, 60000));
        gate.record(a, true, 61000);  // a success forgets the failures
        QVERIFY(gate.may_request(a, 61001));
    }
};

// The rules need no GUI application, so the test also runs without a display. The .moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBrowseRules)
#include "test_browse_rules.moc"
