/*
 * Tests the table view against a model held in plain vectors: cell reuse, scrolling to rows,
 * pinned headers, self-sizing, edits, selection, swipe actions, moving rows and the section index.
 * Model is both data source and delegate; it answers the table's questions, records what it was
 * asked and told, and applies deletions and moves to its own data. For changes made by a test, the
 * test alters the model first and then tells the table which rows changed. expectConsistent()
 * afterwards compares the visible cells with the model, which exposes a table whose bookkeeping
 * has drifted.
 */
#include "kit_fixture.h"

#include "platform/kit/views/display_link.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/controls/value_controls.h"

#include <set>

namespace {

// A sectioned model of texts; cells show their row's text.
class Model : public kit::TableViewDataSource, public kit::TableViewDelegate
{
public:
    std::vector<std::vector<QString>> sections;
    QStringList headers;
    QStringList index;
    // Counts cells built by the fallback below, not cells handed out, so it measures how well
    // reuse works.
    int created = 0;
    // Paths in the order the table asked for cells; tests clear it to watch one step by itself.
    std::vector<kit::IndexPath> asked;
    std::vector<kit::IndexPath> selected;
    std::vector<kit::IndexPath> deleted;
    bool editable = false;
    bool movable = false;
    std::vector<kit::TableViewRowAction> actions;

    // Splits n rows into sections of perSection, or a single one if it is 0. The texts are
    // numbered across sections: rows(90, 30) makes three, and section 1 begins with "row 30". For
    // n = 0 there are no sections, and the loop with its division is not entered.
    static Model rows(int n, int perSection = 0)
    {
        Model m;
        const int per = perSection > 0 ? perSection : n;
        for (int i = 0; i < n; ++i) {
            if (i % per == 0) m.sections.emplace_back();
            m.sections.back().push_back(QStringLiteral("row %1").arg(i));
        }
        return m;
    }
    int numberOfSectionsInTableView(kit::TableView *) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(kit::TableView *, int s) override
    {
        return int(sections[size_t(s)].size());
    }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *t,
                                                       const kit::IndexPath &p) override
    {
        asked.push_back(p);
        auto *cell = t->dequeueReusableCellWithIdentifier(QStringLiteral("c"));
        // Null means that no spare cell was waiting. Only then is one built, with the same
        // identifier, so that it can be found again later.
        if (!cell) {
            cell = new kit::TableViewCell(kit::CellStyle::Default, QStringLiteral("c"));
            ++created;
        }
        // Set on reused cells too, as they still carry the text of the row they showed before.
        cell->textLabel()->setText(sections[size_t(p.section)][size_t(p.row)]);
        return cell;
    }
    QString tableViewTitleForHeaderInSection(kit::TableView *, int s) override
    {
        // Sections beyond the end of headers get a null string, so a model may leave headers empty
        // or short.
        return s < headers.size() ? headers[s] : QString();
    }
    QStringList sectionIndexTitlesForTableView(kit::TableView *) override { return index; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &p) override
    {
        selected.push_back(p);
    }
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return editable;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *t, kit::EditingStyle,
                                                      const kit::IndexPath &p) override
    {
        deleted.push_back(p);
        // The data changes before the table is told, so a row count the table asks for during the
        // deletion is already the new one.
        sections[size_t(p.section)].erase(sections[size_t(p.section)].begin() + p.row);
        t->deleteRowsAtIndexPaths({p}, kit::RowAnimation::Fade);
    }
    bool tableViewCanMoveRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return movable;
    }
    void tableViewMoveRowAtIndexPathToIndexPath(kit::TableView *, const kit::IndexPath &from,
                                                const kit::IndexPath &to) override
    {
        auto &a = sections[size_t(from.section)];
        const QString moved = a[size_t(from.row)];
        // to.row counts positions after the removal, so the erase comes before the insert. Moving
        // row 2 to row 5 takes it out, lets rows 3 to 5 slide up, and puts it back at index 5.
        a.erase(a.begin() + from.row);
        auto &b = sections[size_t(to.section)];
        // Within one section a and b are the same vector. That is fine, because the text was
        // copied out first and the outer vector is not resized.
        b.insert(b.begin() + to.row, moved);
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return actions;
    }
};

class TableTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        screen = new kit::ViewController;
        show(screen);
    }
    kit::TableView *makeTable(Model &model, kit::TableStyle style = kit::TableStyle::Plain)
    {
        auto *t = new kit::TableView(QRectF(0, 0, 390, 844), style, screen->view());
        t->setDataSource(&model);
        t->setDelegate(&model);
        // Creates the first cells now, so that tests can ask for visible rows right after this
        // returns.
        t->layoutIfNeeded();
        return t;
    }
    // Every visible cell shows the model's text for its row.
    static void expectConsistent(kit::TableView *t, const Model &m)
    {
        // Without this check an empty table would pass, as the loop would have nothing to compare.
        ASSERT_FALSE(t->indexPathsForVisibleRows().empty());
        for (const kit::IndexPath &p : t->indexPathsForVisibleRows()) {
            EXPECT_EQ(t->cellForRowAtIndexPath(p)->textLabel()->text(),
                      m.sections[size_t(p.section)][size_t(p.row)])
                << p.section << ":" << p.row;
            // Right text in the wrong place is an error too: the cell has to sit where the table's
            // geometry puts its row.
            EXPECT_EQ(t->cellForRowAtIndexPath(p)->frame(), t->rectForRowAtIndexPath(p));
        }
    }

    kit::SteppedFrameClock frames;
    kit::ViewController *screen = nullptr;
};

TEST_F(TableTest, AHundredThousandRowsReuseAFewDozenCells)
{
    Model m = Model::rows(100000);
    auto *t = makeTable(m);
    EXPECT_DOUBLE_EQ(t->contentSize().height(), 100000 * 44.0);
    std::set<int> seen;
    int expectedNext = 0;
    bool inOrder = true;
    while (true) {
        for (const kit::IndexPath &p : m.asked) {
            // A row that leaves and returns is asked for again; the set lets just its first
            // request count towards the order.
            if (seen.insert(p.row).second) {
                inOrder = inOrder && p.row == expectedNext;
                ++expectedNext;
            }
        }
        // Emptied after each step, so a pass looks at new requests and not at the whole history.
        m.asked.clear();
        expectConsistent(t, m);
        if (t->contentOffset().y() >= t->maximumContentOffset().y()) break;
        // Steps of 397.25 are less than half the viewport, so no row is jumped over, and the
        // fraction keeps offsets off the row grid. The minimum makes the last step land on the
        // end, where the loop breaks.
        t->setContentOffset(
            QPointF(0, std::min(t->contentOffset().y() + 397.25, t->maximumContentOffset().y())));
    }
    // At 44 points a row, about 20 rows fill the 844 points. The bound leaves room for some spares
    // but not for growth with the row count.
    EXPECT_LE(m.created, 40);
    EXPECT_EQ(int(seen.size()), 100000) << "every row was shown";
    EXPECT_TRUE(inOrder) << "rows come in the model's order";
    EXPECT_EQ(*seen.rbegin(), 99999);

    t->scrollToRowAtIndexPath({0, 50000}, kit::ScrollPosition::Middle, false);
    const QRectF r = t->rectForRowAtIndexPath({0, 50000});
    EXPECT_DOUBLE_EQ(r.center().y(), t->contentOffset().y() + 844 / 2.0);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 50000})->textLabel()->text(), "row 50000");
    // A jump of tens of thousands of rows must get by with the cells that exist.
    EXPECT_LE(m.created, 40);
}

TEST_F(TableTest, ScrollToRowPositions)
{
    Model m = Model::rows(300);
    auto *t = makeTable(m);
    struct Case
    {
        kit::ScrollPosition position;
        int row;
        double expectedTop; // where the row's top lands in the viewport
    };
    // Middle centres the row: (844 - 44) / 2 = 400. Row 299 is the last, so asking for the top
    // still leaves it at 844 - 44 = 800. Row 0 at the bottom would need a negative offset and
    // stays at 0.
    const Case cases[] = {{kit::ScrollPosition::Top, 100, 0},
                          {kit::ScrollPosition::Bottom, 100, 844 - 44},
                          {kit::ScrollPosition::Middle, 100, 400},
                          {kit::ScrollPosition::Top, 299, 844 - 44}, // held at the end
                          {kit::ScrollPosition::Bottom, 0, 0}};      // held at the top
    for (const Case &c : cases) {
        t->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_DOUBLE_EQ(t->rectForRowAtIndexPath({0, c.row}).top() - t->contentOffset().y(),
                         c.expectedTop)
            << int(c.position) << " row " << c.row;
    }
}

