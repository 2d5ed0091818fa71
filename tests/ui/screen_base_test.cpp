// The shared screen behaviour on the plain base: per-class settings, the rating prompt and
// the appearance action item at every appearance, configured right bar items, the bar rule,
// the reset for reuse and the remote section titles.

#include "ui_fixture.h"

#include "platform/kit/navigation/navigation_bar.h"
#include "ui/bases/LCViewControllerBase.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// The class name is part of the configuration keys used below, such as rmd_rt_ShelfLikeScreen, so
// renaming the class means renaming those keys too.
class ShelfLikeScreen : public LCViewControllerBase
{
    Q_OBJECT
public:
    static ShelfLikeScreen *create() { return ui::createScreen<ShelfLikeScreen>(); }
    // Must be filled before the push, because viewDidLoad() turns it into bar items.
    QStringList ownTitles;
    // Called by configured items.
    Q_INVOKABLE void onRemote() { ++remoteCalls; }
    Q_INVOKABLE void onOther() { ++otherCalls; }
    int remoteCalls = 0;
    int otherCalls = 0;

protected:
    void viewDidLoad() override
    {
        LCViewControllerBase::viewDidLoad();
        std::vector<kit::BarButtonItem *> own;
        for (const QString &t : ownTitles)
            own.push_back(kit::BarButtonItem::withTitle(t, kit::BarButtonItem::Plain, {}));
        // An empty list is not handed over, so rightBarButtons() stays without a value. That
        // differs from holding an empty list, and the bar item test relies on it.
        if (!own.empty()) setRightBarButtons(own);
    }
};

namespace {

// Reads what the bar really shows, in order, including configured items; rightBarButtons() holds
// only what the screen set itself.
QStringList rightTitles(kit::ViewController *vc)
{
    QStringList out;
    for (kit::BarButtonItem *item : vc->navigationItem()->rightBarButtonItems())
        out << item->title();
    return out;
}

} // namespace

class ScreenBases : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Both methods are registered under the class name before each test, so that a configured
        // cf_selectorname can reach them.
        kit::Registry::shared().registerMethod(QStringLiteral("ShelfLikeScreen"),
                                               QStringLiteral("onRemote"));
        kit::Registry::shared().registerMethod(QStringLiteral("ShelfLikeScreen"),
                                               QStringLiteral("onOther"));
    }
};

TEST_F(ScreenBases, NewScreenWithoutRemoteKeys)
{
    configure({});
    ShelfLikeScreen *screen = ShelfLikeScreen::create();
    EXPECT_EQ(screen->className(), u"ShelfLikeScreen");
    // Without a key these settings read -1 and not 0, since 0 is a real setting: the rating test
    // below expects a configured commentTimes of 0 to ask for a rating.
    EXPECT_EQ(screen->fullAdRate(), -1);
    EXPECT_EQ(screen->fullAdTimes(), 0);
    EXPECT_EQ(screen->commentTime(), -1);
    EXPECT_EQ(screen->commentTimes(), -1);
    EXPECT_EQ(screen->rightBarButtonKey(), u"rmd_rt_ShelfLikeScreen");
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_TRUE(screen->firstShow());
    EXPECT_FALSE(screen->viewVisible());
    // The data array is made once, on first reading.
    screen->arrBaseData().array().append(1);
    // The second reading sees the appended 1, so the accessor gives access to the stored array and
    // not to a copy.
    EXPECT_EQ(screen->arrBaseData(), Value(Array{1}));

    // The bar is hidden first so that the screen's appearance has something to undo.
    nav->setNavigationBarHidden(true, false);
    push(screen);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_TRUE(screen->viewVisible());
    EXPECT_TRUE(rightTitles(screen).isEmpty());
    EXPECT_TRUE(rating.calls.isEmpty());
    EXPECT_TRUE(screen->rmdViewDidAppear().isNil());
    EXPECT_EQ(screen->remoteCalls, 0);
    pop();
}

