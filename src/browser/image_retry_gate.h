#pragma once

#include <QHash>
#include <QString>

namespace velto {

// Remembers image addresses whose last fetch failed, so a painter that repaints an item many times a second
// asks for such an address again only once per interval instead of at every paint.
class ImageRetryGate {
public:
    static constexpr qint64 default_interval_ms = 30000;

    explicit ImageRetryGate(qint64 interval_ms = default_interval_ms) : interval_ms_(interval_ms) {}

    // Whether `url` may be fetched at `now_ms` (a monotonic clock): never failed, or failed at least one
    // interval ago.
    [[nodiscard]] bool may_request(const QString& url, qint64 now_ms) const;
    // The outcome of a fetch that ended at `now_ms`; a success forgets earlier failures.
    void record(const QString& url, bool ok, qint64 now_ms);

    [[nodiscard]] qint64 interval_ms() const { return interval_ms_; }
    void set_interval_for_testing(qint64 interval_ms) { interval_ms_ = interval_ms; }

private:
    qint64 interval_ms_;
    QHash<QString, qint64> failed_at_;
};

}  // namespace velto
