// The book detail and the catalogue over the app's real services, shelf, book-source store,
// query engine and multi-source search, in a phone (or pad) window with a navigation stack.

#include "../engine/query/query_fixture.h"
#include "../ui/ui_fixture.h"
#include "discovery/detail/BookDetailController.h"
#include "discovery/detail/BookDetailScrollView.h"
#include "discovery/detail/CatalogCon.h"
#include "discovery/DiscoveryServices.h"
#include "engine/records/BookRecord.h"
#include "engine/search/BookSourceManager.h"
#include "platform/foundation/inbox.h"
#include "platform/image/image_cache.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "support/event_loop.h"
#include "support/screen_window.h"
#include "ui/bases/AppHost.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Stands in for the reader side of the app. It opens nothing: calls to openReader are kept in a
// list the tests inspect, and the audio book is a plain value that a test sets and the code under
// test may clear. The remaining overrides do nothing.
class FakeHost final : public ui::AppHost
{
public:
    // Opening on a chosen site puts that site in use, as the reader does when the catalogue of
    // another site opens it.
    void openReader(Dict book, const QString &sourceName, const Value &record) override
    {
        // The call is stored before the switch below, but the stored Dict shares its storage with
        // the caller's record, so opened[0].book.same(shelved) holds and a later change to the
        // record shows here too.
        opened.push_back({book, sourceName, record});
        // A name the record holds no source for, or an empty one, leaves the source in use alone.
        // The write goes into the shared record although the parameter is passed by value;
        // SwitchingTheBookToAnotherSiteShowsThatSitesDetail depends on this when it reads the new
        // name back from its own b.
        if (!sourceName.isEmpty() &&
            book.value(QStringLiteral("_sourceIL")).dict().contains(sourceName))
            book.set(QStringLiteral("_useSName"), sourceName);
    }
    Value activeAudioBook() const override { return audioBook; }
    // Clearing leaves a nil value, which is how the trial book test tells that the audio reader
    // was stopped.
    void clearActiveAudioReader() override { audioBook = Value(); }
    void showAudioMiniBar(bool) override {}
    void startAutoBackups() override {}
    Value audioBook;
    struct Call
    {
        Dict book;
        QString sourceName;
        Value record;
    };
    std::vector<Call> opened;
};

// Builds the discovery objects over the services of UiTest in the order they need one another:
// shelf, store, query engine, search. It then installs raw pointers to them for the screens to
// find. The fixture owns these objects, so the pointers must be replaced whenever one of them is
// rebuilt and withdrawn before they go.
class DetailTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
        // The current services are copied and put back with just the host changed, so the others
        // stay as UiTest set them up.
        ui::UiServices withHost = ui::UiServices::current();
        withHost.host = &reader;
        ui::UiServices::install(withHost);
        // Each test starts with an empty shelf and no book folders.
        QFile::remove(services->root() + QStringLiteral("/qvfolder/bookShelf.plist"));
        QDir(services->app->getBookDirByBookKey(QStringLiteral("x")).toString() +
             QStringLiteral("/.."))
            .removeRecursively();
        // Built after the old shelf file is removed, because a shelf manager reads its books back
        // from that file, as the restart in PickedCoverIsCopiedAndSurvivesARestart shows.
        shelf = std::make_unique<BookShelfManager>(
            services->root() + QStringLiteral("/qvfolder/bookShelf.plist"),
            BookShelfManager::Services{*services->app, *services->settings, *services->device,
                                       *services->defaults, *services->records, *services->books});
        store = std::make_unique<BookSourceModelManager>(
            services->root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*services->config, *services->device, *services->app,
                                             *services->defaults, *shelf});
        // The engine is handed the store, and the search below takes the store, the shelf and the
        // engine, so neither can be built earlier.
        queries = BookQueryManager::create(
            {*services->config, *services->app, *services->settings, *store, *services->books});
        search = std::make_unique<BookSourceManager>(BookSourceManager::Services{
            *store, *services->app, *services->config, *services->device, *shelf, *queries, {}});
        discovery::DiscoveryServices::install({.app = services->app.get(),
                                               .shelf = shelf.get(),
                                               .store = store.get(),
                                               .engine = queries.get(),
                                               .bookDb = services->books.get(),
                                               .search = search.get()});
    }
    void TearDown() override
    {
        // Detail screens stay in a pool after they leave the navigation stack. They are cleared
        // first, while the window and the services they were made with still exist; the empty
        // install at the end then takes back the pointers to this fixture's members.
        BookDetailController::reuseClear(true);
        UiTest::TearDown();
        discovery::DiscoveryServices::install({});
    }

    // Puts one text source per name into the store. Each has a chapter list rule and a book detail
    // rule, and the whole set goes in with one addModels call.
    void addSources(const QStringList &names)
    {
        Dict byName;
        for (const QString &name : names)
            byName.set(name,
                       QueryTest::source(name, QStringLiteral("text"),
                                         Dict{{"chapterList", Dict{{"requestInfo", "/list"}}},
                                              {"bookDetail", Dict{{"requestInfo", "/book"}}}}));
        store->addModels(byName, true, false, false, false, false);
    }

    // Makes a book record found on the given sites. Title and author are fixed, so records from
    // two calls count as the same book unless a test changes one of them. For the source "alpha"
    // the site's entry gets bookId "alpha-1" and detailUrl "/book/alpha". The first site added
    // becomes the one in use; an empty list leaves a record with title and author alone.
    Dict book(const QStringList &sources)
    {
        Dict record{{"bookName", u"雪中悍刀行"}, {"author", u"烽火戏诸侯"}};
        for (const QString &s : sources)
            search->addSuccessSource(s, Dict{{"bookId", s + "-1"}, {"detailUrl", "/book/" + s}},
                                     record);
        return record;
    }

    // Saves the whole window that holds the view, not the view by itself, so the view must already
    // be on screen. The folder is made first because saving a picture does not create missing
    // folders.
    void saveShot(kit::View *v, const QString &name)
    {
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        v->window()->snapshot().save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/") + name);
    }

    // Members are destroyed in reverse order of declaration: search goes first, then the engine,
    // the store and the shelf they were built with. Keep this order when adding one.
    FakeHost reader;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<BookQueryManager> queries;
    std::unique_ptr<BookSourceManager> search;
};

} // namespace

