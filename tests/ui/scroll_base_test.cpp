// The scroll-view screen's kinds, the table and collection twins' defaults, and key-value
// rows that are read-only, action rows or hostile.

#include "ui_fixture.h"

#include "platform/kit/lists/collection_layout.h"
#include "platform/kit/alerts/hud.h"
#include "ui/bases/LCCollectionViewControllerBase.h"
#include "ui/bases/LCScrollViewControllerBase.h"
#include "ui/keyvalue/LCKeyValueListBase.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

using ScrollBase = UiTest;

// Type 0 is a table, 1 a collection and 2 a plain scroll view. Changing the type on a loaded
// screen replaces the view, and the accessor of a kind not in use answers null.
TEST_F(ScrollBase, KindsFollowTheType)
{
    configure({});
    LCScrollViewControllerBase *screen = LCScrollViewControllerBase::create();
    push(screen);
    auto *table = dynamic_cast<kit::TableView *>(screen->scrollView());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->style(), kit::TableStyle::Plain);
    // A guarded pointer, since the table is expected to be deleted on the change of type and a
    // plain pointer could not tell.
    QPointer<kit::TableView> oldTable = table;

    screen->setScrollViewType(1);
    driver.waitForAnimations();
    EXPECT_TRUE(oldTable.isNull());
    EXPECT_EQ(screen->tableView(), nullptr);
    kit::CollectionView *cv = screen->collectionView();
    ASSERT_TRUE(cv);
    EXPECT_EQ(screen->scrollView(), cv);
    EXPECT_TRUE(dynamic_cast<kit::CollectionViewFlowLayout *>(cv->collectionViewLayout()));
    // The test sets no cell class; the screen supplies this default for the collection kind.
    EXPECT_EQ(screen->cellClass(), u"UICollectionViewCell");
    screen->setArrBaseData(Array{1, 2, 3});
    cv->reloadData();
    EXPECT_EQ(cv->numberOfItemsInSection(0), 3);

    screen->setScrollViewType(2);
    kit::ScrollView *plain = screen->scrollView();
    EXPECT_FALSE(dynamic_cast<kit::TableView *>(plain));
    EXPECT_FALSE(dynamic_cast<kit::CollectionView *>(plain));
    EXPECT_EQ(screen->collectionView(), nullptr);

    // The first table was deleted on the change to type 1, so returning to 0 has to build another
    // one.
    screen->setScrollViewType(0);
    EXPECT_TRUE(screen->tableView());
    EXPECT_NE(screen->tableView(), oldTable.data());
}

// Both twins show one row or item in section 0 per entry of arrBaseData. The cell class and the
// data are set before the push, so they are there when the view first asks.
TEST_F(ScrollBase, TwinsCountTheirData)
{
    configure({{"LCTableViewControllerBase_Plain_sectionHeaderTitle", Dict{{"0", "最近"}}}});
    LCTableViewControllerBase_Plain *plain = LCTableViewControllerBase_Plain::create();
    plain->setCellClass(QStringLiteral("UITableViewCell"));
    plain->setArrBaseData(Array{"a", "b"});
    push(plain);
    EXPECT_EQ(plain->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(plain->tableViewTitleForHeaderInSection(plain->tableView(), 0), u"最近");
    // A section without a configured title gives a null string.
    EXPECT_TRUE(plain->tableViewTitleForHeaderInSection(plain->tableView(), 1).isNull());

    LCCollectionViewControllerBase *grid = LCCollectionViewControllerBase::create();
    grid->setCellClass(QStringLiteral("UICollectionViewCell"));
    grid->setArrBaseData(Array{"a", "b", "c"});
    push(grid);
    EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 3);
    // A cell class that names nothing registered leaves the screen to make its cells.
    LCCollectionViewControllerBase *unknown = LCCollectionViewControllerBase::create();
    unknown->setCellClass(QStringLiteral("NoSuchCell"));
    unknown->setArrBaseData(Array{"a"});
    push(unknown);
    // The count comes from the data alone, so an unknown cell class must not lower it.
    EXPECT_EQ(unknown->collectionView()->numberOfItemsInSection(0), 1);
}

