/*
 * Turns raw catalogue values into the keys, ids, order and text that a detail page needs. The
 * functions are free-standing and share no state; apart from the local time zone used for dates, a
 * result depends only on the arguments. Ids and release dates both pass through detail_value_text,
 * which first asks detail_present, so an absent value becomes empty text and the caller moves on
 * to its fallback.
 */
#include "browser/detail_rules.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "playlist/xtream.h"

namespace velto {

QString stream_key(const Channel& item) {
    const QVariant id = item.stream_id();
    if (id.isValid() && !id.isNull()) {
        const bool is_text = id.typeId() == QMetaType::QString || id.typeId() == QMetaType::QByteArray;
        bool numeric = false;
        // Text ids skip the number test, so the text "0" is a usable key while a numeric 0 falls
        // through to the URL.
        const double number = is_text ? 0.0 : id.toDouble(&numeric);
        const QString text = is_text ? id.toString() : detail_value_text(id);
        if (!text.isEmpty() && !(numeric && number == 0.0)) return text;
    }
    QString url = item.url();
    url = url.left(url.indexOf(QLatin1Char('?')) < 0 ? url.size() : url.indexOf(QLatin1Char('?')));
    const qsizetype stub = url.indexOf(QStringLiteral("|||"));
    return stub < 0 ? url : url.left(stub);
}

std::optional<QString> series_stub_id(const QString& stub_url, const QString& server, const QString& username,
                                      const QString& password) {
    static const QString bars = QStringLiteral("|||");
    // The loader writes the credentials as typed: a password may end in bars or hold "|||" itself, and then
    // splitting finds the wrong fourth field, or five of them. Its own prefix is unambiguous.
    const QString account = normalize_server(server) + bars + username + bars + password + bars;
    // With password "p|" and id 7 the text ends in "p||||7": a split would give "|7" as the fourth
    // field, while removing the prefix leaves "7".
    if (stub_url.startsWith(account)) return stub_url.mid(account.size());
    const QStringList fields = stub_url.split(bars);
    if (fields.size() != 4) return std::nullopt;
    return fields[3];
}

namespace {

// The decimal digits of a name, leading zeros dropped ("" for no digits, i.e. 0); nullopt when the name holds a
// digit that is not a decimal digit.
std::optional<QString> season_number(const QString& name) {
    // Kept as text, so a long run of digits cannot overflow. Digits from the whole name run
    // together: "Season 1 Part 02" gives "102".
    QString digits;
    for (const char32_t c : name.toUcs4()) {
        const int value = QChar::digitValue(c);
        if (value < 0) continue;
        if (!QChar::isDigit(c)) return std::nullopt;
        // number_less relies on there being no leading zeros. "Season 0" and a name without digits
        // both end up as "".
        if (digits.isEmpty() && value == 0) continue;
        digits.append(QChar(u'0' + value));
    }
    return digits;
}

bool number_less(const QString& a, const QString& b) {
    // Without leading zeros the longer number is the larger, so "9" sorts before "10"; at equal
    // length text order is numeric order.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

QStringList order_season_names(const QStringList& names) {
    QList<std::pair<QString, QString>> keyed;  // (number, name)
    keyed.reserve(names.size());
    for (const QString& name : names) {
        const std::optional<QString> number = season_number(name);
        if (!number) {
            // One such name drops the keys collected so far, because numbered and unnumbered names
            // have no common order.
            QStringList plain = names;
            std::stable_sort(plain.begin(), plain.end(),
                             [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
            return plain;
        }
        keyed.append({*number, name});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return number_less(a.first, b.first); });
    QStringList out;
    out.reserve(keyed.size());
    for (const auto& entry : keyed) out.append(entry.second);
    return out;
}

QString type_word(const QString& stream_type) {
    if (stream_type.isEmpty()) return stream_type;
    return stream_type.left(1).toUpper() + stream_type.mid(1).toLower();
}

QString detail_value_text(const QVariant& value) {
    if (!detail_present(value)) return {};
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // The finite and size checks come before the cast, which is undefined for values
            // qint64 cannot hold. 7.0 becomes "7"; 7.5 goes on to the general format.
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
                return QString::number(static_cast<qint64>(number));
            return QString::number(number, 'g', 15);
        }
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return value.toString();
    }
}

QString detail_date_text(const QVariant& releasedate, qint64 added) {
    if (detail_present(releasedate)) {
        const QString text = detail_value_text(releasedate);
        if (!text.isEmpty()) return text;
    }
    // The local day can differ from the UTC day: 0 gives 1970-01-01 in UTC but 1969-12-31 west of
    // it.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(added, Qt::UTC).toLocalTime();
    if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999) return QStringLiteral("Unknown");
    return when.date().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace velto