// The first case loses its leading label, the ideographic indent and the carriage returns, and its
// blank line stays. In the second, a run of two spaces or two no-break spaces becomes one plain
// space. In the third the outer blanks go and three line breaks shrink to two.
TEST(BookDetailDescription, CleansAsShown)
{
    const struct
    {
        QString raw, shown;
    } cases[] = {
        {u"简介：\u3000\u3000第一行\r\n\r\n  第二行"_qs, u"第一行\n\n第二行"_qs},
        {u"甲  乙\u00a0\u00a0丙 丁"_qs, u"甲 乙 丙 丁"_qs},
        {u"  开头\n\n\n结尾  "_qs, u"开头\n\n结尾"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookDetailVCBase::cleanDescription(c.raw), c.shown) << c.raw.toStdString();
}

// The other sites a book offers are those it can use: a site switched off is not one.
TEST_F(DetailTest, OtherSitesLeaveOutTheSitesSwitchedOff)
{
    addSources({u"甲站"_qs, u"乙站"_qs, u"丙站"_qs});
    Dict shelved = book({u"甲站"_qs, u"乙站"_qs, u"丙站"_qs});
    ASSERT_TRUE(shelf->addBook(shelved));
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(shelved);
    push(detail);
    // The rows build on one another, since a site switched off stays off: the first changes
    // nothing, the second removes 乙站, and the third removes 丙站 as well, which leaves no other site
    // and gives 无.
    const struct
    {
        QString off, shown;
    } cases[] = {{QString(), u"其他可用站点：乙站、丙站"_qs},
                 {u"乙站"_qs, u"其他可用站点：丙站"_qs},
                 {u"丙站"_qs, u"其他可用站点：无"_qs}};
    for (const auto &c : cases) {
        if (!c.off.isEmpty()) {
            // The model is changed on a deep copy and handed back through setModel, so the store
            // learns of the change from that call and not from an edit to its own record behind
            // its back.
            Dict model = store->dicModelList().value(c.off).dict().deepCopy();
            model.set(QStringLiteral("enable"), false);
            store->setModel(c.off, model);
        }
        // The page is redrawn by hand, as the screen is already showing when the store changes.
        detail->resetAllInfo();
        EXPECT_EQ(detail->scrollViewDetail()->sourceView()->thirdLb()->text(), c.shown);
        // The title keeps counting the sites in the record, switched off or not, so it stays at
        // three while the line above it gets shorter.
        EXPECT_EQ(detail->scrollViewDetail()->sourceView()->titleLb()->text(), u"站点(3+)"_qs);
    }
}

TEST_F(DetailTest, ShelvedBookIsShownAsTheShelfRecordWithTheFoundSources)
{
    addSources({u"甲站"_qs, u"乙站"_qs, u"丙站"_qs});
    Dict shelved = book({u"甲站"_qs});
    ASSERT_TRUE(shelf->addBook(shelved));
    // Same title and author as the shelved record, but with other sites and a description the
    // shelf does not have. The detail must join the two.
    Dict found = book({u"乙站"_qs, u"丙站"_qs});
    found.set(QStringLiteral("desc"), u"简介：\u3000\u3000一位世子的江湖。"_qs);

    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(found);
    // The screen drops the record it was given and works on the shelf's own object, not on an
    // equal copy. The sites found are added behind the one already there, so 甲站 stays first and in
    // use.
    EXPECT_TRUE(detail->dicBook().same(shelved));
    EXPECT_EQ(shelved["_sourceIL"].dict().keys(),
              (QStringList{u"甲站"_qs, u"乙站"_qs, u"丙站"_qs}));
    // Written after setDicBook but before the push, so the page picks the values up when it first
    // shows: a _cpCount of "12" becomes 目录(12章).
    shelved["_sourceIL"][u"甲站"_qs].dict().set(QStringLiteral("_cpCount"), QStringLiteral("12"));
    shelved["_sourceIL"][u"甲站"_qs].dict().set(QStringLiteral("lastChapterTitle"),
                                                u"第十二章 雪"_qs);
    push(detail);

    BookDetailScrollView *page = detail->scrollViewDetail();
    EXPECT_EQ(page->sourceView()->titleLb()->text(), u"站点(3+)"_qs);
    EXPECT_EQ(page->sourceView()->secondLb()->text(), u"当前使用：甲站"_qs);
    EXPECT_EQ(page->sourceView()->thirdLb()->text(), u"其他可用站点：乙站、丙站"_qs);
    EXPECT_EQ(page->catalogView()->titleLb()->text(), u"目录(12章)"_qs);
    // The shelved record had no description, so this text was taken over from the found one and
    // then cleaned of its label and indent.
    EXPECT_EQ(page->lbDesc()->text(), u"一位世子的江湖。"_qs);
    EXPECT_EQ(detail->addBookShelfBtn()->currentTitle(), u"移出书架"_qs);
    saveShot(page, QStringLiteral("detail_phone.png"));

    // Taking the book off the shelf acts on the shelf's record.
    detail->onAddBookShelfEvent();
    EXPECT_TRUE(shelf->getBookByBookKey(detail->bookKey()).isNil());
    EXPECT_EQ(detail->addBookShelfBtn()->currentTitle(), u"加入书架"_qs);

    // The same object again changes nothing; reading goes through the app's reader entry.
    detail->setDicBook(shelved);
    detail->onBeginReadEvent();
    ASSERT_EQ(reader.opened.size(), 1u);
    EXPECT_TRUE(reader.opened[0].book.same(shelved));
    // No chapter record is passed from the detail page, unlike from the catalogue, which names the
    // chapter tapped.
    EXPECT_TRUE(reader.opened[0].record.isNil());
}

// Back from reading a trial book, the detail asks whether to keep it; dropping it stops
// the audio reader first when that reader plays this very book, and only then.
// A detail the site would not give (it answered 404) leaves the book off the shelf: neither
// "加入书架" nor "开始阅读" takes it until a retry loads the detail.
TEST_F(DetailTest, ABookWhoseDetailFailedIsNeitherReadNorShelved)
{
    // The answers are fed straight into the query callback, so the test decides how the detail
    // request ends and needs no server.
    addSources({u"alpha"_qs});
    Dict b = book({u"alpha"_qs});
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(b);
    push(detail);
    const Dict config{{"actionID", "bookDetail"}};
    // A failure is an empty result together with a netError text. The queryBook entry carries the
    // record the question was asked for.
    detail->lpNetWorkDelegateQueryFinish(
        Value(), config,
        Dict{{"queryBook", b}, {"netError", u"请求失败：服务器返回状态码 404"_qs}});
    driver.waitForAnimations();
    ASSERT_NE(detail->loadErrorView(), nullptr);
    EXPECT_FALSE(detail->loadErrorView()->isHidden());
    // Both buttons are really tapped while the error view is up, so the check covers what a person
    // can reach and not just the handlers behind the buttons.
    driver.tap(detail->beginReadBtn());
    driver.tap(detail->addBookShelfBtn());
    driver.waitForAnimations();
    EXPECT_TRUE(reader.opened.empty());
    EXPECT_TRUE(shelf->getBookByBookKey(services->app->getBookKey(b).toString()).isNil());

    // The second answer has a result and no netError, which lifts the block: the same tap that did
    // nothing before now opens the reader once.
    detail->lpNetWorkDelegateQueryFinish(Dict{{"desc", u"简介"_qs}}, config,
                                         Dict{{"queryBook", b}});
    driver.waitForAnimations();
    driver.tap(detail->beginReadBtn());
    EXPECT_EQ(reader.opened.size(), 1u);
}

TEST_F(DetailTest, DroppingATrialBookStopsOnlyItsOwnAudioReader)
{
    addSources({u"甲站"_qs});
    ASSERT_TRUE(services->settings->setObject(true, QStringLiteral("bs_shiDu")));
    // A different title makes this another book to the app, although the author and the site are
    // the same.
    Dict other = book({u"甲站"_qs});
    other.set(QStringLiteral("bookName"), u"别的书"_qs);
    // The first round has the audio reader playing another book, which must go on; the second has
    // it playing the trial book itself, which must stop.
    for (const bool playsThisBook : {false, true}) {
        Dict b = book({u"甲站"_qs});
        // The last argument shelves the book on trial. The tempBook key that the next line checks
        // is the mark of that, and the detail's question depends on it.
        ASSERT_TRUE(shelf->addBook(b, QString(), true));
        ASSERT_TRUE(b.contains(QStringLiteral("tempBook")));
        reader.audioBook = playsThisBook ? b : other;
        BookDetailController *detail = BookDetailController::create();
        detail->setDicBook(b);
        push(detail);
        // The first showing asks nothing. The question comes when a screen that covered the detail
        // is popped, which the two lines below bring about with an empty controller.
        EXPECT_EQ(driver.topAlert(), nullptr);
        // The reader over it, then back.
        push(new kit::ViewController);
        pop();
        ASSERT_NE(driver.topAlert(), nullptr) << playsThisBook;
        EXPECT_EQ(driver.topAlert()->title(), u"试读提示"_qs);
        ASSERT_TRUE(driver.answerAlert(u"不加入"_qs));
        EXPECT_EQ(driver.topAlert(), nullptr);
        EXPECT_TRUE(shelf->getBookByBookKey(detail->bookKey()).isNil());
        // One comparison serves both rounds: the value is nil exactly when the reader was playing
        // this book.
        EXPECT_EQ(reader.audioBook.isNil(), playsThisBook);
        pop();
    }
    services->settings->setObject(Value(), QStringLiteral("bs_shiDu"));
}

TEST_F(DetailTest, PoolHandsOutScreensOffTheStackAndTrimsToTheLast)
{
    addSources({u"甲站"_qs});
    BookDetailController *first = BookDetailController::create();
    first->setDicBook(book({u"甲站"_qs}));
    push(first);
    // The first screen is on the stack and may not be handed out again, so a second one is made
    // and joins the pool.
    BookDetailController *second = BookDetailController::create();
    EXPECT_NE(first, second);
    push(second);
    EXPECT_EQ(BookDetailController::pool().size(), 2u);
    pop();
    pop();
    // With both screens off the stack, the pool is cut down to the screen made last, and the next
    // create returns that very object.
    BookDetailController::reuseClear(false);
    ASSERT_EQ(BookDetailController::pool().size(), 1u);
    EXPECT_EQ(BookDetailController::pool()[0], second);
    EXPECT_EQ(BookDetailController::create(), second);
}

TEST_F(DetailTest, PadLayout)
{
    // Replaces the phone window's navigation from SetUp with one using the pad profile. This has
    // to come before the push, since the detail is laid out for the window it lands in.
    root = new kit::ViewController;
    nav = testsupport::showInWindow(window, root, kit::DeviceProfile::pad());
    addSources({u"甲站"_qs, u"乙站"_qs});
    Dict b = book({u"甲站"_qs, u"乙站"_qs});
    // Twelve copies of an 18-character sentence make 216 characters, enough to wrap over several
    // lines, so the positions below are tested against a description of real height.
    b.set(QStringLiteral("desc"), QString(u"北凉世子徐凤年，一身武艺，走遍江湖。"_qs).repeated(12));
    b.set(QStringLiteral("cat"), u"武侠"_qs);
    b.set(QStringLiteral("status"), QStringLiteral("1"));
    ASSERT_TRUE(shelf->addBook(b));
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(b);
    push(detail);
    BookDetailScrollView *page = detail->scrollViewDetail();
    EXPECT_GT(page->lbDesc()->frame().height(), 40);
    // The scrollable height is tied to the last row's bottom edge plus 116, and the source panel
    // to the description's bottom plus 16. A longer text must therefore push everything beneath it
    // down.
    EXPECT_DOUBLE_EQ(page->contentSize().height(), page->updateRow()->frame().bottom() + 116);
    EXPECT_DOUBLE_EQ(page->sourceView()->frame().top(), page->lbDesc()->frame().bottom() + 16);
    saveShot(page, QStringLiteral("detail_pad.png"));
}

TEST_F(DetailTest, PickedCoverIsCopiedAndSurvivesARestart)
{
    addSources({u"甲站"_qs});
    Dict b = book({u"甲站"_qs});
    ASSERT_TRUE(shelf->addBook(b));
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(b);
    push(detail);
    BookDetailScrollView *page = detail->scrollViewDetail();
    const QString coverFile = BookDetailScrollView::localCoverPath(detail->bookKey());

    // The person's pictures, picked one after the other through the photo picker.
    for (const QColor &colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        const QString picked =
            services->root() + QStringLiteral("/picked-%1.png").arg(colour.name().mid(1));
        QImage img(300, 400, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(picked));
        page->onCoverEvent();
        auto *picker =
            dynamic_cast<kit::ImagePickerController *>(detail->presentedViewController());
        ASSERT_NE(picker, nullptr);
        picker->choose(picked);
        driver.waitForAnimations();
        // The record holds a fixed word in place of a path. The file is found from the book key
        // through localCoverPath, which is why the restart below can find it again.
        EXPECT_EQ(b["cover"].toString(), u"localCover"_qs);
        const QImage stored(coverFile);
        ASSERT_FALSE(stored.isNull());
        // The picked picture is 300 by 400, a ratio of 0.75, while the stored one is 180 by 252,
        // about 0.71. The cover is thus brought to a fixed size whatever the shape of the source.
        EXPECT_EQ(stored.size(), QSize(180, 252));
        // Hues are compared in steps of ten degrees, since scaling and saving may shift a colour
        // slightly: red at 0 gives 0, while blue at 240 gives 24, as would 243.
        EXPECT_EQ(QColor(stored.pixel(5, 5)).hue() / 10, colour.hue() / 10);
        ASSERT_FALSE(page->imgCover()->image().isNull());
        EXPECT_EQ(QColor(page->imgCover()->image().pixel(5, 5)).hue() / 10, colour.hue() / 10);
        // The picked file is the person's own: copied, never moved or deleted; the picker's
        // copy in the inbox goes once used.
        EXPECT_EQ(QImage(picked).pixelColor(1, 1), colour);
        QDirIterator copies(fnd::inbox::folder(), QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(copies.hasNext()) << copies.next().toStdString();
    }

    // A picture that cannot be written keeps the cover there was.
    QImage kept;
    // A null image stands for a picture that cannot be stored. The call returns the message to
    // show, and the file on disk must still be the blue one.
    EXPECT_EQ(page->storeLocalCover(QImage(), &kept), u"获取图片失败"_qs);
    EXPECT_EQ(QColor(QImage(coverFile).pixel(5, 5)).hue() / 10, QColor(Qt::blue).hue() / 10);

    // A new launch: the shelf read back from its file, the picture from the book's folder.
    pop();
    // The shelf is written out before its replacement is built from the same file. The services
    // are then installed again, because the pointer held there was to the old shelf.
    shelf->saveOnQuit();
    shelf = std::make_unique<BookShelfManager>(
        services->root() + QStringLiteral("/qvfolder/bookShelf.plist"),
        BookShelfManager::Services{*services->app, *services->settings, *services->device,
                                   *services->defaults, *services->records, *services->books});
    discovery::DiscoveryServices::install({.app = services->app.get(),
                                           .shelf = shelf.get(),
                                           .store = store.get(),
                                           .engine = queries.get(),
                                           .bookDb = services->books.get(),
                                           .search = search.get()});
    // Without this the cover could come from memory, and the check would not prove that the file
    // in the book's folder is enough.
    image::ImageCache::shared().clearMemory();
    // The key is read from the old screen here, before the pool holding that screen is cleared a
    // few lines below.
    const Value restored = shelf->getBookByBookKey(detail->bookKey());
    ASSERT_TRUE(restored.isDict());
    EXPECT_EQ(restored["cover"].toString(), u"localCover"_qs);
    BookDetailController::reuseClear(true);
    BookDetailController *again = BookDetailController::create();
    again->setDicBook(restored);
    push(again);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !again->scrollViewDetail()->imgCover()->image().isNull(); }));
    EXPECT_EQ(QColor(again->scrollViewDetail()->imgCover()->image().pixel(5, 5)).hue() / 10,
              QColor(Qt::blue).hue() / 10);
}

