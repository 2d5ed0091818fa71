/*
 * Checks the edit menu and the loupe over a real window, driven by simulated taps and measured in
 * window coordinates. Menu handlers append to a local list, so the test can tell which item ran
 * and that the menu closed afterwards. Both tests also save a screenshot, which nothing compares.
 */
#include "kit_fixture.h"

#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/edit_menu.h"

#include <QDir>

namespace {

class EditMenuTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        screen = new kit::ViewController;
        show(screen);
        // A white ground leaves the label's glyphs as the dark pixels that the loupe test counts.
        screen->view()->setBackgroundColor(Qt::white);
        text = new kit::Label(QRectF(20, 300, 350, 40), screen->view());
        text->setText(QStringLiteral("天地玄黄，宇宙洪荒。"));
    }
    kit::ViewController *screen = nullptr;
    kit::Label *text = nullptr;
};

TEST_F(EditMenuTest, CopyAndCustomItemsOverTheSelection)
{
    QStringList ran;
    // Given in the label's coordinates. The label sits at (20, 300), so in the window this covers
    // x 20 to 180 and y 300 to 340.
    const QRectF selection(0, 0, 160, 40);
    kit::EditMenu::showMenu(
        selection, text,
        {kit::EditMenu::copyItem(QStringLiteral("天地玄黄"), [&] { ran << "copied"; }),
         {QStringLiteral("朗读"), [&] { ran << "speak"; }},
         {QStringLiteral("搜索"), [&] { ran << "search"; }}},
        false);
    ASSERT_TRUE(kit::EditMenu::isMenuVisible());
    const kit::View *bar = kit::EditMenu::menuView();
    const QRectF frame = bar->convertRect(bar->bounds(), window.get());
    EXPECT_LE(frame.bottom(), 300) << "above the selection";
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/menus");
    QDir().mkpath(dir);
    driver.saveScreenshot(dir + QStringLiteral("/edit_menu.png"));
    // The first item is copy.
    driver.tapAt(QPointF(frame.left() + 20, frame.top() + 18));
    driver.waitForAnimations();
    EXPECT_EQ(ran, QStringList({"copied"}));
    EXPECT_EQ(kit::Pasteboard::general().string(), QStringLiteral("天地玄黄"));
    EXPECT_FALSE(kit::EditMenu::isMenuVisible());

    // Near the top there is no room above: the menu points up from below.
    kit::EditMenu::showMenu(QRectF(20, 10, 100, 30), screen->view(),
                            {{QStringLiteral("过滤"), [&] { ran << "filter"; }}}, false);
    const kit::View *low = kit::EditMenu::menuView();
    // The anchor ends at y 10 + 30 = 40, so a menu placed below it starts at 40 or lower.
    EXPECT_GE(low->convertRect(low->bounds(), window.get()).top(), 40);
    kit::EditMenu::hideMenu(false);
    EXPECT_FALSE(kit::EditMenu::isMenuVisible());
}

TEST_F(EditMenuTest, LoupeFloatsAboveTheFingerAndMagnifies)
{
    auto *loupe = new kit::LoupeView(screen->view(), screen->view());
    loupe->setTouchPoint(QPointF(60, 320));
    EXPECT_EQ(loupe->center(), QPointF(60, 320 - kit::LoupeView::kCenterOffsetY));
    const QImage shot = loupe->snapshot(true);
    // Text under the finger shows dark in the middle band of the loupe.
    int dark = 0;
    // The touch at y 320 is halfway down the label (300 to 340), so the image's middle row should
    // cross its glyphs.
    for (int x = 0; x < shot.width(); ++x)
        dark += qGray(shot.pixel(x, shot.height() / 2)) < 100;
    EXPECT_GT(dark, 0);
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/menus");
    QDir().mkpath(dir);
    driver.saveScreenshot(dir + QStringLiteral("/loupe.png"));
}

} // namespace
