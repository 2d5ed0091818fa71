// Its own program: the peak resident memory it measures is this process's alone.

#include "media/comic/ComicImgTransformer.h"
#include "platform/image/image_manager.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <ostream>

namespace {

// The process's peak resident set in MiB since the last reset.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A chapter of 300 strip pages of 1000 x 15000 pixels (60 MiB each decoded whole), all asked
// for at once: downloads run six at a time and each picture is fitted and let go, so the
// process never holds more than a few whole pictures. Whole pictures kept would need 18 GiB.
TEST(ComicMemoryTest, AChapterOfTallPagesStaysWithinABoundedPeak)
{
    QImage page(1000, 15000, QImage::Format_RGB32);
    page.fill(QColor(240, 230, 210));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "jpeg").write(page));
    page = QImage();

    testsupport::LoopbackServer server;
    server.server().Get(R"(/tall/(\d+)\.jpg)",
                        [jpeg](const httplib::Request &, httplib::Response &res) {
                            res.set_content(jpeg.toStdString(), "image/jpeg");
                        });
    ASSERT_TRUE(server.start());
    image::ImageCache::shared().clearMemory();
    image::ImageCache::shared().clearDisk();
    const image::Context context = ComicImgTransformer::webImageContext();
    if (!resetPeak()) GTEST_SKIP() << "this kernel cannot reset the peak resident memory";
    const double before = peakMiB();
    QElapsedTimer clock;
    clock.start();

    constexpr int kPages = 300;
    int done = 0, failed = 0;
    for (int i = 0; i < kPages; ++i)
        image::ImageManager::shared().loadImage(
            server.url(QStringLiteral("/tall/%1.jpg").arg(i)), QString(), image::RetryFailed,
            context, [&](const QImage &image, const QString &, image::CacheType, const QString &) {
                ++done;
                failed += image.isNull() || image.width() != 2 * ComicImgTransformer::narrowSide();
            });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == kPages; }, 600000));
    EXPECT_EQ(failed, 0);
    const double grown = peakMiB() - before;
    // Six downloads decoding at once, each a whole picture while it is read (60 MiB) and its
    // fitted copy (35 MiB twice), and the memory cache's 120 MiB: well under 1 GiB.
    constexpr double kBoundMiB = 6 * (60 + 2 * 35) + 120 + 100;
    std::printf("peak grew by %.0f MiB over %d pages in %lld ms (bound %.0f MiB)\n", grown, kPages,
                clock.elapsed(), kBoundMiB);
    EXPECT_LT(grown, kBoundMiB);
}

// Pictures of odd shapes as a site may serve them (a 99-byte 2 x 1000 PNG, a strip of
// 100 x 20000): fitted to the screen's width they would be hundreds of megabytes, and too
// tall for the disk cache, so made again on every display. Each is fitted within the bound
// (scaled down whole when the width cannot be kept), cached, and read back from the disk
// cache the next time; an ordinary tall page keeps the full width. One case a process, so
// that each peak is its own.
struct OddPage
{
    QSize size;
    bool fullWidth; // the page keeps the screen's width
};

void PrintTo(const OddPage &page, std::ostream *out)
{
    *out << page.size.width() << " x " << page.size.height();
}

class ComicOddPageTest : public testing::TestWithParam<OddPage>
{
};

TEST_P(ComicOddPageTest, IsFittedWithinTheBoundAndCached)
{
    const OddPage c = GetParam();
    QImage page(c.size, QImage::Format_RGB32);
    page.fill(QColor(240, 230, 210));
    QPainter p(&page);
    for (int y = 0; y < page.height(); y += 40)
        p.fillRect(0, y, page.width(), 8, QColor(40, 40, 40));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(page));
    page = QImage();

    testsupport::LoopbackServer server;
    server.server().Get("/odd.png", [png](const httplib::Request &, httplib::Response &res) {
        res.set_content(png.toStdString(), "image/png");
    });
    ASSERT_TRUE(server.start());
    image::ImageCache &cache = image::ImageCache::shared();
    cache.clearMemory();
    cache.clearDisk();
    const image::Context context = ComicImgTransformer::webImageContext();
    const QString url = server.url(QStringLiteral("/odd.png"));
    // Loads the page and waits for it: the picture and where it came from.
    const auto load = [&](QImage &image, image::CacheType &from) {
        bool done = false;
        image::ImageManager::shared().loadImage(
            url, QString(), image::RetryFailed, context,
            [&](const QImage &got, const QString &, image::CacheType type, const QString &) {
                image = got;
                from = type;
                done = true;
            });
        return testsupport::waitUntil([&] { return done; }, 120000);
    };
    if (!resetPeak()) GTEST_SKIP() << "this kernel cannot reset the peak resident memory";
    const double before = peakMiB();
    QElapsedTimer clock;
    clock.start();
    QImage fitted;
    image::CacheType from = image::CacheType::None;
    ASSERT_TRUE(load(fitted, from));
    const qint64 took = clock.elapsed();
    const double grown = peakMiB() - before;
    // The fitted picture, the picture it is drawn from and the encoder's rows.
    constexpr double kBoundMiB = 2 * (ComicImgTransformer::kMaxBytes >> 20) + 32;
    std::printf("%d x %d (%lld bytes): %d x %d in %lld ms, peak grew by %.0f MiB (bound %.0f "
                "MiB)\n",
                c.size.width(), c.size.height(), qint64(png.size()), fitted.width(),
                fitted.height(), took, grown, kBoundMiB);
    ASSERT_FALSE(fitted.isNull());
    EXPECT_LT(grown, kBoundMiB);
    EXPECT_LE(qint64(fitted.width()) * fitted.height(), ComicImgTransformer::kMaxPixels);
    EXPECT_LE(fitted.sizeInBytes(), ComicImgTransformer::kMaxBytes);
    EXPECT_LE(fitted.height(), ComicImgTransformer::kMaxSide);
    const int width = 2 * ComicImgTransformer::narrowSide();
    if (c.fullWidth) {
        EXPECT_EQ(fitted.width(), width);
    } else {
        EXPECT_LT(fitted.width(), width);
        // Shrunk only as far as the bound asks: it reaches one of its limits.
        EXPECT_TRUE(qint64(fitted.width()) * fitted.height() >
                        ComicImgTransformer::kMaxPixels * 0.98 ||
                    fitted.height() > ComicImgTransformer::kMaxSide * 0.98);
    }
    const double shape = double(c.size.height()) / c.size.width();
    EXPECT_NEAR(double(fitted.height()) / fitted.width() / shape, 1.0, 0.01)
        << "the picture keeps its proportions";

    // Made once: the next display reads the fitted picture back from the disk cache.
    cache.clearMemory();
    QImage again;
    ASSERT_TRUE(load(again, from));
    EXPECT_EQ(from, image::CacheType::Disk);
    EXPECT_EQ(again.size(), fitted.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ComicOddPageTest,
                         testing::Values(OddPage{{2, 1000}, false}, OddPage{{100, 20000}, false},
                                         OddPage{{800, 2400}, true}),
                         [](const testing::TestParamInfo<OddPage> &info) {
                             return QStringLiteral("Page%1x%2")
                                 .arg(info.param.size.width())
                                 .arg(info.param.size.height())
                                 .toStdString();
                         });

} // namespace
