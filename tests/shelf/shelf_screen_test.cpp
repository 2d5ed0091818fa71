// The bookshelf screen: rows of the current group, list and grid, edit mode (select,
// invert, delete, move, pin) with the shelf file saved, swipe actions, the style switch and
// the automatic opening of the last book.

#include "shelf_fixture.h"

#include "platform/foundation/plist.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/controls/value_controls.h"

#include <QCoreApplication>
#include <QPointer>
#include "shelf/cells/BookShelfCells.h"
#include "storage/shelf/quit_saving.h"
#include "ui/widgets/EmptyStateView.h"

namespace {

using fnd::Dict;

// Builds on ShelfTest, which supplies the screen, driver, clock, host and services. A test fills
// the shelf and then calls showShelf(); books shelved after that show up only once reloadRows()
// and reloadData() have been called.
class ShelfScreenTest : public ShelfTest
{
protected:
    static inline const QString kFavourites = QStringLiteral("1750000000.500000");

    // Four books in the default group (the second pinned), one in "收藏".
    void fourBooksTwoGroups()
    {
        shelf->bookShelf().addGroupByGroupKey(kFavourites, QStringLiteral("收藏"));
        Dict a = book(QStringLiteral("雪中悍刀行"), QStringLiteral("烽火戏诸侯"), 1);
        entry(a).set("_cpCount", "10");
        entry(a).set("lastChapterTitle", u"第十章 出城");
        // cpIndex counts from 0, so index 7 is the eighth chapter; with 10 chapters 10 - 7 - 1 = 2
        // are left, the "2章未读" the row must show.
        a.set("_lRecord", Dict{{"cpIndex", 7}, {"cpTitle", u"第八章"}});
        Dict b = book(QStringLiteral("剑来"), QStringLiteral("烽火"), 2);
        entry(b).set("_cpCount", "5");
        entry(b).set("lastChapterTitle", u"第五章");
        // Index 4 of 5 chapters is the last one: 5 - 4 - 1 = 0 unread, which the row shows as
        // "已读完" instead of a count.
        b.set("_lRecord", Dict{{"cpIndex", 4}, {"cpTitle", u"第五章"}});
        // A pin is a time kept as text with six decimals. Pinned books stand above the others, the
        // latest pin first.
        b.set("_toTop", QString::asprintf("%f", kStart + 1));
        // These have no reading record, so their rows show the author where the others show
        // progress.
        Dict c = book(QStringLiteral("诡秘之主"), QStringLiteral("乌贼"), 3);
        Dict d = book(QStringLiteral("凡人修仙传"), QStringLiteral("忘语"), 4);
        Dict e = book(QStringLiteral("遮天"), QStringLiteral("辰东"), 5);
        // The dicts are complete before they are shelved, so the screen sees each book with its
        // chapters, record and pin.
        for (const Dict &x : {a, b, c, d})
            shelve(x);
        shelve(e, kFavourites);
    }

