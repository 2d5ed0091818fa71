// The filter groups a source's specification gives, the filter panel (choice, "alone"
// groups, highlight, dots, bottom line) and the filter bar button (title, sheet, pop-over).

#include "lists_fixture.h"

#include "discovery/lists/LPNetListBase.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "ui/widgets/LCFilterBarBtn.h"
#include "ui/widgets/LCFilterPannel.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Flattens groups to "key:title=value,title=value;key:..." so that a whole result can be compared
// as one string. "nil" stands for anything that isn't an array, which keeps it apart from an array
// without groups, which gives an empty string.
QString describe(const Value &groups)
{
    if (!groups.isArray()) return QStringLiteral("nil");
    QStringList out;
    for (const Value &g : groups.array()) {
        QStringList items;
        for (const Value &i : g["items"].array())
            items << i["title"].toString() + QLatin1Char('=') + i["value"].toString();
        out << g["key"].toString() + QLatin1Char(':') + items.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

Array groups(const QString &filters)
{
    return LPNetListBase::formatUnKnownFilters(filters).array();
}

// View controller and filter delegate in one, so the bar button tests can use the same object to
// present the sheet or pop-over and to receive the choice.
class RecordingFilterDelegate : public kit::ViewController, public LCFilterViewDelegate
{
public:
    void onFilterViewChanged(LCFilterView *view) override
    {
        // The deep copy keeps each entry as it was at the time of the call, whatever the view does
        // to its dictionary later.
        choices.push_back(view->dicUsingValue().deepCopy());
    }
    std::vector<Dict> choices;
};

} // namespace

TEST(FilterGroups, SpecificationsBecomeGroups)
{
    struct Case
    {
        Value filters;
        QString expected;
    };
    const Array ready{Dict{{"key", "k"}, {"items", Array{}}}};
    // In the first case " sort" loses its space, "2" has no "::" and so starts a second group,
    // "全部::" keeps an empty value, and the final newline adds no "filter" group. "a::b::c" has one
    // separator too many and yields no group, while the key line "empty" yields a group even
    // though "::gone", lacking a title, is dropped. Dictionary keys become titles in numeric
    // order: 1, 2, 10, where a text sort would put 10 before 2.
    const std::vector<Case> cases = {
        {QStringLiteral(" sort\n热门::hot\n最新::new\n2\n全部::\n完结::1\n"),
         QStringLiteral("sort:热门=hot,最新=new;2:全部=,完结=1")},
        {QStringLiteral("全部::"), QStringLiteral("filter:全部=")},
        {QStringLiteral("a::b::c"), QString()},
        // A key line seen again continues its group; a blank line selects "filter".
        {QStringLiteral("a::1\nx\nb::2\n\nc::3\nx\nd::4"),
         QStringLiteral("filter:a=1,c=3;x:b=2,d=4")},
        {QStringLiteral("empty\n ::gone"), QStringLiteral("empty:")},
        {Dict{{"2", "b"}, {"10", "a"}, {"1", "c"}}, QStringLiteral("filter:1=c,2=b,10=a")},
        {ready, QStringLiteral("k:")},
        {Value(), QStringLiteral("nil")},
        {Value(qint64(3)), QStringLiteral("nil")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(LPNetListBase::formatUnKnownFilters(c.filters)), c.expected)
            << c.filters.description().toStdString();
    // describe() would give the same text for a rebuilt list, so same() checks in addition that
    // ready groups come back as they went in.
    EXPECT_TRUE(LPNetListBase::formatUnKnownFilters(ready).same(ready));
}

class FilterPannel : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
    }
};

TEST_F(FilterPannel, ChoosingInAnAloneGroupResetsTheOthers)
{
    Array filters = groups(QStringLiteral("A\n全部::\n男::m\nB\n最热::hot\n最新::new\n好评::good"));
    // The text form used here sets no "alone" flag, so it's added by hand, before the panel
    // receives the groups.
    filters.at(0).dict().set(QStringLiteral("alone"), true);
    LCFilterPannel *panel = LCFilterPannel::create();
    RecordingFilterDelegate delegate;
    panel->setFilterDelegate(&delegate);
    root->view()->addSubview(panel);
    panel->setArrFilterModel(filters);
    // Before any tap each group stands at its first item, and an empty value is kept as "" instead
    // of the key being left out.
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"A", ""}, {"B", "hot"}}));

    // The section is the group and the item its entry: item 1 of section 1 is 最新 in B. B isn't
    // "alone", so A stays as it is.
    panel->collectionViewDidSelectItemAtIndexPath(panel, kit::IndexPath::forItem(1, 1));
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"A", ""}, {"B", "new"}}));
    // Item 1 of section 0 sets A to "m". A is "alone", so B falls back from "new" to its first
    // item, "hot".
    panel->collectionViewDidSelectItemAtIndexPath(panel, kit::IndexPath::forItem(1, 0));
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"A", "m"}, {"B", "hot"}}));
    // Two taps give two reports: setting the model sent none, and the reset of B came within the
    // report for A.
    ASSERT_EQ(delegate.choices.size(), 2u);
    EXPECT_EQ(delegate.choices[1], (Dict{{"A", "m"}, {"B", "hot"}}));

    // The same groups keep the choice; other groups reset it.
    panel->setArrFilterModel(filters);
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"A", "m"}, {"B", "hot"}}));
    // Key A and its item 男 exist in the new model too, yet "m" isn't carried over.
    panel->setArrFilterModel(groups(QStringLiteral("A\n全部::\n男::m")));
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"A", ""}}));
}

