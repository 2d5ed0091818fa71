// Reading history, bookmarks, the local book list and the shelf settings' cache clearing,
// over the real history table, bookmark files and shelf; screenshots of each list.

#include "shelf_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/history/BookMarkCon.h"
#include "shelf/history/ReadHistoryCon.h"
#include "shelf/local/LocalBookListVC.h"
#include "shelf/local/LocalTextImport.h"
#include "shelf/local/LocalTextImportVC.h"
#include "shelf/settings/BookSettingVC.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"

#include <QFile>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Stands in for the detail screen, built elsewhere: records the book it was given.
class FakeDetail : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(fnd::Dict dicBook READ dicBook WRITE setDicBook)

public:
    static FakeDetail *create() { return new FakeDetail; }
    fnd::Dict dicBook() const { return m_book; }
    void setDicBook(const fnd::Dict &book) { m_book = book; }

private:
    // Kept exactly as handed over, because the history test compares it by identity with the
    // list's own row; rebuilding it here would make that comparison pass without proving anything.
    fnd::Dict m_book;
};

// Adds to the shelf fixture the steps the list tests share. The tests call the controllers' table
// methods directly instead of simulating touches, then check both the table and the stored data,
// since a row could leave one and stay in the other.
class ShelfListsTest : public ShelfTest
{
protected:
    // Sets nav, which later pushes, pops and top-screen checks go through, so it has to run before
    // any of them.
    void show(kit::ViewController *vc) { nav = testsupport::showInWindow(window, vc); }
    kit::TableViewCell *cellAt(kit::TableView *table, int section, int row)
    {
        return table->cellForRowAtIndexPath(kit::IndexPath{section, row});
    }
    // A screenshot that cannot be saved fails the test but does not stop it, so the checks after
    // it still run.
    void save(const QString &name)
    {
        const QString path = screenshotPath(name);
        EXPECT_TRUE(driver.saveScreenshot(path)) << path.toStdString();
    }
    // Seconds before kStart, as the decimal text that addReadHistory is given: time(300) is five
    // minutes earlier, and its row is expected to read "5分钟前".
    QString time(double ago) { return QString::asprintf("%f", kStart - ago); }

    // Writes a bookmark straight into the book's bookMark2.plist through the record manager, so no
    // reading screen is needed. The folder is worked out from the book, so the same book must
    // later be given to the bookmark screen.
    void addMark(const Dict &book, int cpIndex, double progress, double ago, const QString &desc)
    {
        // The time is a number here, not text as in the history. The progress is narrowed to
        // float, which is why the test compares it as a float when it comes back.
        const Dict mark{{"cpIndex", cpIndex},
                        {"cpTitle", QStringLiteral("第%1章 标题").arg(cpIndex)},
                        {"progress", float(progress)},
                        {"time", kStart - ago},
                        {"desc", desc}};
        // The record key joins the chapter and the progress to three decimals: chapter 3 at 0.2
        // becomes "3_0.200". Two marks in one chapter need progresses that differ at that
        // precision, or they share a key.
        services.records->addRecordWithContent(
            mark, QString::asprintf("%i_%.3f", cpIndex, progress),
            QStringLiteral("bookMark2.plist"), services.app->getBookDir(book).toString());
    }
};

} // namespace