TEST_F(DetailTest, CatalogueFiltersCentresAndOpensTheChosenChapter)
{
    addSources({u"甲站"_qs});
    Dict b = book({u"甲站"_qs});
    // Reading stands at index 30, that is row 30 with the title 第31章, which the catalogue must
    // bring to the middle when it opens.
    b.set(QStringLiteral("_lRecord"), Dict{{"cpIndex", 30}, {"progress", 0.0f}});
    ASSERT_TRUE(shelf->addBook(b));
    Array chapters;
    for (int i = 0; i < 60; ++i)
        chapters.append(Dict{{"title", QStringLiteral("第%1章").arg(i + 1)},
                             {"url", QStringLiteral("/c/%1").arg(i)}});
    // Marks the chapter at index 2 as cached for this book and site. Row 2 must later take the
    // cached colour, and its neighbour row 3 the other one.
    services->books->setCpCached(u"第3章"_qs, 2, services->app->getBookKey(b).toString(),
                                 u"甲站"_qs);

    CatalogCon *catalog = CatalogCon::create();
    catalog->setDicFatBook(b);
    catalog->setShowBookMark(true);
    catalog->setArrSource(chapters);
    push(catalog);
    driver.waitForAnimations();

    kit::TableView *table = catalog->tableView();
    ASSERT_NE(table->cellForRowAtIndexPath({0, 30}), nullptr);
    const QRectF reading = table->cellForRowAtIndexPath({0, 30})->frame();
    const double middle = table->contentOffset().y() + table->bounds().height() / 2;
    // Centring is approximate: the middle of the row may lie up to a quarter of the table's height
    // from the middle of the visible part.
    EXPECT_NEAR(reading.center().y(), middle, table->bounds().height() / 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 30})->textLabel()->textColor(),
              catalog->readingColor());
    saveShot(table, QStringLiteral("catalogue.png"));

    // Of the titles 第1章 to 第60章 just one contains 12. It is shown with its number in the full
    // list, not with its place among the matches.
    catalog->searchBar()->setText(QStringLiteral("12"));
    catalog->updateSearchResults();
    ASSERT_EQ(catalog->arrBaseData().array().size(), 1);
    EXPECT_EQ(catalog->arrBaseData().at(0)["title"].toString(), u"12. 第12章"_qs);
    catalog->tableViewDidSelectRowAtIndexPath(table, {0, 0});
    ASSERT_EQ(reader.opened.size(), 1u);
    // The tap was on row 0 of the filtered list, yet the reader gets index 11, the chapter's place
    // in the full list. Passing the row number would open the first chapter.
    EXPECT_EQ(reader.opened[0].record, Value(Dict{{"cpIndex", 11}, {"progress", 0}}));
    EXPECT_EQ(reader.opened[0].sourceName, u"甲站"_qs);

    catalog->searchBar()->setText(QString());
    catalog->updateSearchResults();
    EXPECT_EQ(catalog->arrBaseData().array().size(), 60);
    // The table is moved back to the top so that rows 2 and 3 are on screen before their cells are
    // asked for.
    table->setContentOffset({0, 0});
    driver.waitForAnimations();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->textColor(),
              catalog->hasCacheColor());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->textLabel()->textColor(),
              catalog->unCacheColor());
}

