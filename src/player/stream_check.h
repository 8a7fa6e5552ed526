#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace velto {

// Asks a network address for its first byte before the media engine opens it. Qt 6.4's engine connects
// and probes on the calling thread, so an address that does not answer would freeze the window; this
// request runs on the event loop instead, and the engine is given the address only once it answers.
class StreamCheck : public QObject {
    Q_OBJECT
public:
    explicit StreamCheck(QObject* parent = nullptr);
    ~StreamCheck() override;

    // Whether an address is checked at all: HTTP(S) only, and only where the engine opens on this thread.
    [[nodiscard]] static bool applies_to(const QString& url);

    // Starts a check (cancelling a running one); `finished` follows unless it is cancelled first.
    void start(const QString& url, int timeout_ms);
    void cancel();
    [[nodiscard]] bool running() const { return !_reply.isNull(); }

signals:
    // ok: the server answered with a status below 400; otherwise `error` says why (it may name the URL).
    void finished(bool ok, const QString& error);

private:
    void _conclude(bool ok, const QString& error);
    void _on_headers();
    void _on_finished();

    QNetworkAccessManager* _manager = nullptr;
    QPointer<QNetworkReply> _reply;
    QTimer* _deadline = nullptr;
    int _timeout_ms = 0;
};

}  // namespace velto
