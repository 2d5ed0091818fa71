#pragma once
// The workshop screens over real services in the test's own folders: configuration,
// settings, a real shelf file and a real book-source store file, a phone window and a
// manual clock. The source editor is a recording stand-in registered under its class name.

#include "ui/actions/LCQuorvelConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "support/screen_window.h"
#include "ui/bases/UiServices.h"
#include "ui/bases/LCViewControllerBase.h"
#include "workshop/WorkshopScreens.h"
#include "workshop/WorkshopServices.h"
#include "workshop/list/ConfigSourceModelListCon.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

// Stands in for the source editor: records what it was opened with.
class EditorStandIn : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Value dicOriModel READ dicOriModel WRITE setDicOriModel)
    Q_PROPERTY(bool isCreateNew READ isCreateNew WRITE setIsCreateNew)
    Q_PROPERTY(QString storeKey READ storeKey WRITE setStoreKey)

public:
    // Each instance enters itself in opened() as it is created, so a test can count the openings
    // and read the values given to the latest.
    static EditorStandIn *create()
    {
        auto *editor = ui::createScreen<EditorStandIn>();
        opened().append(editor);
        return editor;
    }
    // The list doesn't own the editors and nothing takes an entry out when its editor is
    // destroyed. SetUp() empties it, because the pointers of an earlier test are no longer valid.
    static QList<EditorStandIn *> &opened()
    {
        static QList<EditorStandIn *> list;
        return list;
    }
    fnd::Value dicOriModel() const { return m_model; }
    void setDicOriModel(const fnd::Value &model) { m_model = model; }
    bool isCreateNew() const { return m_createNew; }
    void setIsCreateNew(bool createNew) { m_createNew = createNew; }
    QString storeKey() const { return m_storeKey; }
    void setStoreKey(const QString &key) { m_storeKey = key; }

private:
    fnd::Value m_model;
    // Stays false unless the opener sets it, so a test can tell opening an existing source from
    // creating one.
    bool m_createNew = false;
    QString m_storeKey;
};

class WorkshopTest : public ::testing::Test
{
protected:
    // The time the manual clock starts at, in seconds. Dates in the test data are counted from it
    // and so don't depend on the day of the run.
    static constexpr double kStart = 1750000000;

    void SetUp() override
    {
        workshop::registerScreens();
        kit::Registry::shared().registerController<EditorStandIn>(
            QStringLiteral("ConfigSourceModelConBase"));
        EditorStandIn::opened().clear();
        // The holders get plain pointers, while the fixture's members keep ownership. TearDown()
        // must therefore install empty sets before the members go.
        ui::UiServices::install({services.config.get(), services.settings.get(),
                                 services.device.get(), &actions, nullptr, nullptr});
        workshop::WorkshopServices::install({.store = store.get(),
                                             .shelf = shelf.get(),
                                             .engine = engine.get(),
                                             .app = services.app.get()});
    }

    void TearDown() override
    {
        // The screens go first, while the services they use are still installed; the animations
        // then run out before anything else is taken away.
        window.reset();
        driver.waitForAnimations();
        // A query still under way holds the engine and reads the store and the settings:
        // it ends before they go. A test whose site keeps a request open stops it first.
        EXPECT_TRUE(testsupport::waitUntil([&] { return engine.use_count() == 1; }, 30000))
            << "a query outlives the test";
        // Work already handed to the global queue may still use the services, so it is finished
        // before they are withdrawn.
        fnd::dispatch::waitForGlobal();
        workshop::WorkshopServices::install({});
        ui::UiServices::install({});
    }

    // The fields a stored source has before any rules are added. It counts as last changed three
    // days before the clock's start: 86400 seconds a day, three times.
    static fnd::Dict source(const QString &name, const QString &type, const QString &host,
                            bool enable = true, int weight = 5)
    {
        return fnd::Dict{{"sourceName", name}, {"sourceUrl", host},
                         {"sourceType", type}, {"enable", enable},
                         {"weight", weight},   {"lastModifyTime", kStart - 86400 * 3}};
    }

    // The models are keyed by source name, as addTwelve() builds them.
    void add(const fnd::Dict &models) { store->addModels(models, true, false, true, false, false); }

