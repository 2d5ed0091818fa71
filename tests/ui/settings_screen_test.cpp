// The general settings screen from the bundled definition over the real settings store:
// switching, choosing, the text alert, the editor's refusal, defaults leaving the store,
// and a stored value outside a changed choice list surviving its row.

#include "ui_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/controls/text_input.h"
#include "ui/keyvalue/LCSettingVCBase.h"
#include "ui/widgets/LCAdaptionControls.h"

#include <QDir>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// Runs the screen with an empty remote configuration, so that its content comes from the bundled
// definition. The tests read settings(), which also answers defaults, beside defaults(), which
// holds only what was stored; comparing the two shows whether a value is really saved.
class SettingsScreen : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
    }
    LCSettingVCBase *openSettings()
    {
        LCSettingVCBase *screen = LCSettingVCBase::create();
        push(screen);
        return screen;
    }
    // Fetched anew for each check, because a row may be redrawn after its value changes.
    kit::TableViewCell *cell(LCSettingVCBase *screen, int section, int row)
    {
        return screen->tableView()->cellForRowAtIndexPath({section, row});
    }
    LCSettingManager &settings() { return *services->settings; }
    fnd::UserDefaults &defaults() { return *services->defaults; }
};

TEST_F(SettingsScreen, BuiltFromTheBundledDefinition)
{
    LCSettingVCBase *screen = openSettings();
    EXPECT_EQ(screen->title(), u"设置");
    EXPECT_EQ(screen->fileName(), u"dir_res/plist_setting.plist");
    kit::TableView *table = screen->tableView();
    // Asserted, since the checks after it use section numbers up to 2.
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 0), u"书架");
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(table, 2), u"高级");
    // Every item of the definition has a record in the key table.
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            // An item here is the name of a key. A key without a record in dicKeyInfo would leave
            // its row with nothing to describe it, so the failing key is printed.
            const Value item = screen->itemAt({section, row});
            EXPECT_TRUE(settings().dicKeyInfo().value(item.toString()).isDict())
                << item.toString().toStdString();
        }
    }
    EXPECT_EQ(cell(screen, 0, 0)->textLabel()->text(), u"书架排序");
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->text(), u"最近阅读");
    // The placeholder colour marks a value that is only the default; once the user has chosen
    // another, the row changes to valueColor().
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->textColor(), screen->placeHolderColor());

    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    // The folder is made first so that saving the picture does not fail in a fresh build
    // directory.
    QDir().mkpath(dir);
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/settings_screen.png")));
}

// Switching on stores true. Switching off goes back to the default, so the key is removed and no
// false is stored.
TEST_F(SettingsScreen, SwitchStoresAndTheDefaultLeavesTheStore)
{
    LCSettingVCBase *screen = openSettings();
    auto *sw = dynamic_cast<LCAdaptionControl_Switch *>(cell(screen, 0, 2)->accessoryView());
    ASSERT_TRUE(sw);
    // The switch carries the key of its row, which is how a tap can be matched to a setting.
    EXPECT_EQ(sw->objParam1(), Value("bs_shiDu"));
    EXPECT_FALSE(sw->isOn());
    driver.tap(sw);
    EXPECT_TRUE(sw->isOn());
    EXPECT_TRUE(settings().boolForKey(QStringLiteral("bs_shiDu")));
    EXPECT_EQ(defaults().value(QStringLiteral("bs_shiDu")), Value(true));
    driver.tap(sw);
    // With the key gone this false comes from the default, so the two checks together tell a
    // removed value from a stored false.
    EXPECT_FALSE(settings().boolForKey(QStringLiteral("bs_shiDu")));
    EXPECT_FALSE(defaults().contains(QStringLiteral("bs_shiDu")));
}

TEST_F(SettingsScreen, ChoiceSheetMarksTheCurrentChoice)
{
    LCSettingVCBase *screen = openSettings();
    // Looks at the alert that is on top when it is called, so it serves both sheets below. It
    // answers -1 for a missing title, which matches neither style tested.
    auto styleOf = [this](const QString &title) {
        for (kit::AlertAction *a : driver.topAlert()->actions()) {
            if (a->title() == title) return int(a->style());
        }
        return -1;
    };
    driver.tap(cell(screen, 0, 0));
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"书架排序");
    // The destructive style is used as the mark of the current choice and does not mean that the
    // choice deletes anything.
    EXPECT_EQ(styleOf(QStringLiteral("最近阅读")), int(kit::AlertAction::Destructive));
    EXPECT_EQ(styleOf(QStringLiteral("加入时间")), int(kit::AlertAction::Default));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("加入时间")));
    driver.waitForAnimations();
    EXPECT_EQ(settings().integerForKey(QStringLiteral("bs_sortType")), 1);
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->text(), u"加入时间");
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->textColor(), screen->valueColor());

    driver.tap(cell(screen, 0, 0));
    driver.waitForAnimations();
    // The sheet is built again from the stored value, so the mark has moved to the new choice.
    EXPECT_EQ(styleOf(QStringLiteral("加入时间")), int(kit::AlertAction::Destructive));
    EXPECT_EQ(styleOf(QStringLiteral("最近阅读")), int(kit::AlertAction::Default));
    // Choosing the default again removes the stored value.
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("最近阅读")));
    driver.waitForAnimations();
    EXPECT_FALSE(defaults().contains(QStringLiteral("bs_sortType")));
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->textColor(), screen->placeHolderColor());
}

