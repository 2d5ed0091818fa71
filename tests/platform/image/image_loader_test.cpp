/*
 * Runs the image loader against a web server on the local machine, and checks what arrives, where
 * it came from and what is kept. The fixture registers the addresses and notes the headers that
 * some of them receive; its load helper turns the callback interface into a blocking call. Many
 * tests build their own cache in a temporary folder, so a download in one does not answer a load
 * in another. Tests that go through image views use the app's shared manager instead. Counts of
 * server hits tell a cached answer from a second download.
 */
#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"
#include "platform/image/image_manager.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "platform/net/cookie_jar.h"
#include "platform/kit/application/device_profile.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>
#include <set>

namespace {

using testsupport::waitUntil;

// Gives a plain picture in the wanted format, or an empty array when Qt has no writer for it. A
// missing plugin therefore shows up later as a body that does not decode.
QByteArray encoded(const QSize &size, const char *format, QColor color = QColor(30, 120, 200))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(img) ? out : QByteArray();
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
const QByteArray kGif =
    QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// What one load reported. The starting type, None, is also what a fresh download reports, so only
// done tells whether the callback has run.
struct Result
{
    bool done = false;
    QImage image;
    QString error;
    image::CacheType type = image::CacheType::None;
};

class ImageLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The returned handler holds its own copy of the body, since it is called long after this
        // function has returned.
        auto serve = [](QByteArray body, const char *type) {
            return [body, type](const httplib::Request &, httplib::Response &res) {
                res.set_content(body.toStdString(), type);
            };
        };
        // Every number gives the same picture under a different address, so tests can ask for as
        // many separate downloads as they need.
        server.server().Get(R"(/cover/(\d+)\.png)",
                            serve(encoded(QSize(300, 420), "png"), "image/png"));
        server.server().Get("/big.jpg", serve(encoded(QSize(1200, 1600), "jpeg"), "image/jpeg"));
        server.server().Get("/a.webp", serve(encoded(QSize(40, 30), "webp"), "image/webp"));
        server.server().Get("/a.gif", serve(kGif, "image/gif"));
        // Answers with success and an image type, so the load can fail only when the body is
        // decoded.
        server.server().Get("/broken.png",
                            serve(QByteArray("<html>not found</html>"), "image/png"));
        server.server().Get(
            "/token.png", [this](const httplib::Request &req, httplib::Response &res) {
                std::lock_guard lock(headerMutex);
                // One entry per request, in order of arrival. A request without the header adds an
                // empty string, so its absence is recorded too.
                tokens.push_back(req.get_header_value("X-Token"));
                res.set_content(encoded(QSize(10, 10), "png").toStdString(), "image/png");
            });
        // A members' picture: refused without the victim's login; the site renews the session
        // the request carries on every reply ("sid=V" comes back as "V+").
        server.server().Get(
            R"(/member/(\d+)\.png)", [this](const httplib::Request &req, httplib::Response &res) {
                const std::string cookie = req.get_header_value("Cookie");
                {
                    std::lock_guard lock(headerMutex);
                    cookies.push_back(cookie);
                }
                // Comes before the login check, so a refused request has its session renewed as
                // well: "sid=HOSTILE" gets status 403 together with "sid=HOSTILE+".
                if (cookie.rfind("sid=", 0) == 0)
                    res.set_header("Set-Cookie", cookie + "+; Path=/");
                if (cookie.find("VICTIM") == std::string::npos) {
                    res.status = 403;
                    return;
                }
                res.set_content(encoded(QSize(10, 10), "png").toStdString(), "image/png");
            });
        // Many pictures at once: one request per connection keeps the server's threads free.
        server.server().set_keep_alive_max_count(1);
        // A failed assertion here keeps the test body from running, so no test waits on a server
        // that is not there.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(folder.isValid());
    }

    // Starts a load and runs the event loop until its callback has come. Loads made through this
    // helper thus follow one another, which lets tests compare the recorded headers in order.
    Result load(image::ImageManager &manager, const QString &url, int options = 0,
                const image::Context &context = {}, const QString &partition = {})
    {
        // The callback shares ownership of the result. If the wait gives up, load returns, and a
        // late callback still writes to live memory.
        auto result = std::make_shared<Result>();
        manager.loadImage(url, partition, options, context,
                          [result](const QImage &img, const QString &error, image::CacheType type,
                                   const QString &) {
                              // Callbacks must arrive on the application's main thread, where
                              // views can be touched. Every load made through this helper checks
                              // it.
                              EXPECT_EQ(QThread::currentThread(), qApp->thread());
                              result->done = true;
                              result->image = img;
                              result->error = error;
                              result->type = type;
                          });
        // On a timeout this records a failure and the default result is returned, so the caller's
        // own checks run on a null image.
        EXPECT_TRUE(waitUntil([&] { return result->done; }));
        return *result;
    }

    // Guards both tokens and cookies, which handlers fill on the server's threads while tests read
    // them on the main one.
    std::mutex headerMutex;
    std::vector<std::string> tokens;
    std::vector<std::string> cookies;
    // Members are destroyed in reverse order, so the server goes before the mutex and lists that
    // its handlers use. Keep it declared after them.
    testsupport::LoopbackServer server;
    QTemporaryDir folder;
};

