#include "images/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <mutex>
#include <string>

#include "playlist/channel.h"
#include "playlist/http_client.h"
#include "shell/app_config.h"

namespace velto {

namespace {

constexpr qsizetype max_cache_name_length = 100;
// File systems take at most 255 bytes per name, and 100 characters can be 400 bytes in UTF-8: a name beyond
// that could never be written, and its picture was downloaded again on every run.
constexpr std::size_t max_cache_name_bytes = 200;

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

const HttpHeaders& download_headers() {
    static const HttpHeaders headers{
        {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"},
        {"Accept", "image/webp,image/apng,image/*,*/*;q=0.8"},
    };
    return headers;
}

// A picture's header may announce any size while its compressed bytes stay tiny (a palette PNG of one colour
// at 11000 x 11000 is a few kilobytes). Beyond these no real poster or logo goes, and decoding one would cost
// hundreds of megabytes: it is refused before a pixel is decoded. 8192 x 4096 pixels at four bytes each are
// also the 128 MB Qt decodes at most by default, so whatever passes here can be decoded.
constexpr int max_source_side = 8192;
constexpr qint64 max_source_pixels = qint64(8192) * 4096;

// Formats without scaled decoding (PNG, WebP) are decoded whole and then scaled, which takes up to the limit
// above for a moment. Ten pool threads doing that at once would need ten times as much, so pictures larger
// than this are decoded one at a time.
constexpr qint64 large_decode_pixels = qint64(2048) * 2048;
std::mutex& large_decode_mutex() {
    static std::mutex mutex;
    return mutex;
}

bool acceptable_source(const QSize& size) {
    return size.width() > 0 && size.height() > 0 && size.width() <= max_source_side &&
           size.height() <= max_source_side && qint64(size.width()) * size.height() <= max_source_pixels;
}

// `size` shrunk, aspect kept, until neither side exceeds the bound; never below one pixel on a side.
QSize bounded(const QSize& size) {
    constexpr int side = ImageLoader::max_picture_side;
    if (size.width() <= side && size.height() <= side) return size;
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Decodes what `reader` reads: empty when it is no picture or announces an absurd size, else at most
// max_picture_side on a side.
QImage decode(QImageReader& reader) {
    const QSize size = reader.size();  // from the header alone
    if (size.isValid() && !acceptable_source(size)) return {};
    // A format that does not tell its size up front counts as large; Qt's allocation limit bounds it.
    const bool large = !size.isValid() || qint64(size.width()) * size.height() > large_decode_pixels;
    if (size.isValid()) reader.setScaledSize(bounded(size));
    QImage image;
    {
        std::unique_lock lock(large_decode_mutex(), std::defer_lock);
        if (large) lock.lock();
        image = reader.read();
    }
    if (image.isNull() || !acceptable_source(image.size())) return {};
    if (const QSize kept = bounded(image.size()); kept != image.size())
        image = image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Only raster formats are read, the decoder chosen by the content's own format and no other. Qt's SVG reader,
// where that plugin is deployed, loads the files an SVG's <image> elements name: a poster served as SVG would
// have the program read local files.
bool raster_format(const QByteArray& format) {
    static const QSet<QByteArray> formats{"png",  "jpeg", "jpg", "gif",  "webp", "bmp",  "ico", "cur",
                                          "tiff", "tif",  "tga", "mng",  "icns", "wbmp", "pbm", "pgm",
                                          "ppm",  "xbm",  "xpm", "avif", "heic", "heif", "jxl"};
    return formats.contains(format);
}

QImage decode(QIODevice* device) {
    const QByteArray format = QImageReader::imageFormat(device).toLower();
    if (!raster_format(format)) return {};
    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    return decode(reader);
}

// The catalogue names these addresses; anything but HTTP(S) (file:, qrc:, data:) would let a server make the
// program read local files or devices.
bool is_web_address(const QString& url) {
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

QString image_cache_file_name(const QString& url) {
    // A picture's address may carry the account ("logo.php?username=u&password=..."): the name must not keep
    // it in clear in the cache directory.
    const QString masked = mask_credentials(url);
    std::u32string name;
    name.reserve(static_cast<std::size_t>(masked.size()) + 4);
    for (const char32_t c : masked.toStdU32String()) name += QChar::isLetterOrNumber(c) ? c : U'_';
    name += U".png";
    if (name.size() > static_cast<std::size_t>(max_cache_name_length))
        name.erase(0, name.size() - static_cast<std::size_t>(max_cache_name_length));
    // Cut further at the front, by whole characters, so the ".png" ending stays.
    std::size_t bytes = 0;
    for (const char32_t c : name) bytes += utf8_length(c);
    std::size_t cut = 0;
    while (bytes > max_cache_name_bytes) bytes -= utf8_length(name[cut++]);
    name.erase(0, cut);
    return QString::fromStdU32String(name);
}

// ---------------------------------------------------------------------------------------------------------------

ImageWorker::ImageWorker(QString url, QString cache_dir, int deadline_ms, std::shared_ptr<const std::atomic_bool> abort)
    : url_(std::move(url)),
      cache_dir_(std::move(cache_dir)),
      deadline_ms_(deadline_ms),
      abort_(std::move(abort)),
      signals_(std::make_unique<ImageSignals>()) {
    setAutoDelete(true);
}

// The carrier only ever emits and never receives events, so deleting it on the pool thread is safe.
ImageWorker::~ImageWorker() = default;

void ImageWorker::run() {
    QImage image;
    if (!abort_->load()) image = fetch();
    emit signals_->finished(url_, image);
}

QImage ImageWorker::fetch() const {
    // Without configured data directories there is no disk cache (never the current directory).
    const QString path = cache_dir_.isEmpty() ? QString() : QDir(cache_dir_).filePath(image_cache_file_name(url_));
    // Only a regular file is a cached picture: opening a pipe under that name would block this pool thread.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // Undecodable or absurd: stays empty, and is not replaced by a download. A file written at full size
        // (before pictures were bounded) is decoded scaled down like a download.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return decode(&file);
    }
    if (!is_web_address(url_)) return {};

    // The cap ends a logo address that points at a live stream (common in real catalogues), which would
    // otherwise grow without end and hold a pool thread for good; the deadline ends one that trickles.
    const HttpResponse response = http_get(url_, download_headers(), ImageLoader::download_timeout_ms,
                                           download_cap::image, nullptr, deadline_ms_);
    if (!response.ok() || response.status >= 400) return {};
    QBuffer buffer;
    buffer.setData(response.body);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImage image = decode(&buffer);
    if (image.isNull()) return {};

    // Nobody waits for a download that ends after shutdown, and the process may be on its way out.
    if (abort_->load() || path.isEmpty()) return image;

    // Written to a temporary file and renamed into place, so a concurrent task writing the same name or a crash
    // mid-write never leaves a torn file that would be used in place of a download forever after.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")) file.commit();
    return image;
}

// ---------------------------------------------------------------------------------------------------------------

ImageLoader& ImageLoader::instance() {
    static QPointer<ImageLoader> the_instance;
    if (!the_instance) {
        QCoreApplication* app = QCoreApplication::instance();
        Q_ASSERT_X(app, "ImageLoader::instance", "needs the application object");
        // Owned by the application object, so the pictures go before the GUI does and the pool is stopped
        // before static destruction.
        the_instance = new ImageLoader(app);
        if (app)
            connect(app, &QCoreApplication::aboutToQuit, the_instance.data(), [] {
                if (the_instance) the_instance->shutdown();
            });
    }
    return *the_instance;
}

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent), threadpool_(std::make_unique<QThreadPool>()), abort_(std::make_shared<std::atomic_bool>(false)) {
    threadpool_->setMaxThreadCount(max_threads);
}

ImageLoader::~ImageLoader() { shutdown(); }

void ImageLoader::shutdown(int wait_ms) {
    if (shut_down_) return;
    shut_down_ = true;
    abort_->store(true);
    callbacks_.clear();
    if (!threadpool_) return;
    threadpool_->clear();
    if (!threadpool_->waitForDone(wait_ms)) {
        // A task is still blocked in a download (up to its time-out). Destroying the pool would wait for it
        // without bound, so the pool is left to finish on its own; its tasks hold nothing of this loader.
        (void)threadpool_.release();
    }
}

void ImageLoader::load_image(const QString& url, QObject* context, Callback callback) {
    if (url.isEmpty()) return;
    if (const auto hit = cache_.constFind(url); hit != cache_.constEnd()) {
        const QPixmap picture = *hit;  // the callback may ask for more and grow the cache
        if (callback) callback(picture);
        return;
    }
    Waiter waiter{context, context != nullptr, std::move(callback)};
    if (const auto waiting = callbacks_.find(url); waiting != callbacks_.end()) {
        waiting->append(std::move(waiter));
        return;
    }
    if (shut_down_) return;
    callbacks_.insert(url, QList<Waiter>{std::move(waiter)});

    auto* worker = new ImageWorker(url, CACHE_DIR(), download_deadline_ms_, abort_);
    connect(worker->image_signals(), &ImageSignals::finished, this, &ImageLoader::_on_image_loaded,
            Qt::QueuedConnection);
    threadpool_->start(worker);
}

void ImageLoader::get_image(const QString& url, QLabel* label) {
    if (!label) return;
    if (url.isEmpty()) {
        label->clear();
        return;
    }
    const QPointer<QLabel> target(label);
    load_image(url, label, [target](const QPixmap& picture) {
        if (!target) return;
        if (picture.isNull()) {
            target->setText(QStringLiteral("No Image"));
            return;
        }
        target->setPixmap(picture.scaled(target->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    });
}

void ImageLoader::_on_image_loaded(const QString& url, const QImage& image) {
    if (shut_down_) return;
    QPixmap picture;
    if (!image.isNull()) picture = QPixmap::fromImage(image);
    if (!picture.isNull()) cache_.insert(url, picture);

    // Taken out before calling anyone: a callback that asks for the same URL again (after a failure) starts a
    // fresh fetch instead of joining a list that is about to be thrown away.
    const QList<Waiter> waiters = callbacks_.take(url);
    for (const Waiter& waiter : waiters) {
        if (waiter.guarded && !waiter.context) continue;
        if (waiter.callback) waiter.callback(picture);
    }
}

}  // namespace velto