class SourceEditor : public LCKeyValueListBaseStyle1
{
    Q_OBJECT
public:
    static SourceEditor *create() { return ui::createScreen<SourceEditor>(); }
    Q_INVOKABLE void onCheck() { ++checks; }
    int checks = 0;
};

TEST_F(ScrollBase, KeyValueRowsReadOnlyActionAndHostile)
{
    configure({});
    kit::Registry::shared().registerMethod(QStringLiteral("SourceEditor"),
                                           QStringLiteral("onCheck"));
    SourceEditor *editor = SourceEditor::create();
    // Three parts work together: dicKeyInfo describes each key, dicKeyValue holds the values, and
    // arrBaseData gives the order of the rows. A row can also be a dictionary of its own, as the
    // fourth one is.
    editor->setDicKeyInfo(Dict{
        {"sourceName",
         Dict{{"kv_title", "书源名"}, {"kv_editable", false}, {"kv_titleHeadIndent", 1}}},
        {"check", Dict{{"kv_title", "校验"}, {"cf_selectorname", "onCheck"}}},
        {"kind", Dict{{"kv_title", "类型"},
                      {"kv_titleHeadIndent", 99999999},
                      {"kv_valueList", Array{Dict{{"kv_title", "文字"}, {"kv_value", 1}}}}}},
    });
    // The value 9 is not among the choices of kind, which offers only 1, so its row has to cope
    // with a value it has no title for.
    editor->setDicKeyValue(Dict{{"sourceName", "某书源"}, {"kind", 9}});
    editor->setArrBaseData(Array{Dict{{"items", Array{"sourceName", "check", "kind",
                                                      Dict{{"cf_title", "帮助"},
                                                           {"UITableViewCellAccessoryType", 77},
                                                           {"cf_selectorname", "onCheck"}}}}}});
    push(editor);
    kit::TableView *table = editor->tableView();
    // Asks the table on each use, so a check reads the cell as it is now and not one kept from
    // before a tap.
    auto cell = [table](int row) { return table->cellForRowAtIndexPath({0, row}); };
    EXPECT_EQ(cell(0)->detailTextLabel()->text(), u"某书源");
    // One step of kv_titleHeadIndent is worth 33, which is also the unit of the bound checked for
    // the third row.
    EXPECT_DOUBLE_EQ(cell(0)->separatorInsetLeft, 33);
    // A read-only row says so and opens nothing.
    driver.tap(cell(0));
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), editor);
    bool readOnlyHud = false;
    // The notice is attached to the screen's own view, so it is searched for among the subviews.
    for (kit::View *v : editor->view()->subviews()) {
        if (auto *hud = dynamic_cast<kit::Hud *>(v))
            readOnlyHud = readOnlyHud || hud->labelText() == u"不可编辑";
    }
    EXPECT_TRUE(readOnlyHud);
    // A record that is an action item runs it instead of editing.
    driver.tap(cell(1));
    driver.waitForAnimations();
    EXPECT_EQ(editor->checks, 1);
    EXPECT_EQ(nav->topViewController(), editor);
    // Hostile numbers are bounded: the indent, the accessory type.
    EXPECT_DOUBLE_EQ(cell(2)->separatorInsetLeft, 8 * 33);
    EXPECT_EQ(cell(2)->detailTextLabel()->text(), u"9");
    // Showing the row must not replace the value with one from the list.
    EXPECT_EQ(editor->dicKeyValue().value("kind"), Value(9));
    // 77 is no accessory type, and the row falls back to the disclosure arrow.
    EXPECT_EQ(cell(3)->accessoryType(), kit::AccessoryType::DisclosureIndicator);
    driver.tap(cell(3));
    // The inline action row runs the same method as the check row, taking the counter from 1 to 2.
    EXPECT_EQ(editor->checks, 2);
}

#include "scroll_base_test.moc"
