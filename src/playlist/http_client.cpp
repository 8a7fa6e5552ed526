#include "playlist/http_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QTimer>

#include "playlist/channel.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <memory>

namespace velto {

namespace {

// One manager per thread: creating a manager (and its internal HTTP thread) per request would cost more
// than a small request itself, and a kept manager reuses keep-alive connections for the six API calls.
// QThreadStorage deletes it when the thread finishes, before the thread's event dispatcher goes away.
QNetworkAccessManager& thread_manager() {
    static QThreadStorage<QNetworkAccessManager*> storage;
    if (!storage.hasLocalData()) {
        auto* nam = new QNetworkAccessManager;
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        storage.setLocalData(nam);
    }
    return *storage.localData();
}

// A hostile Content-Length must not make us allocate gigabytes up front.
constexpr qint64 max_reserve = qint64(256) * 1024 * 1024;

// Large answers (catalogue lists reach hundreds of MB) are written into memory the process has never
// touched; backing it with huge pages makes that many times cheaper than one fault per 4 KiB page.
void prefer_huge_pages([[maybe_unused]] QByteArray& buffer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = 2u << 20;
    if (buffer.capacity() < qsizetype(4 * huge)) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + static_cast<std::uintptr_t>(buffer.capacity())) & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

QString masked(const QUrl& url) { return mask_credentials(url.toString(QUrl::FullyEncoded)); }

// Qt's own error texts may carry the URL in a decoded form that the mask cannot recognise; replace every
// form of it with the masked, encoded form before anything else sees the text.
QString scrub(QString text, const QList<QUrl>& urls) {
    for (const QUrl& u : urls) {
        const QString safe = masked(u);
        const QString encoded = u.toString(QUrl::FullyEncoded);
        for (const QString& s :
             {encoded, u.toString(QUrl::PrettyDecoded), QUrl::fromPercentEncoding(encoded.toUtf8())}) {
            if (!s.isEmpty()) text.replace(s, safe);
        }
    }
    return mask_credentials(text);
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

HttpResponse http_get(const QString& url, const HttpHeaders& headers, int timeout_ms) {
    HttpResponse result;
    const QUrl request_url(url);
    result.final_url = request_url;
    if (!request_url.isValid() || request_url.scheme().isEmpty() || request_url.host().isEmpty()) {
        // The text is not a URL, so the mask may not recognise a password in it: leave the query out.
        result.error = QStringLiteral("Invalid URL: %1").arg(mask_credentials(url.section(QLatin1Char('?'), 0, 0)));
        return result;
    }

    QNetworkRequest request(request_url);
    for (const auto& [key, value] : headers) request.setRawHeader(key, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Requests stay independent of each other although the manager is shared within a thread.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (timeout_ms > 0) request.setTransferTimeout(timeout_ms);

    QNetworkAccessManager& nam = thread_manager();
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QByteArray& body = result.body;
    bool timed_out = false;
    QList<QUrl> seen{request_url};

    // Our own watchdog as well: it covers the time before the connection is made and before the first
    // answer byte, and tells a time-out apart from other cancellations.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    const auto rearm = [&] {
        if (timeout_ms > 0) watchdog.start(timeout_ms);
    };
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        seen.append(to);
        rearm();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        rearm();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) return;
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > 0 && body.isEmpty()) {
            body.reserve(std::min(length, max_reserve) + http_body_padding);
            prefer_huge_pages(body);
        }
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, &loop, [&] {
        rearm();
        // Straight into the result buffer: no temporary copy of each chunk, no second copy at the end.
        const qint64 available = reply->bytesAvailable();
        if (available <= 0) return;
        const qsizetype old = body.size();
        body.resize(old + available);
        const qint64 got = reply->read(body.data() + old, available);
        body.resize(old + std::max<qint64>(got, 0));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    rearm();
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    watchdog.stop();

    if (const qint64 rest = reply->bytesAvailable(); rest > 0) body.append(reply->read(rest));
    body.reserve(body.size() + http_body_padding);

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.final_url = reply->url();
    if (!seen.contains(result.final_url)) seen.append(result.final_url);
    for (const auto& pair : reply->rawHeaderPairs()) result.headers.append(pair);

    const QString shown = masked(result.final_url);
    const auto error = reply->error();
    if (timed_out || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        result.error = QStringLiteral("Timed out after %1 ms waiting for %2").arg(timeout_ms).arg(shown);
    } else if (result.status >= 400) {
        const QString reason =
            QString::fromUtf8(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        result.error = QStringLiteral("%1 %2 Error: %3 for url: %4")
                           .arg(result.status)
                           .arg(result.status < 500 ? QStringLiteral("Client") : QStringLiteral("Server"))
                           .arg(reason.isEmpty() ? QStringLiteral("(no reason)") : reason, shown);
    } else if (error != QNetworkReply::NoError) {
        result.error = QStringLiteral("%1 (url: %2)").arg(scrub(reply->errorString(), seen), shown);
    } else if (result.status == 0) {
        result.error = QStringLiteral("No HTTP answer from %1").arg(shown);
    } else if (result.header("Content-Encoding").isEmpty()) {
        // A connection closed part-way can otherwise pass for a complete answer.
        bool ok = false;
        const qint64 length = result.header("Content-Length").trimmed().toLongLong(&ok);
        if (ok && body.size() < length) {
            result.error = QStringLiteral("Connection closed after %1 of %2 bytes from %3")
                               .arg(body.size())
                               .arg(length)
                               .arg(shown);
        }
    }
    return result;
}

}  // namespace velto
