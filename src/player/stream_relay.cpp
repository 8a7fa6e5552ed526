#include "player/stream_relay.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "playlist/channel.h"
#include "shell/log.h"

namespace velto {

namespace {

// The engine's probe starts with this much; once it has arrived the server has plainly answered.
constexpr qint64 probe_bytes = 256 * 1024;
// A stream that sends at its own pace (a live channel) is handed over once its first burst has settled.
constexpr int settle_ms = 300;
// Held per connection in each direction; beyond it the engine's pace holds the server back, so a paused
// live channel does not grow memory.
constexpr qint64 window_bytes = 256 * 1024;
constexpr qsizetype max_request_head = 16 * 1024;

QByteArray new_token() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex();
}

QNetworkRequest upstream_request(const QUrl& url, const QByteArray& range) {
    QNetworkRequest request(url);
    // Redirects are followed hop by hop (see next_hop): Qt's own policies refuse https -> http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The engine counts bytes against Content-Length: nothing may be decoded on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    return request;
}

int status_of(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

// As many as the catalogue's HTTP client follows.
constexpr int max_redirects = 50;

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What to do with an answer's head: go on with it, ask `target` instead, or give up with `error`. Servers
// move streams from https to plain http, so both schemes are followed either way; nothing else is, and a
// chain ends after max_redirects hops. Each hop is the same GET with the same range: the address carries the
// credentials, the request no others.
enum class Hop { Answer, Follow, Refuse };
Hop next_hop(QNetworkReply* reply, int hops_so_far, QUrl* target, QString* error) {
    const QByteArray location = reply->rawHeader("Location").trimmed();
    if (!is_redirect(status_of(reply)) || location.isEmpty()) return Hop::Answer;
    *target = reply->url().resolved(QUrl::fromEncoded(location));
    const QString scheme = target->scheme().toLower();
    const QString shown = mask_credentials(target->toString(QUrl::FullyEncoded));
    if (!target->isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        *error = QStringLiteral("Redirect to an address that is not http or https: %1").arg(shown);
        return Hop::Refuse;
    }
    if (hops_so_far >= max_redirects) {
        *error = QStringLiteral("More than %1 redirects, the last to %2").arg(max_redirects).arg(shown);
        return Hop::Refuse;
    }
    return Hop::Follow;
}

QByteArray header_line(const QByteArray& name, QByteArray value) {
    value.replace('\r', ' ').replace('\n', ' ');
    return name + ": " + value + "\r\n";
}

// The file name the engine sees: the upstream's extension only (it hints the container), never its path,
// which may carry credentials.
QString local_name(const QUrl& url) {
    const QString path = url.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > path.lastIndexOf(QLatin1Char('/')) ? path.mid(dot + 1).toLower() : QString();
    const bool plain = !suffix.isEmpty() && suffix.size() <= 5 &&
                       std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return plain ? QStringLiteral("stream.") + suffix : QStringLiteral("stream");
}

// An HLS playlist is read whole before the engine sees it, up to this size; a larger one passes unchanged.
constexpr qsizetype max_playlist = 1024 * 1024;

bool is_playlist(QNetworkReply* reply) {
    if (reply->header(QNetworkRequest::ContentTypeHeader)
            .toString()
            .contains(QLatin1String("mpegurl"), Qt::CaseInsensitive))
        return true;
    const QString path = reply->url().path().toLower();
    return path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
}

// Whether an answer is the whole body: a 200, or a 206 whose range runs from the first byte to the last (what
// a server answers to the "bytes=0-" the engine and the relay ask with).
bool whole_body(QNetworkReply* reply, int status) {
    if (status == 200) return true;
    if (status != 206) return false;
    const QByteArray range = reply->rawHeader("Content-Range").trimmed();
    if (!range.startsWith("bytes 0-")) return false;
    const qsizetype slash = range.indexOf('/');
    bool ok_last = false, ok_size = false;
    const qint64 last = range.mid(8, slash - 8).toLongLong(&ok_last);
    const qint64 size = range.mid(slash + 1).toLongLong(&ok_size);
    return slash > 8 && ok_last && ok_size && last + 1 == size;
}

bool same_server(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// Where a playlist the engine asked the relay for really is.
struct PlaylistPlace {
    QUrl url;    // after redirects
    QUrl home;   // the stream's own address after redirects: what the relay's paths are relative to
    bool moved;  // redirected away from the address the engine's path stands for
};

// A playlist's address for the engine. The engine resolves it against the relay's own address: one
// relative to the playlist's place resolves under the token as the relay expects, but one from the server's
// root ("/hls/…", what Xtream servers write for live segments) or climbing out with ".." would lose the
// token and be refused. Those become "/TOKEN/@/path?query", which the relay maps back to the same path on
// the stream's server. A playlist that was redirected is not where the engine thinks it is, so all its
// relative addresses go that way. Absolute addresses and other servers are left to the engine: it goes
// there itself, as it would without the relay.
QByteArray local_reference(const QByteArray& reference, const PlaylistPlace& place, const QByteArray& token) {
    const QByteArray ref = reference.trimmed();
    if (ref.isEmpty() || ref.startsWith("//")) return reference;
    const QUrl relative = QUrl::fromEncoded(ref);
    if (!relative.isValid() || !relative.isRelative()) return reference;
    const QList<QByteArray> segments = relative.path(QUrl::FullyEncoded).toLatin1().split('/');
    if (!place.moved && !ref.startsWith('/') && !segments.contains("..")) return reference;
    const QUrl target = place.url.resolved(relative);
    if (!same_server(target, place.home)) return target.toEncoded();
    return '/' + token + "/@" + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
}

// What a body's first bytes say of it: an HLS playlist starts "#EXTM3U", after a byte-order mark.
enum class PlaylistStart { Yes, No, TooShort };
PlaylistStart playlist_start(QByteArrayView body) {
    static constexpr QByteArrayView bom = "\xEF\xBB\xBF";
    static constexpr QByteArrayView tag = "#EXTM3U";
    const qsizetype b = std::min(body.size(), bom.size());
    if (body.first(b) == bom.first(b)) {  // a byte-order mark, or the start of one
        if (b < bom.size()) return PlaylistStart::TooShort;
        body = body.sliced(bom.size());
    }
    const qsizetype n = std::min(body.size(), tag.size());
    if (body.first(n) != tag.first(n)) return PlaylistStart::No;
    return n < tag.size() ? PlaylistStart::TooShort : PlaylistStart::Yes;
}

// Every address of an HLS playlist (its URI lines and the URI="..." attributes of its tags) in the engine's
// form; nullopt when the body is not a playlist.
std::optional<QByteArray> localised_playlist(const QByteArray& body, const PlaylistPlace& playlist,
                                             const QByteArray& token) {
    if (playlist_start(body) != PlaylistStart::Yes) return std::nullopt;
    QList<QByteArray> lines = body.split('\n');
    for (QByteArray& line : lines) {
        const bool cr = line.endsWith('\r');
        QByteArray text = cr ? line.chopped(1) : line;
        if (text.trimmed().isEmpty()) continue;
        if (!text.startsWith('#')) {
            text = local_reference(text, playlist, token);
        } else if (text.startsWith("#EXT")) {
            static constexpr QByteArrayView attribute = "URI=\"";
            for (qsizetype at = text.indexOf(attribute); at >= 0; at = text.indexOf(attribute, at)) {
                const qsizetype begin = at + attribute.size();
                const qsizetype end = text.indexOf('"', begin);
                if (end < 0) break;
                const QByteArray value = local_reference(text.mid(begin, end - begin), playlist, token);
                text.replace(begin, end - begin, value);
                at = begin + value.size() + 1;
            }
        }
        line = cr ? text + '\r' : text;
    }
    return lines.join('\n');
}

}  // namespace

class RelayLink;

// The relay's side in its own thread: the upstream connections, the loopback server and the engine's
// connections to it.
class RelayWorker : public QObject {
public:
    explicit RelayWorker(StreamRelay* owner) : _owner(owner) {}

    void init() {
        _manager = new QNetworkAccessManager(this);
        _server = new QTcpServer(this);
        if (!_server->listen(QHostAddress::LocalHost, 0))
            log_line(QStringLiteral("DEBUG: Stream relay cannot listen: %1").arg(_server->errorString()));
        connect(_server, &QTcpServer::newConnection, this, &RelayWorker::_accept);
        _links = new QObject(this);
        _deadline = new QTimer(this);
        _deadline->setSingleShot(true);
        connect(_deadline, &QTimer::timeout, this,
                [this] { _fail(QStringLiteral("No answer within %1ms").arg(_timeout_ms)); });
        _settle = new QTimer(this);
        _settle->setSingleShot(true);
        connect(_settle, &QTimer::timeout, this, &RelayWorker::_announce);
    }

    void open(quint64 generation, const QUrl& url, int timeout_ms) {
        close_all();
        _generation = generation;
        _url = url;
        _timeout_ms = timeout_ms;
        if (!_server->isListening()) return _fail(QStringLiteral("Stream relay unavailable"));
        _token = new_token();
        _first_hops = 0;
        _ask_first(url);
        _deadline->start(timeout_ms);
    }

    // Tears every connection down; the engine reading from one sees its end at once.
    void close_all() {
        _deadline->stop();
        _settle->stop();
        _token.clear();
        _first_data.clear();
        _announced = false;
        _drop_first();
        delete _links;
        _links = new QObject(this);
    }

    [[nodiscard]] bool knows(const QByteArray& token) const { return !_token.isEmpty() && token == _token; }
    [[nodiscard]] QByteArray token() const { return _token; }
    [[nodiscard]] int timeout_ms() const { return _timeout_ms; }

    // The upstream address of what the engine asks for after the token: the stream itself, or an address
    // relative to it (a playlist's segments), on the same server only. Empty when refused.
    [[nodiscard]] QUrl upstream_of(QByteArray rest) const {
        if (rest.isEmpty() || rest == _local_name.toLatin1()) return _final_url;
        if (rest.startsWith("@/")) rest.remove(0, 1);  // from the server's root (see local_reference)
        const QUrl relative = QUrl::fromEncoded(rest);
        if (!relative.isValid() || !relative.isRelative() || rest.startsWith("//")) return {};
        const QUrl target = _final_url.resolved(relative);
        return same_server(target, _final_url) ? target : QUrl();
    }

    [[nodiscard]] QUrl home() const { return _final_url; }

    // The answer the relay opened, for the engine's opening request (from byte 0); null for any other.
    QNetworkReply* take_first(const QUrl& target, const QByteArray& range, QByteArray* already) {
        if (!_first || !_announced || target != _final_url || !(range.isEmpty() || range == "bytes=0-")) return nullptr;
        QNetworkReply* reply = _first;
        _first.clear();
        reply->disconnect(this);
        *already = std::exchange(_first_data, {});
        return reply;
    }

    QNetworkReply* fetch(const QUrl& target, const QByteArray& range) {
        QNetworkReply* reply = _manager->get(upstream_request(target, range));
        reply->setReadBufferSize(window_bytes);
        return reply;
    }

private:
    void _accept();

    void _ask_first(const QUrl& url) {
        // From the first byte, as the engine asks for it, so its opening request is this very answer.
        _first = _manager->get(upstream_request(url, "bytes=0-"));
        _first->setReadBufferSize(window_bytes);
        connect(_first, &QNetworkReply::metaDataChanged, this, &RelayWorker::_on_first);
        connect(_first, &QNetworkReply::readyRead, this, &RelayWorker::_on_first);
        connect(_first, &QNetworkReply::finished, this, &RelayWorker::_on_first);
    }

    void _on_first() {
        if (!_first || _announced) return;
        QUrl next;
        QString refused;
        switch (next_hop(_first, _first_hops, &next, &refused)) {
            case Hop::Refuse:
                return _fail(refused);
            case Hop::Follow:
                _drop_first();
                ++_first_hops;
                return _ask_first(next);
            case Hop::Answer:
                break;
        }
        const int status = status_of(_first);
        if (_first->isFinished()) {
            if (status >= 200 && status < 300) return _announce();
            return _fail(status >= 300 ? QStringLiteral("HTTP status %1").arg(status) : _first->errorString());
        }
        if (status >= 400) return _fail(QStringLiteral("HTTP status %1").arg(status));
        if (status < 200 || status >= 300) return;  // no head yet
        _first_data += _first->read(probe_bytes - _first_data.size());
        if (_first_data.size() >= probe_bytes) return _announce();
        if (!_first_data.isEmpty() && !_settle->isActive()) _settle->start(settle_ms);
    }

    void _announce() {
        if (!_first || _announced) return;
        _announced = true;
        _deadline->stop();
        _settle->stop();
        _final_url = _first->url();
        _local_name = local_name(_url);
        const QString local = QStringLiteral("http://127.0.0.1:%1/%2/%3")
                                  .arg(_server->serverPort())
                                  .arg(QString::fromLatin1(_token), _local_name);
        _owner->_report(_generation, true, local);
    }

    void _fail(const QString& error) {
        _deadline->stop();
        _settle->stop();
        _token.clear();
        _drop_first();
        _owner->_report(_generation, false, error);
    }

    void _drop_first() {
        if (!_first) return;
        QNetworkReply* reply = _first;
        _first.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    StreamRelay* _owner;  // outlives this thread
    QNetworkAccessManager* _manager = nullptr;
    QTcpServer* _server = nullptr;
    QObject* _links = nullptr;  // parent of the engine's connections
    QTimer* _deadline = nullptr;
    QTimer* _settle = nullptr;
    quint64 _generation = 0;
    QByteArray _token;
    QUrl _url;
    QUrl _final_url;  // after redirects; later ranges go there, as the engine's own requests would
    QString _local_name;
    int _timeout_ms = 0;
    QPointer<QNetworkReply> _first;
    int _first_hops = 0;
    QByteArray _first_data;
    bool _announced = false;
};

// One connection of the engine: one request, answered from an upstream reply as its bytes arrive.
class RelayLink : public QObject {
public:
    RelayLink(RelayWorker* worker, QTcpSocket* client, QObject* parent)
        : QObject(parent), _worker(worker), _client(client), _deadline(new QTimer(this)) {
        _client->setParent(this);
        _deadline->setSingleShot(true);
        connect(_deadline, &QTimer::timeout, this, [this] { _client->abort(); });
        connect(_client, &QTcpSocket::readyRead, this, &RelayLink::_on_request);
        connect(_client, &QTcpSocket::bytesWritten, this, &RelayLink::_pump);
        connect(_client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        _deadline->start(worker->timeout_ms() > 0 ? worker->timeout_ms() : 10000);
        _on_request();
    }

    ~RelayLink() override { _drop_upstream(); }

private:
    void _drop_upstream() {
        if (!_upstream) return;
        QNetworkReply* reply = _upstream;
        _upstream.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    void _on_request() {
        if (_requested) {
            _client->readAll();  // one request per connection, which the answer closes
            return;
        }
        _in += _client->readAll();
        const qsizetype end = _in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (_in.size() > max_request_head) _refuse("431 Request Header Fields Too Large");
            return;
        }
        _requested = true;
        const QList<QByteArray> lines = _in.left(end).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        if (request_line.size() != 3 || request_line[0] != "GET" || !request_line[1].startsWith('/'))
            return _refuse("400 Bad Request");
        const QByteArray& target = request_line[1];
        const qsizetype slash = target.indexOf('/', 1);
        if (!_worker->knows(target.mid(1, slash < 0 ? -1 : slash - 1))) return _refuse("404 Not Found");
        const QUrl upstream = _worker->upstream_of(slash < 0 ? QByteArray() : target.mid(slash + 1));
        if (upstream.isEmpty()) return _refuse("404 Not Found");
        QByteArray range;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.toLower().startsWith("range:")) range = line.mid(6).trimmed();
        }
        QByteArray already;
        QNetworkReply* reply = _worker->take_first(upstream, range, &already);
        _asked = upstream;
        _range = range;
        _pending = std::move(already);
        _listen(reply ? reply : _worker->fetch(upstream, range));
    }

    void _listen(QNetworkReply* reply) {
        _upstream = reply;
        connect(_upstream, &QNetworkReply::metaDataChanged, this, &RelayLink::_on_upstream);
        connect(_upstream, &QNetworkReply::readyRead, this, &RelayLink::_on_upstream);
        connect(_upstream, &QNetworkReply::finished, this, &RelayLink::_on_upstream);
        _on_upstream();
    }

    void _on_upstream() {
        if (!_upstream) return;
        if (!_head_sent) {
            QUrl next;
            QString refused;
            switch (next_hop(_upstream, _hops, &next, &refused)) {
                case Hop::Refuse:
                    log_line(QStringLiteral("DEBUG: Stream relay: %1").arg(refused));
                    _drop_upstream();
                    return _refuse("502 Bad Gateway");
                case Hop::Follow:
                    _drop_upstream();
                    ++_hops;
                    return _listen(_worker->fetch(next, _range));
                case Hop::Answer:
                    break;
            }
            const int status = status_of(_upstream);
            if (status == 0) {
                // Refused or cut before any answer: the engine meets the same silence.
                if (_upstream->isFinished()) _client->disconnectFromHost();
                return;
            }
            if (whole_body(_upstream, status) && is_playlist(_upstream)) {
                _deadline->stop();
                if (!_read_playlist()) return;
            }
            _send_head(status);
        }
        _pump();
    }

    // Gathers a playlist whole and puts the engine's addresses in it. False while its bytes still arrive;
    // true once it can be sent: rewritten, or unchanged when it is cut off, too large or no playlist.
    bool _read_playlist() {
        _pending += _upstream->readAll();
        if (_pending.size() > max_playlist) return true;
        // A stream behind a playlist's address (a live channel answering ".m3u8" with video) is handed on at
        // once, not held until a megabyte of it has arrived.
        if (playlist_start(_pending) == PlaylistStart::No) return true;
        if (!_upstream->isFinished()) return false;
        if (_upstream->error() != QNetworkReply::NoError) return true;
        const PlaylistPlace place{_upstream->url(), _worker->home(), _upstream->url() != _asked};
        if (auto local = localised_playlist(_pending, place, _worker->token())) {
            _pending = std::move(*local);
            _rewritten = true;
        }
        return true;
    }

    void _send_head(int status) {
        QByteArray reason = _upstream->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        reason.replace('\r', ' ').replace('\n', ' ');
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? "-" : reason) + "\r\n";
        if (_rewritten) {
            if (_upstream->hasRawHeader("Content-Type"))
                head += header_line("Content-Type", _upstream->rawHeader("Content-Type"));
            const QByteArray size = QByteArray::number(_pending.size());
            head += "Content-Length: " + size + "\r\n";
            if (status == 206)
                head += "Content-Range: bytes 0-" + QByteArray::number(_pending.size() - 1) + '/' + size + "\r\n";
        } else {
            for (const char* name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges"}) {
                if (_upstream->hasRawHeader(name)) head += header_line(name, _upstream->rawHeader(name));
            }
        }
        head += "Connection: close\r\n\r\n";
        _client->write(head);
        _head_sent = true;
        _deadline->stop();
    }

    void _pump() {
        if (!_head_sent || !_upstream) return;
        while (_client->bytesToWrite() < window_bytes) {
            if (!_pending.isEmpty()) {
                const qint64 n = std::min<qint64>(_pending.size(), window_bytes);
                _client->write(_pending.constData(), n);
                _pending.remove(0, n);
                continue;
            }
            const qint64 available = _upstream->bytesAvailable();
            if (available <= 0) break;
            _client->write(_upstream->read(std::min(available, window_bytes)));
        }
        // The server ended or cut the body: once its bytes are out the engine sees the same end.
        if (_pending.isEmpty() && _upstream->isFinished() && _upstream->bytesAvailable() == 0)
            _client->disconnectFromHost();
    }

    void _refuse(const QByteArray& status) {
        _requested = true;
        _client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        _client->disconnectFromHost();
    }

    RelayWorker* _worker;
    QTcpSocket* _client;
    QTimer* _deadline;  // for the server's head; a silent one closes the engine's connection
    QPointer<QNetworkReply> _upstream;
    QUrl _asked;  // what the engine's path stands for; _upstream may be further on after redirects
    QByteArray _range;
    int _hops = 0;
    QByteArray _in;
    QByteArray _pending;  // bytes read ahead while the relay was opening, or a playlist being gathered
    bool _requested = false;
    bool _head_sent = false;
    bool _rewritten = false;  // _pending is a playlist with the engine's addresses, sent instead of the server's
};

void RelayWorker::_accept() {
    while (QTcpSocket* client = _server->nextPendingConnection()) new RelayLink(this, client, _links);
}

StreamRelay::StreamRelay(QObject* parent)
    : QObject(parent), _thread(new QThread(this)), _worker(new RelayWorker(this)) {
    _thread->setObjectName(QStringLiteral("velto-stream-relay"));
    _worker->moveToThread(_thread);
    _thread->start();
    QMetaObject::invokeMethod(
        _worker, [worker = _worker] { worker->init(); }, Qt::QueuedConnection);
}

StreamRelay::~StreamRelay() {
    // Nothing in the relay's thread waits for the network, so this returns at once even while a server
    // holds a connection open without a word.
    QMetaObject::invokeMethod(
        _worker,
        [worker = _worker] {
            delete worker;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    _thread->wait();
}

bool StreamRelay::applies_to(const QString& url) {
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

void StreamRelay::open(const QString& url, int timeout_ms) {
    _opening = true;
    const quint64 generation = ++_generation;
    QMetaObject::invokeMethod(
        _worker,
        [worker = _worker, generation, target = QUrl(url), timeout_ms] {
            worker->open(generation, target, timeout_ms);
        },
        Qt::QueuedConnection);
}

void StreamRelay::close() {
    ++_generation;
    _opening = false;
    QMetaObject::invokeMethod(
        _worker, [worker = _worker] { worker->close_all(); }, Qt::QueuedConnection);
}

void StreamRelay::_report(quint64 generation, bool ok, const QString& text) {
    // Runs in the relay's thread; the answer counts only if nothing newer was asked meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation, ok, text] {
            if (generation != _generation || !_opening) return;
            _opening = false;
            if (ok) {
                emit opened(text);
            } else {
                emit failed(text);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace velto
