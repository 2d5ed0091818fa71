// The interface style: a change reaches every controller of a window once (those beneath
// the top of a navigation stack and what is presented too), and following the desktop takes
// the palette's lightness where no portal states a preference.

#include "kit_fixture.h"

#include "platform/kit/navigation/navigation_controller.h"

#include <QApplication>
#include <QPalette>

namespace {

// Counts the style callbacks and keeps the style seen inside the last one.
class StyleScreen : public kit::ViewController
{
public:
    void traitCollectionDidChange() override
    {
        // The base class handles the change first. isDark() is read during the callback, so the
        // new style must already be in force when controllers are told.
        kit::ViewController::traitCollectionDidChange();
        ++changes;
        dark = isDark();
    }
    int changes = 0;
    bool dark = false;
};

} // namespace

TEST_F(KitTest, AStyleChangeReachesEveryControllerOnce)
{
    // Three places a change has to reach: covered in the stack, on top of it, and presented over
    // it.
    auto *below = new StyleScreen;
    auto *top = new StyleScreen;
    auto *presented = new StyleScreen;
    auto *nav = new kit::NavigationController(below);
    show(nav);
    nav->pushViewController(top, false);
    top->presentViewController(presented, false);
    driver.waitForAnimations();

    kit::Application &app = kit::Application::shared();
    app.setDarkStyle(true);
    for (StyleScreen *s : {below, top, presented}) {
        // Also shows that being pushed, shown or presented causes no call, as the counts started
        // at 0.
        EXPECT_EQ(s->changes, 1);
        EXPECT_TRUE(s->dark);
    }
    EXPECT_TRUE(app.darkStyle());
    EXPECT_TRUE(window->profile().dark);
    EXPECT_EQ(window->backgroundColor(), QColor(Qt::black));

    app.setDarkStyle(true); // no change, no call
    EXPECT_EQ(top->changes, 1);
    app.setDarkStyle(false);
    EXPECT_EQ(top->changes, 2);
    EXPECT_FALSE(top->dark);
    // The shared device profile has to follow the switch, as the window's own profile did above.
    EXPECT_FALSE(kit::DeviceProfile::current().dark);
}

TEST_F(KitTest, FollowingTheDesktopTakesThePalettesLightness)
{
    // Leaves before the palette or the style is touched, so there is nothing to restore.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a desktop portal on this bus may state its own preference";
    auto *screen = new StyleScreen;
    show(screen);
    // The palette belongs to the whole application. It is kept here and put back at the end.
    const QPalette before = QApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    // Set before following starts, so the first result does not depend on the machine's own
    // palette.
    QApplication::setPalette(light);
    kit::Application &app = kit::Application::shared();
    app.followDesktopStyle();
    driver.waitForAnimations();
    EXPECT_FALSE(app.darkStyle());

    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(32, 33, 36));
    // followDesktopStyle() is not called again: a palette change by itself has to switch the
    // style, and the switch is checked after a wait.
    QApplication::setPalette(dark);
    driver.waitForAnimations();
    EXPECT_TRUE(app.darkStyle());
    EXPECT_TRUE(screen->dark);

    QApplication::setPalette(light);
    driver.waitForAnimations();
    EXPECT_FALSE(app.darkStyle());
    QApplication::setPalette(before);
    // The application object is shared between tests, so the test leaves it with the light style.
    app.setDarkStyle(false);
}
