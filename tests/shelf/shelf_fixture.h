/*
 * Builds a complete shelf environment for one test and takes it down again. The members are
 * constructed in declaration order: old files are removed and the manual clock is set before the
 * services open, and the shelf, source store and query engine then take references to what stands
 * above them. SetUp() registers the cells and screens, loads two sources and publishes the members
 * through the global service tables. A test then makes records with book(), adds them with
 * shelve() and calls showShelf(), which fills screen and nav. TearDown() closes the window and
 * waits for background work before it empties those tables, since they hold plain pointers to the
 * members.
 */
#pragma once
// The shelf screens over the app's real services in the test's own folders: settings,
// configuration, a real shelf file, a book-source store and the query engine, a loopback
// site that serves catalogues and covers, a phone window and a manual clock. The app
// shell's side is a recording fake host.

#include "ui/actions/LCQuorvelConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "shelf/BookShelfController.h"
#include "shelf/ShelfScreens.h"
#include "shelf/ShelfServices.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "support/screen_window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include <memory>
#include <ostream>

// googletest finds PrintTo by argument-dependent lookup, so it must live in QString's own
// namespace, which these macros open when Qt is built with one. Without it, a failed comparison
// would print the string as a list of characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

class FakeHost : public ui::AppHost
{
public:
    // Appends once to each of the three lists, so the same index in all of them belongs to the
    // same call.
    void openReader(fnd::Dict fatBook, const QString &sourceName, const fnd::Value &record) override
    {
        opened.append(fatBook.value(QStringLiteral("bookName")).toString());
        openedSource.append(sourceName);
        openedRecords.append(record);
    }
    fnd::Value activeAudioBook() const override { return audioBook; }
    void clearActiveAudioReader() override { audioBook = fnd::Value(); }
    void showAudioMiniBar(bool show) override { miniBar.append(show); }
    void startAutoBackups() override { ++backups; }

    QStringList opened;
    QStringList openedSource;
    fnd::Array openedRecords;
    // Null until a test puts a book here to act as the one being played; clearActiveAudioReader()
    // sets it back to null.
    fnd::Value audioBook;
    QList<bool> miniBar;
    int backups = 0;
};

// googletest constructs a new object for each test, so members start fresh, while launchConfig()
// and the cell and screen registrations last for the whole process.
class ShelfTest : public ::testing::Test
{
protected:
    static constexpr double kStart = 1750000000;

    ShelfTest()
    {
        // One request per connection, after which the server closes it, so an idle client
        // connection does not hold on to a server thread.
        site.server().set_keep_alive_max_count(1);
        // Covers drawn here: a gradient per book, so screenshots show real pictures.
        site.server().Get(
            R"(/cover/(\d+)\.png)", [](const httplib::Request &req, httplib::Response &res) {
                res.set_content(coverPng(std::stoi(req.matches[1])).toStdString(), "image/png");
            });
        // Started after the route is in place and before SetUp(), where addSources() needs the
        // site's base address.
        EXPECT_TRUE(site.start());
    }