TEST_F(FilterPannel, HighlightDotsAndBottomLine)
{
    LCFilterPannel *panel = LCFilterPannel::create();
    root->view()->addSubview(panel);
    panel->setArrFilterModel(groups(QStringLiteral("cat\n全部::all\n玄幻::xh\n武侠::wx")));
    // One row is short: it gets the bottom line.
    EXPECT_EQ(panel->frame().height(), 37);
    ASSERT_TRUE(panel->sepLine());
    EXPECT_FALSE(panel->sepLine()->isHidden());
    // No current value for the group: its first item shows as chosen.
    panel->setDicUsingValue(Dict{{"other", "x"}});
    driver.waitForAnimations();
    auto cell = [&](int item) {
        return static_cast<LCFilterPannelCell *>(
            panel->cellForItemAtIndexPath(kit::IndexPath::forItem(item, 0)));
    };
    // The cast in the lambda is unchecked, so missing cells must stop the test before they are
    // used.
    ASSERT_TRUE(cell(0) && cell(2));
    EXPECT_TRUE(cell(0)->titleHighlighted());
    EXPECT_FALSE(cell(1)->titleHighlighted());
    EXPECT_FALSE(cell(0)->dotView()->isHidden());
    EXPECT_TRUE(cell(2)->dotView()->isHidden());
    // Three rows are tall enough to go without it.
    panel->setArrFilterModel(groups(QStringLiteral("a\n1::1\nb\n2::2\nc\n3::3")));
    // Three rows of 37 make 111, with no top inset added here.
    EXPECT_EQ(panel->frame().height(), 111);
    EXPECT_TRUE(panel->sepLine()->isHidden());
}

TEST_F(FilterPannel, BarButtonForOneGroupOpensASheet)
{
    auto *host = new RecordingFilterDelegate;
    push(host);
    LCFilterBarBtn *button =
        LCFilterBarBtn::create(groups(QStringLiteral("sort\n热门::hot\n最新::new")), host);
    button->setFilterDelegate(host);
    host->navigationItem()->setRightBarButtonItems({button->barButtonItem()});
    // With a single group the button shows the title of the chosen item, at first 热门.
    EXPECT_EQ(button->title(), QStringLiteral("热门"));
    button->onBtnEvent();
    driver.waitForAnimations();
    auto *sheet = dynamic_cast<kit::AlertController *>(host->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("请选择"));
    const auto actions = sheet->actions();
    // Two items plus the cancel action. The item chosen at the moment has the Destructive style,
    // the other one Default.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0]->style(), kit::AlertAction::Destructive);
    EXPECT_EQ(actions[1]->style(), kit::AlertAction::Default);
    EXPECT_EQ(actions[2]->title(), QStringLiteral("取消"));
    sheet->tapAction(actions[1]);
    driver.waitForAnimations();
    EXPECT_EQ(button->title(), QStringLiteral("最新"));
    ASSERT_EQ(host->choices.size(), 1u);
    EXPECT_EQ(host->choices[0], (Dict{{"sort", "new"}}));
}

TEST_F(FilterPannel, BarButtonForThreeGroupsOpensAPopoverPanel)
{
    auto *host = new RecordingFilterDelegate;
    push(host);
    LCFilterBarBtn *button = LCFilterBarBtn::create(
        groups(QStringLiteral("a\n全部::\n男::m\nb\n热::hot\n新::new\nc\n全::\n完::1")), host);
    button->setFilterDelegate(host);
    host->navigationItem()->setRightBarButtonItems({button->barButtonItem()});
    // With three groups the title is a general one, not that of a chosen item.
    EXPECT_EQ(button->title(), QStringLiteral("筛选"));
    button->onBtnEvent();
    driver.waitForAnimations();
    kit::ViewController *pop = host->presentedViewController();
    ASSERT_TRUE(pop);
    // A pop-over on the phone too, sized to the panel: three rows, each with its top inset.
    EXPECT_EQ(pop->modalPresentationStyle(), kit::ModalPresentationStyle::Popover);
    // The panel is the pop-over controller's own view, so the tap below can go straight to it.
    auto *panel = dynamic_cast<LCFilterPannel *>(pop->view());
    ASSERT_TRUE(panel);
    EXPECT_EQ(pop->preferredContentSize().height(), 3 * (16 + 37));
    // A full-screen presentation would fail this check.
    EXPECT_LT(pop->view()->frame().height(), window->bounds().height() / 2);
    panel->collectionViewDidSelectItemAtIndexPath(panel, kit::IndexPath::forItem(1, 1));
    driver.waitForAnimations();
    // The tap in the panel reaches the button's own dictionary, with a and c still at their empty
    // first values. It's reported once to the host, and it also closes the pop-over.
    EXPECT_EQ(button->dicUsingValue(), (Dict{{"a", ""}, {"b", "new"}, {"c", ""}}));
    ASSERT_EQ(host->choices.size(), 1u);
    EXPECT_FALSE(host->presentedViewController());
}