// Every screen appears twice, so each expected call is listed twice. When both keys are set the
// count wins: 600 and 3 give "times 3" and no use time call.
TEST_F(ScreenBases, RatingPromptIsAskedAtEveryAppearance)
{
    struct Case
    {
        Dict config;
        QStringList calls;
    };
    const Case cases[] = {
        {{{"commentTimes_ShelfLikeScreen", 0}}, {"times 0", "times 0"}},
        {{{"commentTime_ShelfLikeScreen", 600}}, {"useTime 600 0", "useTime 600 0"}},
        {{{"commentTime_ShelfLikeScreen", 600}, {"commentTimes_ShelfLikeScreen", 3}},
         {"times 3", "times 3"}},
        // A use time of 0 means off.
        {{{"commentTime_ShelfLikeScreen", 0}}, {}},
        // A text that is no number counts as 0.
        {{{"commentTimes_ShelfLikeScreen", "x"}}, {"times 0", "times 0"}},
    };
    for (const Case &c : cases) {
        configure(c.config);
        // The recorder is shared by all cases, so calls left from the previous one would spoil the
        // comparison.
        rating.calls.clear();
        ShelfLikeScreen *screen = ShelfLikeScreen::create();
        push(screen);
        // Covering the screen and popping the cover makes it appear a second time without building
        // a new one.
        push(new kit::ViewController);
        pop(); // the screen appears again
        EXPECT_EQ(rating.calls, c.calls) << fnd::json::writeText(c.config).toStdString();
        pop();
    }
}

TEST_F(ScreenBases, AppearanceActionItemRerunsUntilReset)
{
    // cf_title is named in cf_needreplacekeys, so its placeholder is filled from the screen: with
    // the title 剑来, the text 去^cf_rpkeyN^ becomes 去剑来.
    const Dict item{{"cf_selectorname", "onRemote"},
                    {"cf_title", "去^cf_rpkeyN^"},
                    {"cf_needreplacekeys", "cf_title"}};
    configure({{"rmd_viewDidAppear_ShelfLikeScreen", item}});
    // A pooled screen: its pool keeps it when it leaves the stack.
    QObject pool;
    ShelfLikeScreen *screen = ShelfLikeScreen::create();
    // The screen is used again after it has left the stack, so something else must own it; the
    // pool deletes it when the test ends.
    screen->setParent(&pool);
    // Set before the push, because the placeholder is filled when the screen appears.
    screen->setTitle(QStringLiteral("剑来"));
    push(screen);
    EXPECT_EQ(screen->remoteCalls, 1);
    EXPECT_EQ(screen->rmdViewDidAppear()[QStringLiteral("cf_title")], Value("去剑来"));

    // A new configuration does not change the item of a screen already shown...
    configure({{"rmd_viewDidAppear_ShelfLikeScreen", Dict{{"cf_selectorname", "onOther"}}}});
    push(new kit::ViewController);
    pop();
    EXPECT_EQ(screen->remoteCalls, 2);
    EXPECT_EQ(screen->otherCalls, 0);

    // ...until the screen is reset for reuse: its next appearance reads the item again.
    pop();
    // Leaving the stack resets nothing by itself; reuseReset() is what makes the next appearance
    // count as the first.
    EXPECT_FALSE(screen->firstShow());
    screen->reuseReset();
    EXPECT_TRUE(screen->firstShow());
    push(screen);
    // The counters belong to the test class and survive the reset, so the old method stays at 2
    // while the new one goes from 0 to 1.
    EXPECT_EQ(screen->remoteCalls, 2);
    EXPECT_EQ(screen->otherCalls, 1);
    pop();
}

TEST_F(ScreenBases, ResetClearsTheStoredItemAndTheBarItems)
{
    configure(
        {{"rmd_viewDidAppear_ShelfLikeScreen", Dict{{"cf_selectorname", "onOther"}}},
         {"rmd_rt_ShelfLikeScreen", Dict{{"cf_selectorname", "onRemote"}, {"cf_title", "配置"}}}});
    ShelfLikeScreen *screen = ShelfLikeScreen::create();
    push(screen);
    EXPECT_FALSE(screen->rmdViewDidAppear().isNil());
    EXPECT_EQ(rightTitles(screen), QStringList{"配置"});
    // The reset comes while the screen is still on the stack, so viewVisible() turns false through
    // the reset and not through a disappearance.
    screen->reuseReset();
    EXPECT_TRUE(screen->firstShow());
    EXPECT_FALSE(screen->viewVisible());
    EXPECT_TRUE(screen->rmdViewDidAppear().isNil());
    EXPECT_FALSE(screen->rightBarButtons().has_value());
    EXPECT_TRUE(rightTitles(screen).isEmpty());
}

