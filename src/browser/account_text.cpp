/*
 * Turns the "user_info" object of the account data into the texts shown for a playlist's expiry.
 * user_info_of() finds the object, read_expiry() sorts its "exp_date" into one of three kinds, and
 * two public functions word that result differently, one for the dialog's value and one for the
 * home page's line. Missing data and an unreadable date lead to a fallback text or nullopt, not to
 * an error.
 */
#include "browser/account_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace velto {

namespace {

enum class ExpiryKind { Unlimited, Date, Unreadable };

struct Expiry {
    ExpiryKind kind = ExpiryKind::Unlimited;
    QString date;
};

// An empty array counts as an object without fields, which later reads as unlimited and "Active";
// nullopt is for data where the object is missing or of another type.
std::optional<QJsonObject> user_info_of(const QJsonValue& account_data) {
    const QJsonValue info = account_data.toObject().value(QLatin1String("user_info"));
    // PHP panels write an empty object as [], as every answer is read.
    if (info.isArray() && info.toArray().isEmpty()) return QJsonObject();
    if (!info.isObject()) return std::nullopt;
    return info.toObject();
}

// A number must have no fraction, and a string must be a base-10 integer once trimmed:
// 1700000000.0 and " 1700000000 " pass, while 1.5 and the string "1.5" give nullopt.
std::optional<qint64> whole_seconds(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Beyond ±2^53 a double no longer tells whole numbers apart; such a date is meaningless anyway.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok, 10);
        if (ok) return seconds;
    }
    return std::nullopt;
}

Expiry read_expiry(const QJsonObject& user_info) {
    const QJsonValue exp = user_info.value(QLatin1String("exp_date"));
    // No date means no limit. A string of blanks is not empty, so it goes on to whole_seconds()
    // and ends as unreadable.
    if (exp.isUndefined() || exp.isNull()) return {};
    if (exp.isString() && (exp.toString().isEmpty() || exp.toString() == QLatin1String("null"))) return {};

    const std::optional<qint64> seconds = whole_seconds(exp);
    if (!seconds) return {ExpiryKind::Unreadable, {}};
    // The day depends on the machine's time zone: 1700000000 is 2023-11-14 22:13 in UTC, yet
    // already 2023-11-15 in a zone two hours ahead.
    const QDate date = QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime).date();
    // A four-digit year, as the form promises; anything outside is not a usable date.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return {ExpiryKind::Unreadable, {}};
    return {ExpiryKind::Date, date.toString(QStringLiteral("yyyy-MM-dd"))};
}

// Numbers are printed with up to 17 significant digits, so 1 becomes "1". Null, booleans and other
// types fall back to "Active" like an absent field, while an empty string is kept.
QString status_of(const QJsonObject& user_info) {
    const QJsonValue status = user_info.value(QLatin1String("status"));
    if (status.isString()) return status.toString();
    if (status.isDouble()) return QString::number(status.toDouble(), 'g', 17);
    return QStringLiteral("Active");
}

}  // namespace

QString account_expiry_value(const std::optional<QJsonValue>& account_data) {
    if (!account_data) return QStringLiteral("N/A");
    const std::optional<QJsonObject> user_info = user_info_of(*account_data);
    if (!user_info) return QStringLiteral("N/A");
    const Expiry expiry = read_expiry(*user_info);
    switch (expiry.kind) {
        case ExpiryKind::Unlimited:
            return QStringLiteral("Unlimited");
        case ExpiryKind::Date:
            return expiry.date;
        case ExpiryKind::Unreadable:
            break;
    }
    return QStringLiteral("N/A");
}

std::optional<QString> expiry_label_text(const QJsonValue& account_data) {
    const std::optional<QJsonObject> user_info = user_info_of(account_data);
    if (!user_info) return std::nullopt;
    const QString status = status_of(*user_info);
    const Expiry expiry = read_expiry(*user_info);
    switch (expiry.kind) {
        case ExpiryKind::Unlimited:
            return QStringLiteral("Status: %1 (Unlimited)").arg(status);
        case ExpiryKind::Date:
            return QStringLiteral("Current playlist expires: %1").arg(expiry.date);
        case ExpiryKind::Unreadable:
            break;
    }
    return QStringLiteral("Status: %1").arg(status);
}

QString expiry_unknown_text() { return QStringLiteral("Current playlist expires: Loading..."); }

}  // namespace velto
