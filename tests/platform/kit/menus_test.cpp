/*
 * Opens side drawers, popover menus and a label with links over a small navigation stack, then
 * taps them through the fixture's driver. SetUp puts a home screen inside a navigation controller,
 * and the tests open their drawers and menus from it. Frames are converted to window coordinates
 * before they are compared, because taps are given in those too. Drawer menus write their life
 * cycle calls to a log the test passes in. Ownership decides what closing a drawer does: a menu
 * without a parent is deleted, one with a parent can be shown again.
 */
#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/views/image.h"
#include "platform/kit/controls/link_label.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover_menu.h"

#include <QDir>
#include <QFontMetrics>

namespace {

// Makes the folder on each call, so a test can save a picture without any set-up of its own.
// mkpath also succeeds when the folder is already there.
QString shotDir()
{
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/menus");
    QDir().mkpath(dir);
    return dir;
}

class MenusTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        home = new kit::ViewController;
        home->setTitle(QStringLiteral("书架"));
        nav = new kit::NavigationController(home);
        show(nav);
        home->view()->setBackgroundColor(Qt::white);
        auto *label = new kit::Label(QRectF(20, 120, 350, 40), home->view());
        label->setText(QStringLiteral("书架上的书"));
    }
    // The screen gets no parent here, so each test chooses: leave it unowned and it goes when its
    // drawer closes, or give it a parent to keep it.
    kit::ViewController *makeMenu(QStringList *log)
    {
        auto *menu = new LogScreen(QStringLiteral("menu"), log);
        menu->view()->setBackgroundColor(QColor(38, 38, 40));
        const QStringList entries = {QStringLiteral("搜索"), QStringLiteral("书单"),
                                     QStringLiteral("阅读历史")};
        for (int i = 0; i < entries.size(); ++i) {
            auto *row = new kit::Label(QRectF(24, 100 + i * 56, 200, 44), menu->view());
            row->setText(entries[i]);
            row->setTextColor(Qt::white);
        }
        return menu;
    }

    kit::ViewController *home = nullptr;
    kit::NavigationController *nav = nullptr;
};

TEST_F(MenusTest, DrawerSlidesInFromEitherSideAndATapOnTheDimmedScreenClosesIt)
{
    // Each side gets a fresh log and a fresh menu, because the first menu is gone by the end of
    // its round.
    for (kit::DrawerSide side : {kit::DrawerSide::Left, kit::DrawerSide::Right}) {
        QStringList log;
        // A QPointer turns null when its object is deleted, which is how the checks below can ask
        // about a menu that may no longer exist.
        QPointer<kit::ViewController> menu = makeMenu(&log);
        kit::DrawerConfig config;
        config.side = side;
        kit::presentDrawer(home, menu, config, true);
        driver.waitForAnimations();
        ASSERT_TRUE(kit::isDrawerShown(menu));
        const QRectF frame = menu->view()->convertRect(menu->view()->bounds(), window.get());
        // The config sets no width, so 300 is the default. In the 390 point window a right drawer
        // therefore starts at 90.
        EXPECT_EQ(frame.width(), 300);
        EXPECT_EQ(frame.left(), side == kit::DrawerSide::Left ? 0 : 390 - 300);
        if (side == kit::DrawerSide::Right)
            driver.saveScreenshot(shotDir() + QStringLiteral("/drawer_open.png"));
        // The dimmed part of the screen, outside the drawer.
        driver.tapAt(QPointF(side == kit::DrawerSide::Left ? 360 : 30, 400));
        driver.advanceClock(0.5);
        driver.waitForAnimations();
        // The whole log is compared, so a callback that is repeated, missing or out of order fails
        // as well.
        EXPECT_EQ(log, QStringList({"menu viewDidLoad", "menu viewWillAppear", "menu viewDidAppear",
                                    "menu viewWillDisappear", "menu viewDidDisappear"}));
        // The menu may already be deleted here, so the pointer is tested before the drawer is
        // asked about it.
        EXPECT_FALSE(menu && kit::isDrawerShown(menu));
        driver.waitForAnimations();
        EXPECT_TRUE(menu.isNull()) << "a drawer without an owner is let go when it closes";
    }
}

// A drawer keeps its width in a wider window, at the side it came from, and is never wider
// than a narrow one.
TEST_F(MenusTest, DrawerKeepsItsWidthWhateverTheWindowsWidth)
{
    QStringList log;
    QPointer<kit::ViewController> menu = makeMenu(&log);
    // The parent keeps the menu alive independently of the drawer.
    menu->setParent(home);
    kit::presentDrawer(home, menu, {kit::DrawerSide::Right, 329}, false);
    // One open drawer goes through all three widths in turn. At 1200 its left edge is 871, at 390
    // it is 61, and at 300 the asked 329 no longer fits, so it fills the window from 0.
    const struct
    {
        double windowWidth, left, width;
    } cases[] = {{1200, 1200 - 329, 329}, {390, 390 - 329, 329}, {300, 0, 300}};
    for (const auto &c : cases) {
        window->transitionToSize(QSizeF(c.windowWidth, 844));
        driver.waitForAnimations();
        const QRectF frame = menu->view()->convertRect(menu->view()->bounds(), window.get());
        EXPECT_EQ(frame.width(), c.width) << c.windowWidth;
        EXPECT_EQ(frame.left(), c.left) << c.windowWidth;
    }
}