    kit::TableView *table() { return screen->tableView(); }
    // Null when there is no cell at that index or it is of another class. Callers use the result
    // unchecked, so they must ask for a row that is on show.
    BookShelfListCell *row(int i)
    {
        return dynamic_cast<BookShelfListCell *>(
            table()->cellForRowAtIndexPath(kit::IndexPath{0, i}));
    }
    // The tap goes through the cell, so its effect depends on the mode: it opens the book normally
    // and toggles the selection while editing.
    void tapRow(int i) { driver.tap(table()->cellForRowAtIndexPath(kit::IndexPath{0, i})); }
    std::vector<int> selectedRows()
    {
        // Sorted, so that a comparison does not depend on the order in which the rows were tapped.
        std::vector<int> rows;
        for (const kit::IndexPath &p : screen->indexPathsForSelectedItems())
            rows.push_back(p.row);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool toolbarEnabled()
    {
        const auto &buttons = screen->arrToolBarBtn();
        // A wrong count is reported here without ending the test, and the size check in the return
        // keeps the two index accesses within bounds. False means that at least one button is
        // disabled, not necessarily both.
        EXPECT_EQ(buttons.size(), 2u);
        return buttons.size() == 2 && buttons[0]->isEnabled() && buttons[1]->isEnabled();
    }
    void pressToolbar(const QString &title)
    {
        // The item is found by its visible title and triggered directly, without a touch. A title
        // that no item carries presses nothing, so the caller's next check is what tells.
        for (kit::BarButtonItem *item : screen->editToolbarItems()) {
            if (item->title() == title) item->trigger();
        }
        driver.waitForAnimations();
    }
    // The shelf file as written: group key -> book names.
    std::map<QString, QStringList> savedGroups()
    {
        std::map<QString, QStringList> groups;
        const fnd::Value file = fnd::plist::readFile(shelfFile());
        for (const auto &[key, group] : file.dict()) {
            // In the file each group holds "items", a dict from book key to book. Only the names
            // are kept, since the tests compare which books a group has.
            QStringList names;
            for (const auto &[bookKey, b] : group["items"].dict())
                names.append(b["bookName"].toString());
            // Sorted by character code, not by shelf order: 剑 (U+5251) comes before 遮 (U+906E) and
            // 雪 (U+96EA). Expected lists must be written in that order.
            names.sort();
            groups[key] = names;
        }
        return groups;
    }
};

TEST_F(ShelfScreenTest, RowsArePinnedFirstWithTheirProgressAndTheGridShowsTheSame)
{
    fourBooksTwoGroups();
    showShelf();
    // 剑来 leads because it is pinned. The rest follow by descending book number: 4, 3, 1. The fifth
    // book is in the other group and must not appear.
    EXPECT_EQ(rowNames(),
              (QStringList{u"剑来"_qs, u"凡人修仙传"_qs, u"诡秘之主"_qs, u"雪中悍刀行"_qs}));
    EXPECT_EQ(row(0)->secondLb()->text(), u"已读完"_qs);
    EXPECT_EQ(row(3)->secondLb()->text(), u"2章未读"_qs);
    EXPECT_EQ(row(3)->thirdLb()->text(), u"新•第十章 出城"_qs);
    EXPECT_EQ(row(1)->secondLb()->text(), u"忘语"_qs);

    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    // Type 1 is the grid and type 0 the list.
    ASSERT_EQ(screen->scrollViewType(), 1);
    // Fetched only after the switch, since the grid is not the view in use before it.
    kit::CollectionView *grid = screen->collectionView();
    ASSERT_TRUE(dynamic_cast<BookShelfCollectionView *>(grid));
    ASSERT_EQ(grid->numberOfItemsInSection(0), 4);
    auto *first = dynamic_cast<BookShelfCollectionViewCell *>(
        grid->cellForItemAtIndexPath(kit::IndexPath{0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLb()->text(), u"剑来"_qs);
    EXPECT_EQ(first->desLb()->text(), u"已读完"_qs);
}

TEST_F(ShelfScreenTest, StyleSurvivesARestartThroughTheUserDefault)
{
    fourBooksTwoGroups();
    showShelf();
    screen->onChangeStyleEvent();
    // The key's presence stands for the grid; going back to the list removes it, as the last check
    // of this test shows.
    EXPECT_EQ(services.defaults->value("bs_style"), fnd::Value(""));
    // Showing the shelf again plays the restart. No switch is pressed here, so the grid can only
    // come from the stored default.
    showShelf();
    EXPECT_EQ(screen->scrollViewType(), 1);
    // The notification is the second way to switch. It takes effect before post() returns, so the
    // checks follow without a wait.
    fnd::NotificationCenter::defaultCenter().post(BookShelfVCBase1::kChangeStyle);
    EXPECT_EQ(screen->scrollViewType(), 0);
    EXPECT_FALSE(services.defaults->contains("bs_style"));
}

TEST_F(ShelfScreenTest, LongPressTogglesEditModeOncePerPress)
{
    fourBooksTwoGroups();
    showShelf();
    // Converted to window coordinates once, so that both presses land on the same spot whatever
    // edit mode does to the row's layout.
    const QPointF inRow = row(1)->convertPoint(QPointF(200, 50), nullptr);
    // Held well past the moment the press is recognised. If the end of the press toggled as well
    // as its start, edit mode would be off again by the time it is checked.
    driver.longPress(inRow, 1.5);
    driver.waitForAnimations();
    EXPECT_TRUE(screen->isEditing());
    // The toolbar belongs to edit mode: it appears and disappears with it, and both directions are
    // checked.
    EXPECT_FALSE(nav->isToolbarHidden());
    driver.longPress(inRow, 1.5);
    driver.waitForAnimations();
    EXPECT_FALSE(screen->isEditing());
    EXPECT_TRUE(nav->isToolbarHidden());
}

TEST_F(ShelfScreenTest, ARightClickOnABookOpensItsRowActionsOrInTheGridEditMode)
{
    fourBooksTwoGroups();
    showShelf();
    ASSERT_TRUE(
        kit::detail::secondaryClick(window.get(), row(1)->convertPoint(QPointF(200, 50), nullptr)));
    driver.waitForAnimations();
    EXPECT_TRUE(table()->swipedRow() == (kit::IndexPath{0, 1}))
        << "the book's own actions, as a swipe shows them";
    // Closed before the style switch, so that the grid part starts without an open row.
    table()->hideSwipeActions();
    // In the list a right click must stop at the row's actions and not enter edit mode as well.
    EXPECT_FALSE(screen->isEditing());

    // The grid has no swipe: the right click is the long press, which enters edit mode.
    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    kit::CollectionView *grid = screen->collectionView();
    kit::View *cell = grid->cellForItemAtIndexPath(kit::IndexPath{0, 1});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(kit::detail::secondaryClick(window.get(),
                                            cell->convertPoint(cell->bounds().center(), nullptr)));
    driver.waitForAnimations();
    EXPECT_TRUE(screen->isEditing());
}

TEST_F(ShelfScreenTest, AnEmptyGroupSaysWhatToDoAndItsImportOpensTheOpenPanel)
{
    // Nothing has been shelved, so the first showing already has to bring up the empty page.
    showShelf();
    ui::EmptyStateView *empty = screen->emptyStateView();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), u"书架上还没有书"_qs);
    QStringList actions;
    for (kit::Button *b : empty->buttons())
        actions << b->title();
    EXPECT_EQ(actions, (QStringList{u"搜索书籍"_qs, u"导入书源"_qs, u"导入TXT小说"_qs}));
    driver.saveScreenshot(screenshotPath(QStringLiteral("shelf_empty.png")));
    // Index 2 is the TXT import, in the order just checked.
    driver.tap(empty->buttons()[2]);
    driver.waitForAnimations();
    // The panel may be presented by the screen itself or by its navigation controller; either
    // counts.
    EXPECT_TRUE(dynamic_cast<kit::DocumentPickerController *>(
        screen->presentedViewController() ? screen->presentedViewController()
                                          : nav->presentedViewController()));
    // Going back has to close the panel, or it would still cover the screen for the rest of the
    // test.
    ASSERT_TRUE(window->goBack());
    driver.waitForAnimations();

    // A book on the shelf: the rows show and the empty state goes.
    shelve(book(QStringLiteral("剑来"), QStringLiteral("烽火"), 1));
    // The book went straight into the shelf, so the screen must be told: first the rows are
    // rebuilt from the shelf, then the view is reloaded from them.
    screen->reloadRows();
    screen->reloadData();
    // The pointer from the start is still used: the empty view is hidden, not destroyed, when
    // books arrive.
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(rowNames(), QStringList{u"剑来"_qs});
}

// A group without books on a shelf that has books elsewhere is not the empty shelf: it names
// the group and how books are moved into it, and its button shows the books of a group that
// has some, in edit mode, whose "移动" offers the empty group.
TEST_F(ShelfScreenTest, AnEmptyGroupNamesItselfAndLeadsToMovingBooksIntoIt)
{
    fourBooksTwoGroups();
    const QString later = QStringLiteral("1760000000.000000");
    shelf->bookShelf().addGroupByGroupKey(later, QStringLiteral("武侠"));
    // Chosen before the screen is shown, so that the empty group is the first thing it displays.
    shelf->setCurGroupKey(later);
    showShelf();
    ui::EmptyStateView *empty = screen->emptyStateView();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), u"「武侠」里还没有书"_qs);
    // Only the word for the move command is required, which leaves the rest of the hint free to
    // change.
    EXPECT_TRUE(empty->hint().contains(u"“移动”"_qs)) << empty->hint().toStdString();
    ASSERT_EQ(empty->buttons().size(), 1u);
    EXPECT_EQ(empty->buttons()[0]->title(), u"从其他书架移入"_qs);
    driver.saveScreenshot(screenshotPath(QStringLiteral("shelf_empty_group.png")));

