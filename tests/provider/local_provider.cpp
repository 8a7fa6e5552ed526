/*
 * Runs an HTTP server, with an optional TLS one, on the local host in its own thread, and answers
 * like a media provider with an account, catalogue, playlist, streams and pictures. Public methods
 * store settings in Impl under a mutex, and connections look them up while answering. A Connection
 * collects bytes, parses one request, passes it to route and sends the resulting Reply at the pace
 * its fields ask for. route may replace or alter a reply according to a configured fault. start
 * must succeed before start_tls, and a catalogue requested earlier is built once the port is
 * known.
 */
#include "local_provider.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#include "catalogue.h"
#include "http_message.h"
#include "live_source.h"

#ifndef VELTO_PROVIDER_MEDIA_DIR
// The build can define both directories; these fallbacks let the code compile without them.
#define VELTO_PROVIDER_MEDIA_DIR ""
#endif
#ifndef VELTO_PROVIDER_TLS_DIR
#define VELTO_PROVIDER_TLS_DIR ""
#endif

namespace velto::testing {

// State shared between the threads that call LocalProvider and the server thread. Connections keep
// a raw pointer to it, so it must outlive the server thread.
struct LocalProvider::Impl {
    // Not recursive: code that holds it must not call a function that locks it again.
    mutable QMutex mutex;
    QString user = QStringLiteral("user");
    QString pass = QStringLiteral("pass");
    QJsonObject user_info;
    // Remembered even when the server is not running, so that start can build the catalogue later.
    std::optional<CatalogueShape> shape;
    // Handlers copy this pointer under the lock and go on using their catalogue after a newer one
    // has replaced it.
    std::shared_ptr<const detail::GeneratedCatalogue> catalogue;
    // Action name to body and content type. "account" stands for a call without an action, and
    // "m3u" replaces the playlist.
    QHash<QString, std::pair<QByteArray, QByteArray>> action_bodies;
    // Stream id without its extension to the file served for it.
    QHash<QString, QString> stream_files;
    QHash<QString, QString> path_files;  // other files of the server, by their path
    // Keyed by API action, "account", "playlist", "stream" or "image"; "*" applies where the
    // request's own key has no entry.
    QHash<QString, Fault> faults;
    QStringList log;
    // Rendered pictures by request path, emptied whenever a new catalogue is stored.
    QHash<QString, QByteArray> image_cache;
    // "kind/file" -> bytes served instead of a generated picture
    QHash<QString, QByteArray> image_bodies;
    QByteArray playlist;  // the generated get.php answer, kept for `playlist_for`
    QString playlist_for;
    std::shared_ptr<const detail::LiveSource> live;
    quint16 port = 0;
    quint16 tls_port = 0;
    qint64 rate = 0;  // bytes per second and connection; 0 = unlimited
    // Atomic because connections change it on the server thread while open_connections reads it
    // without the mutex.
    std::atomic<int> connections{0};

    QThread* thread = nullptr;
    QObject* anchor = nullptr;  // lives in `thread`; parent of the server and its connections