TEST_F(MenusTest, DrawerPushesOntoTheOpenersStackAndPresentsOverItself)
{
    QStringList log;
    auto *menu = makeMenu(&log);
    menu->setParent(home); // kept, as a shared menu would be
    kit::presentDrawer(home, menu, {kit::DrawerSide::Right}, false);
    auto *search = new kit::ViewController;
    search->setTitle(QStringLiteral("搜索"));
    // A push made from the drawer lands on the navigation stack of the screen that opened it and
    // closes the drawer.
    kit::drawerPushViewController(menu, search);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), search);
    EXPECT_FALSE(kit::isDrawerShown(menu));

    // The same menu is shown a second time, now from the new top screen. This works only because
    // its parent kept it when the drawer closed.
    kit::presentDrawer(search, menu, {kit::DrawerSide::Right}, false);
    auto *history = new kit::ViewController;
    // Presenting differs from pushing: the new screen goes over the menu itself, and the drawer
    // stays open beneath it.
    kit::drawerPresentViewController(menu, history, false);
    driver.waitForAnimations();
    EXPECT_EQ(menu->presentedViewController(), history);
    EXPECT_TRUE(kit::isDrawerShown(menu));
}

TEST_F(MenusTest, PopoverMenuChoosesARowOrClosesOnATapOutside)
{
    auto *anchor = new kit::Button(kit::Button::System, home->view());
    anchor->setFrame(QRectF(300, 100, 80, 44));
    anchor->setTitle(QStringLiteral("翻页"));
    const QStringList titles = {QStringLiteral("仿真"), QStringLiteral("平移"),
                                QStringLiteral("上下"), QStringLiteral("滚动")};
    // One icon for each title; the empty image stands for a row without one.
    const std::vector<QImage> icons = {kit::iconImage(kit::icons::BookOpen, 18, Qt::white),
                                       kit::iconImage(kit::icons::Export, 18, Qt::white), QImage(),
                                       kit::iconImage(kit::icons::Refresh, 18, Qt::white)};
    int chosen = -1;
    bool dismissed = false;
    kit::View *panel = kit::PopoverMenu::showForSender(
        anchor, titles, icons, [&](int i) { chosen = i; }, [&] { dismissed = true; }, {180, 44});
    ASSERT_TRUE(panel);
    const QRectF frame = panel->convertRect(panel->bounds(), window.get());
    EXPECT_GE(frame.top(), 144) << "under its anchor";
    // The anchor is centred at x 340, so a panel 180 wide centred under it would reach 430. It has
    // to be moved left to stay inside the window.
    EXPECT_LE(frame.right(), 390);
    driver.saveScreenshot(shotDir() + QStringLiteral("/popover_menu.png"));
    // Rows start 8 points below the panel's top and are 44 high, so one and a half rows further
    // down is the middle of the second row, index 1.
    driver.tapAt(QPointF(frame.center().x(), frame.top() + 8 + 44 * 1.5));
    // Checked before any wait: the choice is reported by the tap itself, not at the end of the
    // closing animation. Choosing a row does not count as dismissing.
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(dismissed);
    driver.waitForAnimations();
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);

    kit::PopoverMenu::showForSender(
        anchor, titles, icons, [&](int i) { chosen = i; }, [&] { dismissed = true; });
    driver.tapAt(QPointF(40, 700));
    driver.advanceClock(0.5);
    EXPECT_TRUE(dismissed);
    // Still the value from the first menu, so the tap outside reported no row.
    EXPECT_EQ(chosen, 1);
}

