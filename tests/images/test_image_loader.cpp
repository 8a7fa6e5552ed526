/*
 * Exercises ImageLoader end to end against a picture server on this machine, and judges it by what
 * reaches the callbacks, the memory cache, the cache directory and the server's request counts. A
 * typical test prepares the server's answer or a cache file, asks for a picture, lets the event
 * loop run until the callbacks have been recorded, and then compares the results. The server is
 * shared by the whole run, while the cache directory is replaced between tests, so a count or a
 * file list speaks for one test alone. Faults and picture bodies must be set before the ask they
 * are meant for, because the fetch starts in the background. A second loader on the same cache
 * directory stands for a restart of the program.
 */
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "images/image_loader.h"
#include "local_provider.h"
#include "shell/app_config.h"

using namespace velto;
using velto::testing::Fault;
using velto::testing::LocalProvider;

namespace {

// Only an upper bound: the QTRY macros return as soon as their condition holds, so a generous
// value costs time only when a test fails.
constexpr int long_wait_ms = 20000;

// Collects what the callbacks of one or more asks received, in call order.
struct Received {
    // Both lists grow by one entry per call, so the same index in each belongs to the same
    // callback.
    QStringList order;
    QList<QPixmap> pictures;

    // The returned function keeps a pointer to this object, so a Received must stay alive and in
    // place for as long as its callbacks can still run. The tag is copied, so a temporary string
    // may be passed.
    ImageLoader::Callback callback(const QString& tag) {
        return [this, tag](const QPixmap& picture) {
            order << tag;
            pictures << picture;
        };
    }
};

// A picture of `size` as `format` ("png" palette, "png-rgba" or "jpeg"). Plain colour, so even the largest
// compresses to a few kilobytes, as a hostile or broken server's would. Kept once made: the large ones take a
// while to encode.
QByteArray plain_picture(const QString& format, const QSize& size) {
    // Lives for the whole run and is keyed by format and size, for example "png 8192x4096". The
    // download row and the cache file row of one case therefore share a single encoding.
    static QHash<QString, QByteArray> made;
    const QString key = QStringLiteral("%1 %2x%3").arg(format).arg(size.width()).arg(size.height());
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    QImage image;
    if (format == QLatin1String("png")) {
        // One bit per pixel in the test's own memory; decoded naively it becomes four bytes per pixel.
        image = QImage(size, QImage::Format_Mono);
        // A one-bit image takes its colours from this table. The fill with 0 below selects the
        // first entry for the whole picture, which is why it compresses so well.
        image.setColorTable({qRgb(40, 20, 60), qRgb(226, 178, 45)});
        image.fill(0);
    } else {
        // JPEG has no alpha channel, so it gets an opaque format. The other case uses ARGB32 and a
        // fill with alpha 200, so the PNG really is a translucent picture and not a palette one.
        image = QImage(size, format == QLatin1String("jpeg") ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        image.fill(QColor(40, 20, 60, 200));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives an empty array and is not kept in the table. The caller has to check
    // for it, or it would serve an empty body and take the resulting failure for a refusal.
    if (!image.save(&buffer, format == QLatin1String("jpeg") ? "JPEG" : "PNG")) return {};
    made.insert(key, bytes);
    return bytes;
}

bool is_png_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Compares the signature that opens a PNG file. The length 8 is passed explicitly so that the
    // literal is taken as raw bytes, and a file shorter than that simply compares unequal.
    return file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() before each test
// function and each data row. A slot whose name ends in _data supplies the rows for the test of
// the same name, which fetches them by column name.
class TestImageLoader : public QObject {
    Q_OBJECT

    LocalProvider provider;
    // Owns the directory of the current test. Assigning a new one in init() destroys the old
    // object, which removes the previous directory with its cache files. It is still null while
    // the unconfigured test runs.
    std::unique_ptr<QTemporaryDir> data_dir;

    // Generated pictures: "movie" and "series" are 120 x 180, "live" 96 x 96.
    QString image(const QString& kind_and_file) const {
        return provider.server_url() + QStringLiteral("/images/") + kind_and_file;
    }
    // Passes only the path, so host and query play no part in the count: two addresses that differ
    // only after the "?" are counted together.
    int downloads(const QString& url) const { return provider.request_count(QUrl(url).path()); }
    // CACHE_DIR() is asked anew on each call, since init() moves the cache to another directory
    // between tests.
    static QString cache_file(const QString& url) { return QDir(CACHE_DIR()).filePath(image_cache_file_name(url)); }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also show up in the comparisons.
    static QStringList cache_files() { return QDir(CACHE_DIR()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase() {
        // Makes QStandardPaths answer with test locations, so that nothing looked up through it
        // lands among the user's real files.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(provider.start());
    }

    // Every test gets its own data directory, so the disk cache starts empty.
    void init() {
        // Faults and the request log belong to the shared server. Without these two calls a fault
        // of the previous test would still spoil answers here, and its requests would be added to
        // this test's counts.
        provider.clear_faults();
        provider.clear_request_log();
        // Loading a configuration would set CACHE_DIR(), and this one test needs it to be empty.
        if (QTest::currentTestFunction() == QLatin1String("without_data_directories_nothing_is_written")) return;
        data_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(data_dir->isValid());
        // A default-constructed QProcessEnvironment is empty, so the configuration sees this one
        // variable and nothing from the machine the tests run on.
        QProcessEnvironment env;
        env.insert(QStringLiteral("LOCALAPPDATA"), data_dir->path());
        QString error;
        QVERIFY2(load_app_config(env, &error), qPrintable(error));
        // Guards the tests that follow: if the cache lay anywhere else, they would list and change
        // files outside the temporary directory.
        QVERIFY(CACHE_DIR().startsWith(data_dir->path()));
        QVERIFY(cache_files().isEmpty());
    }

    // Must stay the first test: afterwards the process has data directories.
    void without_data_directories_nothing_is_written() {
        if (!CACHE_DIR().isEmpty()) QSKIP("the data directories were configured by an earlier test");
        QTemporaryDir work_dir;
        const QString previous = QDir::currentPath();
        // With an empty cache directory a cache file name would be a relative path and resolve
        // against the current directory. Working from a fresh, empty directory makes such a stray
        // file visible.
        QVERIFY(QDir::setCurrent(work_dir.path()));

        ImageLoader loader;
        Received got;
        const QString url = image(QStringLiteral("movie/unconfigured.jpg"));
        loader.load_image(url, nullptr, got.callback(QStringLiteral("picture")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        // Restored ahead of the comparisons, because a failing QCOMPARE returns from the function
        // at once, and the process must not go on inside a directory that work_dir then removes.
        QDir::setCurrent(previous);
        // The picture must still arrive: a missing cache directory costs the disk copy, not the
        // download.
        QCOMPARE(got.pictures[0].size(), QSize(120, 180));
        QCOMPARE(QDir(work_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void cache_file_names_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "http://host:8080/img/a.b-c?x=1&y=2"
                               << "http___host_8080_img_a_b_c_x_1_y_2.png";
        QTest::newRow("unicode letters and digits stay") << QString::fromUtf8("http://h/Ünïcødé/ß/٣٤/日本.jpg")
                                                         << QString::fromUtf8("http___h_Ünïcødé_ß_٣٤_日本_jpg.png");
        QTest::newRow("a letter outside the basic plane is one character")
            << QString::fromUtf8("http://h/𝐀.png") << QString::fromUtf8("http___h_𝐀_png.png");
        // Three underscores follow the h: one for the slash, one for the emoji and one for the
        // dot. Handling the emoji as its two UTF-16 units would give four.
        QTest::newRow("an emoji is one underscore") << QString::fromUtf8("http://h/😀.png") << "http___h___png.png";
        QTest::newRow("no path separators survive") << "http://h/../../etc/passwd"
                                                    << "http___h_______etc_passwd.png";
        // A picture's address may carry the account: the name never keeps the password.
        QTest::newRow("password in the query") << "http://h/logo.php?username=u&Password=S3cret&id=1"
                                               << "http___h_logo_php_username_u_Password_____id_1.png";
        // Between u and h stand five underscores: one for the colon, three in place of the six
        // characters of the password, and one for the @. The rows before and after this one follow
        // the same count.
        QTest::newRow("password before the host") << "http://u:S3cret@h/l.png"
                                                  << "http___u_____h_l_png.png";
        QTest::newRow("password in a stream path") << "http://h/movie/u/S3cret/1.jpg"
                                                   << "http___h_movie_u_____1_jpg.png";
        // 96 letters and the four characters of ".png" make exactly 100, so nothing is cut. The
        // next row has one character more and loses the leading b.
        QTest::newRow("exactly 100") << QString(96, QLatin1Char('a')) << QString(96, QLatin1Char('a')) + ".png";
        QTest::newRow("101 keeps the end")
            << QStringLiteral("b") + QString(96, QLatin1Char('a')) << QString(96, QLatin1Char('a')) + ".png";
        QTest::newRow("long, cut at the front")
            << QStringLiteral("http://img.example/") + QString(150, QLatin1Char('p')) + QStringLiteral("/z.jpg")
            << QString(90, QLatin1Char('p')) + QStringLiteral("_z_jpg.png");
        // Counted in characters, not in UTF-16 units: the 100 characters are 110 units (and 130 UTF-8 bytes).
        QTest::newRow("long, outside the basic plane")
            << QStringLiteral("http://h/") + QString(150, QLatin1Char('a')) + QString::fromUtf8("𝐀").repeated(10)
            << QString(86, QLatin1Char('a')) + QString::fromUtf8("𝐀").repeated(10) + QStringLiteral(".png");
        // File systems allow 255 bytes per name: of the last 100 characters, only as many stay as fit in
        // 200 UTF-8 bytes, whole characters only.
        QTest::newRow("CJK, cut to 200 bytes")
            << QStringLiteral("http://h/") + QString::fromUtf8("日").repeated(100) + QStringLiteral(".png")
            << QString::fromUtf8("日").repeated(64) + QStringLiteral("_png.png");
        // 63 letters of three bytes are 189, and "_jpeg.png" adds 9, which makes 198. One more
        // letter would need 201 bytes, so the two bytes left over stay unused. In the row above,
        // 64 letters and 8 bytes fill the 200 exactly.
        QTest::newRow("CJK, never half a character")
            << QStringLiteral("http://h/") + QString::fromUtf8("日").repeated(67) + QStringLiteral(".jpeg")
            << QString::fromUtf8("日").repeated(63) + QStringLiteral("_jpeg.png");
        // 49 letters of four bytes make 196, and ".png" brings the name to 200. Here the byte
        // limit decides long before the limit of 100 characters does.
        QTest::newRow("four-byte letters, cut to 200 bytes")
            << QStringLiteral("http://h/") + QString::fromUtf8("𝐀").repeated(120)
            << QString::fromUtf8("𝐀").repeated(49) + QStringLiteral(".png");
    }

    void cache_file_names() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(image_cache_file_name(url), name);
        // Checks the expected names as well, so a new row that breaks the byte limit fails even if
        // the function agrees with it.
        QVERIFY(name.toUtf8().size() <= 200);
    }

    void merged_asks_share_one_download() {
        ImageLoader loader;
        QObject context;
        Received got;
        const QString url = image(QStringLiteral("movie/merged.jpg"));

        loader.load_image(url, nullptr, got.callback(QStringLiteral("first")));
        loader.load_image(url, &context, got.callback(QStringLiteral("second")));
        loader.load_image(url, &context, got.callback(QStringLiteral("third")));
        QVERIFY(got.order.isEmpty());  // a fetch never answers before load_image returns
        // Three asks for one address make one pending fetch: the number counts fetches, not
        // waiting callbacks.
        QCOMPARE(loader.pending_fetches(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 3, long_wait_ms);
        // Callbacks merged into one fetch run in the order in which they asked, whether or not
        // they have a context object.
        QCOMPARE(got.order, QStringList({"first", "second", "third"}));
        QCOMPARE(got.pictures[0].size(), QSize(120, 180));
        // Equal cache keys mean that the pixmaps share the same pixel data. The callbacks were
        // given one decoded picture, not three equal ones, and the memory cache checked below
        // holds that picture too.
        QCOMPARE(got.pictures[1].cacheKey(), got.pictures[0].cacheKey());
        QCOMPARE(got.pictures[2].cacheKey(), got.pictures[0].cacheKey());
        QCOMPARE(downloads(url), 1);
        QCOMPARE(loader.pending_fetches(), 0);
        QCOMPARE(loader.cache().value(url).cacheKey(), got.pictures[0].cacheKey());
    }

    void cached_url_calls_back_before_returning() {
        ImageLoader loader;
        Received got;
        const QString url = image(QStringLiteral("live/cached.png"));
        loader.load_image(url, nullptr, got.callback(QStringLiteral("fetch")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);

        // No event loop runs between this call and the comparison, so the check passes only if a
        // hit is answered inside load_image itself. Code that calls the loader must be ready for
        // its callback to run before the next statement.
        loader.load_image(url, nullptr, got.callback(QStringLiteral("hit")));
        QCOMPARE(got.order, QStringList({"fetch", "hit"}));
        QCOMPARE(got.pictures[1].cacheKey(), got.pictures[0].cacheKey());

        // A callback may ask again from inside a cache hit.
        loader.load_image(url, nullptr, [&](const QPixmap&) {
            loader.load_image(url, nullptr, got.callback(QStringLiteral("nested")));
        });
        // The nested ask is a hit as well, so its entry is there before the outer load_image has
        // returned.
        QCOMPARE(got.order, QStringList({"fetch", "hit", "nested"}));
        QCOMPARE(downloads(url), 1);
    }

    void formats_are_stored_as_png_and_reused_next_run_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("jpeg") << "movie/poster.jpg" << QSize(120, 180);
        QTest::newRow("webp") << "series/cover.webp" << QSize(120, 180);
        QTest::newRow("png") << "live/logo.png" << QSize(96, 96);
    }

    void formats_are_stored_as_png_and_reused_next_run() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QString url = image(file);
        {
            // The inner block ends the first loader's life, and its memory cache goes with it. The
            // second loader can then get the picture only from disk or from the server.
            ImageLoader first_run;
            Received got;
            first_run.load_image(url, nullptr, got.callback(QStringLiteral("download")));
            QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
            QCOMPARE(got.pictures[0].size(), size);
        }
        QCOMPARE(downloads(url), 1);
        // Looked at without any further wait, so the finished file must already be in place when
        // the callback has been called.
        QCOMPARE(cache_files(), QStringList{image_cache_file_name(url)});  // no temporary files left behind
        QVERIFY(is_png_file(cache_file(url)));
        // Read back through QImage instead of the loader, which shows that the file is a complete
        // picture by itself.
        QCOMPARE(QImage(cache_file(url)).size(), size);

        // A fresh loader (an empty memory cache, as after a restart) reads the file instead of downloading.
        ImageLoader next_run;
        Received got;
        next_run.load_image(url, nullptr, got.callback(QStringLiteral("disk")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QCOMPARE(got.pictures[0].size(), size);
        QCOMPARE(downloads(url), 1);
    }

    void long_url_is_stored_under_its_last_100_characters() {
        ImageLoader loader;
        Received got;
        const QString url = image(QStringLiteral("movie/") + QString(140, QLatin1Char('q')) + QStringLiteral(".jpg"));
        loader.load_image(url, nullptr, got.callback(QStringLiteral("long")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QVERIFY(!got.pictures[0].isNull());

        // The name keeps 100 characters: 92 times q, then "_jpg" from the address, then ".png".
        // The other 48 of the 140 letters and everything before them are cut off.
        const QString expected = QString(92, QLatin1Char('q')) + QStringLiteral("_jpg.png");
        QCOMPARE(cache_files(), QStringList{expected});
        QVERIFY(is_png_file(QDir(CACHE_DIR()).filePath(expected)));
    }

    // A name of 100 CJK letters would be about 300 bytes, more than a file system takes: the file could never
    // be written and the picture was downloaded again on every run.
    void cjk_address_is_cached_across_runs() {
        const QString url =
            image(QStringLiteral("movie/") + QString::fromUtf8("海報").repeated(50) + QStringLiteral(".png"));
        // Each round has a loader of its own with an empty memory cache. The second round must
        // therefore find the file of the first, which keeps the request count at one.
        for (int run = 0; run < 2; ++run) {
            ImageLoader loader;
            Received got;
            loader.load_image(url, nullptr, got.callback(QStringLiteral("cjk")));
            QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
            QCOMPARE(got.pictures[0].size(), QSize(120, 180));
        }
        // Non-ASCII letters travel percent-encoded in a request, so the path has to be encoded the
        // same way to be found in the log. The plain path that downloads() passes would not do
        // here.
        QCOMPARE(provider.request_count(QUrl(url).path(QUrl::FullyEncoded)), 1);
        QCOMPARE(cache_files(), QStringList{image_cache_file_name(url)});
        QVERIFY(is_png_file(cache_file(url)));
    }

    void failures_give_an_empty_picture_and_are_retried_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("status_fault");  // 0: none
        QTest::newRow("404") << "misc/missing-poster.png" << 0;
        QTest::newRow("200 without a picture") << "misc/broken-poster.jpg" << 0;
        QTest::newRow("500") << "movie/server-error.jpg" << 500;
    }

    void failures_give_an_empty_picture_and_are_retried() {
        QFETCH(QString, file);
        QFETCH(int, status_fault);
        if (status_fault)
            provider.set_fault(QStringLiteral("image"), Fault{Fault::Kind::Status, status_fault, {}, 0, 0, 0});

        ImageLoader loader;
        Received got;
        const QString url = image(file);
        // The two asks are merged, so a failure has to reach both callbacks, in order, from one
        // request.
        loader.load_image(url, nullptr, got.callback(QStringLiteral("a")));
        loader.load_image(url, nullptr, got.callback(QStringLiteral("b")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        QCOMPARE(got.order, QStringList({"a", "b"}));
        QVERIFY(got.pictures[0].isNull());
        QVERIFY(got.pictures[1].isNull());
        // A failure leaves no trace in memory or on disk. An empty picture kept under this address
        // would be served as a hit from then on.
        QVERIFY(!loader.cache().contains(url));
        QVERIFY(cache_files().isEmpty());
        QCOMPARE(downloads(url), 1);

        // Not remembered: the next ask fetches again, and succeeds once the server does.
        provider.clear_faults();
        loader.load_image(url, nullptr, got.callback(QStringLiteral("again")));
        // Checked straight after the ask: a remembered failure would be answered at once, as a
        // cache hit is, and the size would already be 3.
        QVERIFY(got.order.size() == 2);
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 3, long_wait_ms);
        QCOMPARE(downloads(url), 2);
        // Clearing the faults repairs only the row that set one. The two other rows use addresses
        // that the server answers with a failure or a broken body by itself, so their second try
        // is empty too.
        QCOMPARE(got.pictures[2].isNull(), status_fault == 0);
    }

    // Where Qt's SVG plugin is deployed (the set-up installs it), an SVG poster would be decoded by it, and it
    // reads the local files that the SVG's <image> elements name. Such a poster fails like any body that is no
    // picture, and the local file is never read.
    void an_svg_poster_is_refused() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString local = dir.filePath(QStringLiteral("private.png"));
        QImage secret(7, 5, QImage::Format_RGB32);
        secret.fill(Qt::red);
        QVERIFY(secret.save(local));
        const QByteArray svg =
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"7\" height=\"5\"><image "
            "xlink:href=\"" +
            local.toUtf8() + "\" width=\"7\" height=\"5\"/></svg>\n";
        {
            // The plugin is there and reads the file.
            QBuffer body;
            body.setData(svg);
            QVERIFY(body.open(QIODevice::ReadOnly));
            QImageReader reader(&body);
            // Without this check the test could pass for the wrong reason: where the plugin is
            // absent, an SVG fails to decode anyway and the refusal below would prove nothing.
            QCOMPARE(reader.format(), QByteArray("svg"));
            QCOMPARE(reader.read().size(), QSize(7, 5));
        }
        provider.set_image_body(QStringLiteral("movie/poster.svg"), svg);
        provider.set_image_body(QStringLiteral("movie/poster.png"), svg);  // whatever the address says
        ImageLoader loader;
        Received got;
        // The two fetches run independently and may finish in either order. That does no harm
        // here, because both pictures are expected to be empty.
        for (const QString& name : {QStringLiteral("movie/poster.svg"), QStringLiteral("movie/poster.png")})
            loader.load_image(image(name), nullptr, got.callback(name));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        QVERIFY(got.pictures[0].isNull());
        QVERIFY(got.pictures[1].isNull());
        QVERIFY(cache_files().isEmpty());
    }

    // The formats served as posters and logos decode, whatever their address says.
    void raster_pictures_decode_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QSize>("size");
        // Encodes a small picture in memory. A format for which Qt has no writer gives an empty
        // array, which the test reports through its first check instead of serving an empty body.
        // The sides differ, 9 and 6, so that swapped ones would be noticed.
        const auto encoded = [](const char* format) {
            QImage picture(9, 6, QImage::Format_RGB32);
            picture.fill(QColor(40, 20, 60));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return picture.save(&buffer, format) ? bytes : QByteArray();
        };
        for (const char* format : {"png", "jpeg", "webp", "bmp", "ico", "tiff", "ppm", "xpm"})
            QTest::newRow(format) << encoded(format) << QSize(9, 6);
        // Qt writes no GIF: the smallest one there is, 1 x 1.
        QTest::newRow("gif") << QByteArray::fromHex(
                                    "47494638396101000100800000ffffff00000021f90401000000002c000000"
                                    "00010001000002024401003b")
                             << QSize(1, 1);
    }

    void raster_pictures_decode() {
        QFETCH(QByteArray, body);
        QFETCH(QSize, size);
        QVERIFY(!body.isEmpty());
        // The row's name keeps the addresses apart, and the ending is .jpg for every format. Only
        // the content can tell the loader what it received.
        const QString name = QStringLiteral("misc/%1.jpg").arg(QString::fromLatin1(QTest::currentDataTag()));
        provider.set_image_body(name, body);
        ImageLoader loader;
        Received got;
        loader.load_image(image(name), nullptr, got.callback(name));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QCOMPARE(got.pictures[0].size(), size);
        QVERIFY(is_png_file(cache_file(image(name))));
    }

    void a_callback_may_ask_again_after_a_failure() {
        ImageLoader loader;
        Received got;
        const QString url = image(QStringLiteral("misc/missing-retry.png"));
        loader.load_image(url, nullptr, [&](const QPixmap& picture) {
            // Builds a recording callback and calls it on the spot, so that this failure and the
            // retry end up in the same list.
            got.callback(QStringLiteral("failed"))(picture);
            // By now the failed fetch must no longer count as running. If it did, this ask could
            // join it instead of starting the second download that is expected below.
            loader.load_image(url, nullptr, got.callback(QStringLiteral("retried")));
        });
        QTRY_COMPARE_WITH_TIMEOUT(got.order, QStringList({"failed", "retried"}), long_wait_ms);
        QCOMPARE(downloads(url), 2);
    }

    void only_web_addresses_are_fetched() {
        QTemporaryDir elsewhere;
        const QString local = elsewhere.filePath(QStringLiteral("secret.png"));
        // A real, readable picture, so a loader that did open local files would deliver it and
        // fail the test.
        QImage(16, 16, QImage::Format_RGB32).save(local);

        ImageLoader loader;
        Received got;
        loader.load_image(QUrl::fromLocalFile(local).toString(), nullptr, got.callback(QStringLiteral("file")));
        loader.load_image(QStringLiteral("qrc:/qt-project.org/styles/commonstyle/images/up-16.png"), nullptr,
                          got.callback(QStringLiteral("qrc")));
        // A refused address is still answered, with an empty picture, so a caller that waits for
        // its callback is not left hanging. An empty address is different: its callback is not
        // called at all.
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        QVERIFY(got.pictures[0].isNull());
        QVERIFY(got.pictures[1].isNull());
        QVERIFY(cache_files().isEmpty());
    }

    void empty_url_does_nothing() {
        ImageLoader loader;
        bool called = false;
        loader.load_image(QString(), nullptr, [&](const QPixmap&) { called = true; });
        QCOMPARE(loader.pending_fetches(), 0);

        // A QLabel shows either text or a pixmap, and setting one drops the other. Two labels are
        // therefore needed to see that both kinds of old content are cleared.
        QLabel label;
        label.setText(QStringLiteral("old"));
        loader.get_image(QString(), &label);
        QVERIFY(label.text().isEmpty());
        QVERIFY(label.pixmap().isNull());

        QLabel pictured;
        pictured.setPixmap(QPixmap(10, 10));
        loader.get_image(QString(), &pictured);
        QVERIFY(pictured.pixmap().isNull());

        // Gives a wrongly queued callback or request time to appear, since the checks after it are
        // about things that must not happen.
        QTest::qWait(200);
        QVERIFY(!called);
        QCOMPARE(loader.pending_fetches(), 0);
        QVERIFY(provider.request_log().isEmpty());
    }

    void get_image_fills_the_label() {
        ImageLoader loader;
        QLabel poster;
        poster.resize(200, 100);
        QLabel missing;
        missing.resize(200, 100);
        // A raw pointer, because this label has to be destroyed while its fetch is still running.
        // It shares the address with the poster label, so the fetch goes on and finds one of its
        // two labels gone.
        auto* gone = new QLabel;

        const QString url = image(QStringLiteral("movie/label.jpg"));
        loader.get_image(url, &poster);
        loader.get_image(image(QStringLiteral("misc/missing-label.png")), &missing);
        loader.get_image(url, gone);
        delete gone;  // closed before the picture arrived

        // 120 x 180 scaled to cover 200 x 100 keeps its aspect: 200 x 300.
        QTRY_VERIFY_WITH_TIMEOUT(!poster.pixmap().isNull(), long_wait_ms);
        // The larger of the two factors wins. 200 / 120 is about 1.67 and 100 / 180 about 0.56, so
        // the height becomes 180 x 200 / 120 = 300.
        QCOMPARE(poster.pixmap().size(), QSize(200, 300));
        QTRY_COMPARE_WITH_TIMEOUT(missing.text(), QStringLiteral("No Image"), long_wait_ms);
        QVERIFY(missing.pixmap().isNull());

        // From the memory cache the label is filled at once, at its current size.
        QLabel again;
        again.resize(60, 60);
        loader.get_image(url, &again);
        // Half size covers the 60 x 60 label, as 60 / 120 is larger than 60 / 180, and gives 60 x
        // 90. There is no wait in between because a hit fills the label before get_image returns.
        QCOMPARE(again.pixmap().size(), QSize(60, 90));
        QCOMPARE(downloads(url), 1);
    }

    void callback_of_a_destroyed_context_is_dropped() {
        ImageLoader loader;
        Received got;
        const QString url = image(QStringLiteral("movie/context.jpg"));
        auto page = std::make_unique<QObject>();
        QObject window;
        loader.load_image(url, page.get(), got.callback(QStringLiteral("page")));
        loader.load_image(url, &window, got.callback(QStringLiteral("window")));
        // Destroys one of two contexts that share a fetch. Its callback must go, but the fetch has
        // to carry on for the other.
        page.reset();

        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QCOMPARE(got.order, QStringList{"window"});
        // Leaves time for a late call. The wait above ends with the first entry, so a wrong second
        // one could otherwise slip past the check.
        QTest::qWait(100);
        QCOMPARE(got.order, QStringList{"window"});

        // A context destroyed by an earlier callback of the same URL is honoured too.
        const QString other = image(QStringLiteral("movie/context-2.jpg"));
        auto* later = new QObject;
        // This runs while the callbacks of one finished fetch are being called in turn. The loader
        // therefore has to look at each context just before its own callback. Checking them all
        // beforehand would let the "later" callback run although its context is gone.
        loader.load_image(other, &window, [&](const QPixmap&) { delete later; });
        loader.load_image(other, later, got.callback(QStringLiteral("later")));
        loader.load_image(other, &window, got.callback(QStringLiteral("last")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        QCOMPARE(got.order, QStringList({"window", "last"}));
    }

    void torn_cache_file_gives_empty_picture_without_download() {
        const QString url = image(QStringLiteral("series/torn.jpg"));
        {
            ImageLoader first_run;
            Received got;
            first_run.load_image(url, nullptr, got.callback(QStringLiteral("download")));
            QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        }
        // Cut the file in half, as a crash in the middle of a plain write would.
        QFile file(cache_file(url));
        // ReadWrite keeps the content of the file. Opening it with WriteOnly would truncate it,
        // and its size would then be 0.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 half = file.size() / 2;
        QVERIFY(half > 0);
        QVERIFY(file.resize(half));
        file.close();

        ImageLoader next_run;
        Received got;
        next_run.load_image(url, nullptr, got.callback(QStringLiteral("first")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        // Asked twice because an empty result is not kept in memory: the second ask meets the torn
        // file again and must behave the same way.
        next_run.load_image(url, nullptr, got.callback(QStringLiteral("second")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        QVERIFY(got.pictures[0].isNull());
        QVERIFY(got.pictures[1].isNull());
        QCOMPARE(downloads(url), 1);
        // The loader leaves the damaged file alone, neither deleting nor replacing it. Such a
        // picture therefore stays empty on later runs for as long as the file is there.
        QCOMPARE(QFileInfo(cache_file(url)).size(), half);
    }

    // Something other than a file under a cache name (a pipe would block a pool thread for good in open()) is
    // not a cached picture: the picture is downloaded as if nothing were there.
    void a_cache_name_that_is_no_file_is_downloaded() {
        const QString url = image(QStringLiteral("series/pipe.jpg"));
        // mkfifo does not create missing parent directories, so the cache directory has to exist
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(cache_file(url)).path()));
        // Makes a named pipe under the very name the loader will look up. The call is POSIX and
        // returns 0 on success, and encodeName gives the path in the bytes the file system uses.
        QCOMPARE(::mkfifo(QFile::encodeName(cache_file(url)).constData(), 0600), 0);
        ImageLoader loader;
        Received got;
        loader.load_image(url, nullptr, got.callback(QStringLiteral("download")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QVERIFY(!got.pictures[0].isNull());
        QCOMPARE(downloads(url), 1);
    }

    void concurrent_writers_of_one_name_leave_a_whole_file() {
        // Two URLs that differ only in a character that maps to "_" share one cache file.
        const QString a = image(QStringLiteral("movie/shared.jpg?v=1"));
        const QString b = image(QStringLiteral("movie/shared.jpg?v_1"));
        QCOMPARE(image_cache_file_name(a), image_cache_file_name(b));

        ImageLoader loader;
        Received got;
        loader.load_image(a, nullptr, got.callback(QStringLiteral("a")));
        loader.load_image(b, nullptr, got.callback(QStringLiteral("b")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 2, long_wait_ms);
        // One name may leave only one file, with no temporary file beside it. Which of the two
        // fetches wrote last does not matter, as both pictures have the same size.
        QCOMPARE(cache_files(), QStringList{image_cache_file_name(a)});
        QCOMPARE(QImage(cache_file(a)).size(), QSize(120, 180));
    }

    // A logo address that answers without end (a live stream where a picture was expected) ends at the
    // picture cap instead of growing without bound and holding a pool thread for good; ten of them at once
    // do not stop the other pictures. A length announced beyond the cap is refused at once.
    void endless_and_oversized_answers_end_at_the_cap() {
        ImageLoader loader;
        Received endless, announced, normal;
        Fault endless_fault;
        endless_fault.kind = Fault::Kind::Endless;
        provider.set_fault(QStringLiteral("image"), endless_fault);
        QElapsedTimer timer;
        timer.start();
        // As many endless answers as the pool has threads, so each thread is busy with one. The
        // later pictures can arrive only after these downloads have been ended.
        for (int i = 0; i < ImageLoader::max_threads; ++i)
            loader.load_image(image(QStringLiteral("live/endless-%1.png").arg(i)), nullptr,
                              endless.callback(QString::number(i)));
        QTRY_COMPARE_WITH_TIMEOUT(endless.order.size(), ImageLoader::max_threads, long_wait_ms);
        for (const QPixmap& p : std::as_const(endless.pictures)) QVERIFY(p.isNull());

        Fault huge;
        huge.kind = Fault::Kind::AnnounceLength;
        // The cast comes before the shift because 3 << 30 is 3221225472, which does not fit into a
        // 32-bit int.
        huge.bytes = qint64(3) << 30;
        provider.set_fault(QStringLiteral("image"), huge);
        loader.load_image(image(QStringLiteral("movie/announced.png")), nullptr,
                          announced.callback(QStringLiteral("a")));
        // A shorter limit than elsewhere: the announced length is enough for a refusal, so there
        // is no body to wait for.
        QTRY_COMPARE_WITH_TIMEOUT(announced.order.size(), 1, 10000);
        QVERIFY(announced.pictures[0].isNull());

        provider.clear_faults();
        loader.load_image(image(QStringLiteral("movie/after.png")), nullptr, normal.callback(QStringLiteral("n")));
        QTRY_COMPARE_WITH_TIMEOUT(normal.order.size(), 1, long_wait_ms);
        QCOMPARE(normal.pictures[0].size(), QSize(120, 180));
        // The one file belongs to the last, normal picture. The downloads that were cut off or
        // refused have written nothing.
        QVERIFY(cache_files().size() == 1);
        qInfo("ten endless answers, one announced 3 GB and one picture took %lld ms", timer.elapsed());
    }

    // A picture's header may announce any size while its compressed bytes stay tiny. Absurd sizes are refused
    // before any pixel is decoded; large ones are decoded scaled down to what the program can draw, whether
    // they come from the network or from a cache file (one written before pictures were bounded).
    void oversized_pictures_are_refused_or_scaled_down_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("kept");  // invalid: refused
        QTest::addColumn<bool>("from_disk");
        // An empty pair of braces for kept gives a default QSize, which is invalid and marks a
        // refusal. The limits are 8192 per side and 8192 x 4096 = 33554432 pixels: 5793 x 5793 is
        // 33558849, just above it. Accepted pictures shrink until the longer side is 1024, so 5000
        // x 6000 becomes 853 x 1024, and a height of 1 stays 1 instead of being rounded to
        // nothing.
        const struct {
            const char* name;
            const char* format;
            QSize size;
            QSize kept;
        } cases[] = {
            {"palette 11000 x 11000", "png", {11000, 11000}, {}},
            {"palette 8193 wide", "png", {8193, 1}, {}},
            {"palette 8192 wide", "png", {8192, 1}, {1024, 1}},
            {"palette over 8192 x 4096 pixels", "png", {5793, 5793}, {}},
            {"palette of 8192 x 4096", "png", {8192, 4096}, {1024, 512}},
            {"rgba 5000 x 6000", "png-rgba", {5000, 6000}, {853, 1024}},
            {"jpeg 4000 x 3000", "jpeg", {4000, 3000}, {1024, 768}},
            {"at the bound stays", "png-rgba", {1024, 576}, {1024, 576}},
        };
        for (const auto& c : cases) {
            // Each case runs twice with the same bytes, once served by the server and once placed
            // in the cache, because both ways have to keep the same limits.
            for (const bool disk : {false, true}) {
                QTest::addRow("%s, %s", c.name, disk ? "cache file" : "download")
                    << QString::fromLatin1(c.format) << c.size << c.kept << disk;
            }
        }
    }

    void oversized_pictures_are_refused_or_scaled_down() {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QSize, kept);
        QFETCH(bool, from_disk);
        const QByteArray bytes = plain_picture(format, size);
        QVERIFY(!bytes.isEmpty());
        // Keeps the case honest: the body stays under 1 MiB, however large the picture it
        // announces.
        QVERIFY(bytes.size() < 1 << 20);
        const QString file = QStringLiteral("movie/oversized-%1-%2x%3.%4")
                                 .arg(format)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(format == QLatin1String("jpeg") ? QStringLiteral("jpg") : QStringLiteral("png"));
        const QString url = image(file);
        if (from_disk) {
            // Stored under the name the loader will look up. The QFile is closed at the end of
            // this block, so all bytes are written out before the loader starts to read.
            QFile cached(cache_file(url));
            QVERIFY(cached.open(QIODevice::WriteOnly));
            QCOMPARE(cached.write(bytes), bytes.size());
        } else {
            provider.set_image_body(file, bytes);
        }

        ImageLoader loader;
        Received got;
        loader.load_image(url, nullptr, got.callback(QStringLiteral("big")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        // A refused cache file does not lead to a download either, so the count stays 0 for the
        // disk rows, whatever the outcome.
        QCOMPARE(downloads(url), from_disk ? 0 : 1);
        if (!kept.isValid()) {
            QVERIFY(got.pictures[0].isNull());
            QVERIFY(loader.cache().isEmpty());
            // Nothing is written for a refused download; a refused cache file stays as it is.
            QCOMPARE(cache_files().size(), from_disk ? 1 : 0);
            return;
        }
        QCOMPARE(got.pictures[0].size(), kept);
        QCOMPARE(loader.cache().value(url).size(), kept);
        for (const QPixmap& p : loader.cache()) {
            QVERIFY(p.width() <= ImageLoader::max_picture_side);
            QVERIFY(p.height() <= ImageLoader::max_picture_side);
        }
        // QImageReader takes the size from the header of the stored file without decoding it. The
        // disk rows are left out because their file keeps the large picture it was given.
        if (!from_disk) QCOMPARE(QImageReader(cache_file(url)).size(), kept);  // the cache keeps the bounded copy
    }

    // Answers that trickle in (a byte every 200 ms, far inside the wait for data) end as failures at the
    // download's overall deadline, so ten such addresses hold the pool only that long: a picture asked for
    // after them still arrives.
    void trickling_answers_end_at_the_deadline() {
        // Pins the value used outside the tests, since the rest of this test runs with a much
        // shorter one and would not notice a change to it.
        QCOMPARE(ImageLoader::download_deadline_ms, 30000);
        constexpr int deadline_ms = 2000;
        Fault trickle;
        trickle.kind = Fault::Kind::SlowSteady;
        trickle.bytes = 1;
        trickle.delay_ms = 200;
        // The fault is used up after this many requests, so the picture asked for afterwards gets
        // a normal answer from the same server.
        trickle.count = ImageLoader::max_threads;
        provider.set_fault(QStringLiteral("image"), trickle);

        ImageLoader loader;
        loader.set_download_deadline_for_testing(deadline_ms);
        Received slow, after;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < ImageLoader::max_threads; ++i)
            loader.load_image(image(QStringLiteral("live/trickle-%1.png").arg(i)), nullptr,
                              slow.callback(QString::number(i)));
        // All trickling requests must have arrived before the next picture is asked for. Otherwise
        // that one could take one of the counted faults and trickle as well.
        QTRY_COMPARE_WITH_TIMEOUT(provider.request_count(QStringLiteral("/images/live/trickle-")),
                                  ImageLoader::max_threads, long_wait_ms);
        const QString url = image(QStringLiteral("movie/after-trickle.jpg"));
        loader.load_image(url, nullptr, after.callback(QStringLiteral("after")));

        // Four times the deadline, 8 s, leaves room for a slow machine but is far below what ten
        // downloads would need one after another.
        QTRY_COMPARE_WITH_TIMEOUT(slow.order.size(), ImageLoader::max_threads, 4 * deadline_ms);
        const qint64 took = clock.elapsed();
        // The lower bound shows that the deadline ended the downloads and not some earlier error.
        // 100 ms are allowed for timers that fire a little early.
        QVERIFY2(took >= deadline_ms - 100, qPrintable(QString::number(took)));
        for (const QPixmap& p : std::as_const(slow.pictures)) QVERIFY(p.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(after.order.size(), 1, long_wait_ms);
        QCOMPARE(after.pictures[0].size(), QSize(120, 180));
        QCOMPARE(cache_files(), QStringList{image_cache_file_name(url)});
    }

    // A picture address that moves from https to plain http is followed.
    void picture_redirected_from_https_to_http() {
        QVERIFY(provider.start_tls());
        QVERIFY(LocalProvider::trust_tls_certificate());
        Fault hop;
        hop.kind = Fault::Kind::RedirectTo;
        // One redirect only. The target has the same path as the first address, so without the
        // limit it would be redirected to itself again.
        hop.count = 1;
        hop.text = image(QStringLiteral("live/moved.png"));
        provider.set_fault(QStringLiteral("image"), hop);

        ImageLoader loader;
        Received got;
        loader.load_image(provider.tls_server_url() + QStringLiteral("/images/live/moved.png"), nullptr,
                          got.callback(QStringLiteral("moved")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QCOMPARE(got.pictures[0].size(), QSize(96, 96));
    }

    void download_sends_the_browser_headers() {
        // A bare socket server is used because the test needs the raw request text. It lives in
        // the test's own thread and is served by the event loop that the QTRY wait below keeps
        // running.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray request;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
                request += socket->readAll();
                // A request may arrive in several pieces. Until the blank line that ends the
                // headers is there, nothing is sent and the next readyRead adds to the same
                // buffer.
                if (!request.contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });

        ImageLoader loader;
        Received got;
        loader.load_image(QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.serverPort()), nullptr,
                          got.callback(QStringLiteral("headers")));
        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 1, long_wait_ms);
        QVERIFY(got.pictures[0].isNull());
        // The line breaks on both sides make the check cover the whole header line, so extra text
        // after the expected value would fail it.
        QVERIFY2(request.contains("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36\r\n"),
                 request.constData());
        QVERIFY2(request.contains("\r\nAccept: image/webp,image/apng,image/*,*/*;q=0.8\r\n"), request.constData());
    }

    void at_most_ten_downloads_at_once() {
        // The fourth value is the delay in milliseconds before the server answers.
        provider.set_fault(QStringLiteral("image"), Fault{Fault::Kind::Slow, 0, {}, 3000, 0, 0});
        ImageLoader loader;
        Received got;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 14; ++i)
            loader.load_image(image(QStringLiteral("live/cap-%1.png").arg(i)), nullptr,
                              got.callback(QString::number(i)));
        // Queued fetches count as pending too, not only the ten that can run at one time.
        QCOMPARE(loader.pending_fetches(), 14);

        QTRY_COMPARE_WITH_TIMEOUT(provider.request_count(QStringLiteral("/images/live/cap-")), 10, long_wait_ms);
        // Reaching ten proves only that ten were started. The extra 300 ms let an eleventh request
        // show up if nothing held it back.
        QTest::qWait(300);
        // The first answers take 3 s; only a machine too slow to open 10 connections by then may see more.
        if (clock.elapsed() < 2500)
            QCOMPARE(provider.request_count(QStringLiteral("/images/live/cap-")), 10);
        else
            qWarning("too slow to check the cap strictly (%lld ms)", clock.elapsed());

        QTRY_COMPARE_WITH_TIMEOUT(got.order.size(), 14, long_wait_ms);
        // The four that had to wait are sent once threads become free, so none of the asks is
        // lost.
        QCOMPARE(provider.request_count(QStringLiteral("/images/live/cap-")), 14);
    }

    void destroying_the_loader_with_stuck_downloads_is_bounded() {
        // No answer comes, so each running download waits for its 5 s time-out; 30 queued fetches would keep a
        // plain pool busy for 15 s, and even a pool that only dropped its queue would wait 5 s.
        provider.set_fault(QStringLiteral("image"), Fault{Fault::Kind::Slow, 0, {}, 20000, 0, 0});
        // Declared outside the block so that it outlives the loader: a callback that came after
        // the destruction would still be counted here.
        int calls = 0;
        QElapsedTimer clock;
        {
            auto loader = std::make_unique<ImageLoader>();
            for (int i = 0; i < 30; ++i)
                loader->load_image(image(QStringLiteral("movie/stuck-%1.jpg").arg(i)), nullptr,
                                   [&calls](const QPixmap&) { ++calls; });
            QTRY_VERIFY_WITH_TIMEOUT(provider.request_count(QStringLiteral("/images/movie/stuck-")) >= 1, long_wait_ms);
            // Started as the last statement of the block, so the time measured is that of the
            // loader's destructor.
            clock.start();
        }
        const qint64 took = clock.elapsed();
        // The limit lies below the 5 s time-out, so a destructor that waited for a running
        // download would fail here.
        QVERIFY2(took < 4000, qPrintable(QStringLiteral("destruction took %1 ms").arg(took)));

        // The running downloads finish later into nothing; the queued ones never start.
        QTest::qWait(6000);
        QCOMPARE(calls, 0);
        QVERIFY(provider.request_count(QStringLiteral("/images/movie/stuck-")) <= 10);
        QVERIFY(cache_files().isEmpty());
    }

    void instance_is_process_wide() {
        ImageLoader& one = ImageLoader::instance();
        ImageLoader& two = ImageLoader::instance();
        QCOMPARE(&one, &two);
        // With the application object as its parent, the shared loader is deleted by Qt together
        // with the application, and no caller may delete it.
        QCOMPARE(one.parent(), QCoreApplication::instance());
    }

    void quitting_while_downloads_run_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("event loop quits") << "exec";
        QTest::newRow("main returns") << "return";
    }

    void quitting_while_downloads_run() {
        QFETCH(QString, mode);
        provider.set_fault(QStringLiteral("image"), Fault{Fault::Kind::Slow, 0, {}, 4500, 0, 0});
        // The probe program gets the mode, then the data directory, then the 40 picture addresses.
        // It is a process of its own because leaving the program cannot be tried out inside the
        // test process.
        QStringList args{mode, data_dir->path()};
        for (int i = 0; i < 40; ++i) args << image(QStringLiteral("series/quit-%1-%2.jpg").arg(mode).arg(i));

        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the probe start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        probe.start(QStringLiteral(VELTO_IMAGE_EXIT_PROBE), args);
        QVERIFY(probe.waitForStarted());
        QVERIFY2(probe.waitForFinished(60000), "the program hung on its way out");
        const qint64 took = clock.elapsed();
        const QByteArray errors = probe.readAllStandardError();
        // A crash is reported through the exit status, separately from the exit code, so both are
        // checked.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, errors.constData());
        // Qt prints a warning that starts with "QThread" when a thread object is destroyed while
        // its thread still runs. The exit code alone would not reveal that.
        QVERIFY2(!errors.contains("QThread"), errors.constData());
        // 40 answers of 4.5 s each over 10 threads would take 18 s; queued ones must be dropped.
        QVERIFY2(took < 12000, qPrintable(QStringLiteral("exit took %1 ms").arg(took)));
        // The mode is part of the addresses, so the count covers this row's pictures. At most one
        // download per pool thread may have been started before the exit.
        QVERIFY(provider.request_count(QStringLiteral("/images/series/quit-") + mode) <= 10);
    }
};

// QTEST_MAIN supplies main() and the application object that QPixmap and QLabel need. The moc file
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestImageLoader)
#include "test_image_loader.moc"