    // Takes no lock itself, so that methods already holding the mutex can call it.
    [[nodiscard]] QString server_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

namespace {

using namespace detail;

// The limits on what a client may send: a larger head is answered with 431 and a larger body with
// 413.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxRequestBody = 1024 * 1024;
// The most that one step of pump hands to the socket.
constexpr qint64 kChunk = 1024 * 1024;
// Sending pauses while this much waits in the socket's buffer, so a slow client does not pull a
// whole file into memory.
constexpr qint64 kHighWater = 4 * 1024 * 1024;
constexpr qint64 kRateBurst = 16 * 1024;

Reply json_reply(const QByteArray& body) { return text_reply(200, body, "application/json"); }

const QByteArray kLandingPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Access restricted</title></head>\n"
    "<body><h1>This service is not available on your network</h1>\n"
    "<p>The address you requested has been blocked by your internet provider.</p></body></html>\n";

// Takes the fault that applies to `key`, counting down limited ones.
Fault take_fault(LocalProvider::Impl& d, const QString& key) {
    QMutexLocker lock(&d.mutex);
    // A fault set for the key itself wins over the general one.
    QString found = d.faults.contains(key) ? key : QStringLiteral("*");
    auto it = d.faults.find(found);
    if (it == d.faults.end()) return {};
    Fault f = *it;
    // A count of 2 affects two requests and then the entry is gone; a count of zero or less stays
    // until it is cleared. The copy returned was taken before counting down.
    if (f.count > 0 && --it->count == 0) d.faults.erase(it);
    return f;
}

QString media_file(const QString& name) { return QDir(LocalProvider::media_dir()).filePath(name); }

// Reads the shared settings without locking, so the caller must hold the mutex.
QByteArray account_body(LocalProvider::Impl& d) {
    QJsonObject user{
        {QStringLiteral("username"), d.user},
        {QStringLiteral("password"), d.pass},
        {QStringLiteral("message"), QStringLiteral("Welcome to the local provider")},
        {QStringLiteral("auth"), 1},
        {QStringLiteral("status"), QStringLiteral("Active")},
        {QStringLiteral("exp_date"), QStringLiteral("1893456000")},
        {QStringLiteral("is_trial"), QStringLiteral("0")},
        {QStringLiteral("active_cons"), QStringLiteral("0")},
        {QStringLiteral("created_at"), QStringLiteral("1672531200")},
        {QStringLiteral("max_connections"), QStringLiteral("2")},
        {QStringLiteral("allowed_output_formats"), QJsonArray{QStringLiteral("m3u8"), QStringLiteral("ts")}}};
    // Custom fields come last and so override the defaults, including "auth" and "status".
    for (auto it = d.user_info.begin(); it != d.user_info.end(); ++it) user.insert(it.key(), it.value());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject server{{QStringLiteral("url"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("port"), QString::number(d.port)},
                       {QStringLiteral("https_port"), QString()},
                       {QStringLiteral("server_protocol"), QStringLiteral("http")},
                       {QStringLiteral("rtmp_port"), QString()},
                       {QStringLiteral("timezone"), QStringLiteral("UTC")},
                       {QStringLiteral("timestamp_now"), now.toSecsSinceEpoch()},
                       {QStringLiteral("time_now"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
    return QJsonDocument(QJsonObject{{QStringLiteral("user_info"), user}, {QStringLiteral("server_info"), server}})
        .toJson(QJsonDocument::Compact);
}

// Looks for a body in a fixed order: one set for the action, the account answer, then the
// generated catalogue. Credentials are left to the caller, which lets action_body use this too.
QByteArray api_body(LocalProvider::Impl& d, const QString& action, const QString& id, QByteArray* type) {
    *type = "application/json";
    std::shared_ptr<const detail::GeneratedCatalogue> catalogue;
    {
        QMutexLocker lock(&d.mutex);
        if (auto it = d.action_bodies.constFind(action.isEmpty() ? QStringLiteral("account") : action);
            it != d.action_bodies.cend()) {
            *type = it->second;
            return it->first;
        }
        if (action.isEmpty()) return account_body(d);
        // With its own reference to the catalogue, the rest can be built after the lock is
        // released, so setters need not wait for it.
        catalogue = d.catalogue;
    }
    if (catalogue) {
        if (action == QLatin1String("get_series_info")) return detail::series_info_body(*catalogue, id);
        if (action == QLatin1String("get_vod_info")) return detail::vod_info_body(*catalogue, id);
        if (auto it = catalogue->bodies.constFind(action); it != catalogue->bodies.cend()) return *it;
    }
    // An unknown action, or a catalogue not yet generated, gives an empty JSON list.
    return "[]";
}

Reply api_reply(LocalProvider::Impl& d, const Request& req) {
    const QString action = req.query.value(QStringLiteral("action"));
    bool authorised;
    {
        QMutexLocker lock(&d.mutex);
        authorised = req.query.value(QStringLiteral("username")) == d.user &&
                     req.query.value(QStringLiteral("password")) == d.pass;
    }
    if (!authorised) {
        // A failed login is reported in the body of a 200 reply for the account call, while the
        // other actions answer 401.
        if (action.isEmpty()) return json_reply(R"({"user_info":{"auth":0}})");
        return text_reply(401, {}, "application/json");
    }
    // The two detail calls name their id differently; for the remaining actions the value is
    // simply not used.
    const QString id = action == QLatin1String("get_series_info") ? req.query.value(QStringLiteral("series_id"))
                                                                  : req.query.value(QStringLiteral("vod_id"));
    QByteArray type;
    QByteArray body = api_body(d, action, id, &type);
    return text_reply(200, body, type);
}

// Serves the body set for "m3u" if there is one, otherwise the generated playlist. The last
// generated one is kept, because clients may ask for the same large text repeatedly.
QByteArray playlist_body(LocalProvider::Impl& d, QByteArray* type) {
    CatalogueShape shape;
    QString server, user, pass;
    {
        QMutexLocker lock(&d.mutex);
        if (auto it = d.action_bodies.constFind(QStringLiteral("m3u")); it != d.action_bodies.cend()) {
            *type = it->second;
            return it->first;
        }
        *type = "audio/x-mpegurl";
        // Without a catalogue the answer is still a valid playlist, with no entries.
        if (!d.catalogue) return "#EXTM3U\n";
        // The credentials are part of the key because they are passed to the playlist builder;
        // after set_credentials the kept text no longer matches.
        const QString key = QStringLiteral("%1\n%2\n%3").arg(quintptr(d.catalogue.get())).arg(d.user, d.pass);
        if (d.playlist_for == key) return d.playlist;
        shape = d.catalogue->shape;
        server = d.catalogue->server;
        user = d.user;
        pass = d.pass;
    }
    // Built from the copies taken above while the mutex is free, so other threads can use the
    // provider meanwhile.
    QByteArray body = detail::m3u_plus_body(shape, server, user, pass);
    QMutexLocker lock(&d.mutex);
    d.playlist = body;
    d.playlist_for = QStringLiteral("%1\n%2\n%3").arg(quintptr(d.catalogue.get())).arg(user, pass);
    return body;
}

Reply playlist_reply(LocalProvider::Impl& d, const Request& req) {
    {
        // The lock has its own block because playlist_body takes the same mutex and would
        // otherwise deadlock.
        QMutexLocker lock(&d.mutex);
        if (req.query.value(QStringLiteral("username")) != d.user ||
            req.query.value(QStringLiteral("password")) != d.pass)
            return error_reply(401);
    }
    QByteArray type;
    const QByteArray body = playlist_body(d, &type);
    return text_reply(200, body, type);
}

// Relies on route having checked for four segments: "/movie/user/pass/42.mkv" gives kind "movie",
// id "42" and extension "mkv".
Reply stream_reply(LocalProvider::Impl& d, const Request& req) {
    const QString& kind = req.segments[0];
    QString file_name = req.segments[3];
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString id = dot < 0 ? file_name : file_name.left(dot);
    const QString ext = dot < 0 ? QString() : file_name.mid(dot + 1).toLower();
    QString override_file;
    bool demo = false;
    {
        QMutexLocker lock(&d.mutex);
        if (req.segments[1] != d.user || req.segments[2] != d.pass) return error_reply(401);
        override_file = d.stream_files.value(id);
        demo = d.catalogue && d.catalogue->shape.demo;
    }
    // Only the head is decided here. Connection opens live.ts from the media directory itself,
    // whatever the id is.
    if (kind == QLatin1String("live")) {
        Reply r;
        r.live = true;
        r.add_header("Content-Type", "video/mp2t");
        return r;
    }
    QString file = override_file;
    // A file set for the id comes first, then the id "long", then the extension, and last the demo
    // setting.
    if (file.isEmpty()) {
        if (id == QLatin1String("long"))
            file = media_file(QStringLiteral("long.mp4"));
        else if (ext == QLatin1String("mkv"))
            file = media_file(QStringLiteral("movie.mkv"));
        else
            file = media_file(demo ? QStringLiteral("long.mp4") : QStringLiteral("movie.mp4"));
    }
    // Handles a missing file and the Range header, so seeking works in films and episodes alike.
    return file_reply(file, req);
}

// route guarantees at least two segments. With three or more, as in "/images/misc/logo.png", the
// second one is the kind.
Reply image_reply(LocalProvider::Impl& d, const Request& req) {
    const QString file_name = req.segments.last();
    const QString kind = req.segments.size() >= 3 ? req.segments[1] : QStringLiteral("misc");
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? file_name : file_name.left(dot);
    const QString ext = dot < 0 ? QStringLiteral("png") : file_name.mid(dot + 1).toLower();
    // Names with this prefix fail on purpose, and those starting with "broken" succeed with bytes
    // that no image decoder accepts.
    if (name.startsWith(QLatin1String("missing"))) return error_reply(404);
    if (name.startsWith(QLatin1String("broken")))
        return text_reply(200, "these bytes are not a picture\n", "image/jpeg");
    const QByteArray type = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? "image/jpeg"
                            : ext == QLatin1String("webp")                              ? "image/webp"
                                                                                        : "image/png";
    QString title;
    {
        QMutexLocker lock(&d.mutex);
        // Looked up before the cache, so a body set after the picture was first rendered still
        // takes effect.
        if (auto it = d.image_bodies.constFind(kind + QLatin1Char('/') + file_name); it != d.image_bodies.cend())
            return text_reply(200, *it, type);
        if (auto it = d.image_cache.constFind(req.path); it != d.image_cache.cend()) return text_reply(200, *it, type);
        if (d.catalogue) title = d.catalogue->image_titles.value(kind + QLatin1Char('/') + name);
    }
    // Rendering runs without the lock, so other threads can change settings in the meantime.
    const QByteArray bytes = detail::render_image(kind, name, ext, title);
    QMutexLocker lock(&d.mutex);
    // Bounds the cache by emptying it completely; pictures needed again are rendered again.
    if (d.image_cache.size() > 4096) d.image_cache.clear();
    d.image_cache.insert(req.path, bytes);
    return text_reply(200, bytes, type);
}

// Chooses the reply in three steps: find the fault key from the path, let a fault replace the
// reply, or build the real reply and let a fault change how it is delivered.
Reply route(LocalProvider::Impl& d, const Request& req) {
    // HEAD is routed like GET; the connection leaves out the body later.
    if (req.method != "GET" && req.method != "HEAD") return error_reply(405);
    const QStringList& seg = req.segments;
    const QString first = seg.value(0);

    // The redirect chain's own hops and its landing page are never faulted.
    if (first == QLatin1String("hop") && seg.size() == 2) {
        // "/hop/3" leads to "/hop/2", then "/hop/1", then the landing page. Text that is not a
        // number counts as 0 and goes straight to the landing page.
        const int left = seg[1].toInt();
        return redirect_reply(d.server_url() + (left >= 2 ? QStringLiteral("/hop/%1").arg(left - 1)
                                                          : QStringLiteral("/redirection/landing.html")));
    }
    if (first == QLatin1String("redirection")) return text_reply(200, kLandingPage, "text/html; charset=utf-8");

    QString key;
    if (req.path == QLatin1String("/player_api.php")) {
        key = req.query.value(QStringLiteral("action"));
        if (key.isEmpty()) key = QStringLiteral("account");
    } else if (req.path == QLatin1String("/get.php")) {
        key = QStringLiteral("playlist");
    } else if ((first == QLatin1String("live") || first == QLatin1String("movie") ||
                first == QLatin1String("series")) &&
               seg.size() == 4) {
        key = QStringLiteral("stream");
    } else if (first == QLatin1String("images") && seg.size() >= 2) {
        key = QStringLiteral("image");
    } else {
        // Other paths return before take_fault, so they are not faulted and do not use up a
        // limited fault.
        QString file;
        {
            QMutexLocker lock(&d.mutex);
            file = d.path_files.value(req.path);
        }
        return file.isEmpty() ? error_reply(404) : file_reply(file, req);
    }

    // Called once per request, since each call can count a fault down. The result serves both
    // switches below.
    const Fault fault = take_fault(d, key);
    switch (fault.kind) {
        // Without a positive status the fault means 500.
        case Fault::Kind::Status:
            return error_reply(fault.status > 0 ? fault.status : 500);
        case Fault::Kind::AuthZero: {
            QJsonObject user{{QStringLiteral("auth"), 0}, {QStringLiteral("status"), fault.text}};
            return json_reply(
                QJsonDocument(QJsonObject{{QStringLiteral("user_info"), user}}).toJson(QJsonDocument::Compact));
        }
        case Fault::Kind::RedirectChain: {
            // The count includes this first redirect: 3 sends the client to "/hop/2", "/hop/1" and
            // then the landing page, three redirects in all.
            const qint64 hops = fault.bytes > 0 ? fault.bytes : 2;
            Reply r = error_reply(302);
            r.headers.append({"Location", (d.server_url() + (hops >= 2 ? QStringLiteral("/hop/%1").arg(hops - 1)
                                                                       : QStringLiteral("/redirection/landing.html")))
                                              .toUtf8()});
            return r;
        }
        case Fault::Kind::HtmlLanding:
            return text_reply(200, kLandingPage, "text/html; charset=utf-8");
        case Fault::Kind::NotJson:
            return text_reply(200, "Service temporarily unavailable; please try again later. {not json",
                              "text/plain; charset=utf-8");
        // Connection closes the socket for this reply without writing even a status line.
        case Fault::Kind::RefuseNext: {
            Reply r;
            r.refuse = true;
            return r;
        }
        case Fault::Kind::Endless: {
            Reply r;
            r.endless = true;
            r.add_header("Content-Type", "video/mp2t");
            return r;
        }
        case Fault::Kind::RedirectTo:
            return redirect_reply(fault.text);
        case Fault::Kind::NeverAnswer: {
            Reply r;
            r.delay_ms = std::numeric_limits<int>::max();  // the connection stays open until the client leaves
            return r;
        }
        default:
            break;
    }

    // The faults below change the delivery of whatever comes back here, be it a normal answer or
    // an error such as 401.
    Reply r = key == QLatin1String("stream")          ? stream_reply(d, req)
              : key == QLatin1String("image")         ? image_reply(d, req)
              : req.path == QLatin1String("/get.php") ? playlist_reply(d, req)
                                                      : api_reply(d, req);
    switch (fault.kind) {
        case Fault::Kind::Slow:
            r.delay_ms = fault.delay_ms;
            break;
        case Fault::Kind::SlowSteady:
            // The interval is kept positive because Connection uses a value above 0 to choose
            // timed sending.
            r.steady_interval_ms = std::max(1, fault.delay_ms);
            r.steady_chunk = fault.bytes > 0 ? fault.bytes : 16;
            break;
        case Fault::Kind::DropAfterBytes:
            // With 0 the head is still sent and the connection closes before the first body byte.
            r.drop_after = std::max<qint64>(0, fault.bytes);
            break;
        case Fault::Kind::AnnounceLength:
            r.announced_length = fault.bytes;
            break;
        case Fault::Kind::PauseAfterBytes:
            r.pause_after = std::max<qint64>(0, fault.bytes);
            r.pause_ms = std::max(1, fault.delay_ms);
            break;
        default:
            break;
    }
    return r;
}

// One client connection; HTTP/1.1 with keep-alive, one request at a time.
class Connection : public QObject {
public:
    // Lives on the server thread as a child of the anchor object and becomes the socket's parent,
    // so deleting the connection deletes the socket and both timers.
    Connection(LocalProvider::Impl* d, QTcpSocket* socket, QObject* parent)
        : QObject(parent), d_(d), socket_(socket), timer_(new QTimer(this)), rate_timer_(new QTimer(this)) {
        ++d_->connections;
        rate_timer_->setSingleShot(true);
        // Restarts pump after a wait that it asked for itself.
        connect(rate_timer_, &QTimer::timeout, this, &Connection::pump);
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::on_ready_read);
        // Sending is driven by the buffer: as bytes leave the socket, pump tops it up again.
        connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::pump);
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // An error that leaves the socket connected is ignored. Asking for deletion twice, here
        // and on disconnect, does no harm.
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) deleteLater();
        });
        connect(timer_, &QTimer::timeout, this, &Connection::on_timer);
        // Data may have arrived before the signal was connected, and no further readyRead is
        // certain to come for it.
        on_ready_read();
    }

