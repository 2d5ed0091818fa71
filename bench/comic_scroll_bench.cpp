// A fling through a comic strip of 200 rows of 1080 x 3000 pictures, already decoded and
// fitted as the strip shows them (780 pixels wide, two pixels a point, 390 x 1083 points):
// the strip's own table and cells (the picture rows of the comic reader's strip, each given
// its decoded picture as a memory-cache hit gives it), each frame rendered into a phone
// screen image, against drawing the same pictures at the same offsets with a plain
// QPainter. Goal: 1.5 or less.

#include "media/comic/ComicRScrollContainer.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "ratio_main.h"

namespace {

// Scrolls one fixed path through a long strip of pictures twice, once with the kit's table and the
// comic reader's cells, once with bare QPainter calls, and times each whole pass. Both sides take
// their offsets from the same function, their pictures from the same shared set and their target
// from the same image maker, so the difference lies in the table, cell and window work. The
// pictures are built before the benchmarks start, which keeps scaling out of the timings.
constexpr int kRows = 200;
constexpr int kFrames = 1200;
// Distinct pictures, used in turn: 200 decoded pictures of this size would take 1.3 GB.
constexpr int kPictures = 8;
const QSize kScreen(390, 844);
constexpr double kScale = 2;
constexpr double kRowHeight = 1083; // 3000 x 390 / 1080, as the strip keeps it

const std::vector<QImage> &pictures()
{
    static const std::vector<QImage> fitted = [] {
        std::vector<QImage> out;
        for (int i = 0; i < kPictures; ++i) {
            QImage page(1080, 3000, QImage::Format_RGB32);
            // Steps of 45 degrees give the eight pictures hues from 0 to 315, all different.
            page.fill(QColor::fromHsv(i * 45, 90, 235));
            QPainter p(&page);
            p.setPen(QPen(Qt::black, 12));
            for (int y = 40; y < 3000; y += 740)
                p.drawRect(40, y, 1000, 700);
            p.end();
            // The exact ratio would give a height of 2166.67 pixels. The size is forced to 780 x
            // 2166, twice the 390 x 1083 point row, so drawing needs no further scaling.
            QImage image = page.scaled(780, 2166, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(kScale);
            out.push_back(image);
        }
        return out;
    }();
    return fitted;
}

// A fling: fast at first, slowing to rest at the strip's end.
double offsetAt(int frame)
{
    // The last offset is 200 x 1083 - 844 = 215,756 points, which puts the strip's end at the
    // bottom of the screen.
    const double end = kRows * kRowHeight - kScreen.height();
    // Runs from 1 at frame 0 to 0 at frame 1199, so the first step covers about 360 points and the
    // last about 0.15. The division needs at least two frames.
    const double t = 1.0 - double(frame) / (kFrames - 1);
    return end * (1.0 - t * t);
}

// The pixel size is 780 x 1688; the device pixel ratio lets painters work in 390 x 844 points.
QImage screenImage()
{
    QImage image((QSizeF(kScreen) * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    return image;
}

class Strip final : public kit::TableViewDataSource
{
public:
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return kRows; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        // The cast relies on this table using "cellId" for this one cell class.
        auto *cell = static_cast<ComicRScrollContainerCell *>(
            t->dequeueReusableCellWithIdentifier(QStringLiteral("cellId")));
        if (!cell) cell = new ComicRScrollContainerCell(QStringLiteral("cellId"));
        // Set on every call, because a reused cell still carries another row's picture. Row 9
        // shows picture 1.
        cell->imgView()->setImage(pictures()[size_t(p.row % kPictures)]);
        return cell;
    }
};

void BM_ComicStripFling(benchmark::State &state)
{
    kit::setAnimationsEnabled(false);
    // The clock and the data source are declared before the window, so they are destroyed after
    // it.
    kit::SteppedFrameClock frames;
    Strip strip;
    auto window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
    auto *screen = new kit::ViewController;
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto *table = new kit::TableView(QRectF(QPointF(0, 0), QSizeF(kScreen)), kit::TableStyle::Plain,
                                     screen->view());
    table->rowHeight = kRowHeight;
    table->showsSeparators = false;
    table->setDataSource(&strip);
    // The first layout is done here, outside the timed loop.
    table->layoutIfNeeded();
    QImage image = screenImage();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            // The offset is set and the clock stepped before rendering, so the picture drawn
            // belongs to this frame.
            table->setContentOffset(QPointF(0, offsetAt(f)));
            frames.step();
            QPainter p(&image);
            window->render(&p);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    // The rate divides all frames by the measured time: 3 iterations make 3,600 frames, so 6
    // seconds would give 600 fps.
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComicStripFling)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QPainterPictures(benchmark::State &state)
{
    QImage image = screenImage();
    const QColor background = QColor(28, 28, 28);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            const double offset = offsetAt(f);
            QPainter p(&image);
            p.fillRect(QRectF(QPointF(), QSizeF(kScreen)), background);
            // Starts at the row that crosses the top edge. At offset 2000 that is row 1, drawn at
            // -917; row 2 follows at 166, and row 3 at 1249 lies below the screen and ends the
            // loop.
            for (int row = int(offset / kRowHeight); row < kRows; ++row) {
                const double top = row * kRowHeight - offset;
                if (top >= kScreen.height()) break;
                p.drawImage(QRectF(0, top, kScreen.width(), kRowHeight),
                            pictures()[size_t(row % kPictures)]);
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QPainterPictures)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    pictures();
    // These names must match the registrations, including the suffixes added by Iterations(3) and
    // UseManualTime().
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_ComicStripFling/iterations:3/manual_time",
                                         "BM_QPainterPictures/iterations:3/manual_time"}});
}
