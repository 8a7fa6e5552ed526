/*
 * Checks how an account answer in JSON turns into two texts: the expiry value from
 * account_expiry_value and the label from expiry_label_text. Each row of texts_data() holds an
 * answer and both expected texts; account_from() parses the answer and texts() compares the
 * results. The expected dates hold only in the Tokyo time zone, which initTestCase() sets before
 * the rows run. The strings "<absent>" and "<unchanged>" stand for empty optionals, since the
 * columns hold plain strings.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <ctime>

#include "browser/account_text.h"

using namespace velto;

namespace {

// "<absent>" stands for no account data at all (no load has completed).
std::optional<QJsonValue> account_from(const QString& json) {
    if (json == QLatin1String("<absent>")) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // The document is wrapped as a value of its own kind, so a row can also pass a top-level
    // array. Text that parses to neither kind ends as a JSON null, which is still a present value,
    // unlike nullopt.
    if (doc.isObject()) return QJsonValue(doc.object());
    if (doc.isArray()) return QJsonValue(doc.array());
    return QJsonValue();
}

}  // namespace

class TestAccountText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // 1700000000 is 2023-11-14 22:13:20 UTC but already 2023-11-15 in Tokyo: the dates must be local.
        qputenv("TZ", "Asia/Tokyo");
        // Makes the C library read the new TZ, as it may already have loaded another zone.
        tzset();
        // Stops the run here if the zone did not take effect; otherwise the date rows would fail
        // as if the conversion were wrong.
        QCOMPARE(QDateTime::fromSecsSinceEpoch(1700000000, Qt::LocalTime).date(), QDate(2023, 11, 15));
    }

    void texts_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("dialog_value");
        QTest::addColumn<QString>("home_label");  // "<unchanged>": the label keeps its text

        const QString unchanged = QStringLiteral("<unchanged>");
        // Answers without a usable user_info: the value is N/A and the label function returns
        // nothing, so the label stays as it is.
        QTest::newRow("no load yet") << "<absent>"
                                     << "N/A" << unchanged;
        QTest::newRow("empty answer") << "{}"
                                      << "N/A" << unchanged;
        // The status here lies outside user_info, so it must not reach the label.
        QTest::newRow("auth error map") << R"({"error":"AUTH_FAILED","status":"Banned"})"
                                        << "N/A" << unchanged;
        QTest::newRow("invalid response map") << R"({"error":"INVALID_RESPONSE","text":"<html>"})"
                                              << "N/A" << unchanged;
        QTest::newRow("user_info not an object") << R"({"user_info":"Active"})"
                                                 << "N/A" << unchanged;
        QTest::newRow("array answer") << R"([{"user_info":{}}])"
                                      << "N/A" << unchanged;
        // A list with entries is refused even though its first entry holds a valid date; only the
        // empty list further down passes as an object.
        QTest::newRow("user_info a list") << R"({"user_info":[{"exp_date":"1700000000"}]})"
                                          << "N/A" << unchanged;

        // Readable dates: both texts show the day, and the status plays no part, not even
        // "Expired".
        QTest::newRow("date as text") << R"({"user_info":{"exp_date":"1700000000","status":"Active"}})"
                                      << "2023-11-15"
                                      << "Current playlist expires: 2023-11-15";
        QTest::newRow("date as number") << R"({"user_info":{"exp_date":1700000000,"status":"Expired"}})"
                                        << "2023-11-15"
                                        << "Current playlist expires: 2023-11-15";
        // 1735660000 is 2024-12-31 15:46:40 UTC, which is 00:46:40 on 2025-01-01 in Tokyo, so a
        // UTC conversion would also give the wrong year.
        QTest::newRow("date, no status") << R"({"user_info":{"exp_date":"1735660000"}})"
                                         << "2025-01-01"
                                         << "Current playlist expires: 2025-01-01";
        QTest::newRow("date text with blanks") << R"({"user_info":{"exp_date":" 1700000000 "}})"
                                               << "2023-11-15"
                                               << "Current playlist expires: 2023-11-15";
        // Zero is a real date, not a mark for an account without end.
        QTest::newRow("epoch zero text") << R"({"user_info":{"exp_date":"0"}})"
                                         << "1970-01-01"
                                         << "Current playlist expires: 1970-01-01";

        // No expiry given, whether as the text "null", empty text, a JSON null or a missing key:
        // the account counts as unlimited. A missing status reads as Active.
        QTest::newRow("null text") << R"({"user_info":{"exp_date":"null","status":"Active"}})"
                                   << "Unlimited"
                                   << "Status: Active (Unlimited)";
        QTest::newRow("empty text") << R"({"user_info":{"exp_date":"","status":"Trial"}})"
                                    << "Unlimited"
                                    << "Status: Trial (Unlimited)";
        QTest::newRow("json null") << R"({"user_info":{"exp_date":null,"status":"Active"}})"
                                   << "Unlimited"
                                   << "Status: Active (Unlimited)";
        QTest::newRow("absent, no status") << R"({"user_info":{}})"
                                           << "Unlimited"
                                           << "Status: Active (Unlimited)";
        QTest::newRow("empty object written as []") << R"({"user_info":[]})"
                                                    << "Unlimited"
                                                    << "Status: Active (Unlimited)";

        // An expiry that is present but unreadable must not pass as unlimited: the value is N/A
        // and the label shows the status alone.
        QTest::newRow("words") << R"({"user_info":{"exp_date":"soon","status":"Banned"}})"
                               << "N/A"
                               << "Status: Banned";
        QTest::newRow("NULL is not null") << R"({"user_info":{"exp_date":"NULL"}})"
                                          << "N/A"
                                          << "Status: Active";
        QTest::newRow("decimal text") << R"({"user_info":{"exp_date":"1700000000.5"}})"
                                      << "N/A"
                                      << "Status: Active";
        QTest::newRow("fractional number") << R"({"user_info":{"exp_date":1700000000.5,"status":"Active"}})"
                                           << "N/A"
                                           << "Status: Active";
        // Exceeds the signed 64-bit maximum, 9223372036854775807, so it cannot be read as a 64-bit
        // count of seconds.
        QTest::newRow("too large") << R"({"user_info":{"exp_date":"99999999999999999999"}})"
                                   << "N/A"
                                   << "Status: Active";
        // Fits in 64 bits, but lies more than 31000 years after 1970.
        QTest::newRow("beyond year 9999") << R"({"user_info":{"exp_date":"999999999999"}})"
                                          << "N/A"
                                          << "Status: Active";
        // If true were converted to the number 1, this row would show 1970-01-01.
        QTest::newRow("boolean") << R"({"user_info":{"exp_date":true,"status":"Active"}})"
                                 << "N/A"
                                 << "Status: Active";
    }

    void texts() {
        QFETCH(QString, account);
        QFETCH(QString, dialog_value);
        QFETCH(QString, home_label);

        const std::optional<QJsonValue> data = account_from(account);
        QCOMPARE(account_expiry_value(data), dialog_value);

        // expiry_label_text takes a plain value, so missing data is passed as a JSON null;
        // account_expiry_value above gets the optional itself.
        const std::optional<QString> label = expiry_label_text(data.value_or(QJsonValue()));
        QCOMPARE(label.value_or(QStringLiteral("<unchanged>")), home_label);
    }
};

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestAccountText)
#include "test_account_text.moc"