    // The books are in the default group, the first in the group list's order.
    driver.tap(empty->buttons()[0]);
    driver.waitForAnimations();
    // The button really changes the current group and does not just display another group's books.
    EXPECT_EQ(shelf->curGroupKey(), u"0"_qs);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(rowNames().size(), 4);
    EXPECT_TRUE(screen->isEditing());
    tapRow(0);
    pressToolbar(QStringLiteral("移动"));
    ASSERT_TRUE(driver.topAlert());
    // A group's entry in the move list is its name with its book count in brackets, so the still
    // empty group reads 0.
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("武侠(0本)")));
    EXPECT_EQ(rowNames().size(), 3);
    EXPECT_EQ(shelf->bookShelf().itemsByGroupKey(later).dict().size(), 1);
}

// Which page an empty current group shows: the empty shelf's only when no group has books.
TEST_F(ShelfScreenTest, TheEmptyShelfPageShowsOnlyWhenNoGroupHasBooks)
{
    struct Case
    {
        const char *what;
        bool booksInFavourites;
        QString current;
        QString title;
    };
    // The fourth combination, a book in kFavourites while that group is current, is not an empty
    // group and so has no case.
    const Case cases[] = {
        {"nothing anywhere, default group", false, u"0"_qs, u"书架上还没有书"_qs},
        {"nothing anywhere, another group", false, kFavourites, u"书架上还没有书"_qs},
        {"books elsewhere, default group", true, u"0"_qs, u"「默认书架」里还没有书"_qs},
    };
    // Added once for all the cases: the loop below takes out books, not groups, and the screen is
    // also shown only once.
    shelf->bookShelf().addGroupByGroupKey(kFavourites, QStringLiteral("收藏"));
    showShelf();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no book in any group, so its title depends on its own fields and
        // not on the case before it.
        for (const QString &key : shelf->bookShelf().dicAllGroup().keys())
            for (const QString &bookKey : shelf->bookShelf().itemsByGroupKey(key).dict().keys())
                shelf->bookShelf().removeItemByGroupKey(key, bookKey);
        if (c.booksInFavourites)
            shelve(book(QStringLiteral("遮天"), QStringLiteral("辰东"), 1), kFavourites);
        shelf->setCurGroupKey(c.current);
        screen->reloadRows();
        screen->reloadData();
        ASSERT_TRUE(screen->emptyStateView());
        EXPECT_TRUE(screen->emptyStateView()->isVisible());
        EXPECT_EQ(screen->emptyStateView()->title(), c.title);
    }
}

