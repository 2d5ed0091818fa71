// Backing up and restoring a shelf of 1,000 books and a store of 500 book sources through the
// folder drive (merge with the shelf's groups, sort, JSON, XXTEA for the sources, the drive's
// worker and its atomic save; then opening both documents and parsing them back), against
// writing and reading the same compact JSON and enciphered bytes directly, atomically, in the
// same run. The ratio is the cost of the backup's own work.

#include "support/app_services.h"

#include "engine/source/BookSourceModelManager.h"
#include "core/codec/LCViewLayerDraw.h"
#include "platform/cloud/folder_store.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "shelf/ShelfServices.h"
#include "shelf/backup/CloudItemAutoBackup.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

#include "ratio_main.h"
#include "shelf_books.h"

namespace {

// Times a full backup and read-back of two documents through the app's own classes against a
// direct write and read of equivalent data. A single Setup builds the services, fills the shelf
// and the source store, makes the folder drive current and keeps the baseline's copies of the same
// items. Both benchmarks run the two routines alternately and time only one of them. Completion
// arrives through callbacks delivered while the main thread processes events, so the application
// object must exist before the setup is built.
constexpr int kBooks = 1000;
constexpr int kSources = 500;

// The index alone fixes a source's content, so runs are repeatable. Every fourth source is a comic
// and weights cycle through 0 to 9: index 4 gives a comic of weight 4, index 7 a text source of
// weight 7.
fnd::Dict makeSource(int i)
{
    const QString name = QStringLiteral("书源%1").arg(i);
    const QString host = QStringLiteral("https://site%1.example.com").arg(i);
    fnd::Dict chapters{{"validConfig", ""},
                       {"actionID", "chapterList"},
                       {"parserID", "DOM"},
                       {"requestInfo", "%@result"},
                       {"list", "//ul[@id='list']/li"},
                       {"title", "//a/text()"},
                       {"url", "//a/@href"},
                       {"host", host}};
    fnd::Dict content{{"validConfig", ""},
                      {"actionID", "chapterContent"},
                      {"parserID", "DOM"},
                      {"requestInfo", "%@result"},
                      {"content", "//div[@id='content']||@replace:<br>##\\n"},
                      {"host", host}};
    return fnd::Dict{{"sourceName", name},
                     {"sourceUrl", host},
                     {"sourceType", i % 4 ? "text" : "comic"},
                     {"weight", i % 10},
                     {"enable", true},
                     {"lastModifyTime", 1740000000.0 + i},
                     {"httpHeaders", "{\"User-Agent\":\"Mozilla/5.0\"}"},
                     {"chapterList", chapters},
                     {"chapterContent", content}};
}

struct Setup
{
    // The order matters: the shelf file is written before the manager that is given its path, the
    // store takes the finished shelf, and the drive has been refreshed before it becomes current.
    Setup()
    {
        // A home set by the caller is kept. Otherwise the temporary one is put in place before the
        // services are built, so that any later lookup of the variable sees it.
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        const QString shelfPath = services->root() + QStringLiteral("/qvfolder/bookShelf.plist");
        fnd::Dict items;
        for (int i = 0; i < kBooks; ++i) {
            const fnd::Dict book = benchsupport::makeShelfBook(i);
            // Books sharing a key would collapse into one entry, and the item totals checked after
            // each run would then fall short.
            items.set(services->app->getBookKey(book).toString(), book);
        }
        // The file has one group, stored under key "0". The baseline copies below repeat this key
        // and title.
        fnd::plist::writeFile(shelfPath,
                              fnd::Dict{{"0", fnd::Dict{{"title", "默认书架"}, {"items", items}}}});
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            shelfPath, BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults,
                                                  *s.records, *s.books});
        store = std::make_unique<BookSourceModelManager>(
            s.root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
        fnd::Dict models;
        for (int i = 0; i < kSources; ++i)
            models.set(QStringLiteral("书源%1").arg(i), makeSource(i));
        store->addModels(models, true, false, false, false, false);

        // The installed structures hold plain pointers to objects owned by this Setup, so it must
        // outlive every use of them.
        ui::UiServices screens;
        screens.config = s.config.get();
        screens.settings = s.settings.get();
        screens.device = s.device.get();
        ui::UiServices::install(screens);
        ShelfServices installed;
        installed.defaults = s.defaults.get();
        installed.app = s.app.get();
        installed.shelf = shelf.get();
        installed.db = s.books.get();
        installed.store = store.get();
        ShelfServices::install(installed);

        drive = cloud::FolderStore::create(cloudDir.path());
        // The callback writes to a local variable, so the constructor must not return before it
        // has run.
        bool checked = false;
        drive->refresh([&] { checked = true; });
        wait([&] { return checked; });
        cloud::Container::setCurrent(drive);

        // The baseline writes what the backup writes: the shelf's books with their group, and
        // the store's sources by name.
        fnd::Array books;
        for (const auto &[key, book] : items) {
            // Only top-level keys are added, so a shallow copy is enough.
            fnd::Dict copy = book.dict().shallowCopy();
            copy.set(QStringLiteral("_cloudGroupTitle"), QStringLiteral("默认书架"));
            copy.set(QStringLiteral("_cloudGroupKey"), QStringLiteral("0"));
            books.append(copy);
        }
        shelfList = books;
        sourceMap = store->dicModelList();
    }

