// Configured bar items and buttons: made only for items the engine takes, their look from
// the item, and hiding or disabling once a limited item is used up.

#include "ui_fixture.h"

#include "platform/kit/navigation/navigation_bar.h"
#include "ui/widgets/LCRmdBarItem.h"

#include <memory>

using fnd::Dict;

// Counts how often the configured action really ran. The method must be invokable because
// configuration refers to it by name.
class ShareTarget : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void onShare() { ++calls; }
    int calls = 0;
};

class RmdItems : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Makes onShare known under the class name, so that a cf_selectorname in an item can lead
        // to it.
        kit::Registry::shared().registerMethod(QStringLiteral("ShareTarget"),
                                               QStringLiteral("onShare"));
        configure({});
    }
    // Lives as long as the test, so it outlasts the controls made inside it. The count is shared
    // by all controls of one test and starts at 0 in the next.
    ShareTarget target;
};

TEST_F(RmdItems, MadeOnlyForItemsTheEngineTakes)
{
    // A selector needs an object to run on: the same item is taken with a target and refused
    // without one. A refusal is a null pointer, which callers must expect.
    const Dict selectorOnly{{"cf_selectorname", "onShare"}};
    std::unique_ptr<kit::BarButtonItem> withTarget(
        LCRmdBarItem::barItemWithRmdInfo(selectorOnly, &target));
    EXPECT_TRUE(withTarget);
    EXPECT_EQ(LCRmdBarItem::barItemWithRmdInfo(selectorOnly, nullptr), nullptr);
    // An item whose rules do not allow it now.
    const Dict usedUp{{"cf_opentype", "1"},
                      {"cf_title", "t"},
                      {"cfControl_bitControl", 1024},
                      {"cfControl_maxUseTime", -1}};
    EXPECT_EQ(LCRmdBarItem::barItemWithRmdInfo(usedUp, &target), nullptr);
    // Buttons follow the same rule as bar items for an item that is not allowed.
    EXPECT_EQ(
        LCRmdButton::buttonWithType(kit::Button::Custom, {0, 0, 40, 40}, usedUp, &target, true),
        nullptr);
    // Something that is not a dictionary is refused, even when its text is the name of a known
    // key.
    EXPECT_EQ(LCRmdBarItem::barItemWithRmdInfo(fnd::Value("cf_opentype"), &target), nullptr);
}

TEST_F(RmdItems, BarItemLook)
{
    struct Case
    {
        Dict item;
        bool system;
        QString title;
        bool image;
    };
    // The order of preference shows from case to case. A system item hides the title, an image
    // that can be loaded replaces the title, and an icon that cannot be found falls back to it.
    // With none of these the title is a fixed default text.
    const Case cases[] = {
        {Dict{{"cf_opentype", "1"}}, false, "标题", false},
        {Dict{{"cf_opentype", "1"}, {"cf_title", "分享"}, {"cf_icon", "no_such_image"}}, false,
         "分享", false},
        {Dict{{"cf_opentype", "1"}, {"cf_icon", "LCR_Alert"}}, false, "", true},
        {Dict{{"cf_opentype", "1"}, {"UIBarButtonSystemItem", 4}, {"cf_title", "x"}}, true, "",
         false},
        // A kind the platform does not have is no system item.
        {Dict{{"cf_opentype", "1"}, {"UIBarButtonSystemItem", 99999999}, {"cf_title", "x"}}, false,
         "x", false},
    };
    for (const Case &c : cases) {
        // The caller owns the item returned, so each one is held in a smart pointer and freed at
        // the end of its round.
        std::unique_ptr<kit::BarButtonItem> item(LCRmdBarItem::barItemWithRmdInfo(c.item, &target));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isSystem(), c.system);
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(!item->image().isNull(), c.image);
    }
    std::unique_ptr<kit::BarButtonItem> add(LCRmdBarItem::barItemWithRmdInfo(
        Dict{{"cf_opentype", "1"}, {"UIBarButtonSystemItem", 4}}, &target));
    EXPECT_EQ(add->systemItem(), kit::SystemItem::Add);
}

TEST_F(RmdItems, UsedUpItemsHideOrDisable)
{
    // Once in this process.
    auto once = [](const char *id) {
        // Uses are counted per id, so each control gets its own. With a shared id the first tap
        // would use up the others before they were made.
        return Dict{{"cf_selectorname", "onShare"},
                    {"cf_title", "一次"},
                    {"cf_quorvelConfigId", id},
                    {"cf_quorvelConfigUseTimes", -1},
                    {"cf_hideWhenDisble", 1}};
    };
    std::unique_ptr<kit::BarButtonItem> item(
        LCRmdBarItem::barItemWithRmdInfo(once("rmd_once_bar"), &target));
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_EQ(target.calls, 1);
    // A bar item is disabled when used up, while the button further down is hidden, although both
    // come from the same setting.
    EXPECT_FALSE(item->isEnabled());

    std::unique_ptr<LCRmdButton> button(LCRmdButton::buttonWithType(
        kit::Button::Custom, {0, 0, 60, 30}, once("rmd_once_button"), &target, true));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), u"一次");
    button->sendActions(kit::TouchUpInside);
    // The count carries on from the bar item's tap: 1 there and 1 here make 2.
    EXPECT_EQ(target.calls, 2);
    EXPECT_TRUE(button->hidden());

    // Without "cf_hideWhenDisble" a used-up control stays as it is.
    Dict keep = once("rmd_once_kept");
    // Everything else stays equal, so the missing key alone explains why this button remains
    // visible after its only use.
    keep.remove("cf_hideWhenDisble");
    std::unique_ptr<LCRmdButton> kept(
        LCRmdButton::buttonWithType(kit::Button::Custom, {0, 0, 60, 30}, keep, &target, true));
    kept->sendActions(kit::TouchUpInside);
    EXPECT_EQ(target.calls, 3);
    EXPECT_FALSE(kept->hidden());
}

TEST_F(RmdItems, ButtonPrefersTheBundleImage)
{
    // Both a bundled icon and a network address are given. The image is there immediately, without
    // waiting for any download, so it must be the bundled one.
    std::unique_ptr<LCRmdButton> button(
        LCRmdButton::buttonWithType(kit::Button::Custom, {0, 0, 30, 30},
                                    Dict{{"cf_selectorname", "onShare"},
                                         {"cf_icon", "LCR_Alert"},
                                         {"cf_iconnet", "http://127.0.0.1:1/x.png"}},
                                    &target, false));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->currentImage().isNull());
    // Without the local target a tap runs nothing: the caller wires the button.
    button->sendActions(kit::TouchUpInside);
    EXPECT_EQ(target.calls, 0);
}

#include "rmd_items_test.moc"