TEST_F(TableTest, AFlingThroughALongTableShowsTheRightRows)
{
    Model m = Model::rows(5000);
    auto *t = makeTable(m);
    driver.fling(QPointF(200, 800), QPointF(200, 200), 3);
    EXPECT_GT(t->contentOffset().y(), 1000);
    expectConsistent(t, m);
    EXPECT_LE(m.created, 40);
}

TEST_F(TableTest, PlainHeadersStayPinnedWhileTheirSectionScrolls)
{
    Model m = Model::rows(90, 30);
    m.headers = {"A", "B", "C"};
    auto *t = makeTable(m);
    const QRectF s1 = t->rectForSection(1);
    // Section 0 comes first with a 28 point header and 30 rows of 44, so section 1 starts at 1348.
    EXPECT_DOUBLE_EQ(s1.top(), 28 + 30 * 44 + 0.0);
    t->setContentOffset(QPointF(0, s1.top() + 200));
    // The first row fully under the pinned header is the one the header covers.
    const auto under = t->indexPathForRowAtPoint(QPointF(10, t->contentOffset().y() + 27));
    ASSERT_TRUE(under);
    EXPECT_EQ(under->section, 1);
    t->scrollToRowAtIndexPath({2, 0}, kit::ScrollPosition::Top, false);
    // Compare the table without headers, where Top means 0: here the header's 28 points are left
    // free.
    EXPECT_DOUBLE_EQ(t->rectForRowAtIndexPath({2, 0}).top() - t->contentOffset().y(), 28)
        << "a row scrolled to the top shows below its pinned header";
}

// Section titles get bars only while their section is in view, as rows get cells, in both
// styles: a list of a thousand titled sections does not hold a thousand bars.
TEST_F(TableTest, TitleBarsExistOnlyForTheSectionsInView)
{
    // Each style gets its own model and table, and the table is deleted at the end of the round.
    for (const kit::TableStyle style : {kit::TableStyle::Plain, kit::TableStyle::Grouped}) {
        Model m = Model::rows(2000, 2);
        for (int i = 0; i < 1000; ++i)
            m.headers << QStringLiteral("Section %1").arg(i);
        auto *t = makeTable(m, style);
        // The table's labels (cells' and title bars'), by their texts.
        auto labels = [t] {
            std::vector<kit::Label *> out;
            for (QWidget *w : t->findChildren<QWidget *>())
                if (auto *label = dynamic_cast<kit::Label *>(w)) out.push_back(label);
            return out;
        };
        // A bar kept as a spare still has its old text, so the parent's visibility decides whether
        // a title counts as shown.
        auto shownTitles = [&] {
            QStringList texts;
            for (kit::Label *label : labels())
                if (label->text().contains(QStringLiteral("SECTION"), Qt::CaseInsensitive) &&
                    label->parentWidget()->isVisible())
                    texts << label->text();
            return texts;
        };
        // Title bars made, shown or spare.
        const auto bars = [&] {
            const std::vector<kit::Label *> all = labels();
            return std::count_if(all.begin(), all.end(), [](kit::Label *label) {
                return label->text().contains(QStringLiteral("SECTION"), Qt::CaseInsensitive);
            });
        };
        // Taken before any scrolling, while section 500 has no bar yet; the same value is expected
        // once the bar has existed.
        const double top500 = t->rectForSection(500).top();
        const qsizetype atStart = bars();
        EXPECT_LT(atStart, 20) << "no bar for the sections out of view";
        // The grouped style shows titles in capitals, though the model hands out the same text for
        // both.
        EXPECT_TRUE(shownTitles().contains(style == kit::TableStyle::Plain
                                               ? QStringLiteral("Section 0")
                                               : QStringLiteral("SECTION 0")));
        t->setContentOffset(QPointF(0, top500));
        const QStringList there = shownTitles();
        EXPECT_TRUE(there.contains(style == kit::TableStyle::Plain ? QStringLiteral("Section 500")
                                                                   : QStringLiteral("SECTION 500")))
            << there.join(u',').toStdString();
        EXPECT_FALSE(there.contains(QStringLiteral("Section 0"), Qt::CaseInsensitive));
        // Counts spare bars too. Were a reload to build new ones beside them, this number would
        // grow.
        const auto made = bars();
        t->reloadData();
        EXPECT_EQ(bars(), made) << "a reload uses the bars it has";
        // Every section keeps its measured height whether or not its bar exists.
        EXPECT_DOUBLE_EQ(t->rectForSection(500).top(), top500);
        // The table points to m, which ends with this round, so the table has to go first.
        delete t;
    }
}