    // Returns at once if the condition already holds. There is no time limit: a callback that
    // never arrives keeps this looping.
    static void wait(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    QTemporaryDir home;
    QTemporaryDir cloudDir;
    QTemporaryDir plainDir;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<cloud::FolderStore> drive;
    fnd::Value shelfList;
    fnd::Dict sourceMap;
};

Setup &setup()
{
    // Never deleted, so the pointers handed to the installed services stay valid until the process
    // ends, and no member is destroyed after main's application object has gone.
    static Setup *s = new Setup;
    return *s;
}

// Backup of both documents, then both opened and parsed, as a restore reads them.
void backupAndRestore()
{
    // Counts finished callbacks, whatever flag they carry. Both saves are started before either is
    // waited for, and the wait also keeps this local alive for the callbacks.
    int saved = 0;
    for (CloudItemAutoBackup *b :
         {static_cast<CloudItemAutoBackup *>(&CloudBookShelfAutoBackup::sharedInstance()),
          static_cast<CloudItemAutoBackup *>(&CloudBookSourceAutoBackup::sharedInstance())}) {
        // A backup that did not start might never call back, leaving the wait below without its
        // second count, so the run ends here.
        if (b->backupByCloudItemList({}, true, [&](bool) { ++saved; }) !=
            CloudItemAutoBackup::SaveStarted)
            std::abort();
    }
    Setup::wait([&] { return saved == 2; });
    int opened = 0;
    qsizetype items = 0;
    for (CloudItemAutoBackup *b :
         {static_cast<CloudItemAutoBackup *>(&CloudBookShelfAutoBackup::sharedInstance()),
          static_cast<CloudItemAutoBackup *>(&CloudBookSourceAutoBackup::sharedInstance())}) {
        auto document = b->documentClass()(setup().drive, b->fileName());
        document->setFromVC(true);
        // The lambda takes its own copy of document because the loop variable may be gone when the
        // callback runs; the counters are captured by reference and last until the wait ends.
        document->open([&, document](bool ok) {
            if (!ok) std::abort();
            items += document->itemList().array().size();
            ++opened;
        });
    }
    Setup::wait([&] { return opened == 2; });
    // The two lists together must hold 1,000 + 500 = 1,500 items, so a short read cannot pass as a
    // fast one.
    if (items != kBooks + kSources) std::abort();
}

// The same bytes made, written, read and parsed directly.
void plainWriteAndRead()
{
    const QString dir = setup().plainDir.path();
    const QByteArray key = LCViewLayerDraw::defaultKey();
    fnd::files::writeAtomically(dir + QStringLiteral("/shelf.json"),
                                fnd::json::write(setup().shelfList));
    fnd::files::writeAtomically(dir + QStringLiteral("/sources.qbs"),
                                LCViewLayerDraw::encrypt(fnd::json::write(setup().sourceMap), key));
    const fnd::Value books =
        fnd::json::parse(fnd::files::readAll(dir + QStringLiteral("/shelf.json")));
    const auto plain =
        LCViewLayerDraw::decrypt(fnd::files::readAll(dir + QStringLiteral("/sources.qbs")), key);
    // A failed decryption becomes empty bytes here, which cannot supply the 500 sources that the
    // total below needs.
    const fnd::Value sources = fnd::json::parse(plain.value_or(QByteArray()));
    if (books.array().size() + sources.dict().size() != kBooks + kSources) std::abort();
}

// Each iteration runs both routines, so the two benchmarks do the same work under similar
// conditions and differ only in which half is timed. The second clock reading comes before the
// other routine: if the halves take 30 ms and 10 ms, 0.030 s is reported.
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
}

void BM_BackupAndRestore(benchmark::State &state)
{
    paired(state, backupAndRestore, plainWriteAndRead);
}
// Manual time makes the library use the value from SetIterationTime, and it adds "/manual_time" to
// the name, which main has to match.
BENCHMARK(BM_BackupAndRestore)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainWriteAndRead(benchmark::State &state)
{
    paired(state, plainWriteAndRead, backupAndRestore);
}
BENCHMARK(BM_PlainWriteAndRead)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Built ahead of the benchmarks, since the timed routines call setup() themselves and the
    // first would otherwise include the construction.
    setup();
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_BackupAndRestore/manual_time", "BM_PlainWriteAndRead/manual_time"}});
}
