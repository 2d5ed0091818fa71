// Decoding and width-fitting 100 comic pages (half WebP, half JPEG, 1080 x 3000 pixels) on a
// thread pool the way the comic reader does (the image loader's decode at the comic's size,
// then the comic transformer), against QImageReader with setScaledSize to the same width on
// the same threads. Both timed by real time.

#include "media/comic/ComicImgTransformer.h"
#include "platform/image/image_manager.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>

#include <atomic>
#include <vector>

#include "ratio_main.h"

namespace {

constexpr int kPages = 100;

std::vector<QByteArray> &pages()
{
    static std::vector<QByteArray> encoded = [] {
        std::vector<QByteArray> out;
        for (int i = 0; i < kPages; ++i) {
            QImage page(1080, 3000, QImage::Format_RGB32);
            page.fill(QColor::fromHsv((i * 37) % 360, 60, 230));
            QPainter p(&page);
            for (int y = 0; y < 3000; y += 150)
                p.fillRect(QRect(40 + (y / 150 % 5) * 30, y, 900, 90),
                           QColor::fromHsv((i * 11 + y) % 360, 150, 120));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, i % 2 ? "jpeg" : "webp");
            writer.setQuality(85);
            writer.write(page);
            out.push_back(bytes);
        }
        return out;
    }();
    return encoded;
}

// Runs work(i) for every page on the pool and waits.
template <class Work> void onPool(QThreadPool &pool, Work work)
{
    std::atomic<int> sink{0};
    for (int i = 0; i < kPages; ++i)
        pool.start([i, &work, &sink] { sink += work(i); });
    pool.waitForDone();
    benchmark::DoNotOptimize(sink.load());
}

void BM_ComicDecode(benchmark::State &state)
{
    const auto transformer = ComicImgTransformer::sharedInstance();
    const QSize thumbnail = ComicImgTransformer::webImageContext().thumbnailPixelSize;
    const auto &data = pages();
    QThreadPool pool;
    for (auto _ : state)
        onPool(pool, [&](int i) {
            const QImage fitted = transformer->transformedImage(
                image::ImageManager::decode(data[size_t(i)], thumbnail), {});
            return fitted.height();
        });
}
BENCHMARK(BM_ComicDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaledReader(benchmark::State &state)
{
    const int width = 2 * ComicImgTransformer::narrowSide();
    const auto &data = pages();
    QThreadPool pool;
    for (auto _ : state)
        onPool(pool, [&](int i) {
            QBuffer buffer;
            buffer.setData(data[size_t(i)]);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            reader.setScaledSize(QSize(width, size.height() * width / size.width()));
            return reader.read().height();
        });
}
BENCHMARK(BM_ScaledReader)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pages();
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_ComicDecode/real_time", "BM_ScaledReader/real_time"}});
}