TEST_F(TableTest, SelfSizingRowsMeasureOnceAndKeepTheirHeights)
{
    class Tall : public kit::TableViewCell
    {
    public:
        using TableViewCell::TableViewCell;
        double heightForWidth(double) override
        {
            // The height comes from the number in the text: "row 301" gives 301 % 5 = 1 and so 54
            // points, "row 300" gives 44. Heights run from 44 to 84, which makes wrong estimates
            // show.
            return 44 + 10 * (textLabel()->text().mid(4).toInt() % 5);
        }
    };
    Model m = Model::rows(400);
    // makeTable() is not used because it lays the table out at once; the sizing mode and the cell
    // class must be set before that.
    auto *t = new kit::TableView(QRectF(0, 0, 390, 844), kit::TableStyle::Plain, screen->view());
    t->rowHeight = kit::kAutomaticDimension;
    // Heights really average 64 points, so content above a far row is misjudged until its rows are
    // measured.
    t->estimatedRowHeight = 50;
    // Registered under the identifier the model dequeues, so the model receives Tall cells without
    // knowing of them.
    t->registerCell(QStringLiteral("c"),
                    [](const QString &id) { return new Tall(kit::CellStyle::Default, id); });
    t->setDataSource(&m);
    t->layoutIfNeeded();
    t->scrollToRowAtIndexPath({0, 300}, kit::ScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(t->rectForRowAtIndexPath({0, 300}).top(), t->contentOffset().y())
        << "estimates corrected on the way still land the row at the top";
    EXPECT_DOUBLE_EQ(t->rectForRowAtIndexPath({0, 301}).height(), 54);
    const double before = t->rectForRowAtIndexPath({0, 301}).top();
    // Goes far away and returns. If the rows fell back to estimates meanwhile, row 301 would turn
    // up at another position.
    t->setContentOffset(QPointF(0, 0));
    t->setContentOffset(QPointF(0, before - 100));
    EXPECT_DOUBLE_EQ(t->rectForRowAtIndexPath({0, 301}).top(), before)
        << "measured heights are kept";
    expectConsistent(t, m);
}

TEST_F(TableTest, InsertDeleteReloadAndBatchesKeepCellsConsistent)
{
    // Turned on here so that changes run through their animated paths, and off again at the end
    // because the switch is global.
    kit::setAnimationsEnabled(true);
    Model m = Model::rows(100, 50);
    auto *t = makeTable(m);
    t->setContentOffset(QPointF(0, 200));
    // Kept as a pointer, to see whether the very same cell follows its row through the insertion.
    kit::TableViewCell *row10 = t->cellForRowAtIndexPath({0, 10});
    ASSERT_TRUE(row10);

    auto &s0 = m.sections[0];
    s0.insert(s0.begin() + 2, {QStringLiteral("new a"), QStringLiteral("new b")});
    t->insertRowsAtIndexPaths({{0, 2}, {0, 3}}, kit::RowAnimation::Automatic);
    // Two rows went in at index 2, so the old row 10 is now row 12.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 12}), row10) << "a row's cell moves with it";
    driver.waitForAnimations();
    expectConsistent(t, m);

    // The end of the range is exclusive: rows 5, 6 and 7 go, matching the three paths below.
    s0.erase(s0.begin() + 5, s0.begin() + 8);
    t->deleteRowsAtIndexPaths({{0, 5}, {0, 6}, {0, 7}}, kit::RowAnimation::Fade);
    driver.waitForAnimations();
    expectConsistent(t, m);

    s0[9] = QStringLiteral("changed");
    t->reloadRowsAtIndexPaths({{0, 9}}, kit::RowAnimation::Fade);
    driver.waitForAnimations();
    expectConsistent(t, m);

    // A batch: deletes name old rows, inserts new ones; a section goes too.
    t->beginUpdates();
    // After this erase, old row 7 sits at index 6. The table is still given 4 and 7, since
    // deletions use the numbering from before the batch, while the insertion at 10 uses the one
    // after it.
    s0.erase(s0.begin() + 4);
    s0.erase(s0.begin() + 6); // old row 7
    s0.insert(s0.begin() + 10, QStringLiteral("batch"));
    t->deleteRowsAtIndexPaths({{0, 4}, {0, 7}}, kit::RowAnimation::Automatic);
    t->insertRowsAtIndexPaths({{0, 10}}, kit::RowAnimation::Automatic);
    t->endUpdates();
    driver.waitForAnimations();
    expectConsistent(t, m);

    // The reference s0 ends with this erase and is not used below.
    m.sections.erase(m.sections.begin());
    t->deleteSections({0}, kit::RowAnimation::Automatic);
    driver.waitForAnimations();
    // The old offset belonged to a longer table; the remaining section is checked from its top.
    t->setContentOffset(QPointF(0, 0));
    expectConsistent(t, m);
    EXPECT_EQ(t->numberOfSections(), 1);
    kit::setAnimationsEnabled(false);
}

TEST_F(TableTest, SectionsAddedAtTheEndLeaveTheShownRowsAlone)
{
    Model m = Model::rows(3);
    m.headers = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                 QStringLiteral("between")};
    auto *t = makeTable(m);
    // Cell pointers from before the change: equality later means that the rows kept their cells,
    // not merely their texts.
    std::vector<kit::TableViewCell *> shown;
    for (int r = 0; r < 3; ++r)
        shown.push_back(t->cellForRowAtIndexPath({0, r}));
    // Forgets the first layout, so what follows was asked for because of the insertion.
    m.asked.clear();

    m.sections.push_back({QStringLiteral("b0"), QStringLiteral("b1")});
    m.sections.push_back(std::vector<QString>(30, QStringLiteral("c")));
    // Sections 1 and 2 are appended, so nothing above them moves and section 0 needs no new cells.
    t->insertSections({1, 2}, kit::RowAnimation::None);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(t->cellForRowAtIndexPath({0, r}), shown[size_t(r)]) << r;
    for (const kit::IndexPath &p : m.asked)
        EXPECT_GE(p.section, 1) << "a row shown before is not asked for again";
    EXPECT_EQ(t->numberOfSections(), 3);
    // Sections must join without gap or overlap, and the last one ends where the content does.
    EXPECT_EQ(t->rectForSection(1).top(), t->rectForSection(0).bottom());
    EXPECT_EQ(t->rectForSection(2).top(), t->rectForSection(1).bottom());
    EXPECT_EQ(t->contentSize().height(), t->rectForSection(2).bottom());
    expectConsistent(t, m);

    // An insertion before the last section moves the rows after it.
    m.sections.insert(m.sections.begin() + 1, {QStringLiteral("between")});
    // Unlike the append, this renumbers the sections behind it: old 1 and 2 become 2 and 3, and
    // their cells have to be found under the new paths.
    t->insertSections({1}, kit::RowAnimation::None);
    EXPECT_EQ(t->numberOfSections(), 4);
    EXPECT_EQ(t->rectForSection(3).top(), t->rectForSection(2).bottom());
    expectConsistent(t, m);
}