    // Runs on the server's threads, so it uses only its argument and a constant table and touches
    // no fixture state.
    static QByteArray coverPng(int n)
    {
        static const QColor tops[] = {QColor(196, 69, 54),  QColor(46, 94, 170),
                                      QColor(67, 140, 96),  QColor(120, 72, 160),
                                      QColor(214, 140, 48), QColor(40, 40, 48)};
        QImage image(264, 372, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, 0, 372);
        // The six colours repeat: book 6 gets the first one, and books 1 and 7 share the second.
        const QColor top = tops[n % 6];
        g.setColorAt(0, top.lighter(130));
        g.setColorAt(1, top.darker(160));
        p.fillRect(image.rect(), g);
        p.setPen(QColor(255, 255, 255, 200));
        // Leaves 18 pixels on each side: 18 + 228 + 18 is 264, and 18 + 336 + 18 is 372.
        p.drawRect(18, 18, 228, 336);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    void SetUp() override
    {
        registerShelfCells();
        registerShelfScreens();
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        addSources();
        ui::UiServices::install({services.config.get(), services.settings.get(),
                                 services.device.get(), &actions, nullptr, &host});
        // Plain pointers to the fixture's members: ownership stays here, and TearDown() has to
        // withdraw them before the members are destroyed.
        ShelfServices s;
        s.defaults = services.defaults.get();
        s.app = services.app.get();
        s.shelf = shelf.get();
        s.db = services.books.get();
        s.records = services.records.get();
        s.store = store.get();
        s.engine = engine.get();
        s.sources = &books;
        ShelfServices::install(s);
    }

    void TearDown() override
    {
        // The window goes first, while the services its screens use are still installed. From here
        // on, screen and nav must not be used.
        window.reset();
        driver.waitForAnimations();
        // No shelf write may outlive the test's services.
        fnd::dispatch::waitForGlobal();
        ShelfServices::install(ShelfServices{});
        ui::UiServices::install({});
    }

    // Sources: "site" (text) and "comics" (comic) on the loopback site.
    void addSources()
    {
        const QString base = site.baseUrl();
        auto source = [&](const QString &name, const QString &type) {
            // The script derives the catalogue address from the detail address:
            // /book/3/detail.json becomes /book/3/chapters.json.
            fnd::Dict chapterList{
                {"validConfig", 1},
                {"actionID", "chapterList"},
                {"parserID", "DOM"},
                {"responseFormatType", "json"},
                {"host", base},
                {"requestInfo", "@js: return result.replace('detail.json', 'chapters.json')"},
                {"list", "chapters"},
                {"title", "name"},
                {"url", "path"},
                {"updateTime", "updated"}};
            return fnd::Dict{{"sourceName", name}, {"sourceUrl", base},
                             {"sourceType", type}, {"enable", true},
                             {"weight", 5},        {"chapterList", chapterList}};
        };
        store->addModels(
            fnd::Dict{{"site", source("site", "text")}, {"comics", source("comics", "comic")}},
            true, false, false, false, false);
    }

    // A book known to one source; n picks its catalogue (/book/<n>/...) and cover.
    fnd::Dict book(const QString &name, const QString &author, int n,
                   const QString &sourceName = "site")
    {
        fnd::Dict record{{"bookName", name}, {"author", author}};
        // Registers the source on the record; entry() later reads the result back through
        // _sourceIL and _useSName.
        books.addSuccessSource(
            sourceName,
            fnd::Dict{{"detailUrl", QStringLiteral("/book/%1/detail.json").arg(n)},
                      {"cover", site.url(QStringLiteral("/cover/%1.png").arg(n))}},
            record);
        return record;
    }
    // Finds the entry of the source the book currently uses; for a book from "comics" that is the
    // one stored under "comics".
    static fnd::Dict entry(const fnd::Dict &book)
    {
        return book.value("_sourceIL")[book.value("_useSName").toString()].dict();
    }
    // Adds to a group (empty: the current one); each book a second after the last.
    void shelve(const fnd::Dict &b, const QString &group = {})
    {
        // Moving on before adding gives the first book kStart + 1 and the seventh kStart + 7, so
        // no two share a time and the newest-first order is definite.
        clock.advance(1);
        shelf->addBook(b, group);
    }

    void showShelf()
    {
        screen = BookShelfController::create();
        nav = testsupport::showInWindow(window, screen);
    }

    QStringList rowNames()
    {
        QStringList names;
        // Kept in a local so that the array being looped over stays alive until the loop ends.
        const fnd::Value rows = screen->arrBaseData();
        for (const fnd::Value &b : rows.array())
            names.append(b["bookName"].toString());
        return names;
    }

    // The notice for a screen this version has not got, as kit::Driver::hudTexts() shows it.
    static QString notSupported() { return QStringLiteral("当前版本不支持/请升级到最新版本"); }

    QString shelfFile() const
    {
        return services.root() + QStringLiteral("/qvfolder/bookShelf.plist");
    }
    QString screenshotPath(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        return QStringLiteral(QUORVEL_SCREENSHOT_DIR "/") + name;
    }

    // Every test starts from empty files: the services' folder is shared by the process.
    struct FreshFolder
    {
        // The deletion sits in a member's constructor because the fixture's own constructor body
        // runs only after services and shelf have been built on that folder. QUORVEL_HOME must be
        // set by then.
        FreshFolder()
        {
            QDir(qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services"))
                .removeRecursively();
        }
    } freshFolder;
    fnd::ManualClock clock{kStart};
    // Declared after the clock it points to, so it is destroyed first, and before the services, so
    // they start on manual time.
    fnd::ScopedClock scopedClock{&clock};
    testsupport::LoopbackServer site{QStringLiteral("shelf_update")};
    // The remote configuration the test's launch reads (set by a suite before its tests).
    static fnd::Dict &launchConfig()
    {
        static fnd::Dict config;
        return config;
    }
    // Reads launchConfig() during construction, so a suite has to fill it before the test object
    // is made; SetUp() would be too late.
    testsupport::AppServices services{launchConfig()};
    std::unique_ptr<BookShelfManager> shelf = std::make_unique<BookShelfManager>(
        shelfFile(),
        BookShelfManager::Services{*services.app, *services.settings, *services.device,
                                   *services.defaults, *services.records, *services.books});
    // Takes a reference to the shelf, and books and engine below take one to this store, so these
    // declarations cannot be reordered.
    std::unique_ptr<BookSourceModelManager> store = std::make_unique<BookSourceModelManager>(
        services.root() + QStringLiteral("/sourceModelList.qbs"),
        BookSourceModelManager::Services{*services.config, *services.device, *services.app,
                                         *services.defaults, *shelf});
    BookSourceManagerBase books{*store, *services.app};
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services.config, *services.app, *services.settings, *store, *services.books});
    LCQuorvelConfig actions{*services.config, *services.device, *services.defaults};
    FakeHost host;
    std::unique_ptr<kit::Window> window;
    // Null until showShelf() runs.
    BookShelfController *screen = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