TEST_F(ShelfScreenTest, SelectionEnablesTheToolbarAndInvertFlipsEveryRow)
{
    fourBooksTwoGroups();
    showShelf();
    screen->onChangeEditStatus();
    driver.waitForAnimations();
    // Edit mode alone is not enough: with nothing selected the buttons stay disabled.
    EXPECT_FALSE(toolbarEnabled());
    tapRow(0);
    tapRow(2);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(toolbarEnabled());
    // While editing, a tap selects and must not open the book too.
    EXPECT_TRUE(host.opened.isEmpty());
    pressToolbar(QStringLiteral("反选"));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
    // Two inversions cancel out: {1, 3} becomes {0, 2} and then {1, 3} again. The two taps that
    // follow therefore deselect the last rows.
    pressToolbar(QStringLiteral("反选"));
    pressToolbar(QStringLiteral("反选"));
    tapRow(1);
    tapRow(3);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_FALSE(toolbarEnabled());
}

TEST_F(ShelfScreenTest, DeleteAndMoveChangeTheSavedShelf)
{
    fourBooksTwoGroups();
    showShelf();
    // A write of the setup still under way would make the shelf skip the delete's.
    fnd::dispatch::waitForGlobal();
    screen->onChangeEditStatus();
    driver.waitForAnimations();
    // Row 1 is 凡人修仙传, the first book below the pinned one.
    tapRow(1);
    pressToolbar(QStringLiteral("删除"));
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"确定删除书本？"_qs);
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("确定")));
    EXPECT_EQ(rowNames(), (QStringList{u"剑来"_qs, u"诡秘之主"_qs, u"雪中悍刀行"_qs}));
    // The table is asked as well as the row data, since the two must agree after a deletion.
    EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
    // The selected book is gone, so nothing is selected and the buttons must be disabled again.
    EXPECT_FALSE(toolbarEnabled());

    // One write at a time, at most one per clock tick: the delete's write lands first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return savedGroups()["0"].size() == 3; }));
    // The file is in place a moment before its writer lets go; a save asked for meanwhile
    // would be skipped.
    fnd::dispatch::waitForGlobal();
    // Moves to a new clock tick, without which the save after the move would not be written.
    clock.advance(1);
    // With three rows left, 0 and 2 are 剑来 and 雪中悍刀行; 诡秘之主 between them stays behind.
    tapRow(0);
    tapRow(2);
    pressToolbar(QStringLiteral("移动"));
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"将书本移到书架"_qs);
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("收藏(1本)")));
    EXPECT_EQ(rowNames(), (QStringList{u"诡秘之主"_qs}));
    EXPECT_EQ(table()->numberOfRowsInSection(0), 1);

    services.records->waitForWrites();
    // savedGroups() returns a new map each time, so a group that is not in the file yet counts as
    // 0 books and the wait goes on. Three is 遮天 plus the two moved books.
    ASSERT_TRUE(testsupport::waitUntil([&] { return savedGroups()[kFavourites].size() == 3; }));
    const auto groups = savedGroups();
    EXPECT_EQ(groups.at("0"), (QStringList{u"诡秘之主"_qs}));
    EXPECT_EQ(groups.at(kFavourites), (QStringList{u"剑来"_qs, u"遮天"_qs, u"雪中悍刀行"_qs}));
}

