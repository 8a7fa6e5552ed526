#include "playlist/http_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "playlist/channel.h"
#include "playlist/huge_pages.h"

namespace velto {

namespace {

// One manager per thread: creating a manager (and its internal HTTP thread) per request would cost more
// than a small request itself, and a kept manager reuses keep-alive connections for the six API calls.
// QThreadStorage deletes it when the thread finishes, before the thread's event dispatcher goes away.
QThreadStorage<QNetworkAccessManager*>& managers() {
    static QThreadStorage<QNetworkAccessManager*> storage;
    return storage;
}

// The application thread's manager (tests and tools ask from it) goes first thing when the application
// object is destroyed. Left to the application's last clean-up, it went while the application was half
// gone, and its internal thread could still deliver an event into it: a crash at the exit of a test.
void release_application_thread_manager() { managers().setLocalData(nullptr); }

QNetworkAccessManager& thread_manager() {
    QThreadStorage<QNetworkAccessManager*>& storage = managers();
    if (!storage.hasLocalData()) {
        auto* nam = new QNetworkAccessManager;
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        storage.setLocalData(nam);
        const QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() == app->thread()) {
            static const bool registered = [] {
                qAddPostRoutine(release_application_thread_manager);
                return true;
            }();
            Q_UNUSED(registered);
        }
    }
    return *storage.localData();
}

// Large answers (catalogue lists reach hundreds of MB) are written into memory the process has never
// touched.
void prefer_huge_pages(QByteArray& buffer) {
    if (buffer.capacity() >= qsizetype(4 * huge_pages::page))
        huge_pages::advise(buffer.data(), static_cast<std::size_t>(buffer.capacity()));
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

bool followable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// As many as Qt follows by default.
constexpr int max_redirects = 50;

QString megabytes(qint64 bytes) { return QString::number(double(bytes) / double(1 << 20), 'g', 4); }

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Pieces handed to a sink are at most this large, and the reply buffers no more than this many bytes ahead
// of the sink, so a slow consumer holds the transfer back instead of letting it pile up in memory.
constexpr qint64 stream_piece = qint64(1) << 20;

// One request and its answer, without following a redirect.
struct Exchange {
    std::unique_ptr<QNetworkReply> reply;
    bool timed_out = false;
    bool past_deadline = false;  // the whole GET's deadline passed during this exchange
    qint64 over_cap = -1;        // the size announced or reached when the cap was passed
    bool announced = false;
    qint64 received = 0;  // body bytes of this answer
};

// Without a sink the body is collected in `body`; with one, a successful answer's body goes to the sink.
Exchange exchange(const QUrl& url, const HttpHeaders& headers, int timeout_ms, const QDeadlineTimer& deadline,
                  qint64 max_bytes, QByteArray& body, const HttpPieceSink* sink, CancelToken* cancel,
                  const HttpHeadSink* head) {
    QNetworkRequest request(url);
    for (const auto& [key, value] : headers) request.setRawHeader(key, value);
    // Redirects are followed by http_get itself, hop by hop (Qt 6.4 repeats requests when a redirect of
    // its user-verified policy is allowed, and its default policy refuses https -> http).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Requests stay independent of each other although the manager is shared within a thread.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (timeout_ms > 0) request.setTransferTimeout(timeout_ms);

    Exchange x;
    x.reply.reset(thread_manager().get(request));
    QNetworkReply* reply = x.reply.get();
    // Bounded for every answer, not only for sinks: Qt's network thread may go on reading a connection whose
    // reply was aborted at the cap. Unbounded, an endless answer (a logo address that is a live stream) then
    // kept arriving in the background at full speed after its download had ended, for every such address.
    reply->setReadBufferSize(stream_piece);
    QEventLoop loop;
    QByteArray piece;      // what the sink is handed: reused, unless the sink keeps it
    bool to_sink = false;  // the answer is a success: its body goes to the sink

    // Our own watchdog as well: it covers the time before the connection is made and before the first
    // answer byte, and tells a time-out apart from other cancellations.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    const auto rearm = [&] {
        if (timeout_ms > 0) watchdog.start(timeout_ms);
    };
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        x.timed_out = true;
        reply->abort();
    });
    // The watchdog is re-armed by every arrival, so a server that trickles bytes in would never trip it.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        x.past_deadline = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        rearm();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (is_redirect(status)) return;
        to_sink = sink && status >= 200 && status < 300;
        if (to_sink && head && *head) (*head)(reply->rawHeaderPairs());
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > max_bytes) {
            x.over_cap = length;
            x.announced = true;
            reply->abort();
            return;
        }
        if (ok && length > 0 && body.isEmpty() && !sink) {
            body.reserve(std::min(length, max_bytes) + http_body_padding);
            prefer_huge_pages(body);
        }
    });
    const auto drain = [&] {
        if (sink) {
            while (x.over_cap < 0 && reply->bytesAvailable() > 0) {
                const qint64 want = std::min(reply->bytesAvailable(), stream_piece);
                if (x.received + want > max_bytes) {
                    x.over_cap = x.received + want;
                    reply->abort();
                    return;
                }
                // Grown once to the largest piece: a buffer grown piece by piece is copied and new memory
                // each time (a sink that keeps pieces hands back buffers of any capacity).
                if (piece.capacity() < want + http_body_padding) piece.reserve(stream_piece + http_body_padding);
                piece.resize(want);
                const qint64 got = reply->read(piece.data(), want);
                if (got <= 0) return;
                piece.resize(got);
                x.received += got;
                if (to_sink) (*sink)(piece);
            }
            return;
        }
        // Straight into the result buffer: no temporary copy of each chunk, no second copy at the end.
        const qint64 available = reply->bytesAvailable();
        if (available <= 0 || x.over_cap >= 0) return;
        if (body.size() + available > max_bytes) {
            x.over_cap = body.size() + available;
            body = QByteArray();
            reply->abort();
            return;
        }
        const qsizetype old = body.size();
        body.resize(old + available);
        const qint64 got = reply->read(body.data() + old, available);
        body.resize(old + std::max<qint64>(got, 0));
    };
    QObject::connect(reply, &QIODevice::readyRead, &loop, [&] {
        rearm();
        drain();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (cancel) {
        // Runs in the thread that cancels, under the token's lock; the abort itself is queued to this
        // thread's loop, which is still there: the hook is cleared before the loop goes.
        cancel->set_abort_hook([&loop, reply] {
            QMetaObject::invokeMethod(
                &loop, [reply] { reply->abort(); }, Qt::QueuedConnection);
        });
    }
    rearm();
    if (!deadline.isForever()) overall.start(std::chrono::milliseconds(deadline.remainingTime()));
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cancel) cancel->set_abort_hook({});
    watchdog.stop();
    overall.stop();

    if (sink) {
        drain();
        return x;
    }
    if (const qint64 rest = reply->bytesAvailable(); rest > 0 && x.over_cap < 0) {
        if (body.size() + rest > max_bytes) {
            x.over_cap = body.size() + rest;
            body = QByteArray();
        } else {
            body.append(reply->read(rest));
        }
    }
    x.received = body.size();
    return x;
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

void CancelToken::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (hook_) hook_();
}

