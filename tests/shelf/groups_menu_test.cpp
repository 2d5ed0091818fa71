// The shelf groups list ("书架分组") and the left drawer menu.

#include "shelf_fixture.h"

#include "platform/foundation/plist.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "shelf/BookShelfListVC.h"
#include "shelf/LeftViewController.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {

using fnd::Dict;

// Drives the group list and the drawer menu over a shelf with two groups, and checks what each
// action leaves in the shelf, the defaults, the shelf's file and the screens. GroupsTest fills the
// shelf and opens the list; LeftMenuTest builds on it to open the drawer and tap rows by their
// text. The last two fixtures put a menu of their own into the launch configuration for their
// whole suite and empty it afterwards. The drawer is shared by the tests, so each one that may
// open it has to dismiss it before its window goes.
class GroupsTest : public ShelfTest
{
protected:
    static inline const QString kNovels = QStringLiteral("1750000000.700000");

    // The default group with two books; "小说" with three, one of which is also in the
    // default group under the same key (another copy of the record).
    void groups()
    {
        shelf->bookShelf().addGroupByGroupKey(kNovels, QStringLiteral("小说"));
        shelve(book(QStringLiteral("甲"), QStringLiteral("某"), 1));
        Dict kept = book(QStringLiteral("乙"), QStringLiteral("某"), 2);
        // The note tells the two copies of this book apart, so that the deletion test can see
        // which one survived.
        kept.set("note", "default copy");
        shelve(kept);
        for (const char16_t *name : {u"乙", u"丙", u"丁"})
            shelve(book(QString::fromUtf16(name), QStringLiteral("某"), 3), kNovels);
    }

    // Pushes the list over the shelf screen, so that choosing a group has a shelf to go back to.
    BookShelfListVC *showList()
    {
        showShelf();
        auto *list = BookShelfListVC::create();
        nav->pushViewController(list, false);
        driver.waitForAnimations();
        return list;
    }
    static QStringList texts(kit::TableView *table)
    {
        QStringList out;
        for (int s = 0; s < table->numberOfSections(); ++s) {
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                kit::TableViewCell *cell = table->cellForRowAtIndexPath(kit::IndexPath{s, r});
                // A row without a cell still adds a null string, so positions in the result keep
                // matching the rows.
                out.append(cell ? cell->textLabel()->text() : QString());
            }
        }
        return out;
    }
    // Answers -1 for a group that does not exist, which keeps a deleted group distinct from an
    // empty one with 0 books.
    qsizetype countIn(const QString &group)
    {
        const fnd::Value items = shelf->bookShelf().itemsByGroupKey(group);
        return items.isDict() ? items.dict().size() : -1;
    }
    // Answers the name prompt, which must already be up. The events are processed between two
    // waits so that work queued by the closing prompt runs, and whatever it shows, such as the
    // prompt asked again, has settled before the next step. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void answerName(const QString &name)
    {
        ASSERT_TRUE(driver.topAlert());
        EXPECT_EQ(driver.topAlert()->title(), u"请输入新书架名称"_qs);
        driver.topAlert()->textFields().front()->setText(name);
        ASSERT_TRUE(driver.answerAlert(QStringLiteral("确定")));
        driver.waitForAnimations();
        QCoreApplication::processEvents();
        driver.waitForAnimations();
    }
};

TEST_F(GroupsTest, ListsGroupsWithCountsAndChecksTheCurrentOne)
{
    groups();
    BookShelfListVC *list = showList();
    const QStringList rows = texts(list->tableView());
    // Only the first and last rows are checked by text, so other groups between them would do no
    // harm; fewer than two rows would make the checks below meaningless.
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows.front(), u"默认书架(2本)"_qs);
    EXPECT_EQ(rows.back(), u"小说(3本)"_qs);
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, 0})->accessoryType(),
              kit::AccessoryType::Checkmark);
    EXPECT_EQ(list->tableView()
                  ->cellForRowAtIndexPath(kit::IndexPath{0, int(rows.size()) - 1})
                  ->accessoryType(),
              kit::AccessoryType::None);
    // The default group cannot be edited, and so not deleted: it is where the books of a deleted
    // group go.
    EXPECT_FALSE(list->tableViewCanEditRowAtIndexPath(list->tableView(), kit::IndexPath{0, 0}));
    EXPECT_TRUE(list->tableViewCanEditRowAtIndexPath(list->tableView(), kit::IndexPath{0, 1}));
}

