/*
 * Tests the screen that lets a user choose one source for a given action. PickerTest::pick
 * presents it over a plain root and returns the controller, and the callback collects each
 * reported name in picked. The tests then act on the controller directly: a tap only marks a row,
 * confirming reports it and closes the screen, and cancelling closes it without a report. The
 * search text outlives a picker, so the last test opens two in a row.
 */
#include "workshop_fixture.h"

#include "platform/kit/lists/table_view_cell.h"
#include "workshop/picker/BookSourceSwitchVC2.h"

namespace {

// Gives a source a configuration for the "bookWorld" action, without which the picker leaves it
// out.
fnd::Dict withBookWorld(fnd::Dict model)
{
    model.set("bookWorld", fnd::Dict{{"热门", fnd::Dict{{"validConfig", ""}}}});
    return model;
}

} // namespace

class PickerTest : public WorkshopTest
{
protected:
    // Opens the picker from a plain root screen, as a store home does.
    BookSourceSwitchVC2 *pick(const QString &current)
    {
        root = new LCViewControllerBase;
        testsupport::showInWindow(window, root);
        picked.clear();
        picker.pickSource(root, "bookWorld", current,
                          [this](const QString &name) { picked.append(name); });
        driver.waitForAnimations();
        auto *stack = dynamic_cast<kit::NavigationController *>(root->presentedViewController());
        return stack ? dynamic_cast<BookSourceSwitchVC2 *>(stack->viewControllers().front())
                     : nullptr;
    }
    QStringList listed(BookSourceSwitchVC2 *vc)
    {
        QStringList names;
        for (const fnd::Value &section : vc->arrBaseData().array())
            for (const fnd::Value &name : section.array())
                names.append(name.toString());
        return names;
    }

    workshop::SourcePickerScreen picker;
    LCViewControllerBase *root = nullptr;
    QStringList picked;
};

TEST_F(PickerTest, ListsUsableSourcesOfTheActionAndReportsTheConfirmedChoice)
{
    fnd::Dict models;
    for (int i = 0; i < 40; ++i) {
        // Two digits with a leading zero keep the names in numeric order, so 世界39 is the last of
        // the 40 and sits at row 39 of the text section.
        const QString name = QStringLiteral("世界%1").arg(i, 2, 10, QLatin1Char('0'));
        models.set(name, withBookWorld(source(name, "text", "https://w.example")));
    }
    // Each of these two misses one condition: "off" has the action but is disabled, "plain" is
    // enabled but lacks the action.
    models.set("off", withBookWorld(source("off", "text", "https://off.example", false)));
    models.set("plain", source("plain", "text", "https://p.example"));
    add(models);

    BookSourceSwitchVC2 *vc = pick("世界39");
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->title(), "切换站点");
    EXPECT_EQ(listed(vc).size(), 40)
        << "disabled sources and those without the action are left out";
    driver.waitForAnimations();
    const kit::IndexPath last{1, 39};
    ASSERT_EQ(vc->nameAt(last), "世界39");
    const std::vector<kit::IndexPath> visible = vc->tableView()->indexPathsForVisibleRows();
    EXPECT_NE(std::find(visible.begin(), visible.end(), last), visible.end())
        << "opens scrolled to the current source";
    EXPECT_EQ(vc->tableView()->cellForRowAtIndexPath(last)->accessoryType(),
              kit::AccessoryType::Checkmark);

    // Selects a row other than the current one, so the name reported later must come from the tap
    // and not from the one passed in.
    vc->tableViewDidSelectRowAtIndexPath(vc->tableView(), {1, 38});
    EXPECT_TRUE(picked.isEmpty()) << "a tap reports nothing";
    vc->onOkBtnEvent();
    driver.waitForAnimations();
    EXPECT_EQ(picked, QStringList{"世界38"});
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A current source that is not listed is reported unchanged; cancelling reports nothing.
    vc = pick("off");
    EXPECT_FALSE(listed(vc).contains("off"));
    vc->onOkBtnEvent();
    driver.waitForAnimations();
    EXPECT_EQ(picked, QStringList{"off"});
    vc = pick("世界00");
    vc->onCancelBtnEvent();
    driver.waitForAnimations();
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(PickerTest, TheSearchOfOnePickerFiltersTheNext)
{
    add(fnd::Dict{{"甲", withBookWorld(source("甲", "text", "https://a.example"))},
                  {"乙", withBookWorld(source("乙", "comic", "https://b.example"))}});
    BookSourceSwitchVC2 *vc = pick("甲");
    vc->searchBar()->setText("b.example");
    vc->searchBar()->textDidChange(vc->searchBar(), "b.example");
    // Only 乙 has this address. It is a comic source, so the search covers every section.
    EXPECT_EQ(listed(vc), QStringList{"乙"});
    vc->onCancelBtnEvent();
    driver.waitForAnimations();
    vc = pick("甲");
    // The second picker is opened for 甲 and still lists only 乙: the earlier search applies even if
    // it hides the current source.
    EXPECT_EQ(listed(vc), QStringList{"乙"});
    vc->searchBar()->setText("");
    vc->onCancelBtnEvent();
    driver.waitForAnimations();
}
