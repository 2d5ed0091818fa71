// The right side menu: the default entries with their icons, a configured list in two
// sections, and every way an entry opens (by show type, or as an action item).

#include "../ui/ui_fixture.h"

#include "discovery/store/RightViewController.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "ui/bases/LCViewControllerBase.h"

#include <QDir>

using fnd::Array;
using fnd::Dict;

class FakeMenuTarget : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString mark READ mark WRITE setMark)
public:
    static FakeMenuTarget *create() { return ui::createScreen<FakeMenuTarget>(); }
    QString mark() const { return m_mark; }
    void setMark(const QString &v) { m_mark = v; }

private:
    QString m_mark;
};

// The names registered in SetUp all lead to the same fake, so a cast to it proves that a screen
// was routed to, but not under which name. Tests tell entries apart by mark or title.
class SideMenu : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (const char *name : {"FakeMenuTarget", "BookSearchController", "ShequHomeCon",
                                 "BookWorldHomeCon", "ShudanHomeCon", "ReadHistoryCon"})
            kit::Registry::shared().registerController<FakeMenuTarget>(QString::fromLatin1(name));
    }
    // Can be called again within a test: create() hands back the one menu, so a second call shows
    // the same object with the table it already had.
    RightViewController *openMenu()
    {
        RightViewController *menu = RightViewController::create();
        kit::DrawerConfig config;
        config.side = kit::DrawerSide::Right;
        config.width = 390.0 - 61;
        config.dimAlpha = 0.02;
        kit::presentDrawer(root, menu, config, false);
        driver.waitForAnimations();
        return menu;
    }
    // Calls the table's selection handler directly instead of sending a touch, so the row need not
    // be visible. The wait lets pushes, presentations and the drawer's closing finish before the
    // caller checks them.
    void tapRow(RightViewController *menu, int section, int row)
    {
        menu->tableViewDidSelectRowAtIndexPath(menu->tableView(), {section, row});
        driver.waitForAnimations();
    }
    // The title doubles as the parameter "mark": a tap on entry("弹出", 10) has to give a fake whose
    // mark() is "弹出".
    static Dict entry(const char *title, qint64 showType)
    {
        return Dict{{"cf_title", title},
                    {"cf_controller_class", "FakeMenuTarget"},
                    {"cf_controller_param", Dict{{"mark", title}}},
                    {"cf_controller_showtype", showType}};
    }
};

TEST_F(SideMenu, TheDefaultMenuListsTheDiscoveryScreensWithIcons)
{
    // With nothing configured the menu falls back to its built-in entries, one section of five.
    configure({});
    RightViewController *menu = openMenu();
    EXPECT_TRUE(kit::isDrawerShown(menu));
    EXPECT_EQ(RightViewController::create(), menu);
    kit::TableView *table = menu->tableView();
    ASSERT_EQ(menu->numberOfSectionsInTableView(table), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 5);
    QStringList titles;
    for (int row = 0; row < 5; ++row) {
        kit::TableViewCell *cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        titles << cell->textLabel()->text();
        EXPECT_FALSE(cell->imageView()->image().isNull()) << row;
        EXPECT_EQ(table->rectForRowAtIndexPath({0, row}).height(), 64);
    }
    // The titles were gathered row by row, so this comparison checks their order too.
    EXPECT_EQ(titles, (QStringList{"搜索", "广场", "书本分类", "精选书单", "足迹"}));
    driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/right_menu.png"));

    // The categories entry is pushed behind the drawer with its title, and the drawer goes.
    tapRow(menu, 0, 2);
    auto *home = dynamic_cast<FakeMenuTarget *>(nav->topViewController());
    ASSERT_TRUE(home);
    // The row reads "书本分类" but the screen is titled "分类": the title comes with the entry, not from
    // the row's label.
    EXPECT_EQ(home->title(), QStringLiteral("分类"));
    EXPECT_FALSE(kit::isDrawerShown(menu));
}