// This kind of row is edited in an alert with one text field; the number row in the next test
// opens a full editor instead.
TEST_F(SettingsScreen, TextRowSavesThroughTheAlert)
{
    LCSettingVCBase *screen = openSettings();
    driver.tap(cell(screen, 2, 0));
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"配置地址");
    ASSERT_EQ(alert->textFields().size(), 1u);
    // The hint belongs to the empty field and is not a value that could be saved by accident.
    EXPECT_EQ(alert->textFields().front()->placeholder(), u"配置所在的主机名");
    alert->textFields().front()->setText(QStringLiteral("127.0.0.1:8080"));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("保存")));
    driver.waitForAnimations();
    // The text is stored whole, port included, and not turned into a number.
    EXPECT_EQ(settings().objectForKey(QStringLiteral("lc_configHost")), Value("127.0.0.1:8080"));
    EXPECT_EQ(cell(screen, 2, 0)->detailTextLabel()->text(), u"127.0.0.1:8080");
}

TEST_F(SettingsScreen, NumberRowRefusesLettersInTheEditor)
{
    LCSettingVCBase *screen = openSettings();
    driver.tap(cell(screen, 0, 1));
    driver.waitForAnimations();
    auto *editor = dynamic_cast<LCKeyValueEditConBase *>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), u"自动检查更新(秒)");
    // The default number is shown as text, because the editor works on text and checks the format
    // on leaving.
    EXPECT_EQ(editor->textView()->text(), u"0");
    // Starts with digits on purpose: the whole text must be refused, not cut down to 12.
    editor->textView()->setText(QStringLiteral("12ab"));
    // The left bar item both saves and leaves, so this is where the format is checked. A refusal
    // raises the alert and keeps the editor open.
    editor->navigationItem()->leftBarButtonItems().front()->trigger();
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), u"格式错误:NSNumber");
    // Choosing to go on editing keeps the same editor, so the pointer taken above is still good
    // for the second try.
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("继续编辑")));
    driver.waitForAnimations();

    editor->textView()->setText(QStringLiteral("600"));
    editor->navigationItem()->leftBarButtonItems().front()->trigger();
    driver.waitForAnimations();
    // A text that passes the check closes the editor and returns to the settings.
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("bs_updateType")), 600);
    EXPECT_EQ(cell(screen, 0, 1)->detailTextLabel()->text(), u"600");
}

// A choice list that no longer offers the user's value (a remote list changed for a
// while) must not cost the user the setting: the row shows the value and the store keeps it.
TEST_F(SettingsScreen, StoredValueOutsideTheListSurvivesItsRow)
{
    // Written straight to the store before the screen is built, as a value left from an earlier
    // list would be. No choice has the value 7, so the row shows the bare number.
    defaults().set(QStringLiteral("bs_sortType"), 7);
    LCSettingVCBase *screen = openSettings();
    EXPECT_EQ(cell(screen, 0, 0)->detailTextLabel()->text(), u"7");
    EXPECT_EQ(defaults().value(QStringLiteral("bs_sortType")), Value(7));
    // Builds the row once more, since drawing it must only read the setting and never correct it.
    screen->tableView()->reloadData();
    EXPECT_EQ(settings().integerForKey(QStringLiteral("bs_sortType")), 7);
}

TEST_F(SettingsScreen, OpenerSectionsAndRemotePrefix)
{
    // The key is the name of the definition file with _pre added. Its sections go in front of the
    // bundled ones, so 3 become 4 and the new one has index 0.
    configure({{"dir_res/plist_setting.plist_pre",
                Array{Dict{{"title", "前置"}, {"items", Array{"fanjianZi"}}}}}});
    LCSettingVCBase *screen = openSettings();
    ASSERT_EQ(screen->tableView()->numberOfSections(), 4);
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(screen->tableView(), 0), u"前置");
    pop();

    // Sections given by the opener before the push replace the bundled ones. The prefix is still
    // configured at this point, yet only the one given section is shown.
    LCSettingVCBase *given = LCSettingVCBase::create();
    // One item of each kind: a key, a number that means nothing as a row, and a dictionary that
    // makes an action row.
    given->setArrBaseData(Array{
        Dict{{"title", "只有"}, {"items", Array{"autoRead", 5, Dict{{"cf_title", "关于"}}}}}});
    given->setShowVersion(true);
    push(given);
    ASSERT_EQ(given->tableView()->numberOfSections(), 1);
    // A row item that is neither a key nor an action row shows nothing.
    EXPECT_TRUE(cell(given, 0, 1)->textLabel()->text().isEmpty());
    EXPECT_EQ(cell(given, 0, 2)->accessoryType(), kit::AccessoryType::DisclosureIndicator);
    // The footer holds the version because setShowVersion(true) was called before the push.
    auto *footer = dynamic_cast<kit::Label *>(given->tableView()->tableFooterView());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), QStringLiteral("v") + services->bundleVersion());
}
