// Loading and saving a bookshelf of 1,000 books with 5 sources each through the shelf
// model (file -> values -> file, with its copy and null stripping), against reading and
// writing the same file as a plain property list through libplist alone. Both sides read
// the whole file first and write it whole and atomically the same way, so the ratio is
// the cost of the shelf's own work.

#include "support/app_services.h"

#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ratio_main.h"
#include "shelf_books.h"

namespace {

constexpr int kBooks = 1000;

// The app's services in a folder of their own, and the shelf file they start from.
struct Setup
{
    Setup()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        shelfPath = services->root() + QStringLiteral("/qvfolder/bookShelf.plist");
        basePath = services->root() + QStringLiteral("/baseline.plist");
        fnd::Dict items;
        for (int i = 0; i < kBooks; ++i) {
            const fnd::Dict book = benchsupport::makeShelfBook(i);
            items.set(services->app->getBookKey(book).toString(), book);
        }
        const fnd::Dict shelf{{"0", fnd::Dict{{"title", "默认书架"}, {"items", items}}},
                              {"1", fnd::Dict{{"title", "养肥区"}, {"items", fnd::Dict()}}},
                              {"2", fnd::Dict{{"title", "已完本"}, {"items", fnd::Dict()}}}};
        fnd::plist::writeFile(shelfPath, shelf);
        fileSize = QFileInfo(shelfPath).size();
    }

    BookShelfManager::Services shelfServices()
    {
        testsupport::AppServices &s = *services;
        return {*s.app, *s.settings, *s.device, *s.defaults, *s.records, *s.books};
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    QString shelfPath, basePath;
    qint64 fileSize = 0;
};

Setup &setup()
{
    static Setup *s = new Setup;
    return *s;
}

plist_t libplistRead(const QString &path)
{
    const QByteArray bytes = fnd::files::readAll(path);
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return root;
}

void libplistWrite(plist_t root, const QString &path)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    fnd::files::writeAtomically(path, QByteArray(xml, qsizetype(length)));
    std::free(xml);
}

// Both ways run in every iteration, one after the other, and only one of them is timed: the
// machine is shared with other work, and pairing the runs this closely lets both see the same
// conditions.
void paired(benchmark::State &state, const std::function<void()> &timed,
            const std::function<void()> &other)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        timed();
        const auto t1 = Clock::now();
        other();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["fileBytes"] = double(setup().fileSize);
}

// A save leaves alone a file that already holds its text: each save here changes the shelf
// first, so that it writes, as the baseline does.
void changeForSave(BookShelfManager &shelf)
{
    static qint64 round = 0;
    shelf.bookShelf()
        .dicAllGroup()
        .value(QStringLiteral("0"))
        .dict()
        .set(QStringLiteral("benchRound"), ++round);
}

void shelfLoadAndSave()
{
    BookShelfManager shelf(setup().shelfPath, setup().shelfServices());
    changeForSave(shelf);
    shelf.saveOnQuit();
}

void libplistLoadAndSave()
{
    plist_t root = libplistRead(setup().shelfPath);
    libplistWrite(root, setup().basePath);
    plist_free(root);
}

void shelfLoad()
{
    BookShelfManager shelf(setup().shelfPath, setup().shelfServices());
    benchmark::DoNotOptimize(shelf.bookShelf().dicAllGroup().size());
}

void libplistLoad()
{
    plist_t root = libplistRead(setup().shelfPath);
    benchmark::DoNotOptimize(root);
    plist_free(root);
}

// Saving a shelf already in memory.
struct Loaded
{
    BookShelfManager shelf{setup().shelfPath, setup().shelfServices()};
    plist_t root = libplistRead(setup().shelfPath);
    ~Loaded() { plist_free(root); }
    void shelfSave()
    {
        changeForSave(shelf);
        shelf.saveOnQuit();
    }
    void libplistSave() { libplistWrite(root, setup().basePath); }
};

void BM_ShelfLoadAndSave(benchmark::State &state)
{
    paired(state, shelfLoadAndSave, libplistLoadAndSave);
}
BENCHMARK(BM_ShelfLoadAndSave)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibplistLoadAndSave(benchmark::State &state)
{
    paired(state, libplistLoadAndSave, shelfLoadAndSave);
}
BENCHMARK(BM_LibplistLoadAndSave)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShelfLoad(benchmark::State &state)
{
    paired(state, shelfLoad, libplistLoad);
}
BENCHMARK(BM_ShelfLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibplistLoad(benchmark::State &state)
{
    paired(state, libplistLoad, shelfLoad);
}
BENCHMARK(BM_LibplistLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShelfSave(benchmark::State &state)
{
    Loaded loaded;
    paired(
        state, [&] { loaded.shelfSave(); }, [&] { loaded.libplistSave(); });
}
BENCHMARK(BM_ShelfSave)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibplistSave(benchmark::State &state)
{
    Loaded loaded;
    paired(
        state, [&] { loaded.libplistSave(); }, [&] { loaded.shelfSave(); });
}
BENCHMARK(BM_LibplistSave)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return benchsupport::runWithRatios(
        argc, argv,
        {{"BM_ShelfLoadAndSave/manual_time", "BM_LibplistLoadAndSave/manual_time"},
         {"BM_ShelfLoad/manual_time", "BM_LibplistLoad/manual_time"},
         {"BM_ShelfSave/manual_time", "BM_LibplistSave/manual_time"}});
}