bool CancelToken::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void CancelToken::set_abort_hook(std::function<void()> hook) {
    // The hook runs under the lock, so once it is cleared no other thread is still inside it.
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
    if (cancelled_ && hook_) hook_();
}

namespace {

HttpResponse get(const QString& url, const HttpHeaders& headers, int timeout_ms, int deadline_ms, qint64 max_bytes,
                 const HttpPieceSink* sink, CancelToken* cancel, const HttpHeadSink* head) {
    const QDeadlineTimer deadline =
        deadline_ms > 0 ? QDeadlineTimer(deadline_ms) : QDeadlineTimer(QDeadlineTimer::Forever);
    HttpResponse result;
    const QUrl request_url(url);
    result.final_url = request_url;
    if (!request_url.isValid() || request_url.scheme().isEmpty() || request_url.host().isEmpty()) {
        // The text is not a URL, so the mask may not recognise a password in it: leave the query out.
        result.error = QStringLiteral("Invalid URL: %1").arg(mask_credentials(url.section(QLatin1Char('?'), 0, 0)));
        return result;
    }

    QByteArray& body = result.body;
    QList<QUrl> seen{request_url};
    QUrl current = request_url;
    Exchange x;
    // Redirects between http and https are followed in either direction: real servers move their API
    // from https to plain http. Each hop is a GET with the caller's headers, which carry no credentials
    // (the address does); other schemes and chains longer than the limit end with a failure.
    QString redirect_failure;
    for (int hops = 0;; ++hops) {
        body.clear();
        if (cancel && cancel->cancelled()) {
            result.cancelled = true;
            result.error = QStringLiteral("Cancelled before asking %1").arg(masked(current));
            return result;
        }
        x = exchange(current, headers, timeout_ms, deadline, max_bytes, body, sink, cancel, head);
        const int status = x.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = x.reply->rawHeader("Location");
        if (x.timed_out || x.past_deadline || x.over_cap >= 0 || x.reply->error() != QNetworkReply::NoError ||
            !is_redirect(status) || location.isEmpty()) {
            break;
        }
        const QUrl target = x.reply->url().resolved(QUrl::fromEncoded(location.trimmed()));
        seen.append(target);
        if (!followable(target)) {
            redirect_failure = QStringLiteral("Redirect to an address that is not http or https: %1")
                                   .arg(mask_credentials(target.toString(QUrl::FullyEncoded)));
            break;
        }
        if (hops + 1 > max_redirects) {
            redirect_failure = QStringLiteral("More than %1 redirects, the last to %2")
                                   .arg(max_redirects)
                                   .arg(mask_credentials(target.toString(QUrl::FullyEncoded)));
            break;
        }
        current = target;
    }
    QNetworkReply* reply = x.reply.get();
    body.reserve(body.size() + http_body_padding);

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.final_url = reply->url();
    if (!seen.contains(result.final_url)) seen.append(result.final_url);
    for (const auto& pair : reply->rawHeaderPairs()) result.headers.append(pair);

    result.body_bytes = x.received;
    const QString shown = masked(result.final_url);
    const auto error = reply->error();
    if (cancel && cancel->cancelled()) {
        result.cancelled = true;
        result.error = QStringLiteral("Cancelled while reading %1").arg(shown);
    } else if (x.over_cap >= 0) {
        result.error = (x.announced ? QStringLiteral("Download of %1 refused: the server announced %2 bytes, more "
                                                     "than the limit of %3 MB")
                                    : QStringLiteral("Download of %1 stopped: %2 bytes arrived, more than the limit "
                                                     "of %3 MB"))
                           .arg(shown, QString::number(x.over_cap), megabytes(max_bytes));
    } else if (x.past_deadline) {
        result.error =
            QStringLiteral("Gave up on %1: no complete answer within %2 ms").arg(shown, QString::number(deadline_ms));
    } else if (!redirect_failure.isEmpty()) {
        result.error = redirect_failure;
    } else if (x.timed_out || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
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
        if (ok && x.received < length) {
            result.error =
                QStringLiteral("Connection closed after %1 of %2 bytes from %3").arg(x.received).arg(length).arg(shown);
        }
    }
    return result;
}

}  // namespace

HttpResponse http_get(const QString& url, const HttpHeaders& headers, int timeout_ms, qint64 max_bytes,
                      CancelToken* cancel, int deadline_ms) {
    return get(url, headers, timeout_ms, deadline_ms, max_bytes, nullptr, cancel, nullptr);
}

HttpResponse http_get_stream(const QString& url, const HttpHeaders& headers, int timeout_ms, const HttpBodySink& sink,
                             qint64 max_bytes, CancelToken* cancel, const HttpHeadSink& head) {
    const HttpPieceSink pieces = [&sink](QByteArray& piece) { sink(piece.data(), piece.size()); };
    return get(url, headers, timeout_ms, 0, max_bytes, &pieces, cancel, &head);
}

HttpResponse http_get_pieces(const QString& url, const HttpHeaders& headers, int timeout_ms, const HttpPieceSink& sink,
                             qint64 max_bytes, CancelToken* cancel) {
    return get(url, headers, timeout_ms, 0, max_bytes, &sink, cancel, nullptr);
}

}  // namespace velto