TEST_F(ShelfListsTest, HistoryAgesDeletesClearsAndOpensTheDetail)
{
    // The three rows go in out of time order (5 minutes, 3 days, 2 hours ago), so the order
    // checked below, 雪中悍刀行, 剑来, 无名书, has to come from the times and not from insertion.
    services.books->addReadHistory("雪中_烽火", "雪中悍刀行", "烽火戏诸侯", time(300));
    // An empty author: the row must then show the bare name, without the brackets the first row
    // has.
    services.books->addReadHistory("无名_", "无名书", "", time(3 * 86400));
    services.books->addReadHistory("剑来_烽火", "剑来", "烽火", time(2 * 3600));
    auto *history = ReadHistoryCon::create();
    show(history);
    kit::TableView *table = history->tableView();
    // Stops the test here if rows are missing, since the cells below are dereferenced without a
    // null check.
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cellAt(table, 0, 0)->textLabel()->text(), u"雪中悍刀行(烽火戏诸侯)"_qs);
    EXPECT_EQ(cellAt(table, 0, 0)->detailTextLabel()->text(), u"5分钟前"_qs);
    EXPECT_EQ(cellAt(table, 0, 2)->textLabel()->text(), u"无名书"_qs);
    save(QStringLiteral("read_history.png"));

    // A row opens the detail screen with a copy of the row.
    kit::Registry::shared().registerController<FakeDetail>(QStringLiteral("BookDetailController"));
    history->tableViewDidSelectRowAtIndexPath(table, kit::IndexPath{0, 1});
    driver.waitForAnimations();
    // The cast gives null if some other screen, or none, was opened, and the assertion below then
    // ends the test before the book is read.
    auto *detail = dynamic_cast<FakeDetail *>(nav->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->dicBook().value("bookKey"), Value("剑来_烽火"));
    // The values match but the dictionary must be a different object, so that a change made on the
    // detail screen cannot alter the row in the list.
    EXPECT_FALSE(detail->dicBook().same(history->arrBaseData().at(1).dict()));
    nav->popViewController(false);
    driver.waitForAnimations();

    // Swipe: one row goes from the table and the screen.
    const auto actions =
        history->tableViewEditActionsForRowAtIndexPath(table, kit::IndexPath{0, 1});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, u"删除"_qs);
    actions[0].handler(kit::IndexPath{0, 1});
    // The row was 剑来, two hours old and so second. A lookup that no longer gives a dictionary
    // shows that the stored record went, not only the row on screen.
    EXPECT_FALSE(services.books->readHistory("剑来_烽火").isDict());
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);

    // "取消" keeps every row; "确定" drops the table.
    history->onClearEvent();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"确定要清空？"_qs);
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("取消")));
    // Two, as the swipe has already removed one of the three. The database is asked directly,
    // because the question alone must not have touched it.
    EXPECT_EQ(services.books->readHistorys().array().size(), 2);
    history->onClearEvent();
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("确定")));
    EXPECT_EQ(services.books->readHistorys().array().size(), 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
}

TEST_F(ShelfListsTest, BookmarksByChapterLatestFirstOpenAndDelete)
{
    const Dict book{{"bookName", "雪中悍刀行"}, {"author", "烽火戏诸侯"}};
    // Times and positions are set against each other: chapter 5 has the oldest mark, and in
    // chapter 3 the mark further on (0.7) is older than the one at 0.2. Ordering by time would
    // therefore give a different list from the one expected.
    addMark(book, 3, 0.2, 600, QStringLiteral("少年站在山门前，望着远方的群山。"));
    addMark(book, 3, 0.7, 3600, QStringLiteral("师父说过，武功的真谛不在于招式，而在于心境。"));
    addMark(book, 5, 0.0, 2 * 86400, QStringLiteral("江湖再见。"));
    auto *marks = BookMarkCon::create();
    marks->setDicFatBook(book);
    show(marks);
    kit::TableView *table = marks->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    // Chapter 5 leads although its mark is two days old, so sections run from the highest chapter
    // down.
    EXPECT_EQ(marks->tableViewTitleForHeaderInSection(table, 0), u"第5章 标题"_qs);
    EXPECT_EQ(marks->tableViewTitleForHeaderInSection(table, 1), u"第3章 标题"_qs);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // The 0.7 mark comes first in its chapter although the 0.2 one is newer. 3600 seconds read as
    // "1小时前" and 0.7 as 70%; only the start is compared, as the bookmark's text follows.
    EXPECT_TRUE(cellAt(table, 1, 0)
                    ->textLabel()
                    ->text()
                    .startsWith(u"时间:1小时前 在该章节的位置:70%\n师父"_qs))
        << cellAt(table, 1, 0)->textLabel()->text().toStdString();
    // A mark at the very start of a chapter, progress 0.0, is shown as 1%, not 0%.
    EXPECT_TRUE(cellAt(table, 0, 0)->textLabel()->text().contains(u"在该章节的位置:1%"_qs));
    save(QStringLiteral("bookmarks.png"));

    // Row 1 of section 1 is the chapter 3 mark at 0.2, so both the chapter and the progress passed
    // to the host can be told from the other marks.
    marks->tableViewDidSelectRowAtIndexPath(table, kit::IndexPath{1, 1});
    ASSERT_EQ(host.openedRecords.size(), 1);
    EXPECT_EQ(host.openedRecords.at(0)["cpIndex"], Value(3));
    EXPECT_FLOAT_EQ(host.openedRecords.at(0)["progress"].toFloat(), 0.2f);

    // The last bookmark of chapter 5 takes its section with it.
    marks->tableViewCommitEditingStyleForRowAtIndexPath(table, kit::EditingStyle::Delete,
                                                        kit::IndexPath{0, 0});
    EXPECT_EQ(table->numberOfSections(), 1);
    // One entry although chapter 3 still has two marks: this list counts chapters, not bookmarks.
    EXPECT_EQ(shelf->getBookMarkList(services.app->getBookKey(book).toString()).size(), 1);
}

