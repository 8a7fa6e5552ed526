#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace velto::testing {

// Size and shape of a catalogue generated on the fly (deterministic for a given seed).
//
// Ids: live channels 1..live, movies 1000001.., series 1..series; episode ids are texts. Some ids are
// delivered as JSON texts, some as numbers. Category ids are texts in the live category list and numbers
// in the live stream list (the other way round for movies; texts in both for series). A few streams
// point to a category that does not exist. Every record stays loadable: optional fields are left out
// or empty, never invalid.
struct CatalogueShape {
    int live = 0;
    int movies = 0;
    int series = 0;
    int categories_per_section = 25;
    quint32 seed = 1;
    bool demo = false;          // pleasant names and real images, for the demo mode
    int playlist_episodes = 3;  // episodes per series in the M3U playlist
};

// Faults a test can inject. Each applies to requests whose action (or "stream", "image", "account")
// matches the key it was set for; "*" matches every request that has no fault of its own key.
// `count` > 0 limits a fault to the next `count` matching requests (then it is gone); 0 = every request.
struct Fault {
    enum class Kind {
        None,
        Status,           // answer with `status` (401, 500, ...)
        AuthZero,         // user_info.auth = 0 with `text` as its status
        RedirectChain,    // `bytes` (default 2) 302 hops that end at ".../redirection/landing.html" (200, HTML)
        HtmlLanding,      // an HTML landing page with status 200
        NotJson,          // a body that is not JSON
        Slow,             // wait `delay_ms` before sending anything
        NeverAnswer,      // accept the connection and read the request, then send nothing, ever
        SlowSteady,       // send the real body in pieces of `bytes` (default 16), `delay_ms` apart
        DropAfterBytes,   // close the connection after `bytes` bytes of the body
        PauseAfterBytes,  // send `bytes` bytes of the body, wait `delay_ms`, then send the rest
        RefuseNext,       // refuse (close without answer) the next `count` requests (every one when 0)
        Endless,          // status 200 and a body without end at full speed, no Content-Length (a live stream
                          // where a picture or a list was expected)
        AnnounceLength,   // the real body under a Content-Length of `bytes`, then the connection stays open
        RedirectTo,       // 302 to the address in `text` (another port, the other scheme, ...)
    };
    Kind kind = Kind::None;
    int status = 0;
    QString text{};
    int delay_ms = 0;
    qint64 bytes = 0;
    int count = 0;
};

// An Xtream Codes player API server on 127.0.0.1, running on its own thread. Every method may be called
// from any thread.
//
// Addresses served:
//   /player_api.php?username=U&password=P[&action=A[&series_id=N|&vod_id=N]]
//       No action: the account answer. Wrong credentials: {"user_info":{"auth":0}} with status 200.
//       With an action and wrong credentials: status 401 with an empty body.
//       An unknown action answers [].
//   /live/U/P/ID.EXT      endless MPEG-TS (live.ts looped with continuous time stamps), no Content-Length
//   /movie/U/P/ID.EXT     a media file with Range support: "mkv" serves movie.mkv, any other extension
//   /series/U/P/ID.EXT    movie.mp4; the id "long" serves long.mp4; set_stream_file() overrides per id
//       Wrong credentials in the path: 401.
//   /get.php?username=U&password=P&type=m3u_plus&output=ts
//       The catalogue as an extended M3U playlist (live channels, movies, then each series' first
//       `playlist_episodes` episodes); fault key "playlist"; wrong credentials: 401. set_action_body("m3u",
//       ...) replaces it.
//   /images/KIND/NAME.EXT a generated picture, PNG, JPEG ("jpg"/"jpeg") or WebP by extension; no credentials.
//       Names starting with "missing" answer 404; names starting with "broken" answer 200 with bytes that
//       are no picture. set_image_body() replaces the picture of one address.
// Query values are percent-decoded with "+" as a space (as PHP does); path segments are percent-decoded.
// Default credentials: "user" / "pass".
class LocalProvider {
public:
    LocalProvider();
    ~LocalProvider();
    LocalProvider(const LocalProvider&) = delete;
    LocalProvider& operator=(const LocalProvider&) = delete;