TEST_F(GroupsTest, AddingNeedsEditModeAndANameThatIsNotBlank)
{
    BookShelfListVC *list = showList();
    // Counted before adding, so the checks below do not depend on how many groups the shelf starts
    // with.
    const qsizetype before = shelf->bookShelf().dicAllGroup().size();
    EXPECT_FALSE(list->addBtn()->isEnabled());
    list->editBtn()->trigger();
    EXPECT_TRUE(list->addBtn()->isEnabled());
    list->addBtn()->trigger();
    driver.waitForAnimations();
    // Spaces and a line break alone count as blank, so this answer adds no group.
    answerName(QStringLiteral(" \n "));
    // The name is asked for again.
    answerName(QStringLiteral("  收藏 "));
    // The clock moves on a second, so the two groups of the same name are not made at the same
    // moment; group keys in these tests have the form of a time in seconds.
    clock.advance(1);
    list->addBtn()->trigger();
    driver.waitForAnimations();
    answerName(QStringLiteral("收藏"));
    // Three answers but two new groups: the blank one added nothing, and a name already in use is
    // accepted.
    EXPECT_EQ(shelf->bookShelf().dicAllGroup().size(), before + 2);
    const QStringList rows = texts(list->tableView());
    // The first name was typed with spaces around it and is shown without them; new groups come
    // last.
    EXPECT_EQ(rows.mid(rows.size() - 2), (QStringList{u"收藏(0本)"_qs, u"收藏(0本)"_qs}));
    // The shelf's file may be written after the change in memory, so the test waits for it to hold
    // the new groups too.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return fnd::plist::readFile(shelfFile()).dict().size() == before + 2; }));
}

TEST_F(GroupsTest, DeletingAGroupMovesItsBooksWithoutReplacing)
{
    groups();
    BookShelfListVC *list = showList();
    list->setEditing(true, false);
    const int last = list->tableView()->numberOfRowsInSection(0) - 1;
    // Calls the table's delete handler directly, as a confirmed row deletion would; the group goes
    // only after the alert is answered.
    list->tableViewCommitEditingStyleForRowAtIndexPath(list->tableView(), kit::EditingStyle::Delete,
                                                       kit::IndexPath{0, last});
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"确定删除'小说'"_qs);
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("确定")));
    // Two books plus three make 4, not 5, because one key is in both groups.
    EXPECT_EQ(countIn(QStringLiteral("0")), 4);
    EXPECT_EQ(countIn(kNovels), -1);
    // On that shared key the default group's own copy stays, and the deleted group's copy is
    // dropped.
    EXPECT_EQ(shelf->getBookByBookKey(u"乙_某"_qs)["note"], fnd::Value("default copy"));
    EXPECT_EQ(texts(list->tableView()).front(), u"默认书架(4本)"_qs);
}

TEST_F(GroupsTest, ChoosingAGroupMakesItCurrentAndTheShelfShowsIt)
{
    groups();
    BookShelfListVC *list = showList();
    const int last = list->tableView()->numberOfRowsInSection(0) - 1;
    driver.tap(list->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, last}));
    driver.waitForAnimations();
    EXPECT_EQ(shelf->curGroupKey(), kNovels);
    // The choice is also written to the defaults, not only held by the shelf.
    EXPECT_EQ(services.defaults->value("bs_curGroupKey"), fnd::Value(kNovels));
    EXPECT_EQ(nav->topViewController(), screen);
    // The books come in the reverse of the order in which groups() shelved them.
    EXPECT_EQ(rowNames(), (QStringList{u"丁"_qs, u"丙"_qs, u"乙"_qs}));
}