TEST_F(TableTest, TapsSelectRowsButNotASwitchOrAStoppedGlide)
{
    Model m = Model::rows(200);
    auto *t = makeTable(m);
    auto *sw = new kit::Switch;
    t->cellForRowAtIndexPath({0, 3})->setAccessoryView(sw);
    driver.waitForAnimations();
    driver.tap(t->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(m.selected, std::vector<kit::IndexPath>({{0, 1}}));
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, 1})->isSelected());
    driver.tap(t->cellForRowAtIndexPath({0, 2}));
    // Outside editing a new selection replaces the old one, so a single path remains.
    EXPECT_EQ(t->indexPathsForSelectedRows(), std::vector<kit::IndexPath>({{0, 2}}));
    EXPECT_FALSE(t->cellForRowAtIndexPath({0, 1})->isSelected());
    driver.tap(sw);
    EXPECT_TRUE(sw->isOn());
    // Still the two row taps from above; the switch sits inside row 3 but does not select it.
    EXPECT_EQ(m.selected.size(), 2u) << "the switch kept its tap";

    driver.dragAndHold(QPointF(200, 800), QPointF(200, 300), 3, 0);
    driver.stepFrames(3);
    // The next tap proves nothing unless the table is gliding when it lands.
    ASSERT_TRUE(t->isDecelerating());
    driver.tapAt(QPointF(200, 400));
    EXPECT_EQ(m.selected.size(), 2u) << "a tap that stops a glide selects nothing";

    t->setEditing(true);
    t->allowsMultipleSelectionDuringEditing = true;
    // Multiple selection was allowed while editing was already on. Leaving and entering again
    // starts editing with the flag in place.
    t->setEditing(false);
    t->setEditing(true);
    // The glide left the table at some offset, so rows are picked relative to the first visible
    // one. Adding 2 keeps clear of a row cut off at the top.
    const auto first = t->indexPathsForVisibleRows().front();
    driver.tap(t->cellForRowAtIndexPath({0, first.row + 2}));
    driver.tap(t->cellForRowAtIndexPath({0, first.row + 4}));
    // The second tap on this row takes it out again, which leaves first.row + 4 as the selection.
    driver.tap(t->cellForRowAtIndexPath({0, first.row + 2}));
    EXPECT_EQ(t->indexPathsForSelectedRows(), std::vector<kit::IndexPath>({{0, first.row + 4}}))
        << "in editing, taps toggle rows of a multiple selection";
}