// The road from a search result to the catalogue over the three loopback sites: the detail
// asks every other source, shows each answer as it arrives, refreshes "bookDetail" on a
// pull and opens the catalogue, which loads the chapter list itself.
TEST_F(DetailTest, RoadOverTheFixtureSites)
{
    FixtureSites sites;
    store->addModels(sites.sources(), true, false, false, false, false);
    // The record starts without any site. What the panel shows below comes from the search that
    // the detail starts on being pushed.
    Dict b{{"bookName", u"雪中悍刀行"}, {"author", u"烽火戏诸侯"}};
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(b);
    push(detail);
    BookDetailScrollView *page = detail->scrollViewDetail();
    BookDetailPannel *sources = page->sourceView();
    ASSERT_NE(sources->loadingView(), nullptr);
    EXPECT_TRUE(sources->loadingView()->isAnimating());

    // The first source is asked at once, the next one 0.15 s later.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return sources->titleLb()->text() == u"站点(1+)"_qs;
    })) << sources->titleLb()->text().toStdString();
    EXPECT_EQ(sources->secondLb()->text(), u"当前使用：novel_gbk"_qs);
    EXPECT_EQ(sources->thirdLb()->text(), u"其他可用站点：无"_qs);
    EXPECT_EQ(sources->moreBtn()->title(), u"查看更多站点信息"_qs);
    clock.advance(0.15);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sources->thirdLb()->text() == u"其他可用站点：book_api"_qs; }));
    // The indicator stops once the search is through with its sources. The clock moves by hand in
    // small steps, so that delayed questions fall due while real replies from the loopback sites
    // come in between.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.05);
        return !sources->loadingView()->isAnimating();
    }));
    EXPECT_EQ(sources->titleLb()->text(), u"站点(2+)"_qs);

    // A pull asks the source in use for the book's detail, merged into the shown record
    // (whatever an earlier pull brought is dropped first).
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return !page->refreshHeader()->isRefreshing();
    }));
    // Without a description the page falls back to the heading 内容简介, which gives the wait below a
    // known state to leave.
    b.remove(QStringLiteral("desc"));
    detail->resetAllInfo();
    ASSERT_EQ(page->lbDesc()->text(), u"内容简介"_qs);
    detail->refreshControl_manualRefreshData();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return page->lbDesc()->text() != u"内容简介"_qs && !page->refreshHeader()->isRefreshing();
    }));
    EXPECT_FALSE(b["desc"].toString().isEmpty());
    EXPECT_EQ(page->lbDesc()->text(), BookDetailVCBase::cleanDescription(b["desc"].toString()));

    // The catalogue of the source in use, loaded by the catalogue screen itself.
    page->onShowCatalogEvent();
    driver.waitForAnimations();
    auto *catalog = dynamic_cast<CatalogCon *>(nav->topViewController());
    ASSERT_NE(catalog, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return catalog->arrSource().array().size() > 0;
    }));
    EXPECT_EQ(catalog->sourceName(), u"novel_gbk"_qs);
    // The number of chapters loaded is also written into the source's entry of the shared record,
    // where the detail page reads its chapter count.
    EXPECT_EQ(catalog->arrSource().array().size(),
              b["_sourceIL"][u"novel_gbk"_qs]["_cpCount"].toInt());
    EXPECT_EQ(catalog->arrBaseData().at(0)["title"].toString().left(3), u"1. "_qs);
    driver.waitForAnimations();
    saveShot(catalog->tableView(), QStringLiteral("catalogue_from_detail.png"));
}