class LeftMenuTest : public GroupsTest
{
protected:
    // Dismisses the drawer and lets its animation finish before the base fixture takes down the
    // rest.
    void TearDown() override
    {
        // The drawer is one for the app: it must not stay inside a window that goes.
        kit::dismissDrawer(LeftViewController::create(), false);
        driver.waitForAnimations();
        GroupsTest::TearDown();
    }
    // create() hands back the same drawer that the shelf's left button has just opened, not a new
    // one, which is why it can be expected to be shown.
    LeftViewController *openDrawer()
    {
        screen->onLeftBtnEvent();
        driver.waitForAnimations();
        LeftViewController *left = LeftViewController::create();
        EXPECT_TRUE(kit::isDrawerShown(left));
        return left;
    }
    // Taps the first row whose text matches exactly, count and mark included. It returns straight
    // after the tap, since the tap may close the drawer or change its rows. A missing row is
    // recorded as a failure, but the test goes on.
    void choose(LeftViewController *left, const QString &text)
    {
        kit::TableView *table = left->tableView();
        for (int s = 0; s < table->numberOfSections(); ++s) {
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                kit::TableViewCell *cell = table->cellForRowAtIndexPath(kit::IndexPath{s, r});
                if (cell && cell->textLabel()->text() == text) {
                    driver.tap(cell);
                    driver.waitForAnimations();
                    return;
                }
            }
        }
        ADD_FAILURE() << "no row " << text.toStdString();
    }
};

TEST_F(LeftMenuTest, GroupRowsShowCountsAndTheCurrentMark)
{
    groups();
    shelf->bookShelf().addGroupByGroupKey(QStringLiteral("1750000000.800000"),
                                          QStringLiteral("空的"));
    showShelf();
    const fnd::Array menu = LeftViewController::defaultMenu();
    ASSERT_EQ(menu.size(), 3);
    QStringList texts;
    // The groups are the second of the menu's three sections.
    for (const fnd::Value &item : menu.at(1)["cf_items"].array())
        texts.append(item["cf_title"].toString());
    EXPECT_EQ(texts.front(), u"默认书架(2本) ✓"_qs);
    EXPECT_TRUE(texts.contains(u"小说(3本)"_qs));
    // An empty group shows its bare name here, while the group list shows it with a count of 0.
    EXPECT_TRUE(texts.contains(u"空的"_qs));
    EXPECT_EQ(texts.back(), u"管理分组"_qs);
}

TEST_F(LeftMenuTest, TheStyleRowSwitchesTheShelfAndNamesTheOtherStyleNextTime)
{
    groups();
    showShelf();
    LeftViewController *left = openDrawer();
    choose(left, QStringLiteral("书封模式"));
    EXPECT_EQ(screen->scrollViewType(), 1);
    EXPECT_FALSE(kit::isDrawerShown(left));
    left = openDrawer();
    // The row names the style it would switch to, so after the first switch the reopened drawer
    // must offer the list.
    EXPECT_TRUE(GroupsTest::texts(left->tableView()).contains(u"列表模式"_qs));
}

TEST_F(LeftMenuTest, AGroupRowMakesItCurrentAndTheShelfShowsItOnClose)
{
    groups();
    showShelf();
    LeftViewController *left = openDrawer();
    // The text carries no check mark because this group is not the current one yet.
    choose(left, QStringLiteral("小说(3本)"));
    EXPECT_EQ(shelf->curGroupKey(), kNovels);
    EXPECT_FALSE(kit::isDrawerShown(left));
    EXPECT_EQ(rowNames(), (QStringList{u"丁"_qs, u"丙"_qs, u"乙"_qs}));
    // The shelf says which group it now shows, and screens opened from it go back to it.
    const auto views = screen->view()->findChildren<kit::View *>();
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](kit::View *v) {
        auto *hud = dynamic_cast<kit::Hud *>(v);
        return hud && hud->isVisible() && hud->labelText() == u"当前分组：小说"_qs;
    }));
    EXPECT_EQ(screen->title(), u"小说"_qs);
    driver.saveScreenshot(screenshotPath(QStringLiteral("shelf_group_switched.png")));
}