TEST_F(ScreenBases, ConfiguredBarItemJoinsTheScreensOwn)
{
    struct Case
    {
        Dict item;
        QStringList own;
        QStringList shown;
    };
    const Dict before{{"cf_selectorname", "onRemote"}, {"cf_title", "配置"}};
    // A UIBarButtonItemAlginType of 1 puts the configured item after the screen's own; without
    // that key it goes in front.
    const Dict after{
        {"cf_selectorname", "onRemote"}, {"cf_title", "配置"}, {"UIBarButtonItemAlginType", 1}};
    const Case cases[] = {
        {after, {"编辑", "完成"}, {"编辑", "完成", "配置"}},
        {before, {"编辑", "完成"}, {"配置", "编辑", "完成"}},
        {before, {}, {"配置"}},
        // An item the engine does not take (no target method, no screen) adds nothing.
        {Dict{{"cf_title", "配置"}}, {"编辑"}, {"编辑"}},
    };
    for (const Case &c : cases) {
        configure({{"rmd_rt_ShelfLikeScreen", c.item}});
        ShelfLikeScreen *screen = ShelfLikeScreen::create();
        screen->ownTitles = c.own;
        push(screen);
        EXPECT_EQ(rightTitles(screen), c.shown);
        // The configured item is never written into the screen's own list: in the third case the
        // bar shows one item while rightBarButtons() has no value.
        ASSERT_TRUE(screen->rightBarButtons().has_value() == !c.own.isEmpty());
        // Showing the screen again rebuilds nothing.
        push(new kit::ViewController);
        pop();
        // If the items were merged again at each appearance, 配置 would now be there twice.
        EXPECT_EQ(rightTitles(screen), c.shown);
        // A tap runs the item on the screen.
        if (c.shown.contains(QStringLiteral("配置"))) {
            for (kit::BarButtonItem *item : screen->navigationItem()->rightBarButtonItems()) {
                if (item->title() == u"配置") item->trigger();
            }
            // Each case has a new screen with its counter at 0, so one tap must give exactly 1.
            EXPECT_EQ(screen->remoteCalls, 1);
        }
        pop();
    }
}

TEST_F(ScreenBases, NavigationBarRule)
{
    configure({});
    ShelfLikeScreen *hiding = ShelfLikeScreen::create();
    hiding->setShowNvBar(false);
    push(hiding);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ShelfLikeScreen *unchecked = ShelfLikeScreen::create();
    // This screen would show the bar if it took part in the rule, since showNvBar is on by
    // default. The bar staying hidden proves that it is left alone.
    unchecked->setCheckNvBar(false);
    push(unchecked);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ShelfLikeScreen *showing = ShelfLikeScreen::create();
    push(showing);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // The first pop returns to the unchecked screen, which leaves the bar visible, so only the
    // hiding screen can hide it after the second pop.
    pop();
    pop(); // back on the hiding screen, which hides the bar again
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

// Titles are looked up by class name and by the section number as text. A missing section, a value
// that is no text (5 for section 2) and an entry that is no dictionary all give no title.
TEST_F(ScreenBases, SectionTitlesComeFromTheConfiguration)
{
    configure({{"ShelfLikeScreen_sectionHeaderTitle", Dict{{"1", "最近阅读"}, {"2", 5}}},
               {"ShelfLikeScreen_sectionFooterTitle", "不是字典"}});
    EXPECT_EQ(ui::ScreenBaseCore::sectionTitle("ShelfLikeScreen", 1, true),
              std::optional<QString>("最近阅读"));
    EXPECT_EQ(ui::ScreenBaseCore::sectionTitle("ShelfLikeScreen", 0, true), std::nullopt);
    EXPECT_EQ(ui::ScreenBaseCore::sectionTitle("ShelfLikeScreen", 2, true), std::nullopt);
    EXPECT_EQ(ui::ScreenBaseCore::sectionTitle("ShelfLikeScreen", 1, false), std::nullopt);
}

#include "screen_base_test.moc"
