/*
 * Checks the local provider from the client's side, over real loopback connections: the answers,
 * media, images and faults that tests of a player build on. One provider with a small catalogue is
 * started once and shared by most tests, while tests that need other credentials, another
 * catalogue or a port of their own start a separate one. Faults and the request log are reset
 * before each test and data row; user info, stream files and the catalogue are not. Most requests
 * block in a nested event loop until the reply ends, and raw sockets take over where an HTTP
 * client would not send the bytes or might repeat the request. Expected bodies come from the
 * provider's own state or from the media files on disk.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "catalogue.h"
#include "live_source.h"
#include "local_provider.h"

using velto::testing::CatalogueShape;
using velto::testing::Fault;
using velto::testing::LocalProvider;

// Lets faults_data() keep a Fault in a table column and faults() fetch it back. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(velto::testing::Fault)

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A copy of what a test needs from a reply, so it can be examined after the reply object is gone.
// The status stays 0 when no status line ever arrived, which slow_answers() relies on.
struct Fetched {
    int status = 0;
    QByteArray body;
    QUrl final_url;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray content_type;
    QByteArray content_range;
    QByteArray accept_ranges;
    qint64 elapsed_ms = 0;
};

// Sends one GET and blocks until it ends. A transfer_timeout_ms of 0 sets no time-out on the
// request, which leaves the 60 second limit below as the only bound on the wait.
Fetched fetch(QNetworkAccessManager& nam, const QString& url, const Headers& headers = {},
              int transfer_timeout_ms = 0) {
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, so status, body and final_url describe the last address reached. The
    // redirect chain row in faults_data() depends on that.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // This time-out runs while no bytes move and starts anew with progress. When it fires, Qt
    // aborts the reply and reports OperationCanceledError.
    if (transfer_timeout_ms > 0) request.setTransferTimeout(transfer_timeout_ms);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Upper limit for a reply that never finishes, such as an endless stream. The loop is the
    // timer's context, so a shot still pending when fetch() returns is dropped together with the
    // loop.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again; entering the loop then
    // would sit out the full 60 seconds.
    if (!reply->isFinished()) loop.exec();
    Fetched f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed and can no longer be read, so the body simply stays empty after a
    // time-out.
    if (reply->isOpen()) f.body = reply->readAll();
    f.final_url = reply->url();
    // When the 60 second limit ended the wait, the reply has no error of its own yet; TimeoutError
    // keeps that case apart from success.
    f.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    f.content_type = reply->rawHeader("Content-Type");
    f.content_range = reply->rawHeader("Content-Range");
    f.accept_ranges = reply->rawHeader("Accept-Ranges");
    f.elapsed_ms = clock.elapsed();
    return f;
}

// Sends raw bytes and reads until the server closes or `wait_ms` passes.
QByteArray raw_exchange(quint16 port, const QByteArray& bytes, int wait_ms = 3000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(bytes);
    socket.flush();
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // Waits in steps of at most 100 ms so that both the deadline and the socket state are looked
    // at again. On a connection the server keeps open, the full wait_ms passes before the loop
    // ends.
    while (clock.elapsed() < wait_ms && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(100)) answer += socket.readAll();
    }
    // Collects bytes that arrived together with the close, after which the loop condition is
    // already false.
    answer += socket.readAll();
    return answer;
}

// Gives an empty array for a body that does not parse and for one whose top level is no array.
// Callers compare the size or look inside, so a cut or wrong body shows up as a missing record.
QJsonArray json_array(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError ? doc.array() : QJsonArray();
}

// Brings an id or a time to one form, so the number 7 and the text "7" compare equal. The number
// goes through toInteger(), which avoids the exponent form a large double could print as.
QString text_of(const QJsonValue& v) { return v.isDouble() ? QString::number(v.toInteger()) : v.toString(); }

// Returns nothing when the file cannot be opened, so a test should check for that before it
// compares: two empty bodies would look equal.
QByteArray media_bytes(const QString& name) {
    QFile file(LocalProvider::media_dir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot it is named after. A new test that changes the shared provider beyond its
// faults and log has to put things back itself, because init() does not.
class TestLocalProvider : public QObject {
    Q_OBJECT

private:
    LocalProvider provider;
    QNetworkAccessManager nam;
    // Tests take their expected counts from here, but some also lean on the sizes: non-ASCII names
    // are looked for only in lists above 50 records, and series_info() and vod_info() ask for
    // series 2 and the seventh movie.
    CatalogueShape shape{
        .live = 60, .movies = 450, .series = 40, .categories_per_section = 7, .seed = 3, .demo = false};

    QString api(const QString& action) const { return provider.api_url(action); }

private slots:
    void initTestCase() {
        // The stream tests compare against files produced by the build. When they are absent, the
        // failure here ends the run at once instead of failing test after test.
        QVERIFY(QFile::exists(LocalProvider::media_dir() + QStringLiteral("/movie.mkv")));
        provider.set_credentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
        provider.generate_catalogue(shape);  // before start: built once the port is known
        QVERIFY(provider.start());
        QVERIFY(provider.port() != 0);
        QCOMPARE(provider.server_url(), QStringLiteral("http://127.0.0.1:%1").arg(provider.port()));
    }

    // Called before every test and every data row. A fault with count 0 never runs out, so without
    // this it would reach into the next test, and the request counts would include earlier
    // requests.
    void init() {
        provider.clear_faults();
        provider.clear_request_log();
    }

    void account_answer() {
        provider.set_user_info({{QStringLiteral("status"), QStringLiteral("Expired")},
                                {QStringLiteral("exp_date"), QStringLiteral("1700000000")}});
        const Fetched f = fetch(nam, api({}));
        QCOMPARE(f.status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(f.body).object();
        const QJsonObject user = answer.value(QStringLiteral("user_info")).toObject();
        QCOMPARE(user.value(QStringLiteral("auth")).toInt(), 1);
        QCOMPARE(user.value(QStringLiteral("status")).toString(), QStringLiteral("Expired"));
        // The fields set above are merged into the generated answer rather than replacing it, so
        // auth and username must still be there beside them.
        QCOMPARE(user.value(QStringLiteral("exp_date")).toString(), QStringLiteral("1700000000"));
        QCOMPARE(user.value(QStringLiteral("username")).toString(), QStringLiteral("tester"));
        QVERIFY(answer.value(QStringLiteral("server_info")).isObject());
        // init() leaves user info alone, so the expired status is taken back here before later
        // tests ask for the account.
        provider.set_user_info({});
    }

    // A wrong login is reported in two ways: the account request answers 200 with auth 0, a
    // request with an action answers 401. In the encoded row %74 is "t" and %65 is "e", so the
    // query decodes to tester and s3cret.
    void credentials_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("authorised");
        QTest::newRow("account, right") << "username=tester&password=s3cret" << 200 << true;
        QTest::newRow("account, wrong password") << "username=tester&password=nope" << 200 << false;
        QTest::newRow("account, no password") << "username=tester" << 200 << false;
        QTest::newRow("account, encoded right") << "username=%74ester&password=s3cr%65t" << 200 << true;
        QTest::newRow("action, wrong") << "username=tester&password=x&action=get_live_streams" << 401 << false;
        QTest::newRow("action, right") << "username=tester&password=s3cret&action=get_live_streams" << 200 << true;
    }
    void credentials() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(bool, authorised);
        const Fetched f = fetch(nam, provider.server_url() + QStringLiteral("/player_api.php?") + query);
        QCOMPARE(f.status, status);
        // An action answers with a list or an empty body and has no user_info, so the status is
        // all there is to check for those rows.
        if (query.contains(QLatin1String("action"))) return;
        const QJsonObject user = QJsonDocument::fromJson(f.body).object().value(QStringLiteral("user_info")).toObject();
        QCOMPARE(user.value(QStringLiteral("auth")).toInt(), authorised ? 1 : 0);
    }

    void special_characters_in_credentials() {
        // Query values are form-decoded (a "+" is a space), path segments only percent-decoded.
        LocalProvider p;
        // The password holds the characters with a meaning of their own in an address: "&"
        // separates query fields, "/" separates path segments, and "+" stands for a space in a
        // query only.
        p.set_credentials(QStringLiteral("ü ser"), QStringLiteral("p&ss/wörd+1"));
        QVERIFY(p.start());
        const QString base = p.server_url();
        // Decodes to the exact credentials: %C3%BC is "ü" in UTF-8, the "+" is the space in the
        // name, %26 is "&", %2F is "/" and %2B is a real plus sign.
        QCOMPARE(fetch(nam, base + QStringLiteral("/player_api.php?username=%C3%BC+ser&password=p%26ss%2Fw%C3%B6rd%2B1"
                                                  "&action=get_live_categories"))
                     .status,
                 200);
        // The same query with a bare "+" before the 1: it turns into a space, the password reads
        // "p&ss/wörd 1", and the action is refused.
        QCOMPARE(fetch(nam, base + QStringLiteral("/player_api.php?username=%C3%BC+ser&password=p%26ss%2Fw%C3%B6rd+1"
                                                  "&action=get_live_categories"))
                     .status,
                 401);
        // In a path the bare "+" stays a plus, so the ending that failed above is right here,
        // while the space needs %20. The %2F must not split the password into two segments, so the
        // path has to be divided before it is decoded.
        QCOMPARE(fetch(nam, base + QStringLiteral("/movie/%C3%BC%20ser/p%26ss%2Fw%C3%B6rd+1/5.mp4")).status, 200);
        QCOMPARE(fetch(nam, base + QStringLiteral("/movie/%C3%BC%20ser/wrong/5.mp4")).status, 401);
    }

    // The required column names only fields that each record of a list must carry. Fields a record
    // may lack, such as container_extension, are counted in catalogue_variety() instead.
    void catalogue_lists_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("required");
        const QStringList category{QStringLiteral("category_id"), QStringLiteral("category_name")};
        QTest::newRow("live categories") << "get_live_categories" << shape.categories_per_section << category;
        QTest::newRow("vod categories") << "get_vod_categories" << shape.categories_per_section << category;
        QTest::newRow("series categories") << "get_series_categories" << shape.categories_per_section << category;
        QTest::newRow("live") << "get_live_streams" << shape.live
                              << QStringList{QStringLiteral("stream_id"), QStringLiteral("added"),
                                             QStringLiteral("category_id")};
        QTest::newRow("movies") << "get_vod_streams" << shape.movies
                                << QStringList{QStringLiteral("stream_id"), QStringLiteral("added"),
                                               QStringLiteral("stream_icon"), QStringLiteral("category_id")};
        QTest::newRow("series") << "get_series" << shape.series
                                << QStringList{QStringLiteral("series_id"), QStringLiteral("last_modified")};
    }
    void catalogue_lists() {
        QFETCH(QString, action);
        QFETCH(int, count);
        QFETCH(QStringList, required);
        const Fetched f = fetch(nam, api(action));
        QCOMPARE(f.status, 200);
        QCOMPARE(f.content_type, QByteArray("application/json"));
        // The bytes on the wire are compared whole with what the provider says it would answer,
        // before anything is parsed, so a cut or re-encoded body fails here first.
        QCOMPARE(f.body, provider.action_body(action));
        const QJsonArray list = json_array(f.body);
        QCOMPARE(list.size(), count);
        QSet<QString> ids;
        bool non_ascii = false;
        for (const QJsonValue& v : list) {
            QVERIFY(v.isObject());
            const QJsonObject o = v.toObject();
            for (const QString& field : required) QVERIFY2(o.contains(field), qPrintable(field));
            // The order of the choice matters: live and movie records hold a category_id beside
            // their stream_id, so category_id may be taken only when neither of the other two is
            // present. Otherwise the ids collected would be those of the categories and the count
            // of unique ids would fall short.
            const QJsonValue id = o.value(o.contains(QStringLiteral("series_id"))   ? QStringLiteral("series_id")
                                          : o.contains(QStringLiteral("stream_id")) ? QStringLiteral("stream_id")
                                                                                    : QStringLiteral("category_id"));
            ids.insert(text_of(id));
            const QString name = o.value(o.contains(QStringLiteral("category_name")) ? QStringLiteral("category_name")
                                                                                     : QStringLiteral("name"))
                                     .toString();
            for (QChar c : name) non_ascii |= c.unicode() > 127;
            // Only streams and series have a "name"; category records use category_name and skip
            // the length check. The size counts UTF-16 units.
            if (o.contains(QStringLiteral("name"))) QVERIFY2(name.size() >= 15 && name.size() <= 60, qPrintable(name));
            if (o.contains(QStringLiteral("added"))) {
                bool ok = false;
                // The conversion on the left sets ok before the right side of && reads it, so
                // swapping the two would test the initial false.
                QVERIFY(text_of(o.value(QStringLiteral("added"))).toLongLong(&ok) > 0 && ok);
            }
        }
        QCOMPARE(ids.size(), count);  // ids are unique, whether written as numbers or texts
        // With this shape the check covers the 60 live channels and the 450 movies. The 7
        // categories and 40 series are below the limit, so for them plain ASCII names are
        // accepted.
        if (count > 50) QVERIFY(non_ascii);
    }

    void catalogue_variety() {
        const QJsonArray cats = json_array(provider.action_body(QStringLiteral("get_live_categories")));
        const QJsonArray live = json_array(provider.action_body(QStringLiteral("get_live_streams")));
        const QJsonArray movies = json_array(provider.action_body(QStringLiteral("get_vod_streams")));
        const QJsonArray vod_cats = json_array(provider.action_body(QStringLiteral("get_vod_categories")));
        // Category ids are texts in one list and numbers in the other, and still name the same categories.
        QVERIFY(cats.first().toObject().value(QStringLiteral("category_id")).isString());
        QVERIFY(live.first().toObject().value(QStringLiteral("category_id")).isDouble());
        QVERIFY(vod_cats.first().toObject().value(QStringLiteral("category_id")).isDouble());
        QVERIFY(movies.first().toObject().value(QStringLiteral("category_id")).isString());
        QSet<QString> known;
        // Text form on both sides is what makes the comparison below work: the categories hold "3"
        // where the streams hold the number 3.
        for (const QJsonValue& c : cats) known.insert(text_of(c.toObject().value(QStringLiteral("category_id"))));
        int matched = 0, textual_ids = 0, numeric_ids = 0, no_icon = 0, no_extension = 0, added_texts = 0;
        for (const QJsonValue& v : live)
            matched += known.contains(text_of(v.toObject().value(QStringLiteral("category_id"))));
        // Some streams point to a category that does not exist on purpose, so a full match is not
        // asked for. With 60 channels the bound is 54, so at least 55 must match and up to 5 may
        // not.
        QVERIFY(matched > live.size() * 9 / 10);
        for (const QJsonValue& v : movies) {
            const QJsonObject o = v.toObject();
            textual_ids += o.value(QStringLiteral("stream_id")).isString();
            numeric_ids += o.value(QStringLiteral("stream_id")).isDouble();
            // A missing field and an empty one both give an empty string and count alike here,
            // whereas the extension on the next line counts only when the field is absent.
            no_icon += o.value(QStringLiteral("stream_icon")).toString().isEmpty();
            no_extension += !o.contains(QStringLiteral("container_extension"));
            added_texts += o.value(QStringLiteral("added")).isString();
            const QString icon = o.value(QStringLiteral("stream_icon")).toString();
            if (!icon.isEmpty()) QVERIFY(icon.startsWith(provider.server_url() + QStringLiteral("/images/")));
        }
        QVERIFY(textual_ids > 0 && numeric_ids > 0);
        // The times must come in both forms within one list: more than none as texts, but not all
        // of them, so a client is made to handle each.
        QVERIFY(no_icon > 0 && no_extension > 0 && added_texts > 0 && added_texts < movies.size());
    }

    void catalogue_is_deterministic() {
        LocalProvider a, b;
        QVERIFY(a.start() && b.start());
        a.generate_catalogue({.live = 10, .movies = 30, .series = 5, .categories_per_section = 3, .seed = 9});
        b.generate_catalogue({.live = 10, .movies = 30, .series = 5, .categories_per_section = 3, .seed = 9});
        // Only the names are compared, not the whole bodies: the image addresses contain the
        // server's port, which differs between a and b even for the same seed.
        const auto names = [](const LocalProvider& p) {
            QStringList out;
            for (const QJsonValue& v : json_array(p.action_body(QStringLiteral("get_vod_streams"))))
                out << v.toObject().value(QStringLiteral("name")).toString();
            return out;
        };
        QCOMPARE(names(a), names(b));
        // Everything but the seed stays the same, so the seed alone must account for the different
        // names.
        b.generate_catalogue({.live = 10, .movies = 30, .series = 5, .categories_per_section = 3, .seed = 10});
        QVERIFY(names(a) != names(b));
    }

    void demo_catalogue() {
        LocalProvider demo;
        QVERIFY(demo.start());
        demo.generate_catalogue(
            {.live = 30, .movies = 80, .series = 20, .categories_per_section = 8, .seed = 1, .demo = true});
        for (const char* action : {"get_live_streams", "get_vod_streams", "get_series"}) {
            const QJsonArray list = json_array(fetch(nam, demo.api_url(QLatin1String(action))).body);
            QVERIFY(!list.isEmpty());
            for (const QJsonValue& v : list) {
                const QJsonObject o = v.toObject();
                QVERIFY(!o.value(QStringLiteral("name")).toString().isEmpty());
                // Series carry their picture in "cover", the other two lists in "stream_icon".
                // Unlike the ordinary catalogue, where some icons are empty, each demo record has
                // to have one on this server.
                const QString picture = o.value(o.contains(QStringLiteral("cover")) ? QStringLiteral("cover")
                                                                                    : QStringLiteral("stream_icon"))
                                            .toString();
                QVERIFY2(picture.startsWith(demo.server_url()), qPrintable(picture));
            }
            const QJsonObject first = list.first().toObject();
            // Only the first picture of each list is downloaded and decoded; the rest are checked
            // by address alone.
            const Fetched image =
                fetch(nam, first
                               .value(first.contains(QStringLiteral("cover")) ? QStringLiteral("cover")
                                                                              : QStringLiteral("stream_icon"))
                               .toString());
            QVERIFY(!QImage::fromData(image.body).isNull());
        }
    }

    void large_catalogue_serves_whole() {
        LocalProvider big;
        QVERIFY(big.start());
        big.generate_catalogue({.live = 0, .movies = 100000, .series = 0});
        const Fetched f = fetch(nam, big.api_url(QStringLiteral("get_vod_streams")));
        QCOMPARE(f.status, 200);
        // A body that lost even its last byte would not parse, and json_array() would return 0
        // records, so this count also proves that the whole answer arrived.
        QCOMPARE(json_array(f.body).size(), 100000);
    }

    void series_info() {
        const QJsonObject answer =
            QJsonDocument::fromJson(
                fetch(nam, api(QStringLiteral("get_series_info")) + QStringLiteral("&series_id=2")).body)
                .object();
        const QJsonObject info = answer.value(QStringLiteral("info")).toObject();
        QVERIFY(!info.value(QStringLiteral("name")).toString().isEmpty());
        const QJsonObject episodes = answer.value(QStringLiteral("episodes")).toObject();
        QVERIFY(!episodes.isEmpty());
        // The episodes come as an object with a season as each key and an array of episodes as its
        // value, so both levels are walked and neither may be empty.
        for (const QString& season : episodes.keys()) {
            const QJsonArray list = episodes.value(season).toArray();
            QVERIFY(!list.isEmpty());
            for (const QJsonValue& e : list) {
                const QJsonObject ep = e.toObject();
                QVERIFY(ep.value(QStringLiteral("id")).isString());
                QVERIFY(ep.value(QStringLiteral("info")).isObject());
                QVERIFY(ep.contains(QStringLiteral("container_extension")));
            }
        }
        // An id the catalogue does not hold gets the empty answer.
        const QJsonObject unknown =
            QJsonDocument::fromJson(
                fetch(nam, api(QStringLiteral("get_series_info")) + QStringLiteral("&series_id=99999")).body)
                .object();
        QVERIFY(unknown.value(QStringLiteral("episodes")).toArray().isEmpty());
    }

    void vod_info() {
        // Movie ids begin at 1000001, far above the live and series ids, so the base plus 7 falls
        // inside the 450 movies. The id 12 used further down is a live channel's number and must
        // be unknown as a movie.
        const QString id = QString::number(velto::testing::detail::kMovieIdBase + 7);
        const QJsonObject info =
            QJsonDocument::fromJson(
                fetch(nam, api(QStringLiteral("get_vod_info")) + QStringLiteral("&vod_id=") + id).body)
                .object()
                .value(QStringLiteral("info"))
                .toObject();
        for (const char* key : {"plot", "genre", "actors", "releasedate", "rating"})
            QVERIFY2(info.contains(QLatin1String(key)), key);
        const QJsonValue unknown =
            QJsonDocument::fromJson(fetch(nam, api(QStringLiteral("get_vod_info")) + QStringLiteral("&vod_id=12")).body)
                .object()
                .value(QStringLiteral("info"));
        // For an unknown movie "info" is an array where a known one has an object. Clients have to
        // cope with that change of type, so the type itself is checked.
        QVERIFY(unknown.isArray());
    }

    void action_bodies_and_fixtures() {
        LocalProvider p;
        QVERIFY(p.start());
        p.generate_catalogue({.live = 3});
        // A body set by hand wins over the catalogue generated just before, and has to come back
        // byte for byte.
        p.set_action_body(QStringLiteral("get_live_streams"), "[{\"name\":\"Fixed\"}]");
        QCOMPARE(fetch(nam, p.api_url(QStringLiteral("get_live_streams"))).body, QByteArray("[{\"name\":\"Fixed\"}]"));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("get_vod_categories.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{\"category_id\":\"x\",\"category_name\":\"From fixture\"}]");
        // Closing writes out the buffered text; the provider opens the file by itself right after
        // and would otherwise read it too early.
        file.close();
        // The file name without ".json" is the action it answers, so get_vod_categories.json takes
        // over the list of movie categories.
        QVERIFY(p.load_fixture_dir(dir.path()));
        QVERIFY(fetch(nam, p.api_url(QStringLiteral("get_vod_categories"))).body.contains("From fixture"));
        QVERIFY(!p.load_fixture_dir(dir.filePath(QStringLiteral("absent"))));
        QCOMPARE(fetch(nam, p.api_url(QStringLiteral("no_such_action"))).body, QByteArray("[]"));
    }

    // The magic column holds the first bytes of each format, so a picture in the wrong encoding
    // fails even when its content type is right. WebP files start with the RIFF container's mark.
    void images_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("png") << "a.png" << QByteArray("image/png") << QByteArray("\x89PNG");
        QTest::newRow("jpeg") << "b.jpg" << QByteArray("image/jpeg") << QByteArray("\xFF\xD8\xFF");
        QTest::newRow("webp") << "c.webp" << QByteArray("image/webp") << QByteArray("RIFF");
    }
    void images() {
        QFETCH(QString, file);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, magic);
        const Fetched f = fetch(nam, provider.image_url(file));
        QCOMPARE(f.status, 200);
        QCOMPARE(f.content_type, type);
        QVERIFY(f.body.startsWith(magic));
        QImage image;
        // Decoding goes through Qt's image plugins, so the WebP row needs the plugin for that
        // format to be installed where the tests run.
        QVERIFY(image.loadFromData(f.body));
        QVERIFY(image.width() > 0 && image.height() > 0);
        // The same address gives the same picture.
        QCOMPARE(fetch(nam, provider.image_url(file)).body, f.body);
    }

    void image_failures() {
        QCOMPARE(fetch(nam, provider.missing_image_url()).status, 404);
        const Fetched broken = fetch(nam, provider.broken_image_url());
        QCOMPARE(broken.status, 200);
        QVERIFY(QImage::fromData(broken.body).isNull());
        // Every image address of the catalogue is served by the provider.
        const QJsonObject first =
            json_array(provider.action_body(QStringLiteral("get_vod_streams"))).first().toObject();
        // Takes the first movie of the list, which therefore has to have a picture. Some movies
        // have an empty icon, so with another seed this record could be one of them.
        const Fetched poster = fetch(nam, first.value(QStringLiteral("stream_icon")).toString());
        QCOMPARE(poster.status, 200);
        QVERIFY(!QImage::fromData(poster.body).isNull());
    }

    void ranges_data() {
        QTest::addColumn<QString>("file_name");  // requested
        QTest::addColumn<QString>("media");      // expected file
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length");  // -1: to the end
        QTest::newRow("whole mp4") << "11.mp4"
                                   << "movie.mp4" << QByteArray() << 200 << 0LL << -1LL;
        QTest::newRow("whole mkv") << "12.mkv"
                                   << "movie.mkv" << QByteArray() << 200 << 0LL << -1LL;
        QTest::newRow("unknown extension") << "13.avi"
                                           << "movie.mp4" << QByteArray() << 200 << 0LL << -1LL;
        QTest::newRow("long") << "long.mp4"
                              << "long.mp4" << QByteArray("bytes=0-9") << 206 << 0LL << 10LL;
        // Both ends of a range are included: 1000-1999 is 1000 bytes and 0-9 in the row above is
        // ten.
        QTest::newRow("middle") << "14.mkv"
                                << "movie.mkv" << QByteArray("bytes=1000-1999") << 206 << 1000LL << 1000LL;
        QTest::newRow("open end") << "15.mp4"
                                  << "movie.mp4" << QByteArray("bytes=5000-") << 206 << 5000LL << -1LL;
        // A range without a start asks for the last bytes of the file. The negative offset in the
        // table is turned into size minus 300 in ranges().
        QTest::newRow("suffix") << "16.mp4"
                                << "movie.mp4" << QByteArray("bytes=-300") << 206 << -300LL << 300LL;
        // An end beyond the file is no error: the answer is cut at the last byte, so the part runs
        // from 100 to the end and is still a 206.
        QTest::newRow("end past size") << "17.mp4"
                                       << "movie.mp4" << QByteArray("bytes=100-99999999") << 206 << 100LL << -1LL;
        // Here the start itself lies behind the last byte, so nothing can be sent and the answer
        // is 416. The row holds as long as movie.mp4 stays below 100 million bytes.
        QTest::newRow("beyond") << "18.mp4"
                                << "movie.mp4" << QByteArray("bytes=99999999-") << 416 << 0LL << 0LL;
    }
    void ranges() {
        QFETCH(QString, file_name);
        QFETCH(QString, media);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        const QByteArray whole = media_bytes(media);
        QVERIFY(!whole.isEmpty());
        // Splits at the last dot, because stream_url() takes the id and the extension apart:
        // "14.mkv" becomes "14" and "mkv".
        const qsizetype id_end = file_name.lastIndexOf(QLatin1Char('.'));
        const QString url =
            provider.stream_url(QStringLiteral("movie"), file_name.left(id_end), file_name.mid(id_end + 1));
        Headers headers;
        if (!range.isEmpty()) headers.append({"Range", range});
        const Fetched f = fetch(nam, url, headers);
        QCOMPARE(f.status, status);
        if (status == 416) {
            // A refused range has no part to name, so the header gives a star in its place and the
            // full size, from which a client can choose a valid range.
            QCOMPARE(f.content_range, "bytes */" + QByteArray::number(whole.size()));
            return;
        }
        QCOMPARE(f.accept_ranges, QByteArray("bytes"));
        const qint64 start = from < 0 ? whole.size() + from : from;
        // A length of -1 makes mid() run to the end of the file, which is how the rows without a
        // known end are compared.
        QCOMPARE(f.body, whole.mid(start, length));
        // The header names the first and the last byte, both included, hence the minus 1. For the
        // "middle" row that gives "bytes 1000-1999/" followed by the size of movie.mkv.
        if (status == 206)
            QCOMPARE(f.content_range, "bytes " + QByteArray::number(start) + '-' +
                                          QByteArray::number(start + f.body.size() - 1) + '/' +
                                          QByteArray::number(whole.size()));
    }

    void episodes_and_overridden_streams() {
        QCOMPARE(fetch(nam, provider.stream_url(QStringLiteral("series"), QStringLiteral("700"), QStringLiteral("mkv")))
                     .body,
                 media_bytes(QStringLiteral("movie.mkv")));
        // The file set for an id wins over the extension in the address: 701 is asked for as mkv
        // and gets the MP4. The setting outlives this test, so other tests should keep away from
        // that id.
        provider.set_stream_file(QStringLiteral("701"), LocalProvider::media_dir() + QStringLiteral("/long.mp4"));
        QCOMPARE(
            fetch(nam, provider.stream_url(QStringLiteral("movie"), QStringLiteral("701"), QStringLiteral("mkv"))).body,
            media_bytes(QStringLiteral("long.mp4")));
        QCOMPARE(fetch(nam, provider.server_url() + QStringLiteral("/movie/tester/wrong/1.mp4")).status, 401);
        QCOMPARE(fetch(nam, provider.server_url() + QStringLiteral("/live/other/s3cret/1.ts")).status, 401);
        QCOMPARE(fetch(nam, provider.server_url() + QStringLiteral("/nothing/here")).status, 404);
    }

    // fetch() cannot be used here, since the reply never finishes and would run into its 60 second
    // limit. The data is gathered as it arrives instead, and the size is noted once a second while
    // qWait() runs the event loop.
    void live_stream_flows() {
        QNetworkRequest request{
            QUrl(provider.stream_url(QStringLiteral("live"), QStringLiteral("1"), QStringLiteral("ts")))};
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QByteArray received;
        QList<qint64> sizes;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] { received += reply->readAll(); });
        for (int second = 0; second < 3; ++second) {
            QTest::qWait(1000);
            sizes << received.size();
        }
        QVERIFY2(!reply->isFinished(), "the live stream must not end");
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // An endless body has no size to announce, and a Content-Length would make the client end
        // the stream when it is reached.
        QVERIFY(!reply->hasRawHeader("Content-Length"));
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("video/mp2t"));
        reply->abort();
        // Keeps flowing, second after second, and is whole transport stream packets.
        QVERIFY2(sizes[0] > 0 && sizes[1] > sizes[0] && sizes[2] > sizes[1], qPrintable(QString::number(sizes[2])));
        // Transport stream packets are 188 bytes long and start with 0x47. The loop stops short of
        // a packet cut off at the tail, since the abort can fall anywhere.
        for (qsizetype at = 0; at + 188 <= received.size(); at += 188) QCOMPARE(received[at], '\x47');
    }

    void live_loop_keeps_time_running() {
        const auto source =
            velto::testing::detail::live_source(LocalProvider::media_dir() + QStringLiteral("/live.ts"));
        QVERIFY(source);
        // MPEG time stamps tick 90000 times a second, so the looped file has to last longer than
        // one second.
        QVERIFY(source->duration_90k > 90000);
        velto::testing::detail::LiveSource::State state;
        // Reads exactly three lengths of the file in one go, so the stream crosses the seam
        // between two passes twice. The state carries the position and must count three finished
        // passes at the end.
        const QByteArray stream = source->read(state, source->data.size() * 3);
        QCOMPARE(state.pass, 3);
        // Per PID: time stamps of each pass continue after the previous one, counters step by one.
        QHash<int, qint64> last_pts;
        QHash<int, int> last_cc;
        for (qsizetype at = 0; at < stream.size(); at += 188) {
            const auto* p = reinterpret_cast<const uchar*>(stream.constData() + at);
            QCOMPARE(p[0], uchar(0x47));
            const int pid = ((p[1] & 0x1F) << 8) | p[2];
            // Two bits tell what follows the 4 byte header: the lower one stands for a payload,
            // the upper one for an adaptation field, and both may be set.
            const int afc = (p[3] >> 4) & 3;
            if (afc & 1) {
                // The counter has four bits and steps only in packets with a payload, so 15 is
                // followed by 0. A file that is looped without rewriting the counters would
                // normally fail at the first seam.
                if (last_cc.contains(pid)) QCOMPARE(p[3] & 0x0F, (last_cc[pid] + 1) & 0x0F);
                last_cc[pid] = p[3] & 0x0F;
            }
            // Time stamps stand only at the start of a PES packet, which the 0x40 flag marks;
            // packets that continue one, or have no payload, are passed over.
            if (!(p[1] & 0x40) || !(afc & 1)) continue;
            // An adaptation field puts its own length byte and that many bytes before the payload.
            // With a length of 7 the payload starts at 4 + 1 + 7 = 12.
            const int payload = 4 + ((afc & 2) ? 1 + p[4] : 0);
            const uchar* pes = p + payload;
            // Keeps only PES packets of audio (0xC0 to 0xDF) or video (0xE0 to 0xEF) that carry a
            // PTS. The program tables also start with the 0x40 flag but lack the 00 00 01 start
            // code, so they drop out here.
            if (pes[0] || pes[1] || pes[2] != 1 || pes[3] < 0xC0 || pes[3] > 0xEF || !(pes[7] & 0x80)) continue;
            const uchar* t = pes + 9;
            // The 33 bits of the PTS are spread over five bytes, with marker bits between them
            // that are masked or shifted away. The bytes 21 00 05 BF 21 give 65536 + 24448 + 16 =
            // 90000, one second.
            const qint64 pts = (qint64(t[0] & 0x0E) << 29) | (qint64(t[1]) << 22) | (qint64(t[2] & 0xFE) << 14) |
                               (qint64(t[3]) << 7) | (qint64(t[4]) >> 1);
            // Only video has to rise strictly from one stamp to the next. That holds while live.ts
            // sends its pictures in display order; a file with reordered frames would fail here
            // even if the loop were right.
            if (pes[3] >= 0xE0 && last_pts.contains(pid)) QVERIFY2(pts > last_pts[pid], "video time went back");
            last_pts[pid] = pts;
        }
        // Guards against a stream in which no time stamp was found, where the checks in the loop
        // would have passed without comparing anything.
        QVERIFY(!last_pts.isEmpty());
    }

    // The key says which requests the fault is set for, the path which request is then made, so
    // the two can differ. The prefix of the last column ("auth0:", "url:", "body:") selects the
    // check in faults(), and an empty text leaves it at the status.
    void faults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("path");  // "api:<action>", "account", "stream", "image"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expect");  // what the body or final URL shows

        QTest::newRow("status 500 on an action")
            << "get_live_streams" << Fault{.kind = Fault::Kind::Status, .status = 500} << "api:get_live_streams" << 500
            << "";
        QTest::newRow("status 401 on the account")
            << "account" << Fault{.kind = Fault::Kind::Status, .status = 401} << "account" << 401 << "";
        // Fields named in such an initialiser must follow the order in which Fault declares them,
        // or the code does not compile; text comes after status and before bytes.
        QTest::newRow("auth zero") << "account"
                                   << Fault{.kind = Fault::Kind::AuthZero, .text = QStringLiteral("Banned")}
                                   << "account" << 200 << "auth0:Banned";
        // With bytes at 3, faults() looks for /hop/1 and /hop/2 in the request log. The status is
        // 200 because the client follows the chain to its landing page.
        QTest::newRow("redirect chain") << "account" << Fault{.kind = Fault::Kind::RedirectChain, .bytes = 3}
                                        << "account" << 200 << "url:redirection";
        QTest::newRow("html landing") << "get_live_categories" << Fault{.kind = Fault::Kind::HtmlLanding}
                                      << "api:get_live_categories" << 200 << "body:<!DOCTYPE html>";
        QTest::newRow("not json") << "get_vod_categories" << Fault{.kind = Fault::Kind::NotJson}
                                  << "api:get_vod_categories" << 200 << "notjson";
        QTest::newRow("image status") << "image" << Fault{.kind = Fault::Kind::Status, .status = 503} << "image" << 503
                                      << "";
        // The star stands in for requests with no fault of their own key, so a stream request gets
        // it without "stream" being set.
        QTest::newRow("star covers streams")
            << "*" << Fault{.kind = Fault::Kind::Status, .status = 502} << "stream" << 502 << "";
        QTest::newRow("other key untouched") << "get_series" << Fault{.kind = Fault::Kind::Status, .status = 500}
                                             << "api:get_live_categories" << 200 << "";
    }
    void faults() {
        QFETCH(QString, key);
        QFETCH(Fault, fault);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, expect);
        provider.set_fault(key, fault);
        // Anything that is not one of the three plain words is taken as "api:" plus an action, and
        // mid(4) cuts that prefix off.
        QString url = path == QLatin1String("account") ? api({})
                      : path == QLatin1String("stream")
                          ? provider.stream_url(QStringLiteral("movie"), QStringLiteral("3"), QStringLiteral("mp4"))
                      : path == QLatin1String("image") ? provider.image_url(QStringLiteral("x.png"))
                                                       : api(path.mid(4));
        const Fetched f = fetch(nam, url);
        QCOMPARE(f.status, status);
        if (expect.startsWith(QLatin1String("auth0:"))) {
            const QJsonObject user =
                QJsonDocument::fromJson(f.body).object().value(QStringLiteral("user_info")).toObject();
            // The default of -1 keeps a missing or non-numeric auth from passing as the expected
            // 0.
            QCOMPARE(user.value(QStringLiteral("auth")).toInt(-1), 0);
            QCOMPARE(user.value(QStringLiteral("status")).toString(), expect.mid(6));
        } else if (expect.startsWith(QLatin1String("url:"))) {
            QVERIFY2(f.final_url.toString().contains(expect.mid(4)), qPrintable(f.final_url.toString()));
            QVERIFY(f.body.contains("<html>"));
            // Every hop was visited (the client may repeat a request, so counts are not compared).
            for (qint64 hop = 1; hop < fault.bytes; ++hop)
                QVERIFY(provider.request_count(QStringLiteral("GET /hop/%1").arg(hop)) >= 1);
        } else if (expect.startsWith(QLatin1String("body:"))) {
            QVERIFY(f.body.startsWith(expect.mid(5).toUtf8()));
        } else if (expect == QLatin1String("notjson")) {
            QJsonParseError error{};
            QJsonDocument::fromJson(f.body, &error);
            // An empty body would fail to parse as well, so it is ruled out first; the fault must
            // deliver content that is not JSON.
            QVERIFY(!f.body.isEmpty());
            QVERIFY(error.error != QJsonParseError::NoError);
        }
        // Clearing restores normal answers.
        provider.clear_faults();
        QCOMPARE(fetch(nam, url).status, 200);
    }

    void slow_answers() {
        provider.set_fault(QStringLiteral("get_live_categories"), Fault{.kind = Fault::Kind::Slow, .delay_ms = 1500});
        // The server waits 1500 ms and the client gives up after 400, so the request is cancelled.
        // The fault has no count and still holds for the second, patient request.
        const Fetched timed_out = fetch(nam, api(QStringLiteral("get_live_categories")), {}, 400);
        QCOMPARE(timed_out.error, QNetworkReply::OperationCanceledError);
        const Fetched patient = fetch(nam, api(QStringLiteral("get_live_categories")), {}, 5000);
        QCOMPARE(patient.status, 200);
        // Asks for 100 ms less than the delay, which leaves room for timers that fire a little
        // early.
        QVERIFY(patient.elapsed_ms >= 1400);
        QCOMPARE(json_array(patient.body).size(), shape.categories_per_section);

        // A steady trickle never waits long between pieces, so a per-wait time-out does not fire.
        const QByteArray expected = provider.action_body(QStringLiteral("get_vod_categories"));
        // An eighth of the body plus one byte cuts a list of this length into eight pieces: 400
        // bytes would go out as seven pieces of 51 and a last one of 43.
        provider.set_fault(QStringLiteral("get_vod_categories"),
                           Fault{.kind = Fault::Kind::SlowSteady, .delay_ms = 50, .bytes = expected.size() / 8 + 1});
        const Fetched steady = fetch(nam, api(QStringLiteral("get_vod_categories")), {}, 2000);
        QCOMPARE(steady.status, 200);
        QCOMPARE(steady.body, expected);
        // Eight pieces have seven pauses of 50 ms between them, the least time a trickled answer
        // can take.
        QVERIFY(steady.elapsed_ms >= 7 * 50);

        // A server that takes the request and never answers: the client's time-out is all that ends it,
        // and the server keeps serving other connections meanwhile.
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::NeverAnswer, .count = 1});
        const QString movie = provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4"));
        const Fetched silent = fetch(nam, movie, {}, 800);
        QCOMPARE(silent.error, QNetworkReply::OperationCanceledError);
        // No status line came, so the reply has no status attribute and the conversion yields 0.
        QCOMPARE(silent.status, 0);
        QVERIFY(silent.elapsed_ms >= 700);
        // The fault was set for a single request and is used up, so the same address now answers
        // normally.
        QCOMPARE(fetch(nam, movie).status, 200);
    }

    void dropped_and_refused_streams() {
        const QString url = provider.stream_url(QStringLiteral("movie"), QStringLiteral("9"), QStringLiteral("mp4"));
        provider.set_fault(QStringLiteral("stream"),
                           Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 5000, .count = 1});
        const Fetched dropped = fetch(nam, url);
        // The answer announces the whole file but the connection ends after the given bytes.
        QCOMPARE(dropped.status, 200);
        // The limit counts bytes of the body alone, without the response head, so exactly 5000
        // bytes of the file must arrive.
        QCOMPARE(dropped.body.size(), 5000);
        QCOMPARE(dropped.body, media_bytes(QStringLiteral("movie.mp4")).left(dropped.body.size()));
        QCOMPARE(fetch(nam, url).status, 200);  // the fault was for one request only

        // Raw requests, because an HTTP client may resend a request whose connection closed unanswered.
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::RefuseNext, .count = 2});
        // Asking for four bytes keeps the final answer short, and its 206 shows that the range was
        // read after the two refusals.
        const QByteArray request = "GET /movie/tester/s3cret/9.mp4 HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n";
        QCOMPARE(raw_exchange(provider.port(), request), QByteArray());
        QCOMPARE(raw_exchange(provider.port(), request), QByteArray());
        // The connection stays open after this answer, so the read lasts for the whole wait; 500
        // ms is given in place of the default 3 seconds.
        QVERIFY(raw_exchange(provider.port(), request, 500).startsWith("HTTP/1.1 206"));
        QCOMPARE(fetch(nam, url).status, 200);
        QCOMPARE(fetch(nam, api(QStringLiteral("get_live_categories"))).status, 200);
    }

    void live_stream_dropped() {
        // A hundred whole packets, 18800 bytes. The drop also ends the reply, which is why fetch()
        // can be used on a live address here. No count is set, so a repeated request is cut in the
        // same way.
        provider.set_fault(QStringLiteral("stream"), Fault{.kind = Fault::Kind::DropAfterBytes, .bytes = 188 * 100});
        const Fetched f =
            fetch(nam, provider.stream_url(QStringLiteral("live"), QStringLiteral("2"), QStringLiteral("ts")));
        QVERIFY(f.body.size() <= 188 * 100);
        QVERIFY(f.body.size() > 0);
    }

    // Each row breaks one rule of the request and names the status it must get. The rows with bad
    // requests need no valid login, except the last, where right credentials make sure that the
    // range is what gets refused.
    void malformed_requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status_line");
        QTest::newRow("garbage") << QByteArray("GARBAGE\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("bad percent") << QByteArray("GET /player_api.php?username=%zz HTTP/1.1\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400");
        // Only one hex digit follows the percent sign before the segment ends, so a decoder has to
        // check the length before it reads the second.
        QTest::newRow("truncated percent")
            << QByteArray("GET /movie/a/b/%4 HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("bad header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400");
        // The opening of an HTTP/2 connection looks like a request line with a blank line after
        // it, so it reaches the parser and has to be turned down there.
        QTest::newRow("http2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::newRow("post") << QByteArray("POST /player_api.php HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
                              << QByteArray("HTTP/1.1 405");
        // The head has no closing blank line, so the server must give up by size alone; one that
        // waited for the end would never answer.
        QTest::newRow("huge head") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'a'))
                                   << QByteArray("HTTP/1.1 431");
        QTest::newRow("bad range") << QByteArray("GET /movie/tester/s3cret/1.mp4 HTTP/1.1\r\nRange: bytes=x-y\r\n\r\n")
                                   << QByteArray("HTTP/1.1 400");
    }
    void malformed_requests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status_line);
        // The bytes go out by raw socket, since a proper HTTP client would not send them in this
        // form.
        const QByteArray answer = raw_exchange(provider.port(), request);
        QVERIFY2(answer.startsWith(status_line), answer.left(80).constData());
        QCOMPARE(fetch(nam, api({})).status, 200);  // still serving
    }

    void keep_alive_and_head() {
        const QByteArray path = "/player_api.php?username=tester&password=s3cret&action=get_live_categories";
        // Both requests are written at once on one connection, so the second has to be picked up
        // from what is left after the first. Its "Connection: close" makes the server hang up,
        // which ends raw_exchange() before its time limit.
        const QByteArray answer =
            raw_exchange(provider.port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\nHEAD " + path +
                                              " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2);
        const QByteArray body = provider.action_body(QStringLiteral("get_live_categories"));
        QVERIFY(answer.endsWith("Connection: close\r\n\r\n"));  // HEAD has no body
        // Two answers but one body: it belongs to the GET, and the HEAD must not bring a second
        // copy.
        QCOMPARE(answer.count(body), 1);
    }

    void request_log() {
        fetch(nam, api(QStringLiteral("get_series")));
        fetch(nam, api(QStringLiteral("get_series")));
        // The count is exact because init() emptied the log just before this test and the two
        // requests above are the only ones since.
        QCOMPARE(provider.request_count(QStringLiteral("action=get_series")), 2);
        QVERIFY(provider.request_log().first().startsWith(
            QStringLiteral("GET /player_api.php?username=tester&password=s3cret")));
        provider.clear_request_log();
        QCOMPARE(provider.request_log().size(), 0);
    }

    void restart_on_same_port() {
        LocalProvider p;
        QVERIFY(p.start());
        const quint16 port = p.port();
        p.stop();
        // A stopped provider reports port 0, so the number needed for the restart is saved before
        // stop().
        QCOMPARE(p.port(), quint16(0));
        QVERIFY(p.start(port));
        QCOMPARE(p.port(), port);
        LocalProvider clash;
        // The first provider still holds the port. start() must then report failure rather than
        // move to another port, because a caller that names a port relies on getting that one.
        QVERIFY(!clash.start(port));
    }
};

// Runs with a core application, so no display is needed; decoding into QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(TestLocalProvider)
#include "test_local_provider.moc"