// A title is drawn whole, its last character included, when the row leaves it the width the
// title takes: the menu widens past the asked width for it, and never past the window.
TEST_F(MenusTest, PopoverMenuWidensToItsLongestTitleWithinTheWindow)
{
    auto *anchor = new kit::Button(kit::Button::System, home->view());
    anchor->setFrame(QRectF(120, 700, 60, 44));
    // Has to be the font the rows are drawn with, or the widths measured below say nothing about
    // the menu.
    const QFontMetrics metrics(kit::systemFont(15));
    struct Case
    {
        const char *name;
        QStringList titles;
        std::vector<QImage> icons;
        double asked;
        bool whole;
    };
    const QImage icon = kit::iconImage(kit::icons::BookOpen, 18, Qt::white);
    const Case cases[] = {
        {"short titles keep the asked width", {u"仿真"_qs, u"平移"_qs}, {}, 180, true},
        {"a marked long title",
         {u"普通模式(左右无间隔)"_qs, u"   日漫模式(右左有间隔)✓"_qs},
         {},
         180,
         true},
        {"a long title beside an icon", {u"后面全部章节一起缓存到本机"_qs}, {icon}, 120, true},
        {"a title wider than the window", {QString(40, QChar(u'字'))}, {}, 120, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kit::View *panel =
            kit::PopoverMenu::showForSender(anchor, c.titles, c.icons, {}, {}, {c.asked, 44});
        ASSERT_TRUE(panel);
        const QRectF frame = panel->convertRect(panel->bounds(), window.get());
        EXPECT_GE(frame.width(), c.asked);
        EXPECT_GE(frame.left(), 8);
        EXPECT_LE(frame.right(), 390 - 8);
        // The row's title area: after the margin and the icon column, before the right margin.
        const double iconPart = c.icons.empty() ? 0 : 18 + 10;
        // A 180 point panel leaves 156 for a title without icons and 128 with them. Rounding down
        // keeps the check from assuming more room than the row has. elidedText returns its input
        // unchanged when it fits, so equality means the title is drawn whole.
        const int room = int(frame.width() - 14 - iconPart - 10);
        for (const QString &title : c.titles)
            EXPECT_EQ(metrics.elidedText(title, Qt::ElideRight, room) == title, c.whole)
                << title.toStdString();
        // The picture's number is the case's place in the array. The subtraction works because the
        // loop variable is a reference into that array, not a copy.
        driver.saveScreenshot(shotDir() +
                              QStringLiteral("/popover_menu_width_%1.png").arg(&c - cases));
        // Closed before the next case, which opens its menu from the same anchor.
        kit::PopoverMenu::dismiss();
        driver.waitForAnimations();
    }
}

TEST_F(MenusTest, LinkedLabelCallsBackForTheTappedLink)
{
    auto *label = new kit::LinkLabel(QRectF(15, 200, 360, 200), home->view());
    label->setFont(kit::systemFont(16));
    label->setLineSpacing(12);
    const QString text = QStringLiteral("读完《三体》再读《活着》，两本都好。");
    QTextLayout::FormatRange bold;
    bold.start = text.indexOf(QStringLiteral("两本"));
    bold.length = 2;
    bold.format.setFontWeight(QFont::Bold);
    // The text goes in before the links, since their ranges are checked against it.
    label->setAttributedText(text, {bold});
    label->linkUnderlined = false;
    const int first = text.indexOf(QStringLiteral("《三体》"));
    const int second = text.indexOf(QStringLiteral("《活着》"));
    label->addLink(QStringLiteral("locallinkSearchBook://%E4%B8%89%E4%BD%93"), first, 4);
    // Handed back as given: a URL parser would lowercase the part after "://".
    label->addLink(QStringLiteral("locallinkSearchBook://Huo%20Zhe"), second, 4);
    // The text has 18 characters, so a range of 5 starting at 17 would end at 22.
    label->addLink(QStringLiteral("x://out-of-range"), text.size() - 1, 5);
    EXPECT_EQ(label->links().size(), 2u) << "a range past the text is refused";
    QStringList tapped;
    label->onLinkTapped = [&](const QString &address) { tapped << address; };
    // Each character is about 16 points wide; the first link starts at the third.
    driver.tapAt(QPointF(15 + 16 * 3.5, 210));
    driver.advanceClock(0.5);
    driver.tapAt(QPointF(15 + 16 * 0.5, 210));
    driver.advanceClock(0.5);
    driver.tapAt(QPointF(15 + 16 * 9.5, 210));
    driver.advanceClock(0.5);
    ASSERT_EQ(tapped.size(), 2) << "the tap between the links found none";
    EXPECT_EQ(tapped[0], QStringLiteral("locallinkSearchBook://%E4%B8%89%E4%BD%93"));
    EXPECT_EQ(tapped[1], QStringLiteral("locallinkSearchBook://Huo%20Zhe"));
    // At 360 points the 18 characters of about 16 points fit on one line; at 100 they have to
    // wrap, so the label grows taller.
    EXPECT_GT(label->sizeThatFits(QSizeF(100, 1000)).height(),
              label->sizeThatFits(QSizeF(360, 1000)).height());
    // A line break starts a new line.
    kit::LinkLabel lines;
    lines.setText(QStringLiteral("标题正文"));
    const double one = lines.sizeThatFits(QSizeF(360, 1000)).height();
    lines.setText(QStringLiteral("标题\n正文"));
    // Both texts have the same four characters, so the extra height can come only from the line
    // break. The factor of 1.5 leaves room for spacing that differs between one line and two.
    EXPECT_GT(lines.sizeThatFits(QSizeF(360, 1000)).height(), one * 1.5);
    driver.saveScreenshot(shotDir() + QStringLiteral("/linked_label.png"));
}

} // namespace