TEST_F(ShelfListsTest, LocalBookListShowsTheCurrentGroupsLocalBooksAndDeletesWithFiles)
{
    // Shelves a book with a local source and returns its folder, so that the caller can check the
    // files later. With inUse the book has only the local source; otherwise it starts from the
    // fixture's book() and the local source is an additional one.
    auto local = [&](const QString &name, const QString &group, bool inUse) {
        Dict b = inUse ? Dict{{"bookName", name}, {"author", "我"}} : book(name, "我", 1);
        books.addLocalSource(b, shelf::kLocalSourceName, QStringLiteral("第1章"));
        const QString dir = services.app->getBookDir(b).toString();
        // writeLocalBookFiles reports a failure as text, so an empty result means the files were
        // written.
        EXPECT_TRUE(
            shelf::writeLocalBookFiles(dir, {{QStringLiteral("第1章"), QStringLiteral("正文")}})
                .isEmpty());
        shelve(b, group);
        return dir;
    };
    // The group is made first so that the second book has somewhere to go.
    shelf->bookShelf().addGroupByGroupKey(QStringLiteral("9"), QStringLiteral("别处"));
    const QString mine = local(QStringLiteral("本地书"), {}, true);
    local(QStringLiteral("别组的书"), QStringLiteral("9"), true);
    local(QStringLiteral("在用网站"), {}, false);
    auto *list = LocalBookListVC::create();
    show(list);
    kit::TableView *table = list->tableView();
    // One of three: the second book is in another group, and the third has a local source but is
    // not using it.
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(cellAt(table, 0, 0)->textLabel()->text(), u"本地书"_qs);
    EXPECT_EQ(cellAt(table, 0, 0)->detailTextLabel()->text(), u"我"_qs);
    list->tableViewDidSelectRowAtIndexPath(table, kit::IndexPath{0, 0});
    EXPECT_EQ(host.opened, QStringList({"本地书"}));

    list->tableViewCommitEditingStyleForRowAtIndexPath(table, kit::EditingStyle::Delete,
                                                       kit::IndexPath{0, 0});
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    // The key is the name and author joined by an underscore. The shelf entry and the folder are
    // checked separately, as deleting one does not imply the other.
    EXPECT_FALSE(shelf->getBookByBookKey(u"本地书_我"_qs).isDict());
    EXPECT_FALSE(QDir(mine).exists());
}

TEST_F(ShelfListsTest, CacheClearingSparesLocalBooksCoversBookmarksAndFilters)
{
    Dict web = book(QStringLiteral("网书"), QStringLiteral("某"), 1);
    shelve(web);
    Dict local{{"bookName", "本地书"}, {"author", "我"}};
    books.addLocalSource(local, shelf::kLocalSourceName, QStringLiteral("第1章"));
    shelve(local);
    const QString webDir = services.app->getBookDir(web).toString();
    const QString localDir = services.app->getBookDir(local).toString();
    ASSERT_TRUE(shelf::writeLocalBookFiles(
                    localDir, {{QStringLiteral("第1章"), QStringLiteral("唯一的正文")}})
                    .isEmpty());
    // Three files in the web book's folder: the cached chapter can be fetched again and must go,
    // while the cover and the filter file must stay.
    for (const char *name : {"cached_chapter", "localCover", "bookFilter.plist"})
        ASSERT_TRUE(fnd::files::writeAtomically(webDir + u'/' + QString::fromUtf8(name), "x"));
    const QString audio =
        LCCommonTool::sharedInstance().cacheDirPath() + QStringLiteral("/lcaudio");
    ASSERT_TRUE(fnd::files::writeAtomically(audio + QStringLiteral("/track.mp3"), "x"));
    // Every source's script files go, each source's folder of them.
    const QString scriptFile = LCJSTool::sandboxDirPath(QStringLiteral("网源")) + "/reply_1";
    ASSERT_TRUE(fnd::files::writeAtomically(scriptFile, "x"));

    auto *settings = BookSettingVC::create();
    show(settings);
    EXPECT_EQ(settings->fileName(), u"dir_res/plist_settingBookShelf.plist"_qs);
    settings->clearImageAndAudio();
    // Clearing goes on after the call returns, so the files are looked at only once it has
    // finished.
    ASSERT_TRUE(testsupport::waitUntil([settings] { return !settings->isClearing(); }));
    EXPECT_FALSE(QFile::exists(webDir + "/cached_chapter"));
    EXPECT_TRUE(QFile::exists(webDir + "/localCover"));
    EXPECT_TRUE(QFile::exists(webDir + "/bookFilter.plist"));
    // Chapter files are named after the local source plus a zero-based index, so this is the first
    // chapter. Its text is compared as well, since a file emptied but still present would lose the
    // book.
    EXPECT_EQ(fnd::files::readAll(localDir + "/localSourceText0"), QByteArray("唯一的正文"));
    // The name without an index is the book's catalogue; without it the chapter files could not be
    // listed.
    EXPECT_TRUE(QFile::exists(localDir + "/localSourceText"));
    EXPECT_FALSE(QFile::exists(audio + "/track.mp3"));
    // Only the contents go; the audio folder itself stays.
    EXPECT_TRUE(QDir(audio).exists());
    EXPECT_FALSE(QFile::exists(scriptFile));
}