TEST_F(ShelfScreenTest, MoveWithNoOtherGroupOffersOnlyCancel)
{
    for (const QString &key : shelf->bookShelf().dicAllGroup().keys()) {
        // Only the default group "0" may remain, since any other would be offered as a target.
        if (key != QLatin1String("0")) shelf->bookShelf().removeGroupByGroupKey(key, true);
    }
    shelve(book(QStringLiteral("独本"), QStringLiteral("某"), 1));
    showShelf();
    screen->onChangeEditStatus();
    driver.waitForAnimations();
    tapRow(0);
    pressToolbar(QStringLiteral("移动"));
    ASSERT_TRUE(driver.topAlert());
    // Asserted, because front() on an empty list would be undefined.
    ASSERT_EQ(driver.topAlert()->actions().size(), 1u);
    EXPECT_EQ(driver.topAlert()->actions().front()->title(), u"取消"_qs);
    driver.answerAlert(QStringLiteral("取消"));
}

TEST_F(ShelfScreenTest, SwipeDeleteTakesOnlyItsRowAndClearsThePlayingAudioBook)
{
    fourBooksTwoGroups();
    showShelf();
    // Taken before the deletion, while row 3 is still 雪中悍刀行, the book about to go.
    host.audioBook = screen->bookAt(3);
    screen->onChangeEditStatus();
    driver.waitForAnimations();
    // Row 0 is selected on purpose: the swipe action must delete its own row and leave the
    // selected book on the shelf.
    tapRow(0);
    // The actions are requested from the screen directly and their handlers called by hand, so no
    // swipe gesture is involved. The order is fixed: delete at 0, pin at 1.
    const auto actions =
        screen->tableViewEditActionsForRowAtIndexPath(table(), kit::IndexPath{0, 3});
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, u"删除"_qs);
    EXPECT_EQ(actions[1].title, u"置顶"_qs);
    actions[0].handler(kit::IndexPath{0, 3});
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("确定")));
    EXPECT_EQ(rowNames(), (QStringList{u"剑来"_qs, u"凡人修仙传"_qs, u"诡秘之主"_qs}));
    EXPECT_TRUE(host.audioBook.isNil());
}