// An introduction whose lines the site breaks with <br>: a source that keeps the field's HTML
// shows each line as a paragraph of its own; a plain text rule takes the words only.
TEST_F(DetailTest, AnIntroductionKeepsTheSitesLineBreaksWhenItsSourceKeepsTheHtml)
{
    testsupport::LoopbackServer site;
    site.server().set_keep_alive_max_count(1);
    // The page breaks its lines once with a lower-case and once with an upper-case tag, so both
    // spellings must be recognised.
    site.server().Get("/book/1", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body><div id=\"intro\">江湖是一张珠帘。<br/>大人物小人物，"
                        "是珠子。<BR>故事是线。</div></body></html>",
                        "text/html; charset=utf-8");
    });
    ASSERT_TRUE(site.start());
    // The two sources differ in moreKeys alone. With desc listed under removeHtmlKeys each break
    // becomes a blank line between paragraphs; without it the three sentences run together.
    const struct
    {
        const char *source;
        Value moreKeys;
        QString shown;
    } cases[] = {
        {"保留网页", Dict{{"removeHtmlKeys", "desc"}},
         u"江湖是一张珠帘。\n\n大人物小人物，是珠子。\n\n故事是线。"_qs},
        {"纯文字", Value(), u"江湖是一张珠帘。大人物小人物，是珠子。故事是线。"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const QString name = QString::fromUtf8(c.source);
        Dict detailRule{{"validConfig", 1},       {"actionID", "bookDetail"},
                        {"parserID", "DOM"},      {"responseFormatType", "html"},
                        {"host", site.baseUrl()}, {"desc", "//div[@id='intro']"}};
        if (!c.moreKeys.isNothing()) detailRule.set(QStringLiteral("moreKeys"), c.moreKeys);
        store->addModels(Dict{{name, Dict{{"sourceName", name},
                                          {"sourceType", "text"},
                                          {"enable", true},
                                          {"sourceUrl", site.baseUrl()},
                                          {"bookDetail", detailRule}}}},
                         true, false, false, false, false);
        // The author carries the source's name, so the two rounds use different books and the
        // second cannot show what the first one loaded.
        Dict b{{"bookName", u"雪中悍刀行"}, {"author", QStringLiteral("作者%1").arg(name)}};
        search->addSuccessSource(name, Dict{{"bookId", "1"}, {"detailUrl", "/book/1"}}, b);
        BookDetailController *detail = BookDetailController::create();
        detail->setDicBook(b);
        push(detail);
        BookDetailScrollView *page = detail->scrollViewDetail();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            clock.advance(0.1);
            return page->lbDesc()->text() != u"内容简介"_qs &&
                   !page->refreshHeader()->isRefreshing();
        }));
        EXPECT_EQ(page->lbDesc()->text(), c.shown);
        if (!c.moreKeys.isNothing()) saveShot(page, QStringLiteral("detail_intro_paragraphs.png"));
        pop();
        BookDetailController::reuseClear(true);
    }
}