    bool start(quint16 port = 0);  // 0 = a free port
    void stop();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString server_url() const;  // "http://127.0.0.1:{port}"

    // A second listener on another free port that speaks HTTPS and serves the same addresses with the same
    // catalogue, faults and log; its certificate (for 127.0.0.1) is tls_certificate_file(), which a test
    // adds to its trusted certificates. Call after start().
    bool start_tls();
    [[nodiscard]] QString tls_server_url() const;  // "https://127.0.0.1:{tls port}"
    [[nodiscard]] static QString tls_certificate_file();
    // Adds that certificate to the process's default TLS configuration, so clients trust the listener.
    static bool trust_tls_certificate();

    // Credentials checked on every API and stream request.
    void set_credentials(const QString& username, const QString& password);
    [[nodiscard]] QString username() const;
    [[nodiscard]] QString password() const;
    // Fields merged into the "user_info" of the account answer (status, exp_date, ...).
    void set_user_info(const QJsonObject& fields);

    // Replaces the generated catalogue; built at once when the server runs, else when it starts (the
    // image addresses in it carry the server's port).
    void generate_catalogue(const CatalogueShape& shape);
    // Serves `body` verbatim as the answer of an action (e.g. "get_vod_streams", "get_series_info", or
    // "account" for the request without action). Takes precedence over the generated catalogue.
    void set_action_body(const QString& action, const QByteArray& body,
                         const QByteArray& content_type = "application/json");
    // Forgets a body set with set_action_body; the action is answered as generated again.
    void clear_action_body(const QString& action);
    // Loads every "<action>.json" of a fixture folder.
    bool load_fixture_dir(const QString& dir);
    // The body an action would be answered with now (generated or set); empty when there is none.
    // For "get_series_info" / "get_vod_info" pass the id as `id`.
    [[nodiscard]] QByteArray action_body(const QString& action, const QString& id = {}) const;

    // Serves `body` verbatim at /images/`kind_and_file` (e.g. "movie/huge.png"), with the content type of its
    // extension, in place of a generated picture.
    void set_image_body(const QString& kind_and_file, const QByteArray& body);

    // Serves `file_path` for movie and episode requests of this stream id.
    void set_stream_file(const QString& stream_id, const QString& file_path);
    // Serves `file_path` at `path` (e.g. "/hls/abc/0.ts"), as a server's files beside its API and streams.
    void set_path_file(const QString& path, const QString& file_path);

    // Caps what each connection sends to `bytes_per_second` (0: as fast as the socket takes it), as a
    // slower link would.
    void set_rate(qint64 bytes_per_second);

    void set_fault(const QString& key, const Fault& fault);
    // Client connections the server holds open now.
    [[nodiscard]] int open_connections() const;
    void clear_faults();

    // Requests seen so far, as "METHOD path?query" lines (passwords included: test-only).
    [[nodiscard]] QStringList request_log() const;
    [[nodiscard]] int request_count(const QString& substring) const;
    void clear_request_log();

    // Address helpers.
    [[nodiscard]] QString api_url(const QString& action = {}) const;  // with the current credentials
    [[nodiscard]] QString m3u_url() const;                            // the get.php playlist address
    // The playlist get.php serves now (generated once per catalogue and credentials, then kept).
    [[nodiscard]] QByteArray m3u_body() const;
    // kind: "live", "movie" or "series"; credentials inserted as they are, without escaping.
    [[nodiscard]] QString stream_url(const QString& kind, const QString& id, const QString& extension) const;
    [[nodiscard]] QString image_url(const QString& file_name) const;  // e.g. "poster.webp"
    [[nodiscard]] QString missing_image_url() const;                  // answers 404
    [[nodiscard]] QString broken_image_url() const;                   // answers 200 with no picture

    // Media files served at the stream addresses; made by ffmpeg into the build tree.
    [[nodiscard]] static QString media_dir();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace velto::testing
