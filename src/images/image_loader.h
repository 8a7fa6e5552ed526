#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QThreadPool;

namespace velto {

// The file name (inside the cache directory) under which the image of `url` is kept: of the address with its
// credentials masked, every code point that is not a letter or a number becomes "_", ".png" is appended, and of a
// longer result only the last 100 code points stay, and of those only as many as fit in 200 bytes of UTF-8. Different
// URLs may share a name.
[[nodiscard]] QString image_cache_file_name(const QString& url);

// Carries one fetch's completion from the pool thread to the loader. Created on the GUI thread with its task,
// so the queued delivery lands on the GUI thread.
class ImageSignals : public QObject {
    Q_OBJECT
signals:
    void finished(const QString& url, const QImage& image);
};

// Fetches one URL on a pool thread: the disk cache file if it exists, else a download that is decoded and
// stored there as PNG. Pictures that announce an absurd size count as undecodable; large ones are decoded
// scaled down to at most ImageLoader::max_picture_side on a side. Reports exactly once through `image_signals()`.
// Touches only the network, its own cache file and its own data.
class ImageWorker : public QRunnable {
public:
    ImageWorker(QString url, QString cache_dir, int deadline_ms, std::shared_ptr<const std::atomic_bool> abort);
    ~ImageWorker() override;
    ImageWorker(const ImageWorker&) = delete;
    ImageWorker& operator=(const ImageWorker&) = delete;

    [[nodiscard]] ImageSignals* image_signals() const { return signals_.get(); }
    void run() override;

private:
    [[nodiscard]] QImage fetch() const;

    QString url_;
    QString cache_dir_;
    int deadline_ms_;
    std::shared_ptr<const std::atomic_bool> abort_;
    std::unique_ptr<ImageSignals> signals_;
};

// Posters, logos and thumbnails: fetched on a pool of at most 10 threads, kept in a memory cache for the life of
// the loader and as PNG files in CACHE_DIR() across runs; concurrent asks for one URL share one fetch.
// Everything except the fetch itself belongs to the GUI thread.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QPixmap&)>;

    // The process-wide loader, created on first use and owned by the application object (so it goes away with
    // it). Needs a QGuiApplication.
    [[nodiscard]] static ImageLoader& instance();

    // An independent loader with its own pool and caches. The program uses instance(); separate loaders are
    // for tests that need a fresh memory cache.
    explicit ImageLoader(QObject* parent = nullptr);
    // Drops queued fetches and waits a short, bounded time for running ones; see shutdown().
    ~ImageLoader() override;

    // Memory cache, URL -> picture; painters read it directly. Only non-empty pictures are entered, none larger
    // than max_picture_side on a side.
    [[nodiscard]] const QHash<QString, QPixmap>& cache() const { return cache_; }

    // Calls `callback(picture)` on the GUI thread with the picture of `url`, or an empty picture when the fetch
    // failed. An empty URL returns at once without ever calling back; a cached URL calls back before this
    // returns; a URL being fetched joins that fetch's waiting list. When `context` is not null and has been
    // destroyed by the time the picture arrives, the callback is dropped. Callbacks of one URL run in the order
    // they were added.
    void load_image(const QString& url, QObject* context, Callback callback);

    // Fills `label`: cleared for an empty URL; otherwise the picture scaled to the label's size (aspect kept by
    // expanding, smooth), or the text "No Image" when the fetch failed. Nothing happens if the label is gone.
    void get_image(const QString& url, QLabel* label);

    // Stops taking new fetches, drops the queued ones and waits up to `wait_ms` for the running ones. A task
    // still blocked in a download after that is left to finish on its own: its result is discarded and it
    // touches nothing of the loader. Called by the destructor and when the application is about to quit.
    void shutdown(int wait_ms = default_shutdown_wait_ms);

    // For fetches started after the call.
    void set_download_deadline_for_testing(int ms) { download_deadline_ms_ = ms; }

    // Fetches queued or running.
    [[nodiscard]] int pending_fetches() const { return static_cast<int>(callbacks_.size()); }

    static constexpr int max_threads = 10;
    static constexpr int download_timeout_ms = 5000;
    // The most one download may take in all, however steadily its bytes trickle in: ten slow picture
    // addresses must not hold every pool thread, and every other picture, for the rest of the session.
    static constexpr int download_deadline_ms = 30000;
    static constexpr int default_shutdown_wait_ms = 1500;
    // Pictures are kept at no more than this many pixels on a side: twice (for a device pixel ratio of 2) the
    // largest box one is drawn in, the detail page's 300 x 450 poster, rounded up.
    static constexpr int max_picture_side = 1024;

private:
    void _on_image_loaded(const QString& url, const QImage& image);

    struct Waiter {
        QPointer<QObject> context;
        bool guarded = false;  // a context was given: drop the callback once it is gone
        Callback callback;
    };

    std::unique_ptr<QThreadPool> threadpool_;
    QHash<QString, QPixmap> cache_;
    QHash<QString, QList<Waiter>> callbacks_;
    std::shared_ptr<std::atomic_bool> abort_;
    int download_deadline_ms_ = download_deadline_ms;
    bool shut_down_ = false;
};

}  // namespace velto