TEST_F(ImageLoaderTest, HeadersBelongToTheirOwnLoad)
{
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    image::Context withToken;
    withToken.headers.set(QStringLiteral("X-Token"), QStringLiteral("abc"));
    // The differing queries make two addresses, so the cache cannot answer the second load. Both
    // reach the same handler, which records "abc" and then an empty string: the first load's
    // header did not stay with the manager.
    EXPECT_FALSE(load(manager, server.url("/token.png?1"), 0, withToken).image.isNull());
    EXPECT_FALSE(load(manager, server.url("/token.png?2")).image.isNull());
    std::lock_guard lock(headerMutex);
    EXPECT_EQ(tokens, (std::vector<std::string>{"abc", ""}));
}

TEST_F(ImageLoaderTest, SecondShowFromMemoryAndRestartFromDisk)
{
    const QString url = server.url("/cover/1.png");
    {
        image::ImageCache cache(folder.filePath("c"));
        image::ImageManager manager(cache);
        Result first = load(manager, url);
        // None means that neither cache had the picture and it came from the network.
        EXPECT_EQ(first.type, image::CacheType::None);
        EXPECT_EQ(first.image.size(), QSize(300, 420));
        EXPECT_TRUE(cache.diskImageExists(url));
        // The same manager and cache are still alive, so the picture comes from memory although it
        // is also on disk by now.
        EXPECT_EQ(load(manager, url).type, image::CacheType::Memory);
    }
    image::ImageCache cache(folder.filePath("c")); // a new process: nothing in memory
    image::ImageManager manager(cache);
    const Result again = load(manager, url);
    EXPECT_EQ(again.type, image::CacheType::Disk);
    EXPECT_EQ(again.image.size(), QSize(300, 420));
    // One request for three loads: download, memory, disk.
    EXPECT_EQ(server.hits("/cover/1.png"), 1);
}

// Held loads look neither on disk nor on the network until released; a load cancelled while
// held never starts.
TEST_F(ImageLoaderTest, HeldLoadsStartWhenReleased)
{
    const QString url = server.url("/cover/2.png");
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    manager.holdLoads();
    bool done = false, cancelledDone = false;
    manager.loadImage(url, QString(), 0, {},
                      [&](const QImage &img, const QString &, image::CacheType, const QString &) {
                          done = !img.isNull();
                      });
    image::OperationPtr cancelled =
        manager.loadImage(server.url("/cover/3.png"), QString(), 0, {},
                          [&](const QImage &, const QString &, image::CacheType, const QString &) {
                              cancelledDone = true;
                          });
    cancelled->cancel();
    QElapsedTimer waited;
    waited.start();
    // The result is ignored on purpose: the condition is just a clock, giving a load that ignores
    // the hold 300 ms to show itself.
    waitUntil([&] { return waited.elapsed() > 300; }, 1000);
    EXPECT_FALSE(done);
    EXPECT_EQ(server.hits("/cover/2.png"), 0);
    manager.releaseHeldLoads();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    // The cancelled load must leave no trace, so background work is waited for before the flag and
    // the hit count are read.
    fnd::dispatch::waitForGlobal();
    EXPECT_FALSE(cancelledDone);
    EXPECT_EQ(server.hits("/cover/3.png"), 0);
}

