// The scroll list over the real query engine: a local book's catalogue and chapters are
// read from its folder (no network); the catalogue is delivered on the main thread, each
// chapter is typeset on the engine's worker that delivers it and shown at the record; the
// next chapter is fetched as the list grows.

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/files.h"
#include "reader/containers/scroll_fixture.h"

#include <QDir>

namespace {

// The engine's chapter query on a given engine (the app uses the shared one).
class ChapterQueryOnEngine final : public ReaderChapterQuery
{
public:
    // The engine is borrowed, not owned, so it must live as long as this query is installed.
    explicit ChapterQueryOnEngine(BookQueryManager *engine) : m_engine(engine) {}
    QString queryChapter(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                         const fnd::Dict &userInfo, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        // The engine gets its own deep copy of userInfo, so nothing it changes or keeps is shared
        // with the caller's dictionary. The target is wrapped together with its guard object
        // before it is handed over.
        return m_engine->queryCpFileByBook(book, cpInfo, cpIndex, userInfo.deepCopy(),
                                           LPNetWorkDelegate::targetValue(target, guard),
                                           cachePolicy);
    }
    QString errorByUserInfo(const fnd::Dict &userInfo) override
    {
        return m_engine->getErrorByUserInfo(userInfo);
    }

private:
    BookQueryManager *m_engine;
};

} // namespace

TEST_F(ScrollTest, ALocalBookScrollsOverTheRealEngine)
{
    BookSourceModelManager store(services->root() + QStringLiteral("/sourceModelList.qbs"),
                                 BookSourceModelManager::Services{*services->config,
                                                                  *services->device, *services->app,
                                                                  *services->defaults, *shelf});
    // One engine serves both the catalogue and the chapters, so the two queries work on the same
    // store and book folder.
    std::shared_ptr<BookQueryManager> engine = BookQueryManager::create(
        {*services->config, *services->app, *services->settings, store, *services->books});
    EngineCatalogQuery catalogue(engine.get());
    ReaderServices installed = ReaderServices::current();
    installed.catalog = &catalogue;
    ReaderServices::install(installed);
    ChapterQueryOnEngine chapterQuery(engine.get());
    // This installs a pointer to a local object for the whole process. It is replaced by the
    // fixture's own query at the end of the test, before the local goes away.
    ReaderChapterQuery::install(&chapterQuery);

    fnd::Dict local{{"bookName", QStringLiteral("滚动书")}, {"author", QStringLiteral("我")}};
    BookSourceManagerBase(store, *services->app)
        .addLocalSource(local, QStringLiteral("localSourceText"), QStringLiteral("第三章"));
    const QString folder = services->app->getBookDir(local).toString();
    QDir().mkpath(folder);
    fnd::Array list;
    // File names count from 0 and titles from 1: the first pass writes /0.txt and lists it as 第1章.
    // The url in the list has to match the file written in the same pass, or that chapter could
    // not be read.
    for (int i = 0; i < 3; ++i) {
        list.append(fnd::Dict{{"title", QStringLiteral("第%1章").arg(i + 1)},
                              {"url", QStringLiteral("/%1.txt").arg(i)}});
        ASSERT_TRUE(fnd::files::writeAtomically(folder + QStringLiteral("/%1.txt").arg(i),
                                                chapterText(i, 40).toUtf8()));
    }
    ASSERT_TRUE(fnd::plist::writeFile(folder + QStringLiteral("/localSourceText"),
                                      fnd::Dict{{"list", list}}));
    shelf->addBook(local);
    // Chapter index 1 is the middle one of three, so there is a following chapter for the list to
    // fetch.
    local.set("_lRecord", fnd::Dict{{"cpIndex", 1}, {"progress", 0.5f}});

    ScrollingReader *reader = ScrollingReader::create();
    reader->setDicFatBook(local);
    reader->setSourceType(QStringLiteral("text"));
    push(reader);
    // With a nil record and no source name, the reader falls back on the record stored in the
    // book, as the checks on the opened page confirm.
    reader->tryOpenRecord(fnd::Value(), QString());
    // Runs the event loop until the condition holds, at most 2000 times. The condition is asked
    // once more at the end, so success on the very last turn still counts.
    auto until = [this](const std::function<bool()> &done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            settle();
        return done();
    };
    // The container may not exist yet while the catalogue is loading, so it is tested for null
    // before its contents are.
    ASSERT_TRUE(until([reader] {
        return reader->pageContainerB() && reader->pageContainerB()->dicContents().count(1);
    }));
    TextRScrollContainer *c = reader->pageContainerB();
    const ReadPageModel *model = c->curPageModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nCpIndex(), 1);
    EXPECT_EQ(model->pageStatus(), ReadPageModel::StatusContent);
    // The page count depends on the fonts and on the typesetting, so no fixed page number can be
    // expected. The page is computed from the actual count and the progress of 0.5.
    EXPECT_EQ(model->nPageIndex(),
              PaibanManager::pageIndexByPageCount(model->nPageCount(), 0, 0.5f, false));
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第2章"));
    // The chapter after the visible one came as well.
    EXPECT_TRUE(until([c] { return c->arrCpIndex() == std::vector<qint64>{1, 2}; }));
    // The fixture's query is put back before the reader is popped, so nothing that happens while
    // the reader closes can reach the local one.
    ReaderChapterQuery::install(&chapters);
    pop();
}
