/*
 * Takes each load through memory, disk and network, stopping at the first that yields a picture.
 * loadImage() answers from memory or passes a shared Load to start(), which reads the disk on the
 * pool; download() then waits for a slot, send() fetches, decodes and stores, and finish() reports
 * on the main thread. Cancelling only sets a flag that the stages check. One mutex guards the
 * queues, the failed list and the two counters the destructor waits on. The prefetcher feeds a
 * list through the same path, a few loads at a time.
 */
#include "platform/image/image_manager.h"

#include "platform/foundation/dispatch.h"
#include "platform/net/http_client.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace image {

namespace {

bool onMainThread()
{
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString thumbSuffix(const QSize &size)
{
    // A 200 by 300 box gives "-thumb{200,300}", so each size has its own entry in memory; full
    // size adds nothing.
    return size.isEmpty() ? QString()
                          : QStringLiteral("-thumb{%1,%2}").arg(size.width()).arg(size.height());
}

// The size that covers `box` with the picture's proportions, when the picture is larger.
QSize coverSize(const QSize &picture, const QSize &box)
{
    // A picture that already fits the box in either direction is returned as it is, so nothing is
    // ever enlarged.
    if (box.isEmpty() || picture.width() <= box.width() || picture.height() <= box.height())
        return picture;
    // The larger ratio wins so that both sides reach the box: 800x1600 for a 200x300 box takes
    // 0.25 over 0.1875 and becomes 200x400.
    const double scale =
        std::max(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    return QSize(std::max(1, int(std::ceil(picture.width() * scale))),
                 std::max(1, int(std::ceil(picture.height() * scale))));
}

QByteArray encode(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so pictures with one go out as PNG.
    const bool alpha = image.hasAlphaChannel();
    QImageWriter writer(&buffer, alpha ? "png" : "jpeg");
    if (!alpha) writer.setQuality(90);
    // A failed write gives an empty array; start() treats empty disk data as no entry.
    return writer.write(image) ? out : QByteArray();
}

} // namespace

QString transformedKey(const QString &key, const QString &transformerKey)
{
    if (transformerKey.isEmpty()) return key;
    // Before the extension of the address's path: "name.ext?query" -> "name-key.ext?query".
    const qsizetype hostStart = key.indexOf(QLatin1String("://"));
    qsizetype pathEnd = key.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        // The search begins after "://", and the nearer of "?" and "#" ends the path.
        const qsizetype at = key.indexOf(stop, hostStart < 0 ? 0 : hostStart + 3);
        if (at >= 0) pathEnd = std::min(pathEnd, at);
    }
    const qsizetype dot = key.lastIndexOf(QLatin1Char('.'), pathEnd - 1);
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'), pathEnd - 1);
    const qsizetype extLength = pathEnd - dot - 1;
    const bool hasExt = dot > slash && slash > hostStart + 2 && extLength > 0 && extLength <= 8 &&
                        std::all_of(key.begin() + dot + 1, key.begin() + pathEnd,
                                    [](QChar c) { return c.isLetterOrNumber(); });
    if (!hasExt) return key + QLatin1Char('-') + transformerKey;
    return key.left(dot) + QLatin1Char('-') + transformerKey + key.mid(dot);
}

// What one load carries from stage to stage. The stages share it by pointer, since it outlives the
// call to loadImage() while it waits in a queue, on the pool or for a reply.
struct ImageManager::Load
{
    QString url;
    QString partition;
    // The partition and the address, as m_failed lists them.
    QString failedKey;
    // Names the disk entry: address and transformer, without a size.
    QString key;
    // The disk key plus the thumbnail size, as memory holds pictures already scaled.
    QString memoryKey;
    int options = 0;
    Context context;
    Completion done;
    OperationPtr op;
};

ImageManager &ImageManager::shared()
{
    // Never destroyed, like the HTTP client and the pool that complete its downloads: a
    // download finishing while the program exits must not reach a destroyed manager.
    static ImageManager *manager = new ImageManager(ImageCache::shared());
    return *manager;
}

ImageManager::ImageManager(ImageCache &cache) : m_cache(cache) {}

ImageManager::~ImageManager()
{
    QMutexLocker lock(&m_mutex);
    // Emptied before the wait: otherwise downloadFinished() would pass each freed slot to a queued
    // load. The wait lets go of the mutex, so the workers can lower the counters.
    m_waiting.clear();
    while (m_tasks > 0 || m_downloading > 0)
        m_idle.wait(&m_mutex);
}

QString ImageManager::cacheKeyForURL(const QString &url, const Context &context) const
{
    if (url.isEmpty()) return {};
    return context.transformer ? transformedKey(url, context.transformer->transformerKey()) : url;
}

QImage ImageManager::decode(const QByteArray &data, const QSize &thumbnail)
{
    if (data.isEmpty() || data.size() > kMaxBytes) return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Read from the header before any pixels are decoded, so the scaled size can be set in time.
    QSize size = reader.size();
    if (size.isValid()) {
        const double pixels = double(size.width()) * size.height();
        if (pixels > double(kMaxPixels)) {
            // The square root spreads the cut over both sides: 20000x20000 is 400 million pixels
            // against a limit of 41,943,040, so each side shrinks by about 0.324 to 6476.
            const double shrink = std::sqrt(double(kMaxPixels) / pixels);
            size = QSize(std::max(1, int(size.width() * shrink)),
                         std::max(1, int(size.height() * shrink)));
            reader.setScaledSize(size);
        }
        // Works from the size already cut to the pixel limit, so the smaller request replaces the
        // earlier one.
        const QSize cover = coverSize(size, thumbnail);
        if (cover != size) reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    // For formats that do not tell their size beforehand: decoded first, scaled afterwards.
    if (!size.isValid() && !image.isNull() && !thumbnail.isEmpty()) {
        const QSize cover = coverSize(image.size(), thumbnail);
        if (cover != image.size())
            image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// On the main thread, a picture in memory runs done before this returns, so the caller does not
// hold the operation yet. Other outcomes are posted through finish() and arrive later.
OperationPtr ImageManager::loadImage(const QString &url, const QString &partition, int options,
                                     const Context &context, Completion done)
{
    auto load = std::make_shared<Load>();
    load->url = url;
    load->partition = partition;
    // The length in front keeps pairs apart: partition "ab" with "c" gives "2:abc", partition "a"
    // with "bc" gives "1:abc".
    load->failedKey = QString::number(partition.size()) + u':' + partition + url;
    load->options = options;
    load->context = context;
    load->done = std::move(done);
    load->op = std::make_shared<Operation>();
    load->key = cacheKeyForURL(url, context);
    load->memoryKey = load->key + thumbSuffix(context.thumbnailPixelSize);
    {
        QMutexLocker lock(&m_mutex);
        // Drops operations nobody holds any more, so the list does not grow with every load.
        std::erase_if(m_running, [](const std::weak_ptr<Operation> &w) { return w.expired(); });
        m_running.push_back(load->op);
    }
    const QUrl parsed(url);
    if (url.isEmpty() || !parsed.isValid() ||
        (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
        finish(load, {}, QStringLiteral("图片地址无效"), CacheType::None);
        return load->op;
    }
    const QImage hit = m_cache.imageFromMemory(load->memoryKey);
    if (!hit.isNull() && onMainThread()) {
        if (load->done) load->done(hit, {}, CacheType::Memory, url);
        return load->op;
    }
    if (!hit.isNull()) {
        finish(load, hit, {}, CacheType::Memory);
        return load->op;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!(options & RetryFailed) && m_failed.contains(load->failedKey)) {
            lock.unlock();
            finish(load, {}, QStringLiteral("图片下载失败"), CacheType::None);
            return load->op;
        }
    }
    start(load);
    return load->op;
}

void ImageManager::holdLoads()
{
    QMutexLocker lock(&m_mutex);
    m_held = true;
}

void ImageManager::releaseHeldLoads()
{
    // Swapped out under the lock and started outside it, because start() locks the same mutex.
    std::vector<std::shared_ptr<Load>> held;
    {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        held.swap(m_heldLoads);
    }
    for (const std::shared_ptr<Load> &load : held)
        if (!load->op->isCancelled()) start(load);
}

void ImageManager::start(const std::shared_ptr<Load> &load)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_held) {
            m_heldLoads.push_back(load);
            return;
        }
        // Counted before the task is queued, so the destructor also waits for one that has not
        // begun.
        ++m_tasks;
    }
    fnd::dispatch::global([this, load] {
        // Lowers m_tasks on every way out. As it runs after download() has returned, a load that
        // took a slot is already in m_downloading, and the destructor never sees both counters at
        // zero in between.
        struct Ended
        {
            ImageManager *manager;
            ~Ended() { manager->taskEnded(); }
        } ended{this};
        if (load->op->isCancelled()) return;
        const QByteArray data = m_cache.diskData(load->key);
        if (!data.isEmpty()) {
            // A transformed picture was stored as transformed, so the transformer is not run
            // again. Bytes that do not decode fall through to a new download.
            const QImage image = decode(data, load->context.thumbnailPixelSize);
            if (!image.isNull()) {
                finish(load, image, {}, CacheType::Disk);
                return;
            }
        }
        download(load);
    });
}

void ImageManager::download(const std::shared_ptr<Load> &load)
{
    {
        QMutexLocker lock(&m_mutex);
        // Queued loads go out in order of arrival, when downloadFinished() hands them a slot.
        if (m_downloading >= kMaxDownloads) {
            m_waiting.push_back(load);
            return;
        }
        ++m_downloading;
    }
    send(load);
}

// Sends a download that holds one of the slots.
void ImageManager::send(const std::shared_ptr<Load> &load)
{
    net::Request request;
    request.url = load->url;
    request.headers = load->context.headers;
    request.forbidCookie = false;
    request.partition = load->partition;
    request.tls = (load->options & AllowInvalidSSLCertificates) ? net::TlsMode::AcceptAny
                                                                : net::TlsMode::Verify;
    net::HttpClient::shared().send(request, [this, load](const net::Response &reply) {
        // Gives up the slot on every way out, cancelled loads included; without it the queue would
        // stall.
        struct Next
        {
            ImageManager *manager;
            ~Next() { manager->downloadFinished(); }
        } next{this};
        if (load->op->isCancelled()) return;
        QString error = reply.error;
        // A transport error is kept as it is; only a completed reply is judged by its status.
        if (error.isEmpty() && (reply.status < 200 || reply.status >= 300))
            error = QStringLiteral("图片下载失败（%1）").arg(reply.status);
        QImage image;
        if (error.isEmpty()) {
            const auto &transformer = load->context.transformer;
            // The transformer too is handed a picture no larger than the load asks for: a
            // tall strip is never decoded whole only to be shrunk.
            image = decode(reply.body, load->context.thumbnailPixelSize);
            if (image.isNull()) {
                error = QStringLiteral("图片无法解码");
            } else if (transformer) {
                // Transformed pictures are kept as transformed, so they are made once.
                image = transformer->transformedImage(std::move(image), load->key);
                m_cache.storeToDisk(load->key, encode(image));
                // The transformer may return a larger picture than asked for. Only the copy shown
                // is scaled; the disk keeps the transformer's result.
                const QSize cover = coverSize(image.size(), load->context.thumbnailPixelSize);
                if (cover != image.size())
                    image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            } else {
                // The reply's own bytes are kept, and only once they have decoded, so later loads
                // can decode them at another size.
                m_cache.storeToDisk(load->key, reply.body);
            }
        }
        if (!error.isEmpty()) {
            QMutexLocker lock(&m_mutex);
            if (!m_failed.contains(load->failedKey)) m_failed.append(load->failedKey);
        } else if (load->options & RetryFailed) {
            // A retry that succeeds takes the address off the list, so loads without the option go
            // through again.
            QMutexLocker lock(&m_mutex);
            m_failed.removeAll(load->failedKey);
        }
        finish(load, image, error, CacheType::None);
    });
}

void ImageManager::downloadFinished()
{
    std::shared_ptr<Load> next;
    {
        QMutexLocker lock(&m_mutex);
        // Loads cancelled while queued are skipped here and never use the slot. With six downloads
        // running and one live load queued, m_downloading stays at 6.
        while (!m_waiting.empty() && !next) {
            next = m_waiting.front();
            m_waiting.pop_front();
            if (next->op->isCancelled()) next.reset();
        }
        // The slot passes to the next load queued, else it is free.
        if (!next) {
            --m_downloading;
            m_idle.wakeAll();
        }
    }
    if (next) send(next);
}

void ImageManager::taskEnded()
{
    QMutexLocker lock(&m_mutex);
    --m_tasks;
    m_idle.wakeAll();
}

void ImageManager::finish(const std::shared_ptr<Load> &load, const QImage &image,
                          const QString &error, CacheType type)
{
    if (!image.isNull()) m_cache.storeToMemory(load->memoryKey, image);
    // Captures the load but not the manager, so the callback can still run after the manager is
    // gone.
    fnd::dispatch::main([load, image, error, type] {
        // Checked on the main thread right before the call, so a cancel made there earlier always
        // holds.
        if (!load->op->isCancelled() && load->done) load->done(image, error, type, load->url);
        // Frees what the callback captured here, even if a worker still holds the load.
        load->done = nullptr;
    });
}

void ImageManager::cancelAll()
{
    QMutexLocker lock(&m_mutex);
    // Only sets flags: a transfer under way runs to its end, and its reply is then dropped.
    for (const auto &w : m_running) {
        if (auto op = w.lock()) op->cancel();
    }
    m_running.clear();
}

bool ImageManager::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_running.begin(), m_running.end(), [](const std::weak_ptr<Operation> &w) {
        auto op = w.lock();
        return op && !op->isCancelled();
    });
}

