/*
 * Checks the settings bar that creator() builds for a reader: its size on different devices, the
 * marked theme, the tags its buttons report and the dimming by its slider. A bar takes screen size
 * and theme when it is created, so the tests set the device profile or theme first and build a new
 * one after each change. Both are shared by the whole process and are put back afterwards. A panel
 * that is not added to the reader's view is deleted by the test.
 */
#include "chrome_fixture.h"

#include "platform/foundation/json.h"
#include "reader/typesetting/ThemeManager.h"

namespace {

fnd::Value themeFixture()
{
    QFile f(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/textReaderTheme.json"));
    f.open(QIODevice::ReadOnly);
    return fnd::json::parse(f.readAll());
}

} // namespace

class PanelTest : public ChromeTest
{
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        AppConfig::sharedInstance().setBaseConfig(
            fnd::Dict{{QStringLiteral("textReaderTheme"), themeFixture()}});
        ThemeManager::sharedInstance().setDarkModel(false);
        // The theme whose button the mark test expects to find selected.
        ThemeManager::sharedInstance().setCurThemeId(201);
    }
    void TearDown() override
    {
        // The scale test leaves another device profile current; without this, later tests would
        // lay out for that screen.
        kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
        ChromeTest::TearDown();
    }
};

// Drawn at 320 points and scaled to the screen's short side; 1.2 on any pad.
TEST_F(PanelTest, ScalesForTheScreen)
{
    RecordingReader *reader = openRecording(shelvedBook());
    struct Case
    {
        kit::DeviceProfile profile;
        double scale;
        // Height in the 320-point drawing, before scaling.
        double height;
    };
    kit::DeviceProfile narrow = kit::DeviceProfile::phone();
    narrow.size = QSizeF(320, 568); // no notch
    kit::DeviceProfile medium = kit::DeviceProfile::phone();
    medium.size = QSizeF(375, 812);
    kit::DeviceProfile pad = kit::DeviceProfile::pad();
    // For the 375 by 812 phone the scale is 375 / 320 = 1.171875, so the panel is 375 wide and 300
    // * 1.171875 = 351.5625 high. On the pad it is 320 * 1.2 = 384 wide, not the width of the
    // screen.
    for (const Case &c :
         {Case{medium, 375.0 / 320, 300}, Case{narrow, 1.0, 268}, Case{pad, 1.2, 268}}) {
        kit::DeviceProfile::setCurrent(c.profile);
        kit::View *panel = creator().createTextReaderSettingBar(reader);
        EXPECT_DOUBLE_EQ(creator().textReaderSettingViewScale(), c.scale);
        // Drawn at 320 points, scaled as a whole: every frame and font grows with it.
        EXPECT_DOUBLE_EQ(panel->bounds().width(), 320 * c.scale);
        EXPECT_DOUBLE_EQ(panel->bounds().height(), c.height * c.scale);
        EXPECT_DOUBLE_EQ(panel->viewWithTag(15)->frame().top(), 223 * c.scale);
        EXPECT_DOUBLE_EQ(panel->viewWithTag(16)->center().y(), 31.5 * c.scale);
        EXPECT_DOUBLE_EQ(
            dynamic_cast<kit::Button *>(panel->viewWithTag(17))->titleFont().pointSizeF(),
            kit::systemFont(21 * c.scale, true).pointSizeF());
        EXPECT_DOUBLE_EQ(panel->center().x(), c.profile.size.width() / 2);
        // A new panel waits just below the screen: its centre lies half its height under the lower
        // edge, so its top touches that edge. On the 375 by 812 phone that is 812 + 175.78125.
        EXPECT_DOUBLE_EQ(panel->center().y(), c.profile.size.height() + c.height * c.scale / 2);
        delete panel;
    }
}

TEST_F(PanelTest, MarksTheCurrentThemeUnlessNightMode)
{
    RecordingReader *reader = openRecording(shelvedBook());
    kit::View *panel = creator().createTextReaderSettingBar(reader);
    EXPECT_TRUE(dynamic_cast<kit::Button *>(panel->viewWithTag(201))->isSelected());
    EXPECT_FALSE(dynamic_cast<kit::Button *>(panel->viewWithTag(200))->isSelected());
    delete panel;

    ThemeManager::sharedInstance().setDarkModel(true);
    panel = creator().createTextReaderSettingBar(reader);
    // Theme 201 was never deselected, yet in night mode none of the four buttons may be marked.
    for (int id : {200, 101, 201, 103})
        EXPECT_FALSE(dynamic_cast<kit::Button *>(panel->viewWithTag(id))->isSelected()) << id;
    delete panel;
    ThemeManager::sharedInstance().setDarkModel(false);
}