    ~Connection() override { --d_->connections; }

private:
    // Input is parsed only in Idle. Delaying waits for timer_, Sending covers the head and body,
    // and Closing leaves the rest to the socket's disconnect.
    enum class Phase { Idle, Delaying, Sending, Closing };

    void on_ready_read() {
        // Bytes are collected in every phase, so a request sent early waits in the buffer until
        // the current reply is finished.
        in_.append(socket_->readAll());
        process();
    }

    void log(const QString& line) {
        QMutexLocker lock(&d_->mutex);
        d_->log.append(line);
    }

    // Takes one complete request from the buffer and starts its reply. An incomplete one stays
    // there untouched and is parsed afresh when more bytes arrive.
    void process() {
        if (phase_ != Phase::Idle) return;
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
            // Stops a client that keeps sending without ever ending its head; the next check
            // covers a long head that did end.
            if (in_.size() > kMaxHeaderBytes) fail(431);
            return;
        }
        if (end > kMaxHeaderBytes) return fail(431);
        const QByteArray head = in_.first(end);
        int status = 0;
        const auto req = parse_head(head, &status);
        if (!req) {
            log(QStringLiteral("BAD ") + QString::fromUtf8(head.left(head.indexOf('\r'))));
            return fail(status);
        }
        // Only bodies with a Content-Length can be skipped, because a transfer coding would hide
        // where the next request starts.
        if (req->headers.contains("transfer-encoding")) return fail(501);
        qint64 body_length = 0;
        if (req->headers.contains("content-length")) {
            bool ok = false;
            body_length = req->headers.value("content-length").toLongLong(&ok);
            if (!ok || body_length < 0) return fail(400);
            if (body_length > kMaxRequestBody) return fail(413);
        }
        if (in_.size() < end + 4 + body_length) return;  // the rest of the body is still on its way
        // The body is discarded unread. With a head of 120 bytes and a body of 30, 154 bytes go,
        // four of them for the blank line.
        in_.remove(0, end + 4 + body_length);
        // Logged before routing, so requests that a fault refuses or delays are counted too.
        log(QString::fromLatin1(req->method) + QLatin1Char(' ') + QString::fromUtf8(req->target));
        // Must be set before begin, which may still turn keep-alive off for this reply.
        keep_alive_ = req->keep_alive;
        head_only_ = req->method == "HEAD";
        begin(route(*d_, *req));
    }

