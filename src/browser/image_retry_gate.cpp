/*
 * Keeps the latest failure time per address: with the default interval, a failure at 1000 ms holds
 * requests back until 31000 ms.
 */
#include "browser/image_retry_gate.h"

namespace velto {

bool ImageRetryGate::may_request(const QString& url, qint64 now_ms) const {
    const auto it = failed_at_.constFind(url);
    return it == failed_at_.constEnd() || now_ms - *it >= interval_ms_;
}

void ImageRetryGate::record(const QString& url, bool ok, qint64 now_ms) {
    if (ok)
        failed_at_.remove(url);
    else
        failed_at_.insert(url, now_ms);
}

}  // namespace velto