// A book switched to another site, as a person does it: the catalogue of the other site (the
// source list's row opens it), a chapter tapped there, back to the detail. The page asks the
// new site for the book's detail and shows its introduction and category, not the first site's.
TEST_F(DetailTest, SwitchingTheBookToAnotherSiteShowsThatSitesDetail)
{
    FixtureSites sites;
    store->addModels(sites.sources(), true, false, false, false, false);
    // Found on both sites, the first in use.
    Dict b{{"bookName", u"雪中悍刀行"}, {"author", u"烽火戏诸侯"}};
    // Both sites are known before the page opens, and the first one added is in use, so the page
    // begins with the detail of novel_gbk.
    search->addSuccessSource(u"novel_gbk"_qs, Dict{{"detailUrl", "/book/1003.html"}}, b);
    search->addSuccessSource(u"book_api"_qs,
                             Dict{{"bookId", "77"}, {"detailUrl", "/api/book/77/detail.json"}}, b);
    ASSERT_EQ(BookRecord{b}.useSName(), u"novel_gbk"_qs);
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(b);
    push(detail);
    BookDetailScrollView *page = detail->scrollViewDetail();
    // The first site's detail, asked at the first showing.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return page->lbDesc()->text().startsWith(u"江湖是一张珠帘"_qs) &&
               !page->refreshHeader()->isRefreshing();
    })) << page->lbDesc()->text().toStdString();
    // The first site gives no 武侠 category, so finding it later proves that the second site's
    // answer has arrived.
    EXPECT_FALSE(page->lbInfo()->text().contains(u"武侠"_qs));
    // The count is taken as it stands, as the test is about what the switch adds: exactly one more
    // request.
    const int asked = sites.site("book_api").hits("/api/book/77/detail.json");

    CatalogCon *catalog = CatalogCon::create();
    catalog->setDicFatBook(b);
    // The catalogue is opened for a site other than the one in use. Opening it switches nothing;
    // the tap on a chapter passes this name to openReader, and that makes the change in the
    // record.
    catalog->setSourceName(u"book_api"_qs);
    push(catalog);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return catalog->tableView()->cellForRowAtIndexPath({0, 0}) != nullptr;
    }));
    driver.tap(catalog->tableView()->cellForRowAtIndexPath({0, 0}));
    driver.waitForAnimations();
    ASSERT_EQ(reader.opened.size(), 1u);
    EXPECT_EQ(BookRecord{b}.useSName(), u"book_api"_qs);
    // Coming back to the detail is what makes it notice the new site and ask for its description.
    pop();
    ASSERT_EQ(nav->topViewController(), detail);

    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.1);
        return page->lbDesc()->text() == u"一座江湖，一位世子。"_qs &&
               !page->refreshHeader()->isRefreshing();
    })) << page->lbDesc()->text().toStdString();
    EXPECT_EQ(sites.site("book_api").hits("/api/book/77/detail.json"), asked + 1);
    EXPECT_TRUE(page->lbInfo()->text().contains(u"武侠"_qs))
        << page->lbInfo()->text().toStdString();
    EXPECT_EQ(page->sourceView()->secondLb()->text(), u"当前使用：book_api"_qs);
    // The shown record is the one that changed: a shelf or a reader sees the same.
    EXPECT_EQ(b["cat"].toString(), u"武侠"_qs);

    // Back again with nothing switched: no new question to the site.
    push(new kit::ViewController);
    pop();
    // A request that should not happen can be ruled out only by giving it time: ten steps of 0.1
    // s, with pending events run after each, let a wrongly started one reach the site before the
    // count is read.
    for (int i = 0; i < 10; ++i) {
        clock.advance(0.1);
        testsupport::drainEvents();
    }
    EXPECT_EQ(sites.site("book_api").hits("/api/book/77/detail.json"), asked + 1);
}