Prefetcher &Prefetcher::shared()
{
    static Prefetcher prefetcher(ImageManager::shared());
    return prefetcher;
}

void Prefetcher::prefetchURLs(const QStringList &urls, const QString &partition,
                              const Context &context, std::function<void(int, int)> done)
{
    // Comes first, as it clears the queue and callback that the next lines fill. The replaced
    // list's done is never called.
    cancelPrefetching();
    m_queue = urls;
    m_partition = partition;
    m_context = context;
    m_done = std::move(done);
    m_finished = m_skipped = 0;
    next();
}

void Prefetcher::cancelPrefetching()
{
    // Answers to loads of an earlier list carry the old number and are ignored.
    ++m_generation;
    for (const auto &op : m_running)
        op->cancel();
    m_running.clear();
    m_queue.clear();
    m_done = nullptr;
}

void Prefetcher::next()
{
    // Lets the callback tell an answer given inside loadImage() from a later one; in the first
    // case op is not assigned yet.
    struct Pending
    {
        OperationPtr op;
        bool inside = true; // loadImage() has not returned yet
        bool answered = false;
    };
    const int generation = m_generation;
    // At least one load runs even when the count is set to zero or less, or the queue would never
    // drain.
    while (!m_queue.isEmpty() && int(m_running.size()) < std::max(1, maxConcurrentPrefetchCount)) {
        auto pending = std::make_shared<Pending>();
        pending->op =
            m_manager.loadImage(m_queue.takeFirst(), m_partition, options, m_context,
                                [this, generation, pending](const QImage &image, const QString &,
                                                            CacheType, const QString &) {
                                    if (generation != m_generation) return;
                                    ++(image.isNull() ? m_skipped : m_finished);
                                    pending->answered = true;
                                    // Calling next() from here would nest one level deeper for
                                    // each picture found in memory.
                                    if (pending->inside)
                                        return; // a picture in memory: the loop goes on by itself
                                    std::erase(m_running, pending->op);
                                    next();
                                });
        pending->inside = false;
        if (!pending->answered) m_running.push_back(pending->op);
    }
    if (m_queue.isEmpty() && m_running.empty() && m_done) {
        // Moved out before the call, so done may start a new list without its callback being
        // overwritten. Five addresses with one failure report 4 and 1; an empty list reports 0 and
        // 0 at once.
        auto done = std::move(m_done);
        m_done = nullptr;
        done(m_finished, m_skipped);
    }
}

} // namespace image