TEST_F(TableTest, SwipeActionsOpenAndDeleteTheRow)
{
    Model m = Model::rows(30);
    m.editable = true;
    auto *t = makeTable(m);
    kit::TableViewCell *cell = t->cellForRowAtIndexPath({0, 4});
    // Taken before the swipe, while the cell is at rest; the later tap on the button uses the same
    // height.
    const QPointF mid = cell->convertPoint(cell->bounds().center(), nullptr);
    driver.drag(mid, mid - QPointF(150, 0), 8);
    ASSERT_EQ(t->swipedRow(), kit::IndexPath({0, 4}));
    EXPECT_GT(cell->swipeOffset(), 60);
    EXPECT_EQ(t->contentOffset().y(), 0) << "a sideways swipe does not scroll";
    // The delete button sits in the uncovered strip at the right.
    driver.tapAt(QPointF(390 - cell->swipeOffset() / 2, mid.y()));
    // The tap runs through the model's commit method, which removes the text and then has the
    // table delete the row. Afterwards the old row 5 stands at index 4.
    EXPECT_EQ(m.deleted, std::vector<kit::IndexPath>({{0, 4}}));
    EXPECT_FALSE(t->swipedRow());
    expectConsistent(t, m);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 4})->textLabel()->text(), "row 5");

    QString fired;
    // From here on the model supplies its own two actions. The second has an empty handler, and
    // tapping it must do no harm.
    m.actions = {{kit::TableViewRowAction::Normal,
                  QStringLiteral("置顶"),
                  {},
                  [&](const kit::IndexPath &p) { fired = QStringLiteral("top %1").arg(p.row); }},
                 {kit::TableViewRowAction::Destructive, QStringLiteral("删除"), {}, {}}};
    t->showSwipeActionsForRow({0, 6});
    ASSERT_TRUE(t->swipedRow());
    // The swipe offset is the width of the strip of buttons, so 390 - width is its left edge.
    const double width = t->cellForRowAtIndexPath({0, 6})->swipeOffset();
    const QPointF row6 = t->cellForRowAtIndexPath({0, 6})->convertPoint(QPointF(0, 22), nullptr);
    driver.tapAt(QPointF(390 - width + 10, row6.y())); // the first action is at the far right
    EXPECT_TRUE(fired.isEmpty()) << "the leftmost button is the last action";
    // Opened again before the second tap, so this does not rely on the strip having stayed open.
    t->showSwipeActionsForRow({0, 6});
    // Five points from the right edge, which is inside the first action.
    driver.tapAt(QPointF(385, row6.y()));
    EXPECT_EQ(fired, "top 6");
    // A tap on another part of the table closes the open row.
    driver.tapAt(QPointF(200, 600));
    EXPECT_FALSE(t->swipedRow());
    // A row that was swiped shows its selection again once closed.
    t->selectRowAtIndexPath({0, 6}, false, kit::ScrollPosition::None);
    // Reads the drawn pixels, since the selected state alone would not show whether its background
    // is painted again.
    const QImage shot = t->cellForRowAtIndexPath({0, 6})->snapshot(true, 1);
    EXPECT_EQ(QColor(shot.pixel(200, 5)), QColor(209, 209, 214));
}