TEST_F(ShelfScreenTest, PinMovesTheBookToTheTopAndUnpinMovesItBack)
{
    fourBooksTwoGroups();
    showShelf();
    // Makes the new pin later than the kStart + 1 of 剑来; the later pin goes on top.
    clock.advance(10);
    screen->tableViewEditActionsForRowAtIndexPath(table(), kit::IndexPath{0, 3})[1].handler(
        kit::IndexPath{0, 3});
    EXPECT_EQ(rowNames(),
              (QStringList{u"雪中悍刀行"_qs, u"剑来"_qs, u"凡人修仙传"_qs, u"诡秘之主"_qs}));
    EXPECT_EQ(row(0)->titleLb()->text(), u"雪中悍刀行"_qs);
    // Requested again after the pin, since the second action's title and effect depend on the
    // state of the book now in row 0.
    const auto unpin = screen->tableViewEditActionsForRowAtIndexPath(table(), kit::IndexPath{0, 0});
    EXPECT_EQ(unpin[1].title, u"取消置顶"_qs);
    unpin[1].handler(kit::IndexPath{0, 0});
    // Unpinned, the book returns to the place its number gives it, the bottom, and does not stay
    // first among the unpinned books.
    EXPECT_EQ(rowNames(),
              (QStringList{u"剑来"_qs, u"凡人修仙传"_qs, u"诡秘之主"_qs, u"雪中悍刀行"_qs}));
}

TEST_F(ShelfScreenTest, APinIsWrittenWhenTheAppQuits)
{
    fourBooksTwoGroups();
    showShelf();
    // Everything so far is on disk; the pin is the only change left.
    shelf->saveOnQuit();
    // With a change still pending from the setup, a later save would not prove that the pin alone
    // causes a write.
    ASSERT_FALSE(shelf->bookShelf().change());
    screen->tableViewEditActionsForRowAtIndexPath(table(), kit::IndexPath{0, 2})[1].handler(
        kit::IndexPath{0, 2});
    // What the app runs when it quits, with or without a trip to the background.
    saveShelfAndRecordsOnQuit(shelf.get(), *services.records);
    // Read without any wait: the quit save must have finished writing when it returns, because the
    // process ends after it.
    const fnd::Value file = fnd::plist::readFile(shelfFile());
    // A book's key is its name and author joined by an underscore.
    const fnd::Value pinned = file["0"]["items"][u"诡秘之主_乌贼"_qs];
    ASSERT_TRUE(pinned.isDict());
    EXPECT_TRUE(pinned.dict().contains("_toTop"));
}

TEST_F(ShelfScreenTest, TappingARowOpensTheBook)
{
    fourBooksTwoGroups();
    showShelf();
    tapRow(1);
    EXPECT_EQ(host.opened, (QStringList{u"凡人修仙传"_qs}));
    EXPECT_TRUE(host.openedSource.front().isEmpty());
    // This book was shelved without a reading record, so there is none to hand over when it opens.
    EXPECT_TRUE(host.openedRecords.at(0).isNil());
}

TEST_F(ShelfScreenTest, TheLastBookOpensAtTheFirstShowingWhenStillShelved)
{
    fourBooksTwoGroups();
    services.settings->setObject(true, "autoRead");
    for (const bool shelved : {true, false}) {
        // The host lives through both rounds, so the first round's opening must be cleared.
        host.opened.clear();
        // The second key matches no shelved book, and nothing may open for it even though the
        // setting is on.
        services.defaults->set("lrBookKey", shelved ? u"剑来_烽火"_qs : u"不在_书架"_qs);
        showShelf();
        // The opening is delayed: it must not happen during the showing itself, only after the
        // clock has moved on.
        EXPECT_TRUE(host.opened.isEmpty());
        clock.advance(0.3);
        if (shelved) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return !host.opened.isEmpty(); }));
        }
        // In the round where nothing should open there is no event to wait for. Running the queued
        // events gives a wrong opening the chance to show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(host.opened, shelved ? QStringList{u"剑来"_qs} : QStringList{}) << shelved;
    }
}

} // namespace

