// Scrolling a 10,000-row list of two-line text rows through 1,000 frames, each frame drawn
// into an image: the kit's table (frame clock stepped, cells reused) against a QListView
// whose delegate paints the same two lines at the same row height, scrolled to the same
// offsets. Prints both frame rates, the ratio of times and the memory each side grew by.

#include "platform/kit/views/animation.h"
#include "platform/kit/application/application.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

#include "ratio_main.h"

namespace {

// Two benchmarks scroll the same kRows rows to the offsets given by offsetAt(), each drawing
// kFrames frames per iteration into an image of kScreen size. Both take their text from title()
// and detail(), one through Rows and the other through Model and TwoLineDelegate. Each leaves its
// frame rate and memory growth in a global Report, which main() prints once the benchmarks have
// run.
constexpr int kRows = 10000;
constexpr int kFrames = 1000;
constexpr double kRowHeight = 60;
const QSize kScreen(390, 844);

QString title(int row)
{
    return QStringLiteral("第%1章 风起青萍之末，浪成微澜之间").arg(row + 1);
}

QString detail(int row)
{
    // The product is taken before the remainder, so the count stays within 2000 to 4999: row 500
    // gives 3500 % 3000 = 500, hence 2500, and 500 % 30 + 1 = 21 days.
    return QStringLiteral("更新于 %1 天前 · %2 字").arg(row % 30 + 1).arg(2000 + row * 7 % 3000);
}

// Offsets of the run: a steady scroll through the whole list, in fractions of a point.
double offsetAt(int frame)
{
    // The last offset puts the list's end at the bottom of the screen: 10000 * 60 - 844 = 599156.
    // Dividing by kFrames - 1 makes frame 999 land exactly there, with steps of about 599.8
    // points, nearly ten rows a frame.
    const double end = kRows * kRowHeight - kScreen.height();
    return end * frame / (kFrames - 1);
}

// Takes a field name with its colon and returns its value in megabytes. The number before the unit
// is in kB, so 204800 becomes 200. The result is 0 if the file can't be opened or has no such
// field.
double residentMegabytes(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

class Rows final : public kit::TableViewDataSource
{
public:
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return kRows; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        kit::TableViewCell *cell = t->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Subtitle, QStringLiteral("row"));
        // Both labels are set on every call, because a reused cell still carries the text of the
        // row it showed before.
        cell->textLabel()->setText(title(p.row));
        cell->detailTextLabel()->setText(detail(p.row));
        return cell;
    }
};

class Model final : public QAbstractListModel
{
public:
    // The list is flat, so a valid parent, meaning a row, has no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : kRows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole) return title(index.row());
        // The second line travels under UserRole, which the delegate asks for; roles not handled
        // here get an invalid QVariant.
        if (role == Qt::UserRole) return detail(index.row());
        return {};
    }
};

// The same look as the kit's subtitle cell: 17-point title over a 12-point grey detail,
// a hairline separator inset by 16 points.
class TwoLineDelegate final : public QStyledItemDelegate
{
public:
    void paint(QPainter *p, const QStyleOptionViewItem &opt,
               const QModelIndex &index) const override
    {
        const QRectF r = opt.rect;
        QFont big;
        big.setPixelSize(17);
        QFont small;
        small.setPixelSize(12);
        p->fillRect(r, Qt::white);
        p->setFont(big);
        p->setPen(Qt::black);
        p->drawText(QRectF(r.left() + 16, r.top() + 10, r.width() - 32, 22),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        p->setFont(small);
        p->setPen(QColor(138, 138, 142));
        p->drawText(QRectF(r.left() + 16, r.top() + 34, r.width() - 32, 16),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::UserRole).toString());
        p->fillRect(QRectF(r.left() + 16, r.bottom() + 0.5, r.width() - 16, 0.5),
                    QColor(198, 198, 200));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Has to match the kit table's row height, or the same offset would show different rows on
        // the two sides.
        return QSize(kScreen.width(), int(kRowHeight));
    }
};

struct Report
{
    double fps = 0;
    double grownMb = 0;
};
// These stay zero for a benchmark that doesn't run, for instance when it is filtered out.
Report g_kit, g_list;

void BM_KitTableScroll(benchmark::State &state)
{
    // Read before anything is built, so the growth covers the window, the table and the image,
    // which are all still alive at the second reading.
    const double before = residentMegabytes("VmRSS:");
    kit::setAnimationsEnabled(false);
    kit::SteppedFrameClock frames;
    // Declared before the window so that it is destroyed after it; the table is given only its
    // address.
    Rows rows;
    auto window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
    auto *screen = new kit::ViewController;
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    auto *table = new kit::TableView(QRectF(QPointF(0, 0), QSizeF(kScreen)), kit::TableStyle::Plain,
                                     screen->view());
    table->rowHeight = kRowHeight;
    table->setDataSource(&rows);
    table->layoutIfNeeded();
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            table->setContentOffset(QPointF(0, offsetAt(f)));
            frames.step();
            // The painter lives for one frame: it must end before the next one begins on the same
            // image.
            QPainter p(&image);
            window->render(&p);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    // Frames of all iterations over their summed time: 3 iterations taking 6 seconds give 3000 / 6
    // = 500 frames per second.
    g_kit = {kFrames * double(state.iterations()) / seconds, residentMegabytes("VmRSS:") - before};
    state.counters["fps"] = g_kit.fps;
}
BENCHMARK(BM_KitTableScroll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_QListViewScroll(benchmark::State &state)
{
    const double before = residentMegabytes("VmRSS:");
    Model model;
    TwoLineDelegate delegate;
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    // Lets the view measure one item and use its size for all, instead of asking for 10,000 size
    // hints.
    view.setUniformItemSizes(true);
    // Makes the scroll bar's value a pixel offset, so the values from offsetAt() can be used
    // directly.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without a scroll bar or a frame the viewport keeps the full kScreen size, as the table has.
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(kScreen);
    view.show();
    // Lets the shown view handle its pending events before timing starts.
    QCoreApplication::processEvents();
    QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            view.verticalScrollBar()->setValue(qRound(offsetAt(f)));
            QCoreApplication::sendPostedEvents();
            QPainter p(&image);
            view.render(&p);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
    }
    g_list = {kFrames * double(state.iterations()) / seconds, residentMegabytes("VmRSS:") - before};
    state.counters["fps"] = g_list.fps;
}
BENCHMARK(BM_QListViewScroll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when the platform plugin is chosen;
    // a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // The names must match the registered ones with their suffixes, so changing Iterations(3) or
    // UseManualTime() means changing them here too.
    const int rc = benchsupport::runWithRatios(argc, argv,
                                               {{"BM_KitTableScroll/iterations:3/manual_time",
                                                 "BM_QListViewScroll/iterations:3/manual_time"}});
    std::printf("frames per second: kit table %.1f, list view %.1f\n", g_kit.fps, g_list.fps);
    // VmHWM is the peak of the whole process, so it covers both benchmarks together.
    std::printf("memory grown: kit table %.1f MB, list view %.1f MB; peak resident %.1f MB\n",
                g_kit.grownMb, g_list.grownMb, residentMegabytes("VmHWM:"));
    return rc;
}