TEST_F(TableTest, EditingRowsMoveByTheirGripWithoutScrolling)
{
    Model m = Model::rows(40);
    m.movable = true;
    auto *t = makeTable(m);
    t->setEditing(true);
    // The grip is near the right edge of the 390 point row, so x = 370 hits it.
    const QPointF grip = t->cellForRowAtIndexPath({0, 2})->convertPoint(QPointF(370, 22), nullptr);
    // Three row heights down, 132 points, carry row 2 to index 5, and the rows between move up by
    // one.
    driver.drag(grip, grip + QPointF(0, 3 * 44), 10);
    EXPECT_EQ(t->contentOffset().y(), 0) << "the grip's drag does not scroll";
    EXPECT_EQ(m.sections[0][5], "row 2");
    EXPECT_EQ(m.sections[0][2], "row 3");
    expectConsistent(t, m);
    // The same kind of drag begun at x = 200, off the grip, must scroll and leave the order alone.
    const QPointF middle =
        t->cellForRowAtIndexPath({0, 8})->convertPoint(QPointF(200, 22), nullptr);
    driver.drag(middle, middle - QPointF(0, 200), 10);
    EXPECT_GT(t->contentOffset().y(), 0) << "away from the grip a drag scrolls";
    EXPECT_EQ(m.sections[0][8], "row 8");
}

TEST_F(TableTest, TheSectionIndexJumpsToItsSection)
{
    // 26 sections of 20 rows, one for each letter, so the index title and the section share a
    // number.
    Model m = Model::rows(26 * 20, 20);
    for (char c = 'A'; c <= 'Z'; ++c) {
        m.headers << QString(QChar(c));
        m.index << QString(QChar(c));
    }
    auto *t = makeTable(m);
    // The index is centred at the right edge, 14 points a title.
    const double firstY = (844 - 14 * 26) / 2.0;
    driver.tapAt(QPointF(390 - 8, firstY + 14 * 10 + 7)); // "K"
    EXPECT_DOUBLE_EQ(t->contentOffset().y(), t->rectForSection(10).top());
    EXPECT_EQ(t->indexPathsForVisibleRows().front(), kit::IndexPath({10, 0}));
    // The tap lies over a row as well, and must not select it.
    EXPECT_TRUE(m.selected.empty()) << "the index keeps its touches";
    EXPECT_LT(t->cellForRowAtIndexPath({10, 0})->frame().width(), 390)
        << "rows leave room for the index";
}

TEST_F(TableTest, AnEmptyTableShowsItsBackgroundView)
{
    // No sections at all, a step further than a section without rows.
    Model m;
    auto *t = makeTable(m);
    auto *empty = new kit::Label;
    empty->setText(QStringLiteral("暂无数据"));
    t->setBackgroundView(empty);
    t->layoutIfNeeded();
    // The label was given no frame; the table stretches it over its own bounds.
    EXPECT_EQ(empty->frame(), QRectF(0, 0, 390, 844));
    EXPECT_TRUE(t->visibleCells().empty());
    EXPECT_EQ(t->contentSize().height(), 0);
}

} // namespace
