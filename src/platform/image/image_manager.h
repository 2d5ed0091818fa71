#pragma once
// Loading images by address: the memory cache, then the disk cache, then a download with
// the load's own header fields in the load's cookie partition (an opaque name the caller
// gives: the book source the picture is of, or "" for the app's own pictures; the download
// sends that partition's cookies only and its reply's cookies go there). The caches are
// keyed by address alone: a picture is shown, never handed to a script. decoding (WebP, JPEG, PNG,
// GIF's first frame through Qt's image plugins), downscaling and an optional transformer run on the
// global pool; the caller hears back on the main thread. Loads can be cancelled one by one or all
// at once; the prefetcher warms the caches for a list of addresses, a few at a time.

#include "platform/image/image_cache.h"
#include "platform/net/http_types.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWaitCondition>
#include <QStringList>

#include <atomic>
#include <functional>
#include <deque>
#include <memory>

namespace image {

// Bits as the app's callers pass them.
enum Option {
    RetryFailed = 1 << 0,
    LowPriority = 1 << 1,
    AllowInvalidSSLCertificates = 1 << 6,
    HighPriority = 1 << 7,
};

enum class CacheType { None = 0, Disk = 1, Memory = 2 };

// Changes a decoded image before it is cached (on a worker thread); its key becomes part of
// the cache key, so transformed and plain images never mix. The image is handed over, so a
// transformer that only relabels it (its scale) keeps its pixels without a copy.
class Transformer
{
public:
    virtual ~Transformer() = default;
    virtual QString transformerKey() const = 0;
    virtual QImage transformedImage(QImage image, const QString &key) const = 0;
};

struct Context
{
    std::shared_ptr<const Transformer> transformer;
    // Header fields sent with this load only.
    net::Headers headers;
    // Decode no larger than needed to cover this many pixels (empty: full size).
    QSize thumbnailPixelSize;
};

// The key of an address under a transformer: "name-key.ext" for "name.ext".
QString transformedKey(const QString &key, const QString &transformerKey);

class Operation
{
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled{false};
};
using OperationPtr = std::shared_ptr<Operation>;

class ImageManager
{
public:
    using Completion = std::function<void(const QImage &image, const QString &error,
                                          CacheType cacheType, const QString &url)>;
    // Larger pictures are decoded scaled down to this many pixels (untrusted input).
    static constexpr qint64 kMaxPixels = qint64(40) << 20;
    static constexpr int kMaxBytes = 64 << 20;

    static ImageManager &shared();
    explicit ImageManager(ImageCache &cache);
    // Waits for the disk reads and downloads it started on other threads; queued loads are
    // dropped.
    ~ImageManager();

    ImageCache &cache() const { return m_cache; }
    QString cacheKeyForURL(const QString &url, const Context &context = {}) const;

    // Runs done on the main thread (at once for an image in memory) unless cancelled first.
    // A download failed in one partition is not tried again in it (unless RetryFailed);
    // another partition may still succeed.
    OperationPtr loadImage(const QString &url, const QString &partition, int options,
                           const Context &context, Completion done);
    // Cancels every load started so far.
    void cancelAll();
    // Until releaseHeldLoads(), loads that need the disk or the network wait: a first screen
    // full of pictures is built without starting a thread for each. Main thread.
    void holdLoads();
    void releaseHeldLoads();
    bool isRunning() const;

    // Decodes bytes into an image no larger than a size's cover and within kMaxPixels
    // (any thread). A null image when the bytes are no picture.
    static QImage decode(const QByteArray &data, const QSize &thumbnail = {});

private:
    struct Load;
    void start(const std::shared_ptr<Load> &load);
    void download(const std::shared_ptr<Load> &load);
    void send(const std::shared_ptr<Load> &load);
    void downloadFinished();
    void taskEnded();
    void finish(const std::shared_ptr<Load> &load, const QImage &image, const QString &error,
                CacheType type);

    ImageCache &m_cache;
    mutable QMutex m_mutex;
    // Failed downloads as failedKey(): the partition and the address.
    QStringList m_failed;
    // Downloads in flight are bounded, as a browser bounds its connections to a host: a
    // grid of hundreds of covers queues them instead of opening hundreds of connections.
    static constexpr int kMaxDownloads = 6;
    int m_downloading = 0;
    std::deque<std::shared_ptr<Load>> m_waiting;
    // Disk reads on the pool not yet ended; with the downloads, what the destructor waits for.
    int m_tasks = 0;
    QWaitCondition m_idle;
    std::vector<std::weak_ptr<Operation>> m_running;
    bool m_held = false;
    std::vector<std::shared_ptr<Load>> m_heldLoads;
};

// Warms the caches for a list of addresses, a few downloads at a time; a new list replaces
// what it was doing. Main thread.
class Prefetcher
{
public:
    static Prefetcher &shared();
    explicit Prefetcher(ImageManager &manager) : m_manager(manager) {}

    int maxConcurrentPrefetchCount = 3;
    int options = LowPriority;

    void prefetchURLs(const QStringList &urls, const QString &partition,
                      const Context &context = {},
                      std::function<void(int finished, int skipped)> done = {});
    void cancelPrefetching();

private:
    void next();

    ImageManager &m_manager;
    QStringList m_queue;
    QString m_partition;
    Context m_context;
    std::vector<OperationPtr> m_running;
    int m_finished = 0, m_skipped = 0, m_generation = 0;
    std::function<void(int, int)> m_done;
};

} // namespace image
