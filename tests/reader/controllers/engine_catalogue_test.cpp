// A reader over the real query engine: a local book's catalogue is read from its folder
// (no network), delivered on the main thread, and opens the waiting record.

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/alerts/hud.h"
#include "reader_fixture.h"

#include <QDir>

// The fake catalogue query is replaced by the real engine here, with everything it reads prepared
// on disk before the reader opens.
TEST_F(ReaderTest, LocalBookCatalogueComesFromTheRealEngine)
{
    BookSourceModelManager store(services->root() + QStringLiteral("/sourceModelList.qbs"),
                                 BookSourceModelManager::Services{*services->config,
                                                                  *services->device, *services->app,
                                                                  *services->defaults, *shelf});
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services->config, *services->app, *services->settings, store, *services->books});
    // The query is given a bare pointer, so the engine declared above has to outlive it and the
    // reader using it.
    EngineCatalogQuery query(engine.get());
    // The installed services are copied and one member is exchanged, which keeps the other
    // services of the fixture in place.
    ReaderServices installed = ReaderServices::current();
    installed.catalog = &query;
    ReaderServices::install(installed);

    fnd::Dict book{{QStringLiteral("bookName"), QStringLiteral("本地书")},
                   {QStringLiteral("author"), QStringLiteral("我")}};
    BookSourceManagerBase(store, *services->app)
        .addLocalSource(book, QStringLiteral("localSourceText"), QStringLiteral("第二章"));
    const QString folder = services->app->getBookDir(book).toString();
    QDir().mkpath(folder);
    // The file name equals the address passed to addLocalSource. That shared name is how the
    // engine finds the catalogue in the book's folder.
    ASSERT_TRUE(fnd::plist::writeFile(folder + QStringLiteral("/localSourceText"), catalogue(2)));
    shelf->addBook(book);
    book.set(QStringLiteral("_lRecord"),
             fnd::Dict{{QStringLiteral("cpIndex"), 1}, {QStringLiteral("progress"), 0.5f}});

    TestReader *reader = openReader(book);
    ASSERT_NE(reader->loadCatalogTip(), nullptr);
    // Each turn lets background work finish and then runs the events it queued for the main
    // thread; either step alone would never deliver the catalogue. The limit of 1000 turns ends a
    // query that gets no answer.
    for (int i = 0; i < 1000 && reader->arrCatalog().isNil(); ++i) {
        fnd::dispatch::waitForGlobal();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(reader->arrCatalog().array().size(), 2);
    EXPECT_EQ(reader->loadCatalogTip(), nullptr);
    ASSERT_TRUE(reader->container);
    // The waiting record survived the real round trip and was opened at chapter index 1.
    EXPECT_EQ(reader->container->records.back()[QStringLiteral("cpIndex")].toInt(), 1);

    // A book whose catalogue file is missing fails into the error panel.
    QFile::remove(folder + QStringLiteral("/localSourceText"));
    reader->loadCatalog(true, true);
    for (int i = 0; i < 1000 && !reader->errorView(); ++i) {
        fnd::dispatch::waitForGlobal();
        QCoreApplication::processEvents();
    }
    EXPECT_NE(reader->errorView(), nullptr);
    // A failed reload shows the panel but keeps the two chapters already held.
    EXPECT_EQ(reader->arrCatalog().array().size(), 2);
    // The reader leaves the stack while the engine and the store, both locals of this test, still
    // exist.
    pop();
}