    void fail(int status) {
        keep_alive_ = false;
        head_only_ = false;
        // After a bad request it is unclear where the next one would start, so the remaining input
        // is dropped and the connection closes after the error page.
        in_.clear();
        begin(error_reply(status));
    }

    void begin(Reply reply) {
        reply_ = std::move(reply);
        if (reply_.refuse) {
            phase_ = Phase::Closing;
            socket_->disconnectFromHost();
            return;
        }
        // Live and endless replies carry no Content-Length, so closing is what marks their end.
        // With an announced length that differs from the body, the client could not find the start
        // of a next reply.
        if (reply_.live || reply_.endless || reply_.announced_length >= 0) keep_alive_ = false;
        if (reply_.delay_ms > 0) {
            phase_ = Phase::Delaying;
            timer_->setSingleShot(true);
            timer_->start(reply_.delay_ms);
            return;
        }
        send_head();
    }

    // Writes the status line and headers, then picks how the body is sent: timer_ for live and
    // steady replies, pump for the rest.
    void send_head() {
        phase_ = Phase::Sending;
        sent_ = 0;
        {
            QMutexLocker lock(&d_->mutex);
            // Copied once per reply, so set_rate affects the next reply and not one already under
            // way.
            rate_ = d_->rate;
        }
        rate_clock_.start();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' + reason_phrase(reply_.status) + "\r\n";
        head += "Server: velto-local-provider\r\n";
        for (const auto& [name, value] : reply_.headers) head += name + ": " + value + "\r\n";
        if (!reply_.live && !reply_.endless) {
            // For a byte range file_length is the length of the part, not of the file.
            total_ = reply_.file.isEmpty() ? reply_.body.size() : reply_.file_length;
            head += "Content-Length: " +
                    QByteArray::number(reply_.announced_length >= 0 ? reply_.announced_length : total_) + "\r\n";
        }
        head += keep_alive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        socket_->write(head);
        // A HEAD reply has the same headers as GET, including the length of the body it leaves
        // out.
        if (head_only_) return finish();
        if (!reply_.file.isEmpty()) {
            file_ = std::make_unique<QFile>(reply_.file);
            // The head with its length is already written, so the failure can no longer become an
            // error status; closing early is how the client notices.
            if (!file_->open(QIODevice::ReadOnly) || !file_->seek(reply_.file_offset)) {
                keep_alive_ = false;
                return finish();
            }
        }
        if (reply_.live) {
            live_ = detail::live_source(LocalProvider::media_dir() + QStringLiteral("/live.ts"));
            if (!live_) {
                keep_alive_ = false;
                return finish();
            }
            // Each live reply starts from the beginning of the file with fresh counters, while the
            // loaded data is shared.
            live_state_ = {};
            clock_.start();
            timer_->setSingleShot(false);
            timer_->start(40);
            // Sends the first burst at once instead of after the first timer interval.
            on_timer();
            return;
        }
        if (reply_.steady_interval_ms > 0) {
            timer_->setSingleShot(false);
            timer_->start(reply_.steady_interval_ms);
            return;
        }
        pump();
    }