TEST_F(ShelfListsTest, ImportEditorScreenshot)
{
    const QString path = services.root() + QStringLiteral("/outside/雪中悍刀行.txt");
    // Three headings, because the splitter ignores fewer than three and cuts the text by length
    // instead.
    ASSERT_TRUE(fnd::files::writeAtomically(
        path, QStringLiteral("第一章 甲\n一\n第二章 乙\n二\n第三章 丙\n三\n").toUtf8()));
    // A plain screen underneath, so that the import screen is pushed onto something and has a way
    // back to show.
    auto *root = new kit::ViewController;
    show(root);
    auto *vc = LocalTextImportVC::create();
    vc->setFilePath(path);
    nav->pushViewController(vc, false);
    ASSERT_TRUE(testsupport::waitUntil([vc] { return !vc->isLoading(); }));
    driver.waitForAnimations();
    // Row 1 is the author. The value is set in the data behind the table, so the table has to be
    // reloaded before the cell shows it.
    vc->arrBaseData().at(1).dict().set("kv_value", QStringLiteral("烽火戏诸侯"));
    vc->tableView()->reloadData();
    driver.waitForAnimations();
    save(QStringLiteral("import_editor.png"));

    // The picture: the file's name as the title, whole, between "返回" and "导入"...
    const auto whole = [](const kit::Label *label) {
        // Asks how wide the label would be with almost unlimited room; if that is more than its
        // real width, the text is cut off. Half a unit is allowed for rounding.
        return label->sizeThatFits(QSizeF(1e6, 1e6)).width() <= label->bounds().width() + 0.5;
    };
    // The views compared have different parents, so their rectangles are brought into one
    // coordinate space first.
    const auto onScreen = [](const kit::View *v) { return v->convertRect(v->bounds(), nullptr); };
    kit::Label *title = nullptr;
    for (kit::View *v : nav->navigationBar()->subviews()) {
        // Other kinds of subview give null from the cast and are skipped. The title is found by
        // its text, so a wrong title also ends in the null assertion below.
        if (auto *label = dynamic_cast<kit::Label *>(v);
            label && label->text() == u"导入:雪中悍刀行.txt"_qs)
            title = label;
    }
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->hidden());
    EXPECT_TRUE(whole(title));
    ASSERT_EQ(vc->navigationItem()->leftBarButtonItems().size(), 1u);
    ASSERT_EQ(vc->navigationItem()->rightBarButtonItems().size(), 1u);
    kit::BarButtonItem *import = vc->navigationItem()->rightBarButtonItems().front();
    EXPECT_EQ(import->title(), u"导入"_qs);
    const kit::View *back = vc->navigationItem()->leftBarButtonItems().front()->view();
    ASSERT_TRUE(back && import->view());
    EXPECT_LT(onScreen(back).right(), onScreen(title).left());
    EXPECT_LT(onScreen(title).right(), onScreen(import->view()).left());
    EXPECT_TRUE(onScreen(nav->navigationBar()).contains(onScreen(title)));

    // ... and the three rows, each value (the empty introduction's hint) whole, right of its
    // name and left of the disclosure mark.
    kit::TableView *table = vc->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    const QStringList names{u"书名"_qs, u"作者"_qs, u"简介"_qs};
    // The third value is the hint, as no introduction was entered.
    const QStringList values{u"雪中悍刀行"_qs, u"烽火戏诸侯"_qs, u"可选"_qs};
    for (int row = 0; row < 3; ++row) {
        kit::TableViewCell *cell = table->cellForRowAtIndexPath(kit::IndexPath{0, row});
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->textLabel()->text(), names[row]);
        EXPECT_EQ(cell->detailTextLabel()->text(), values[row]);
        EXPECT_EQ(cell->accessoryType(), kit::AccessoryType::DisclosureIndicator);
        const QRectF name = onScreen(cell->textLabel()), value = onScreen(cell->detailTextLabel());
        EXPECT_TRUE(whole(cell->textLabel()) && whole(cell->detailTextLabel())) << row;
        EXPECT_LT(name.right(), value.left()) << row;
        EXPECT_TRUE(onScreen(cell).contains(value)) << row;
        // The value must start in the right half of the row, which a value placed directly after
        // its name would not.
        EXPECT_GT(value.left(), onScreen(cell).center().x()) << row;
    }
}

#include "history_bookmarks_test.moc"
#include "support/screen_window.h"