// Rows for screens this version has not got tell the user so and open nothing.
TEST_F(LeftMenuTest, RowsOfScreensNotBuiltShowTheNotice)
{
    groups();
    showShelf();
    for (const QString &row : {u"站点管理"_qs}) {
        LeftViewController *left = openDrawer();
        choose(left, row);
        EXPECT_FALSE(kit::isDrawerShown(left)) << row.toStdString();
        EXPECT_EQ(driver.hudTexts(), QStringList{notSupported()}) << row.toStdString();
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        // A notice left on screen would be counted among the texts of the next row tried.
        driver.hideHuds();
    }
}

// "云备份" opens the backup settings, which say nothing while no cloud drive is chosen.
TEST_F(LeftMenuTest, TheBackupRowOpensTheBackupSettings)
{
    groups();
    showShelf();
    LeftViewController *left = openDrawer();
    choose(left, u"云备份"_qs);
    EXPECT_FALSE(kit::isDrawerShown(left));
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->metaObject()->className(), QByteArray("CloudSettingVC"));
    EXPECT_EQ(nav->topViewController()->title(), u"云备份"_qs);
    // Lets background work finish first; otherwise the check for no message could pass before one
    // had time to appear.
    fnd::dispatch::waitForGlobal();
    driver.waitForAnimations();
    EXPECT_EQ(driver.hudTexts(), QStringList{});
}

// Puts a one-row menu into the launch configuration before the first test's SetUp() runs, so it is
// there from the start of each test. It is emptied after the suite, or later suites would get this
// menu instead of the default one.
class RemoteLeftMenuTest : public LeftMenuTest
{
protected:
    static void SetUpTestSuite()
    {
        // The shape is that of the default menu: an array of sections, each with its rows under
        // "cf_items".
        const fnd::Array remote{Dict{
            {"cf_items", fnd::Array{Dict{{"cf_title", "帮助"}, {"cf_selectorname", "help"}}}}}};
        launchConfig() = Dict{{"bookshelf_leftView_list", remote}};
    }
    static void TearDownTestSuite() { launchConfig() = Dict(); }
};

TEST_F(RemoteLeftMenuTest, ARemoteListReplacesTheWholeMenu)
{
    groups();
    showShelf();
    LeftViewController *left = openDrawer();
    // One row in all: none of the default rows is kept beside the remote ones.
    EXPECT_EQ(GroupsTest::texts(left->tableView()), QStringList{u"帮助"_qs});
}

// A screen the drawer presents with a back button (show type 12 and above): back returns to
// the drawer, whose screen it is, and the screen goes (closing the drawer under it used to
// leave the screen up with nothing left to close it).
class BackLeftMenuTest : public LeftMenuTest
{
protected:
    static void SetUpTestSuite()
    {
        const fnd::Array remote{
            Dict{{"cf_items", fnd::Array{Dict{{"cf_title", "足迹"},
                                              {"cf_controller_class", "ReadHistoryCon"},
                                              {"cf_controller_showtype", 12}}}}}};
        launchConfig() = Dict{{"bookshelf_leftView_list", remote}};
    }
    static void TearDownTestSuite() { launchConfig() = Dict(); }
};

TEST_F(BackLeftMenuTest, TheBackButtonOfAPresentedScreenReturnsToTheDrawer)
{
    groups();
    showShelf();
    LeftViewController *left = openDrawer();
    choose(left, QStringLiteral("足迹"));
    // A QPointer, because going back may delete the controller; it then reads as null instead of
    // dangling.
    QPointer<kit::NavigationController> wrapped =
        dynamic_cast<kit::NavigationController *>(left->presentedViewController());
    ASSERT_TRUE(wrapped);
    const auto &back = wrapped->topViewController()->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(back.size(), 1u);
    back.front()->trigger();
    driver.waitForAnimations();
    EXPECT_FALSE(left->presentedViewController());
    // Passes whether the screen was deleted, has no view loaded or is merely no longer visible.
    EXPECT_FALSE(wrapped && wrapped->viewIfLoaded() && wrapped->viewIfLoaded()->isVisible());
    EXPECT_TRUE(kit::isDrawerShown(left));
}

} // namespace