    // Writes up to `limit` bytes of the body; false when the connection was dropped on purpose.
    bool write_body(qint64 limit) {
        // Cuts the step so that a planned drop falls on the requested byte.
        if (reply_.drop_after >= 0) limit = std::min(limit, reply_.drop_after - sent_);
        if (limit > 0) {
            QByteArray chunk;
            if (reply_.live) {
                chunk = live_->read(live_state_, limit);
            } else if (file_) {
                // Reads no further than the requested range, even when the file goes on after it.
                chunk = file_->read(std::min(limit, total_ - sent_));
                if (chunk.isEmpty()) {  // the file shrank under us
                    // The promised length cannot be reached any more, so the connection must not
                    // be reused. finish also resets reply_, and the false result tells callers to
                    // stop.
                    keep_alive_ = false;
                    finish();
                    return false;
                }
            } else {
                const qint64 n = std::min(limit, total_ - sent_);
                // Written straight from the stored body, so sent_ is updated here and the empty
                // chunk skips the code below.
                socket_->write(reply_.body.constData() + sent_, n);
                sent_ += n;
            }
            if (!chunk.isEmpty()) {
                socket_->write(chunk);
                sent_ += chunk.size();
            }
        }
        // Tested with >= because live data comes in whole packets, at least one, and can pass the
        // mark by less than a packet.
        if (reply_.drop_after >= 0 && sent_ >= reply_.drop_after) {
            phase_ = Phase::Closing;
            timer_->stop();
            socket_->disconnectFromHost();
            return false;
        }
        return true;
    }

