#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace velto::testing {

// Size and shape of a catalogue generated on the fly (deterministic for a given seed).
struct CatalogueSpec {
    int live = 0;
    int movies = 0;
    int series = 0;
    int categories_per_section = 25;
    quint32 seed = 1;
    bool demo = false;  // pleasant names and real images, for the demo mode
};

// Faults a test can inject. Each applies to requests whose action (or "stream", "image", "account")
// matches the key it was set for; "*" matches every request.
struct Fault {
    enum class Kind {
        None,
        Status,            // answer with `status` (401, 500, ...)
        AuthZero,          // account request: user_info.auth = 0 with `text` as its status
        RedirectChain,     // 302 hops that end at an address containing "redirection", which answers 200
        HtmlLanding,       // an HTML landing page with status 200
        NotJson,           // a body that is not JSON
        Slow,              // wait `delay_ms` before sending anything
        SlowSteady,        // send the real body in small pieces, `delay_ms` apart (keeps flowing)
        DropAfterBytes,    // stream: close the connection after `bytes` bytes
        RefuseNext,        // stream: refuse (close without answer) the next `count` requests
    };
    Kind kind = Kind::None;
    int status = 0;
    QString text;
    int delay_ms = 0;
    qint64 bytes = 0;
    int count = 0;
};

// An Xtream Codes player API server on 127.0.0.1, running on its own thread.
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

    // Credentials checked on every API, stream and image request (query values percent-decoded).
    void set_credentials(const QString& username, const QString& password);
    // Fields merged into the "user_info" of the account answer (status, exp_date, ...).
    void set_user_info(const QJsonObject& fields);

    void generate_catalogue(const CatalogueSpec& spec);
    // Serves `body` verbatim as the answer of an action (e.g. "get_vod_streams", "get_series_info").
    void set_action_body(const QString& action, const QByteArray& body,
                         const QByteArray& content_type = "application/json");
    // Loads every "<action>.json" of a fixture folder.
    bool load_fixture_dir(const QString& dir);

    void set_fault(const QString& key, const Fault& fault);
    void clear_faults();

    // Requests seen so far, as "METHOD path?query" lines (passwords included: test-only).
    [[nodiscard]] QStringList request_log() const;
    [[nodiscard]] int request_count(const QString& substring) const;
    void clear_request_log();

    // Media files served at the stream addresses; made by ffmpeg into the build tree.
    [[nodiscard]] static QString media_dir();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace velto::testing
