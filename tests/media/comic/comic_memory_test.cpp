// Its own program: the peak resident memory it measures is this process's alone.

#include "media/comic/ComicImgTransformer.h"
#include "platform/image/image_manager.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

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

    constexpr int kPages = 300;
    int done = 0, failed = 0;
    for (int i = 0; i < kPages; ++i)
        image::ImageManager::shared().loadImage(
            server.url(QStringLiteral("/tall/%1.jpg").arg(i)), image::RetryFailed, context,
            [&](const QImage &image, const QString &, image::CacheType, const QString &) {
                ++done;
                failed += image.isNull() || image.width() != 2 * ComicImgTransformer::narrowSide();
            });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == kPages; }, 600000));
    EXPECT_EQ(failed, 0);
    const double grown = peakMiB() - before;
    // Six downloads decoding at once, each a whole picture while it is read (60 MiB) and its
    // fitted copy (35 MiB twice), and the memory cache's 120 MiB: well under 1 GiB.
    constexpr double kBoundMiB = 6 * (60 + 2 * 35) + 120 + 100;
    std::printf("peak grew by %.0f MiB over %d pages (bound %.0f MiB)\n", grown, kPages, kBoundMiB);
    EXPECT_LT(grown, kBoundMiB);
}

} // namespace