    // Fills the socket's buffer for replies that are not timed, and returns when it is full or a
    // wait is needed. It is entered again from bytesWritten and rate_timer_, so progress is kept
    // in sent_ and reply_.
    void pump() {
        if (phase_ != Phase::Sending || reply_.live || reply_.steady_interval_ms > 0) return;
        if (reply_.endless) {
            static const QByteArray filler(kChunk, '\x47');
            // Once the client has gone a write fails and the buffer stays empty: without the checks this loop
            // would spin for ever and the provider would answer nobody else.
            while (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesToWrite() < kHighWater) {
                if (socket_->write(filler) < 0) break;
            }
            return;
        }
        while (sent_ < total_ && socket_->bytesToWrite() < kHighWater) {
            qint64 limit = kChunk;
            if (reply_.pause_after >= 0) {
                if (sent_ == reply_.pause_after) {
                    // The bytes so far go out on their own; the rest follows after the pause.
                    reply_.pause_after = -1;
                    rate_timer_->start(reply_.pause_ms);
                    return;
                }
                // Shortens the step so that sent_ lands exactly on the mark, which the equality
                // test above depends on.
                if (sent_ < reply_.pause_after) limit = std::min(limit, reply_.pause_after - sent_);
            }
            if (rate_ > 0) {
                // What the link would have carried by now, with a small burst allowance.
                const qint64 due = rate_ * rate_clock_.nsecsElapsed() / 1000000000 + kRateBurst;
                limit = std::min(limit, due - sent_);
                if (limit <= 0) {
                    const qint64 wait_ms = (sent_ - due) * 1000 / rate_ + 1;
                    // The wait is at least 1 ms, which lets the event loop serve other
                    // connections, and at most a second.
                    rate_timer_->start(static_cast<int>(std::clamp<qint64>(wait_ms, 1, 1000)));
                    return;
                }
            }
            // After false the reply is over and its state may be reset, so the loop must not go
            // on.
            if (!write_body(limit)) return;
        }
        // A body shorter than its announced length: the rest never comes, the connection stays open.
        if (sent_ >= total_ && reply_.announced_length < 0) finish();
    }

    // timer_ has three uses, one at a time: the end of a delay, the ticks of a live stream and the
    // ticks of a steady reply.
    void on_timer() {
        if (phase_ == Phase::Delaying) return send_head();
        if (phase_ != Phase::Sending) return;
        if (reply_.live) {
            // Near real time: a burst that fills the player's buffer, then the media's own rate.
            const qint64 due = static_cast<qint64>(live_->bytes_per_ms * (1500.0 + clock_.elapsed()));
            // With too much unsent data the tick is skipped. The due amount keeps growing, so a
            // client that recovers gets the missed part in one go.
            if (socket_->bytesToWrite() < 4 * kHighWater && due > sent_) write_body(due - sent_);
            return;
        }
        // The last chunk is cut to what remains, and an empty body passes through with 0 and
        // finishes on the first tick.
        if (!write_body(std::min(reply_.steady_chunk, total_ - sent_))) return;
        if (sent_ >= total_) finish();
    }

    // Ends a reply and either closes the connection or makes it ready for the next request.
    void finish() {
        // A tick left over from this reply would otherwise act on the next one.
        timer_->stop();
        rate_timer_->stop();
        file_.reset();
        reply_ = {};
        if (!keep_alive_) {
            phase_ = Phase::Closing;
            // Qt closes the socket after the data already written has gone out, so the end of the
            // reply is not lost.
            socket_->disconnectFromHost();
            return;
        }
        phase_ = Phase::Idle;
        // A request that is already in the buffer triggers no readyRead. Going through the event
        // loop also keeps many such requests from nesting ever deeper calls.
        if (!in_.isEmpty()) QTimer::singleShot(0, this, &Connection::process);
    }

    LocalProvider::Impl* d_;
    // Child of this object, so it is not deleted separately.
    QTcpSocket* socket_;
    QTimer* timer_;
    // Kept apart from timer_ because it resumes pump, while timer_ leads to on_timer.
    QTimer* rate_timer_;
    qint64 rate_ = 0;
    QElapsedTimer rate_clock_;
    // Received bytes that do not yet belong to a processed request.
    QByteArray in_;
    Phase phase_ = Phase::Idle;
    Reply reply_;
    bool keep_alive_ = true;
    bool head_only_ = false;
    // Body bytes handed to the socket for this reply; the head does not count.
    qint64 sent_ = 0;
    // The real length of the body or file part, which an announced length does not change. Live
    // and endless replies do not use it.
    qint64 total_ = 0;
    std::unique_ptr<QFile> file_;
    std::shared_ptr<const detail::LiveSource> live_;
    detail::LiveSource::State live_state_;
    QElapsedTimer clock_;
};

}  // namespace

LocalProvider::LocalProvider() : d(std::make_unique<Impl>()) {}

// The server thread must end before Impl is freed, because connections still use it.
LocalProvider::~LocalProvider() { stop(); }