    // Twelve sources: five text, three comic, two audio, two video.
    void addTwelve()
    {
        fnd::Dict models;
        const char *types[] = {"text",  "text",  "text",  "text",  "text",  "comic",
                               "comic", "comic", "audio", "audio", "video", "video"};
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("源%1").arg(i, 2, 10, QLatin1Char('0'));
            models.set(name, source(name, QString::fromLatin1(types[i]),
                                    QStringLiteral("https://h%1.example").arg(i)));
        }
        add(models);
    }

    // Sets list and nav, on which section() and the navigation steps of a test depend, so it comes
    // before them.
    ConfigSourceModelListCon *showList()
    {
        list = ConfigSourceModelListCon::create();
        nav = testsupport::showInWindow(window, list);
        return list;
    }
    // Pops the list and lets it go, as leaving the screen does.
    void leaveList()
    {
        window.reset();
        driver.waitForAnimations();
        // The list went with its window, so the pointer is cleared rather than left pointing at a
        // destroyed screen.
        list = nullptr;
    }

    // Reads the names from the data behind the table, not from its cells, so rows scrolled out of
    // view are included. The list must be showing.
    QStringList section(int i) const
    {
        QStringList names;
        for (const fnd::Value &name : list->arrBaseData().at(i).array())
            names.append(name.toString());
        return names;
    }

    // A fresh store over the same file, as a new launch reads it.
    std::unique_ptr<BookSourceModelManager> reopenedStore()
    {
        // It shares no memory with store, so it sees only what has been written to the file. That
        // makes it the way to check that a change was saved.
        return std::make_unique<BookSourceModelManager>(storePath(), storeServices());
    }

    // The button on screen with this title (a bar item, a swipe action, a tool bar item).
    kit::Button *shownButton(const QString &title) const
    {
        // Searches depth first and returns the first match. A hidden view is skipped together with
        // all it contains, so a button inside it isn't found. The std::function gives the lambda a
        // name by which it can call itself.
        std::function<kit::Button *(QWidget *)> find = [&](QWidget *in) -> kit::Button * {
            for (QObject *child : in->children()) {
                auto *view = dynamic_cast<kit::View *>(child);
                if (!view || !view->isVisible()) continue;
                if (auto *button = dynamic_cast<kit::Button *>(view);
                    button && button->currentTitle() == title)
                    return button;
                if (kit::Button *found = find(view)) return found;
            }
            return nullptr;
        };
        return window ? find(window.get()) : nullptr;
    }
    void tapButton(const QString &title)
    {
        // A missing button ends this function only; the calling test runs on unless it checks
        // HasFatalFailure().
        kit::Button *button = shownButton(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        driver.tap(button);
        driver.waitForAnimations();
    }
    // A finger drawn from the row's right to its left, which opens its swipe actions.
    void swipeOpen(kit::TableView *table, const kit::IndexPath &path)
    {
        // A table has cells only for rows in view, so the row is brought to the middle before its
        // cell is asked for.
        table->scrollToRowAtIndexPath(path, kit::ScrollPosition::Middle, false);
        driver.waitForAnimations();
        kit::TableViewCell *cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        // The driver works in window coordinates, so the cell's centre is converted first. The
        // finger then travels 200 points, from 100 right of the centre to 100 left of it.
        const QPointF mid = cell->convertPoint(cell->bounds().center(), nullptr);
        driver.drag(mid + QPointF(100, 0), mid - QPointF(100, 0), 8);
        driver.waitForAnimations();
    }

    QString storePath() const { return services.root() + QStringLiteral("/sourceModelList.qbs"); }
    QString screenshotPath(const QString &name) const
    {
        // Creates the folder with its parents if needed and does no harm when it is already there.
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        return QStringLiteral(QUORVEL_SCREENSHOT_DIR "/") + name;
    }
    // Dereferences shelf, and the initialiser of store calls it, so shelf has to be declared above
    // store.
    BookSourceModelManager::Services storeServices()
    {
        return {*services.config, *services.device, *services.app, *services.defaults, *shelf};
    }

    // Its constructor does the work: as the first member it deletes the folder before the
    // services, the shelf and the store below are constructed, so files of an earlier test aren't
    // read.
    struct FreshFolder
    {
        FreshFolder()
        {
            QDir(qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/services"))
                .removeRecursively();
        }
    } freshFolder;
    // The clock is declared before scopedClock, which keeps to its address, and both come before
    // the services, which are thus built under the manual time and destroyed before it ends.
    fnd::ManualClock clock{kStart};
    fnd::ScopedClock scopedClock{&clock};
    testsupport::AppServices services;
    std::unique_ptr<BookShelfManager> shelf = std::make_unique<BookShelfManager>(
        services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
        BookShelfManager::Services{*services.app, *services.settings, *services.device,
                                   *services.defaults, *services.records, *services.books});
    std::unique_ptr<BookSourceModelManager> store =
        std::make_unique<BookSourceModelManager>(storePath(), storeServices());
    BookSourceManagerBase books{*store, *services.app};
    // Shared because a running query holds a reference of its own. TearDown() waits for the count
    // to fall to 1, which means that only the fixture still holds the engine.
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services.config, *services.app, *services.settings, *store, *services.books});
    LCQuorvelConfig actions{*services.config, *services.device, *services.defaults};
    // Empty until a screen is shown; shownButton() then returns null.
    std::unique_ptr<kit::Window> window;
    ConfigSourceModelListCon *list = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