namespace {

// Stand-ins for screens of the discovery layer that are not built yet.
class FakeRightMenu : public kit::ViewController
{
    Q_OBJECT
public:
    static FakeRightMenu *create() { return last = new FakeRightMenu; }
    // The screen creates the menu itself, so this is how the test gets hold of it. The QPointer
    // turns null when the menu is destroyed and never dangles.
    static inline QPointer<FakeRightMenu> last;
};
class FakeSearch : public kit::ViewController
{
    Q_OBJECT
public:
    static FakeSearch *create() { return new FakeSearch; }
};

// Without the right menu, the search and the store (not registered here) each button says
// the version does not have it.
TEST_F(ShelfScreenTest, BarButtonsOfScreensNotBuiltShowTheNotice)
{
    showShelf();
    const auto &right = screen->navigationItem()->rightBarButtonItems();
    ASSERT_GE(right.size(), 2u);
    // The third press picks the other segment and then calls the handler, the two halves of what a
    // user's tap does.
    std::vector<std::function<void()>> presses{
        [&] { right[0]->trigger(); }, [&] { right[1]->trigger(); },
        [&] {
            screen->segmentControl()->setSelectedSegmentIndex(1);
            screen->onSegmentChange();
        }};
    for (size_t i = 0; i < presses.size(); ++i) {
        presses[i]();
        driver.waitForAnimations();
        EXPECT_EQ(driver.hudTexts(), QStringList{notSupported()}) << i;
        EXPECT_EQ(nav->viewControllers().size(), 1u) << i;
        EXPECT_EQ(screen->presentedViewController(), nullptr) << i;
        // Cleared after each press, so that the next round's exact comparison sees its own notice
        // only.
        driver.hideHuds();
    }
}

// A grid of another class than the shelf's own (the base's plain collection view) has no
// edit marks to set: edit mode comes and goes without touching it.
TEST_F(ShelfScreenTest, EditModeLeavesAGridOfAnotherClassAlone)
{
    fourBooksTwoGroups();
    showShelf();
    // The qualified call goes to the base's own version and passes by any override, which leaves a
    // plain collection view in place.
    screen->LCMJRefreshScrollConBase::setScrollViewType(1);
    ASSERT_NE(screen->collectionView(), nullptr);
    ASSERT_EQ(dynamic_cast<BookShelfCollectionView *>(screen->collectionView()), nullptr);
    // Not animated, so the state can be checked at once.
    screen->setEditing(true, false);
    EXPECT_TRUE(screen->isEditing());
    screen->setEditing(false, false);
    EXPECT_FALSE(screen->isEditing());
}

TEST_F(ShelfScreenTest, BarButtonsOpenTheRightDrawerAndSearchAndTheSegmentSpringsBack)
{
    // The registry finds controllers by name, so these strings must be the ones the screen asks
    // for.
    kit::Registry::shared().registerController<FakeRightMenu>(
        QStringLiteral("RightViewController"));
    kit::Registry::shared().registerController<FakeSearch>(QStringLiteral("BookSearchController"));
    showShelf();
    const auto &right = screen->navigationItem()->rightBarButtonItems();
    ASSERT_GE(right.size(), 2u);
    right[0]->trigger();
    driver.waitForAnimations();
    ASSERT_TRUE(FakeRightMenu::last);
    EXPECT_TRUE(kit::isDrawerShown(FakeRightMenu::last));
    // The drawer has to be gone before the next button is pressed, or it would lie over the search
    // screen.
    kit::dismissDrawer(FakeRightMenu::last, false);
    driver.waitForAnimations();
    right[1]->trigger();
    driver.waitForAnimations();
    EXPECT_TRUE(dynamic_cast<FakeSearch *>(nav->topViewController()));
    nav->popViewController(false);
    driver.waitForAnimations();

    // The segment must not stay on the second choice: after a short delay it returns to index 0,
    // so the clock is advanced before waiting.
    screen->segmentControl()->setSelectedSegmentIndex(1);
    screen->onSegmentChange();
    clock.advance(0.5);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return screen->segmentControl()->selectedSegmentIndex() == 0; }));
}

} // namespace

#include "shelf_screen_test.moc"