// Returns once the server listens, or false when the port cannot be taken. Port 0 lets the system
// choose one, and a call while running changes nothing.
bool LocalProvider::start(quint16 port) {
    if (d->thread) return true;
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("LocalProvider"));
    auto* anchor = new QObject;
    // Sockets and servers must be created on the thread that runs them, so the anchor moves there
    // and serves as their parent and as the target of calls.
    anchor->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, anchor, &QObject::deleteLater);
    thread->start();
    quint16 bound = 0;
    Impl* impl = d.get();
    // Waits for the lambda, which is why it may write to the local `bound`. Called from the server
    // thread itself this would deadlock.
    QMetaObject::invokeMethod(
        anchor,
        [anchor, impl, port, &bound] {
            auto* server = new QTcpServer(anchor);
            if (!server->listen(QHostAddress::LocalHost, port)) {
                delete server;
                return;
            }
            QObject::connect(server, &QTcpServer::newConnection, anchor, [server, anchor, impl] {
                while (QTcpSocket* socket = server->nextPendingConnection()) new Connection(impl, socket, anchor);
            });
            bound = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    // Nothing is stored in Impl yet, so a later start can try again. The anchor is deleted when
    // the thread finishes.
    if (bound == 0) {
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    d->thread = thread;
    d->anchor = anchor;
    std::optional<CatalogueShape> pending;
    {
        QMutexLocker lock(&d->mutex);
        // Set before the catalogue is generated, since generate_catalogue needs the port and takes
        // the lock itself.
        d->port = bound;
        pending = d->shape;
    }
    if (pending) generate_catalogue(*pending);
    return true;
}

void LocalProvider::stop() {
    if (!d->thread) return;
    QObject* anchor = d->anchor;
    // These objects belong to the server thread, so they are deleted there while its event loop
    // still runs.
    QMetaObject::invokeMethod(
        anchor, [anchor] { qDeleteAll(anchor->children()); }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
    d->anchor = nullptr;
    QMutexLocker lock(&d->mutex);
    // Port 0 marks the provider as stopped. The settings stay, and a new start rebuilds the
    // catalogue for the new port from the stored shape.
    d->port = 0;
    d->tls_port = 0;
}

// Adds an HTTPS server beside the plain one, on a port the system chooses. Both share the thread,
// the settings and the Connection class.
bool LocalProvider::start_tls() {
    if (!d->thread) return false;
    QFile cert_file(tls_certificate_file());
    QFile key_file(QDir(QStringLiteral(VELTO_PROVIDER_TLS_DIR)).filePath(QStringLiteral("provider-key.pem")));
    if (!cert_file.open(QIODevice::ReadOnly) || !key_file.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(&cert_file, QSsl::Pem));
    config.setPrivateKey(QSslKey(&key_file, QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // A file that opens but holds no PEM certificate or EC key leaves a null object, so the call
    // fails here and not at the first handshake.
    if (config.localCertificate().isNull() || config.privateKey().isNull()) return false;
    QObject* anchor = d->anchor;
    Impl* impl = d.get();
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        anchor,
        [anchor, impl, config, &bound] {
            auto* server = new QSslServer(anchor);
            server->setSslConfiguration(config);
            if (!server->listen(QHostAddress::LocalHost, 0)) {
                delete server;
                return;
            }
            // Connections are handed over once their handshake is done.
            QObject::connect(server, &QTcpServer::pendingConnectionAvailable, anchor, [server, anchor, impl] {
                while (QTcpSocket* socket = server->nextPendingConnection()) new Connection(impl, socket, anchor);
            });
            bound = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QMutexLocker lock(&d->mutex);
    // Stays 0 when listening failed, which is also the value returned as false.
    d->tls_port = bound;
    return bound != 0;
}

QString LocalProvider::tls_server_url() const {
    QMutexLocker lock(&d->mutex);
    return QStringLiteral("https://127.0.0.1:%1").arg(d->tls_port);
}

QString LocalProvider::tls_certificate_file() {
    return QDir(QStringLiteral(VELTO_PROVIDER_TLS_DIR)).filePath(QStringLiteral("provider-cert.pem"));
}

// Changes the default TLS configuration of the whole process, so call it before making the
// connections that should accept the certificate.
bool LocalProvider::trust_tls_certificate() {
    const auto certificates = QSslCertificate::fromPath(tls_certificate_file());
    if (certificates.isEmpty()) return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

quint16 LocalProvider::port() const {
    QMutexLocker lock(&d->mutex);
    return d->port;
}

QString LocalProvider::server_url() const {
    QMutexLocker lock(&d->mutex);
    return d->server_url();
}

// Applies from the next check on. URLs built earlier contain the old values and are then refused.
void LocalProvider::set_credentials(const QString& username, const QString& password) {
    QMutexLocker lock(&d->mutex);
    d->user = username;
    d->pass = password;
}

QString LocalProvider::username() const {
    QMutexLocker lock(&d->mutex);
    return d->user;
}

QString LocalProvider::password() const {
    QMutexLocker lock(&d->mutex);
    return d->pass;
}

// Replaces the earlier set of fields as a whole and does not merge with it.
void LocalProvider::set_user_info(const QJsonObject& fields) {
    QMutexLocker lock(&d->mutex);
    d->user_info = fields;
}

void LocalProvider::generate_catalogue(const CatalogueShape& shape) {
    QString server;
    {
        QMutexLocker lock(&d->mutex);
        d->shape = shape;
        // Catalogue building needs the server's address, so before start only the shape is kept
        // and start calls this again.
        if (d->port == 0) return;
        server = d->server_url();
    }
    // Built without the lock, so requests are still answered from the previous catalogue until the
    // swap below.
    auto catalogue = detail::build_catalogue(shape, server);
    QMutexLocker lock(&d->mutex);
    d->catalogue = std::move(catalogue);
    // The pictures were rendered with titles from the old catalogue.
    d->image_cache.clear();
}

// The key contains the extension: "misc/logo.png" matches a request for "/images/misc/logo.png".
void LocalProvider::set_image_body(const QString& kind_and_file, const QByteArray& body) {
    QMutexLocker lock(&d->mutex);
    d->image_bodies.insert(kind_and_file, body);
}

// Takes precedence over generated data and works without a catalogue; HTTP requests still need
// valid credentials.
void LocalProvider::set_action_body(const QString& action, const QByteArray& body, const QByteArray& content_type) {
    QMutexLocker lock(&d->mutex);
    d->action_bodies.insert(action, {body, content_type});
}

void LocalProvider::clear_action_body(const QString& action) {
    QMutexLocker lock(&d->mutex);
    d->action_bodies.remove(action);
}

// Each file's name without ".json" becomes the action it answers. The result is false for a
// missing folder, no matching files or one that cannot be opened, but the readable files are set
// all the same.
bool LocalProvider::load_fixture_dir(const QString& dir) {
    const QDir folder(dir);
    if (!folder.exists()) return false;
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    bool all_read = !files.isEmpty();
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            all_read = false;
            continue;
        }
        set_action_body(QFileInfo(name).completeBaseName(), file.readAll());
    }
    return all_read;
}

// Gives the body the API would send, without a request and without checking credentials.
QByteArray LocalProvider::action_body(const QString& action, const QString& id) const {
    QByteArray type;
    return api_body(*d, action, id, &type);
}

void LocalProvider::set_stream_file(const QString& stream_id, const QString& file_path) {
    QMutexLocker lock(&d->mutex);
    d->stream_files.insert(stream_id, file_path);
}

// The path is compared in decoded form with its leading slash, and only when none of the built-in
// routes matches.
void LocalProvider::set_path_file(const QString& path, const QString& file_path) {
    QMutexLocker lock(&d->mutex);
    d->path_files.insert(path, file_path);
}

void LocalProvider::set_rate(qint64 bytes_per_second) {
    QMutexLocker lock(&d->mutex);
    // A negative rate counts as 0, which means no limit.
    d->rate = std::max<qint64>(0, bytes_per_second);
}

// Setting a key again replaces its fault together with the remaining count, and the kind None
// removes it.
void LocalProvider::set_fault(const QString& key, const Fault& fault) {
    QMutexLocker lock(&d->mutex);
    if (fault.kind == Fault::Kind::None)
        d->faults.remove(key);
    else
        d->faults.insert(key, fault);
}

// A connection counts until its object is destroyed, which happens a little after the socket
// disconnects.
int LocalProvider::open_connections() const { return d->connections.load(); }

void LocalProvider::clear_faults() {
    QMutexLocker lock(&d->mutex);
    d->faults.clear();
}

QStringList LocalProvider::request_log() const {
    QMutexLocker lock(&d->mutex);
    return d->log;
}

// Matches against lines such as "GET /get.php?type=m3u_plus", so the text can name a method, a
// path or a parameter.
int LocalProvider::request_count(const QString& substring) const {
    QMutexLocker lock(&d->mutex);
    return static_cast<int>(
        std::count_if(d->log.cbegin(), d->log.cend(), [&](const QString& line) { return line.contains(substring); }));
}

void LocalProvider::clear_request_log() {
    QMutexLocker lock(&d->mutex);
    d->log.clear();
}

// An empty action gives the account call.
QString LocalProvider::api_url(const QString& action) const {
    QMutexLocker lock(&d->mutex);
    QString url = d->server_url() + QStringLiteral("/player_api.php?username=") + d->user +
                  QStringLiteral("&password=") + d->pass;
    if (!action.isEmpty()) url += QStringLiteral("&action=") + action;
    return url;
}

QString LocalProvider::m3u_url() const {
    QMutexLocker lock(&d->mutex);
    return d->server_url() + QStringLiteral("/get.php?username=") + d->user + QStringLiteral("&password=") + d->pass +
           QStringLiteral("&type=m3u_plus&output=ts");
}

// Uses the same kept playlist as the HTTP route, again without a credential check.
QByteArray LocalProvider::m3u_body() const {
    QByteArray type;
    return playlist_body(*d, &type);
}

QString LocalProvider::stream_url(const QString& kind, const QString& id, const QString& extension) const {
    QMutexLocker lock(&d->mutex);
    // All values go into a single arg call, so a percent sign in one of them is not taken for a
    // placeholder. The layout is the one stream_reply splits up.
    return QStringLiteral("%1/%2/%3/%4/%5.%6").arg(d->server_url(), kind, d->user, d->pass, id, extension);
}

QString LocalProvider::image_url(const QString& file_name) const {
    // Uses the public server_url, which locks by itself, so no lock may be held here.
    return server_url() + QStringLiteral("/images/misc/") + file_name;
}

// The prefix "missing" is what makes image_reply answer 404, and "broken" in the next method works
// the same way.
QString LocalProvider::missing_image_url() const { return image_url(QStringLiteral("missing.png")); }

QString LocalProvider::broken_image_url() const { return image_url(QStringLiteral("broken.jpg")); }

// The environment variable wins over the directory set at build time and is read on each call.
QString LocalProvider::media_dir() {
    const QString from_env = qEnvironmentVariable("VELTO_MEDIA_DIR");
    return from_env.isEmpty() ? QStringLiteral(VELTO_PROVIDER_MEDIA_DIR) : from_env;
}

}  // namespace velto::testing