// "查看更多站点信息" is the source panel's button and nothing else on the page says it, with no
// site, one site or several.
TEST_F(DetailTest, MoreSitesIsSaidOnceOnThePage)
{
    addSources({u"甲站"_qs, u"乙站"_qs, u"丙站"_qs});
    // The empty list gives a book with no site, where the button must still be present exactly
    // once.
    const QList<QStringList> cases{{}, {u"甲站"_qs}, {u"甲站"_qs, u"乙站"_qs, u"丙站"_qs}};
    for (const QStringList &names : cases) {
        SCOPED_TRACE(names.join(u',').toStdString());
        Dict b = book(names);
        // The titles 书0, 书1 and 书3 make three separate books; with the fixed title they would all
        // be one shelf entry.
        b.set(QStringLiteral("bookName"), QStringLiteral("书%1").arg(names.size()));
        ASSERT_TRUE(shelf->addBook(b));
        BookDetailController *detail = BookDetailController::create();
        detail->setDicBook(b);
        push(detail);
        int said = 0;
        // Walks every widget below the screen's view, skips the hidden ones and adds up the
        // occurrences found in labels and button titles. A second copy is caught wherever on the
        // page it sits, even twice within one text.
        for (QWidget *w : detail->view()->findChildren<QWidget *>()) {
            if (!w->isVisible()) continue;
            QString text;
            if (auto *label = dynamic_cast<kit::Label *>(w)) text = label->text();
            if (auto *button = dynamic_cast<kit::Button *>(w)) text = button->currentTitle();
            said += int(text.count(u"查看更多站点信息"_qs));
        }
        EXPECT_EQ(said, 1);
        EXPECT_EQ(detail->scrollViewDetail()->sourceView()->moreBtn()->title(),
                  u"查看更多站点信息"_qs);
        pop();
        BookDetailController::reuseClear(true);
    }
}
