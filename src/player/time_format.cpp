#include "player/time_format.h"

namespace velto {

namespace {

struct Clock {
    qint64 hours;
    qint64 minutes;
    qint64 seconds;
};

// Times are added to 00:00:00 of a day, so they wrap at 24 hours and negative values count back from it.
Clock clock_of(qint64 ms) {
    constexpr qint64 day_ms = 24LL * 3600 * 1000;
    qint64 in_day = ms % day_ms;
    if (in_day < 0) in_day += day_ms;
    const qint64 total_s = in_day / 1000;
    return {total_s / 3600, (total_s / 60) % 60, total_s % 60};
}

QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

QString format_player_time(qint64 ms) {
    const Clock c = clock_of(ms);
    if (c.hours > 0) return QStringLiteral("%1:%2:%3").arg(c.hours).arg(two(c.minutes), two(c.seconds));
    return QStringLiteral("%1:%2").arg(two(c.minutes), two(c.seconds));
}

QString format_resume_time(qint64 ms) {
    const Clock c = clock_of(ms);
    if (c.hours > 0) return QStringLiteral("%1:%2:%3").arg(two(c.hours), two(c.minutes), two(c.seconds));
    return QStringLiteral("%1:%2").arg(two(c.minutes), two(c.seconds));
}

}  // namespace velto
