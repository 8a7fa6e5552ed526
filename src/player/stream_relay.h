#pragma once

#include <QObject>
#include <QString>

class QThread;

namespace velto {

class RelayWorker;

// Opens a network stream in a thread of its own and lends it to the media engine through 127.0.0.1.
// Qt 6.4's engine connects and probes on the thread that sets its source, so a server that is slow to
// answer would freeze the window there, and it is slow again on every new connection. The relay connects
// first, off the GUI thread, and the engine gets the loopback address only once the server has sent its
// head and first bytes: its opening request is served from that connection without waiting. Later
// requests (a seek, a reconnect) go upstream with the same range. The address carries a one-time token
// and no credentials; the relay listens on 127.0.0.1 only and refuses every other token.
class StreamRelay : public QObject {
    Q_OBJECT
public:
    explicit StreamRelay(QObject* parent = nullptr);
    ~StreamRelay() override;

    // Whether an address goes through the relay: HTTP(S) only, and only where the engine opens media on
    // the thread that sets its source.
    [[nodiscard]] static bool applies_to(const QString& url);

    // Connects to `url`, dropping every earlier connection; `opened` or `failed` follows unless closed first.
    // `timeout_ms` bounds the wait for the server's head and first bytes.
    void open(const QString& url, int timeout_ms);
    // Drops every connection, upstream and to the engine, without waiting for the network.
    void close();
    [[nodiscard]] bool opening() const { return _opening; }

signals:
    // The server answered; the engine reads the stream from `local_url`.
    void opened(const QString& local_url);
    // The server failed to answer in time or answered with an error status; `error` may name the URL.
    void failed(const QString& error);

private:
    friend class RelayWorker;
    void _report(quint64 generation, bool ok, const QString& text);

    QThread* _thread = nullptr;
    RelayWorker* _worker = nullptr;  // lives in `_thread`; deleted there
    quint64 _generation = 0;
    bool _opening = false;
};

}  // namespace velto