// The panel in its place over the reader, with every button reporting its tag, and the
// brightness slider dimming the reader directly.
TEST_F(PanelTest, ButtonsBrightnessAndScreenshot)
{
    RecordingReader *reader = openRecording(shelvedBook());
    kit::View *panel = creator().createTextReaderSettingBar(reader);
    reader->view()->addSubview(panel);
    const double h = panel->bounds().height();
    // Moves the panel up from its waiting place until its lower edge meets that of the screen, so
    // that taps and the screenshot reach it.
    panel->setCenter(
        QPointF(panel->center().x(), kit::DeviceProfile::current().size.height() - h / 2));
    driver.waitForAnimations();
    EXPECT_EQ(dynamic_cast<kit::Button *>(panel->viewWithTag(17))->title(),
              QString::number(
                  LCSettingManager::sharedInstance().integerForKey(QStringLiteral("tr_fontSize"))));
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("settings_panel.png"))));

    // Serves both as the order of the taps and as the expected record, so a missing, doubled or
    // swapped report fails. The slider's tag 15 is left out because it does not report to the
    // reader.
    const std::vector<int> tags{16, 17, 18, 19, 20, 21, 22, 200, 101, 201, 103};
    for (int tag : tags)
        driver.tap(panel->viewWithTag(tag));
    EXPECT_EQ(reader->tags, tags);

    auto *slider = dynamic_cast<kit::Slider *>(panel->viewWithTag(15));
    ASSERT_NE(slider, nullptr);
    // Both ends lie 2 points inside the slider and are converted from its own coordinates for the
    // driver.
    const QPointF right = slider->convertPoint(QPointF(slider->bounds().width() - 2, 22), nullptr);
    const QPointF left = slider->convertPoint(QPointF(2, 22), nullptr);
    driver.drag(right, left);
    EXPECT_LT(creator().brightness(), 0.1);
    ASSERT_NE(creator().dimmingView(), nullptr);
    EXPECT_EQ(creator().dimmingView()->superview(), reader->view());
    // Brightness and the overlay's alpha run against each other: near 0 brightness the overlay is
    // at its most opaque.
    EXPECT_GT(creator().dimmingView()->alpha(), 0.6);
    EXPECT_TRUE(reader->tags == tags); // the reader is not involved
    creator().setBrightness(1);
    // At full brightness the overlay is hidden but still exists, so the pointer can be read here.
    EXPECT_TRUE(creator().dimmingView()->hidden());
}

// A fresh install: no theme list in the configuration, the app's own themes fill the row.
TEST_F(PanelTest, AFreshInstallShowsTheAppsOwnThemes)
{
    // Replaces the theme list that SetUp installed, and must come before the panel is built from
    // it.
    AppConfig::sharedInstance().setBaseConfig(fnd::Dict());
    ThemeManager::sharedInstance().setCurThemeId(200);
    RecordingReader *reader = openRecording(shelvedBook());
    kit::View *panel = creator().createTextReaderSettingBar(reader);
    reader->view()->addSubview(panel);
    const double h = panel->bounds().height();
    panel->setCenter(
        QPointF(panel->center().x(), kit::DeviceProfile::current().size.height() - h / 2));
    driver.waitForAnimations();
    for (int id : {200, 101, 201, 103})
        ASSERT_NE(dynamic_cast<kit::Button *>(panel->viewWithTag(id)), nullptr) << id;
    EXPECT_TRUE(dynamic_cast<kit::Button *>(panel->viewWithTag(200))->isSelected());
    ASSERT_TRUE(
        driver.saveScreenshot(screenshotPath(QStringLiteral("settings_panel_fresh_install.png"))));
    // Night mode has a dark page to show.
    ThemeManager::sharedInstance().setDarkModel(true);
    const QColor night = LCCommonTool::sharedInstance().colorWithRgbString(
        ThemeManager::sharedInstance().curTheme().value(QStringLiteral("bg")).toString(), false);
    // QColor lightness runs from 0 to 255, so under 60 is less than a quarter of the range.
    EXPECT_LT(night.lightness(), 60);
    ThemeManager::sharedInstance().setDarkModel(false);
}
