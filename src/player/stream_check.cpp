/*
 * Sends a small HTTP request and reports from the head of the answer whether the address responds.
 * Headers, the end of the request and a deadline can each decide; whichever comes first goes
 * through _conclude, which ends the request and emits the result. A set _reply means a check is
 * running, and the handlers return at once without it.
 */
#include "player/stream_check.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace velto {

StreamCheck::StreamCheck(QObject* parent)
    : QObject(parent), _manager(new QNetworkAccessManager(this)), _deadline(new QTimer(this)) {
    _deadline->setSingleShot(true);
    connect(_deadline, &QTimer::timeout, this,
            [this] { _conclude(false, QStringLiteral("No answer within %1ms").arg(_timeout_ms)); });
}

StreamCheck::~StreamCheck() { cancel(); }

bool StreamCheck::applies_to(const QString& url) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // From Qt 6.7 the engine opens media on a thread of its own; the window cannot freeze there.
    Q_UNUSED(url);
    return false;
#else
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
#endif
}

void StreamCheck::start(const QString& url, int timeout_ms) {
    cancel();
    _timeout_ms = timeout_ms;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Range", "bytes=0-0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This timeout concerns a transfer without activity; the timer below limits the whole check,
    // redirects included.
    request.setTransferTimeout(timeout_ms);
    _reply = _manager->get(request);
    // A live channel never finishes its body, so the answer's head is what decides.
    connect(_reply, &QNetworkReply::metaDataChanged, this, &StreamCheck::_on_headers);
    connect(_reply, &QNetworkReply::finished, this, &StreamCheck::_on_finished);
    _deadline->start(timeout_ms);
}

void StreamCheck::cancel() {
    _deadline->stop();
    if (!_reply) return;
    QNetworkReply* reply = _reply;
    // Cleared and disconnected before the abort, because abort() emits finished() at once and
    // _on_finished would then report a result for a cancelled check.
    _reply.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void StreamCheck::_on_headers() {
    if (!_reply) return;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    const int code = status.toInt();
    if (code >= 300 && code < 400) return;  // a redirect being followed
    if (code >= 400) {
        _conclude(false, QStringLiteral("HTTP status %1").arg(code));
    } else {
        _conclude(true, {});
    }
}

void StreamCheck::_on_finished() {
    if (!_reply) return;
    if (_reply->error() != QNetworkReply::NoError) {
        const int code = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        _conclude(false, code >= 400 ? QStringLiteral("HTTP status %1").arg(code) : _reply->errorString());
        return;
    }
    _on_headers();
    // _on_headers may have concluded and cleared _reply. If it did not, the request ended without
    // an error and counts as an answer.
    if (_reply) _conclude(true, {});
}

void StreamCheck::_conclude(bool ok, const QString& error) {
    // The check is over before the signal goes out, so a receiver can call start() again from its
    // slot.
    cancel();
    emit finished(ok, error);
}

}  // namespace velto