TEST_F(SideMenu, EntriesOpenByShowType)
{
    const Array first{entry("推入", 0), entry("弹出", 10), entry("导航", 11), entry("返回", 12),
                      entry("无", 5)};
    // This entry has no cf_controller_class, which is what sends it down the action path instead
    // of the show types.
    const Array second{
        Dict{{"cf_title", "通知"}, {"cf_opentype", 4}, {"cf_targeturl", "storeMenuTest"}}};
    configure({{"bookshelf_rightView_list",
                Array{Dict{{"cf_items", first}}, Dict{{"cf_items", second}}}}});

    RightViewController *menu = openMenu();
    ASSERT_EQ(menu->numberOfSectionsInTableView(menu->tableView()), 2);
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(1), 1);

    tapRow(menu, 0, 0);
    auto *pushed = dynamic_cast<FakeMenuTarget *>(nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->mark(), QStringLiteral("推入"));
    EXPECT_FALSE(kit::isDrawerShown(menu));
    pop();

    // The push closed the drawer, so it is shown again here. The presenting types below leave it
    // open, and their taps reuse this menu.
    menu = openMenu();
    tapRow(menu, 0, 1);
    auto *presented = dynamic_cast<FakeMenuTarget *>(menu->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->mark(), QStringLiteral("弹出"));
    EXPECT_TRUE(kit::isDrawerShown(menu));
    // Each presented screen is dismissed before the next tap, so that presentedViewController()
    // can only answer the screen of that tap.
    menu->dismissViewController(false);
    driver.waitForAnimations();

    tapRow(menu, 0, 2);
    auto *wrapped = dynamic_cast<kit::NavigationController *>(menu->presentedViewController());
    ASSERT_TRUE(wrapped);
    // Type 11 presents a navigation controller, so the fake is one level down, as its top screen.
    EXPECT_EQ(dynamic_cast<FakeMenuTarget *>(wrapped->topViewController())->mark(),
              QStringLiteral("导航"));
    menu->dismissViewController(false);
    driver.waitForAnimations();

    // The back button of type 12 returns to the menu.
    tapRow(menu, 0, 3);
    wrapped = dynamic_cast<kit::NavigationController *>(menu->presentedViewController());
    ASSERT_TRUE(wrapped);
    const auto &left = wrapped->topViewController()->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 1u);
    kit::BarButtonItem *back = left.front();
    // It reads as any way back does: the chevron and "返回" (no screen below it).
    auto *shown = dynamic_cast<kit::Button *>(back->view());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->currentTitle(), QStringLiteral("返回"));
    EXPECT_FALSE(shown->currentImage().isNull());
    back->trigger();
    driver.waitForAnimations();
    EXPECT_FALSE(menu->presentedViewController());
    EXPECT_TRUE(kit::isDrawerShown(menu));

    // Show types 1 to 9 open nothing.
    tapRow(menu, 0, 4);
    EXPECT_FALSE(menu->presentedViewController());
    // The screen pushed by the first tap was popped, so root on top means this tap pushed nothing
    // either.
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(kit::isDrawerShown(menu));

    // An entry without a screen runs as an action item, and the drawer closes.
    QObject observer;
    int posted = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("storeMenuTest"), &observer, [&](const fnd::Notification &) { ++posted; });
    // Section 1, row 0 is the action entry; its cf_targeturl is the name of the notification it
    // posts.
    tapRow(menu, 1, 0);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(kit::isDrawerShown(menu));
    // The handler writes to a local counter while the center is shared, so it must be gone before
    // the test returns.
    fnd::NotificationCenter::defaultCenter().removeObservers(&observer);
}

// Compares cell pointers across a close and a reopening with the configuration left alone; a cell
// with equal text but another address would fail.
TEST_F(SideMenu, AnUnchangedListDoesNotReloadTheTable)
{
    configure({});
    RightViewController *menu = openMenu();
    kit::TableViewCell *cell = menu->tableView()->cellForRowAtIndexPath({0, 0});
    kit::dismissDrawer(menu, false);
    driver.waitForAnimations();
    menu = openMenu();
    // The same cell still stands for the row: nothing was reloaded.
    EXPECT_EQ(menu->tableView()->cellForRowAtIndexPath({0, 0}), cell);
    kit::dismissDrawer(menu, false);
    driver.waitForAnimations();
}

#include "side_menu_test.moc"