TEST_F(ImageLoaderTest, FormatsDecodeAndBrokenBodiesFail)
{
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    struct Case
    {
        const char *path;
        QSize size;
    } cases[] = {
        {"/a.webp", QSize(40, 30)}, {"/a.gif", QSize(1, 1)}, {"/big.jpg", QSize(1200, 1600)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(load(manager, server.url(QString::fromLatin1(c.path))).image.size(), c.size);
    }
    // Also the first request for this address; the hit counts further down include it.
    const Result broken = load(manager, server.url("/broken.png"));
    EXPECT_TRUE(broken.image.isNull());
    EXPECT_EQ(broken.error, QStringLiteral("图片无法解码"));
    EXPECT_FALSE(cache.diskImageExists(server.url("/broken.png"))) << "nothing kept of a failure";
    // No handler is registered for this path, so the server replies 404, and the message carries
    // that status.
    EXPECT_EQ(load(manager, server.url("/missing.png")).error,
              QStringLiteral("图片下载失败（404）"));
    // A failed address is not asked again unless the load says so.
    load(manager, server.url("/broken.png"));
    // Two loads have asked for the address by now and the server saw one: the second was answered
    // from the remembered failure.
    EXPECT_EQ(server.hits("/broken.png"), 1);
    load(manager, server.url("/broken.png"), image::RetryFailed);
    EXPECT_EQ(server.hits("/broken.png"), 2);
    // Only a web address may be loaded. The test asks for some error and leaves its wording open.
    EXPECT_FALSE(load(manager, QStringLiteral("file:///etc/passwd")).error.isEmpty());
}

TEST_F(ImageLoaderTest, DownscalesToTheViewAndCancels)
{
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    image::Context thumb;
    thumb.thumbnailPixelSize = QSize(120, 120);
    // Covers the box with the picture's proportions.
    EXPECT_EQ(load(manager, server.url("/big.jpg"), 0, thumb).image.size(), QSize(120, 160));

    bool called = false;
    auto op = manager.loadImage(
        server.url("/cover/2.png"), QString(), 0, {},
        [&](const QImage &, const QString &, image::CacheType, const QString &) { called = true; });
    op->cancel();
    fnd::dispatch::waitForGlobal();
    // Ends early once the request reaches the server or the callback runs. A hit is no failure, as
    // the download may already have been under way when it was cancelled; only the callback must
    // stay silent.
    waitUntil([&] { return server.hits("/cover/2.png") > 0 || called; }, 500);
    // Delivers events still queued for the main thread, so a late callback would be seen before
    // the check.
    testsupport::drainEvents();
    EXPECT_FALSE(called);
}

// Scales to a width of 100 and notes the threads it ran on. The method is const and may run on
// several threads at once, hence the mutable members and the lock.
class Shrink : public image::Transformer
{
public:
    // Becomes part of the cache key, so a transformer with a different result needs a different
    // key, or it would be handed this one's pictures.
    QString transformerKey() const override { return QStringLiteral("Shrink({100})"); }
    QImage transformedImage(QImage img, const QString &) const override
    {
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
        return img.scaledToWidth(100, Qt::SmoothTransformation);
    }
    mutable std::mutex mutex;
    mutable std::set<QThread *> threads;
};

TEST_F(ImageLoaderTest, TransformedCoversKeepTheirOwnKeyAndDecodeOffTheMainThread)
{
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    auto shrink = std::make_shared<Shrink>();
    image::Context context;
    context.transformer = shrink;
    // The transformer's key goes between the file name and its extension and the query stays last,
    // so the plain picture and the shrunk one are kept apart.
    EXPECT_EQ(manager.cacheKeyForURL(QStringLiteral("https://h.example/a/b.jpg?x=1"), context),
              QStringLiteral("https://h.example/a/b-Shrink({100}).jpg?x=1"));

    // 200 covers shown in a grid of image views, as a shelf scrolls past them.
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    kit::View grid(QRectF(0, 0, 390, 844));
    std::vector<kit::ImageView *> cells;
    int arrived = 0;
    for (int i = 0; i < 200; ++i) {
        auto *cell = new kit::ImageView(&grid);
        // Four columns, 97 apart, with rows 136 apart: cell 7 sits in column 3 of row 1, at (291,
        // 136). The whole-number division gives the row. Most of the 50 rows lie below the grid's
        // visible height and load all the same.
        cell->setFrame(QRectF((i % 4) * 97, (i / 4) * 136, 90, 126));
        image::ViewLoad load;
        load.context = context;
        load.placeholder = QImage(1, 1, QImage::Format_RGB32);
        // Counts only real pictures, so one failed cover keeps the total below 200 and the wait
        // times out.
        load.completion = [&](const QImage &img, const QString &, image::CacheType,
                              const QString &) { arrived += !img.isNull(); };
        image::setImageWithURL(cell, server.url(QStringLiteral("/cover/%1.png").arg(i)), QString(),
                               load);
        cells.push_back(cell);
    }
    ASSERT_TRUE(waitUntil([&] { return arrived == 200; }, 20000)) << "arrived " << arrived;
    // Read after all the covers have arrived, when their transformations are over; none may have
    // run on the main thread.
    EXPECT_EQ(shrink->threads.count(qApp->thread()), 0u);
    EXPECT_EQ(cells[7]->image().width(), 100);
    // Image views load through the app's manager and cache.
    image::ImageManager &shared = image::ImageManager::shared();
    // The key must be made with the same context, as the plain address would name another entry. A
    // 300 x 420 cover scaled to width 100 is 140 high.
    const QImage kept = image::ImageManager::decode(
        shared.cache().diskData(shared.cacheKeyForURL(server.url("/cover/7.png"), context)));
    EXPECT_EQ(kept.size(), QSize(100, 140)) << "the disk keeps the transformed picture";
}

TEST_F(ImageLoaderTest, BrokenImageShowsTheFailureImageInItsView)
{
    kit::ImageView view(QRectF(0, 0, 60, 84));
    image::ViewLoad load;
    load.placeholder = QImage(2, 2, QImage::Format_RGB32);
    load.failureImage = QImage(3, 3, QImage::Format_RGB32);
    // The shared manager outlives a single test and remembers failed addresses; this option makes
    // it ask again.
    load.options = image::RetryFailed;
    bool done = false;
    load.completion = [&](const QImage &, const QString &, image::CacheType, const QString &) {
        done = true;
    };
    image::setImageWithURL(&view, server.url("/broken.png"), QString(), load);
    EXPECT_EQ(view.image().size(), QSize(2, 2)) << "the placeholder at once";
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Relies on the view having its failure image by the time the completion has run.
    EXPECT_EQ(view.image().size(), QSize(3, 3));
}

TEST_F(ImageLoaderTest, PrefetcherWarmsTheCacheAFewAtATime)
{
    image::ImageCache cache(folder.filePath("c"));
    image::ImageManager manager(cache);
    image::Prefetcher prefetcher(manager);
    // With one download at a time the prefetcher has to start the next address itself whenever one
    // ends, also after a failure.
    prefetcher.maxConcurrentPrefetchCount = 1;
    QStringList urls;
    for (int i = 300; i < 305; ++i)
        urls << server.url(QStringLiteral("/cover/%1.png").arg(i));
    urls << server.url("/broken.png");
    // Minus one marks a completion that has not run yet, since zero is a possible count.
    std::pair<int, int> counts{-1, -1};
    prefetcher.prefetchURLs(urls, QString(), {}, [&](int finished, int skipped) {
        counts = {finished, skipped};
    });
    ASSERT_TRUE(waitUntil([&] { return counts.first >= 0; }));
    // Five covers arrive and the broken one counts as skipped; it does not stop the run.
    EXPECT_EQ(counts, std::make_pair(5, 1));
    for (const QString &u : urls.mid(0, 5))
        EXPECT_TRUE(cache.diskImageExists(u));
    // Prefetched pictures are kept in memory too, so showing one needs no disk read.
    EXPECT_EQ(load(manager, urls[0]).type, image::CacheType::Memory);
}

TEST_F(ImageLoaderTest, DiskCacheStaysUnderItsSizeAndKeepsExtraData)
{
    image::ImageCache cache(folder.filePath("d"));
    cache.setExtendedData("390", QStringLiteral("k0"));
    // Six blocks of 40 KiB make 240 KiB against a limit of 100 KiB, so at most two of them can
    // remain.
    const QByteArray block(40 * 1024, 'x');
    cache.setMaxDiskSize(100 * 1024);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(cache.storeToDisk(QStringLiteral("k%1").arg(i), block));
    qint64 total = 0;
    // A block that was removed must read as empty and add nothing to the sum.
    for (int i = 0; i < 6; ++i)
        total += cache.diskData(QStringLiteral("k%1").arg(i)).size();
    EXPECT_LE(total, 100 * 1024);
    EXPECT_TRUE(cache.diskImageExists(QStringLiteral("k5"))) << "the newest stays";
    // Storing a picture gives it no extra data; the value set for k0 must not turn up under
    // another key.
    EXPECT_EQ(cache.extendedData(QStringLiteral("k5")), QByteArray());
    cache.setExtendedData("844", QStringLiteral("k5"));
    EXPECT_EQ(cache.extendedData(QStringLiteral("k5")), QByteArray("844"));
}

// A picture's download is a request of the partition its load names: it carries that
// partition's cookies and no other's, and the session the site renews on its reply lands back
// there. A picture refused in one partition is still asked for in another.
TEST_F(ImageLoaderTest, ADownloadIsARequestOfItsPartition)
{
    const QString victim = QStringLiteral("受害书源"), hostile = QStringLiteral("恶意书源");
    // The jar belongs to the whole process, so this test removes its two partitions again at the
    // end.
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply(victim, server.url("/"), {QStringLiteral("sid=VICTIM; Path=/")});
    jar.storeFromReply(hostile, server.url("/"), {QStringLiteral("sid=HOSTILE; Path=/")});
    image::ImageCache cache(folder.filePath("p"));
    image::ImageManager manager(cache);

    // The refused partition asks first. Were failures remembered by address alone, the victim's
    // load of the same picture would fail without a request.
    EXPECT_TRUE(load(manager, server.url("/member/1.png"), 0, {}, hostile).image.isNull());
    EXPECT_FALSE(load(manager, server.url("/member/1.png"), 0, {}, victim).image.isNull());
    // Another address, so nothing kept from the victim's load can stand in for a request made
    // without cookies.
    EXPECT_TRUE(load(manager, server.url("/member/2.png"), 0, {}, QString()).image.isNull());
    {
        std::lock_guard lock(headerMutex);
        EXPECT_EQ(cookies, (std::vector<std::string>{"sid=HOSTILE", "sid=VICTIM", ""}));
    }
    auto sid = [&](const QString &partition) {
        // Collects every cookie of that name, so an old value left beside the renewed one would
        // fail the comparison.
        QStringList values;
        for (const QNetworkCookie &c : jar.cookiesNamed(partition, QStringLiteral("sid")))
            values << QString::fromUtf8(c.value());
        return values;
    };
    EXPECT_EQ(sid(victim), QStringList{"VICTIM+"});
    EXPECT_EQ(sid(hostile), QStringList{"HOSTILE+"});
    // The request without a partition sent no cookie, so the server set none, and no renewed
    // session may have strayed here.
    EXPECT_EQ(sid(QString()), QStringList());
    for (const QString &partition : {victim, hostile})
        jar.removePartition(partition);
}

} // namespace
