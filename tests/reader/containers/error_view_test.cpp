/*
 * Puts the chapter error panel in a real window and checks its layout, how its button taps reach a
 * delegate, and the image its buttons share. The fixture builds a phone-sized window with one root
 * controller, and the tests create panels in that controller's view. Taps go through the driver to
 * a button found by its tag; the panel hands that button to its delegate, whose recorded tags are
 * then compared. The button image sits in a shared cache that outlives a panel, so the test that
 * reads it empties its entry first.
 */
#include "reader/containers/ReadErrorView.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/clock.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/navigation/view_controller.h"
#include "platform/kit/application/window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Receiver : public QObject, public ReadErrorViewDelegate
{
public:
    void readErrorViewDelegateBtnEvent(kit::Button *button) override
    {
        tags.push_back(button->tag());
    }
    std::vector<int> tags;
};

// Looks at direct subviews only. The first one with the tag decides: if it is not a button, the
// cast gives null.
kit::Button *buttonWithTag(kit::View *view, int tag)
{
    for (kit::View *sub : view->subviews())
        if (sub->tag() == tag) return dynamic_cast<kit::Button *>(sub);
    return nullptr;
}

class ErrorViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kit::setAnimationsEnabled(false);
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        root = new kit::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.waitForAnimations();
    }
    void TearDown() override { window.reset(); }

    fnd::ManualClock clock;
    // Declared after the clock it points to, so it is destroyed first and never refers to a dead
    // clock.
    fnd::ScopedClock scopedClock{&clock};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::Driver driver;
};

} // namespace

TEST_F(ErrorViewTest, PanelLayoutAndButtonsInOrder)
{
    kit::View *parent = root->view();
    ReadErrorView *panel = ReadErrorView::create(parent);
    EXPECT_EQ(panel->superview(), parent);
    // Laid out about a 200 x 200 panel centred in the parent: the label's centre 120 above
    // the panel's centre, each button 60 below the one before. The frame holds the label too.
    const QPointF centre = parent->bounds().center();
    // The label is 40 high and centred 120 above the centre, so it spans 140 to 100 above it.
    // Joined to the 200 x 200 panel, that gives a top at centre - 140 and a height of 240.
    EXPECT_EQ(panel->frame(), QRectF(centre.x() - 100, centre.y() - 140, 200, 240));
    EXPECT_EQ(panel->titleLb()->frame(), QRectF(0, 0, 200, 40));
    const QString titles[] = {QStringLiteral("重试"), QStringLiteral("换源"),
                              QStringLiteral("返回")};
    for (int i = 0; i < 3; ++i) {
        kit::Button *button = buttonWithTag(panel, 101 + i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->title(), titles[i]);
        EXPECT_EQ(button->frame(), QRectF(0, 60 + 60 * i, 200, 40));
    }
    panel->titleLb()->setText(
        QStringLiteral("网络不给力，章节加载失败了，请稍后重试或者换一个书源看看"));
    ASSERT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/read_error_view.png")));
}

TEST_F(ErrorViewTest, TapsReachALiveDelegateOnly)
{
    ReadErrorView *panel = ReadErrorView::create(root->view());
    auto receiver = std::make_unique<Receiver>();
    panel->setDelegate(receiver.get());
    // Tapped out of layout order, so the recorded list shows that each tag comes from the button
    // tapped and not from its position.
    driver.tap(buttonWithTag(panel, 102));
    driver.tap(buttonWithTag(panel, 103));
    driver.tap(buttonWithTag(panel, 101));
    EXPECT_EQ(receiver->tags, (std::vector<int>{102, 103, 101}));
    receiver.reset();
    EXPECT_EQ(panel->delegate(), nullptr);
    driver.tap(buttonWithTag(panel, 101)); // the delegate has gone: nothing happens
}

TEST_F(ErrorViewTest, EveryPanelSharesOneButtonImage)
{
    LCCommonTool::sharedInstance().clearCacheByType(QString(),
                                                    QStringLiteral("readErrorViewBtnImg"), 0);
    ReadErrorView *a = ReadErrorView::create(root->view());
    const QImage cached = kit::imageOf(LCCommonTool::sharedInstance().getCacheByType(
        QString(), QStringLiteral("readErrorViewBtnImg")));
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached.deviceIndependentSize(), QSizeF(200, 40));
    // The second panel must not draw the image afresh. Copies of a QImage keep its cacheKey, while
    // a newly drawn image gets another, so equal keys mean the same image.
    ReadErrorView *b = ReadErrorView::create(root->view());
    EXPECT_EQ(ReadErrorView::buttonImage().cacheKey(), cached.cacheKey());
    const QImage shot = a->snapshot(false, 1);
    const QRgb fill = shot.pixel(100, 80); // inside the first button, off its title
    EXPECT_EQ(qRed(fill), 252);
    EXPECT_EQ(qGreen(fill), 148);
    EXPECT_EQ(qBlue(fill), 38);
    Q_UNUSED(b);
}
