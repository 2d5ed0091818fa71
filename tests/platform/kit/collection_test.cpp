/*
 * Drives a collection view through layout, cell reuse, scrolling, selection and updates, and
 * compares what it shows with a plain in-memory model. Each test fills an Items object, hands it
 * to make() with a layout, and gets back a laid-out view that uses Items as both data source and
 * delegate. The expected frames are worked out by hand from a 390 by 844 view. After each scroll
 * or update, expectConsistent() checks the live cells against both the model and the layout, so
 * the model has to be changed along with the view.
 */
#include "kit_fixture.h"

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/display_link.h"

namespace {

class TextCell : public kit::CollectionViewCell
{
public:
    explicit TextCell(const QString &id) : CollectionViewCell(id)
    {
        label = new kit::Label(contentView());
    }
    kit::Label *label;
};

class Items : public kit::CollectionViewDataSource, public kit::CollectionViewDelegate
{
public:
    // Starts with one empty section, not none: count() writes straight into sections[0].
    std::vector<std::vector<QString>> sections{{}};
    std::vector<QSizeF> sizes; // per item of section 0, when set
    // Raised by the cell factory in make(), so it counts cells built, not cells shown; the reuse
    // test puts a bound on it.
    int created = 0;
    std::vector<kit::IndexPath> selected;
    bool headers = false;

    static Items count(int n)
    {
        Items m;
        for (int i = 0; i < n; ++i)
            m.sections[0].push_back(QStringLiteral("item %1").arg(i));
        return m;
    }
    int numberOfSectionsInCollectionView(kit::CollectionView *) override
    {
        return int(sections.size());
    }
    int collectionViewNumberOfItemsInSection(kit::CollectionView *, int s) override
    {
        return int(sections[size_t(s)].size());
    }
    kit::CollectionViewCell *collectionViewCellForItemAtIndexPath(kit::CollectionView *cv,
                                                                  const kit::IndexPath &p) override
    {
        // The cast holds because make() registers a factory for "t" that builds a TextCell. The
        // text is set on every request, as a reused cell still carries that of its former item.
        auto *cell = static_cast<TextCell *>(
            cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("t"), p));
        cell->label->setText(sections[size_t(p.section)][size_t(p.item())]);
        return cell;
    }
    kit::CollectionReusableView *collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        kit::CollectionView *cv, const QString &kind, const kit::IndexPath &p) override
    {
        return headers ? cv->dequeueReusableSupplementaryView(kind, QStringLiteral("h"), p)
                       : nullptr;
    }
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView *,
                                                      kit::CollectionViewLayout *,
                                                      const kit::IndexPath &p) override
    {
        // Items beyond the list, and those of other sections, get an invalid QSizeF. The grid
        // tests leave sizes empty and expect the layout's itemSize to apply.
        return p.section == 0 && p.item() < int(sizes.size()) ? sizes[size_t(p.item())] : QSizeF();
    }
    void collectionViewDidSelectItemAtIndexPath(kit::CollectionView *,
                                                const kit::IndexPath &p) override
    {
        selected.push_back(p);
    }
};

// Lines packed at one side or centred: the hook the app's aligned layouts use.
class AlignedLayout : public kit::CollectionViewFlowLayout
{
public:
    explicit AlignedLayout(Qt::Alignment a) : m_align(a) {}

protected:
    void adjustLine(std::vector<kit::LayoutAttributes *> &items, const QRectF &line, double spacing,
                    bool) const override
    {
        // Starting one gap below zero cancels the gap added after the last item: -10 + 110 + 90 +
        // 130 = 320 for widths of 100, 80 and 120.
        double total = -spacing;
        for (auto *a : items)
            total += a->frame.width() + spacing;
        // For that 320-point line in 390 points, left starts at 0, right at 390 - 320 = 70 and
        // centre at 195 - 160 = 35. Any other alignment is centred too.
        double x = m_align == Qt::AlignLeft    ? line.left()
                   : m_align == Qt::AlignRight ? line.right() - total
                                               : line.center().x() - total / 2;
        for (auto *a : items) {
            a->frame.moveLeft(x);
            x += a->frame.width() + spacing;
        }
    }

private:
    Qt::Alignment m_align;
};

// A layout of its own: every item a full-width strip, 30 points apart.
class StripLayout : public kit::CollectionViewLayout
{
public:
    QSizeF collectionViewContentSize() const override
    {
        return QSizeF(collectionView()->frame().width(),
                      30.0 * collectionView()->numberOfItemsInSection(0));
    }
    std::vector<kit::LayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF &rect) const override
    {
        std::vector<kit::LayoutAttributes> out;
        // Only the strips that touch rect are built. A rect from 1500 to 2344 gives items 50 to
        // 78, as strip 78 starts at 2340 and strip 79 at 2370. The max() keeps the index from
        // going negative when rect starts above the content.
        for (int i = std::max(0, int(rect.top() / 30));
             i < collectionView()->numberOfItemsInSection(0) && i * 30 < rect.bottom(); ++i)
            out.push_back({kit::LayoutAttributes::Cell,
                           {0, i},
                           QRectF(0, i * 30.0, collectionView()->frame().width(), 30),
                           0});
        return out;
    }
};

class CollectionTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        screen = new kit::ViewController;
        show(screen);
    }
    // The layout pass comes last, once the factory, data source and delegate are set, so the first
    // cells exist when this returns. The factory keeps a reference to m, so m must live as long as
    // cells may be made.
    kit::CollectionView *make(Items &m, kit::CollectionViewLayout *layout = nullptr)
    {
        auto *cv = new kit::CollectionView(QRectF(0, 0, 390, 844), layout, screen->view());
        cv->registerCell(QStringLiteral("t"), [&m](const QString &id) {
            ++m.created;
            return new TextCell(id);
        });
        cv->setDataSource(&m);
        cv->setDelegate(&m);
        cv->layoutIfNeeded();
        return cv;
    }
    static void expectConsistent(kit::CollectionView *cv, const Items &m)
    {
        // With no visible items the loop would check nothing and pass. A failure here leaves this
        // helper but not the test that called it.
        ASSERT_FALSE(cv->indexPathsForVisibleItems().empty());
        for (const kit::IndexPath &p : cv->indexPathsForVisibleItems()) {
            auto *cell = static_cast<TextCell *>(cv->cellForItemAtIndexPath(p));
            EXPECT_EQ(cell->label->text(), m.sections[size_t(p.section)][size_t(p.item())]);
            EXPECT_EQ(cell->frame(),
                      cv->collectionViewLayout()->layoutAttributesForItemAtIndexPath(p)->frame);
        }
    }
    // The insets read top, left, bottom, right: below a 40-point header the first item lands at x
    // 16, y 40 + 12 = 52. The header's space is set whether or not Items hands out header views.
    static kit::CollectionViewFlowLayout *grid()
    {
        auto *flow = new kit::CollectionViewFlowLayout;
        flow->itemSize = QSizeF(110, 160);
        flow->sectionInset = {12, 16, 12, 16};
        flow->headerReferenceSize = QSizeF(0, 40);
        return flow;
    }

    // A member, so it exists before SetUp() shows the screen and lasts until after TearDown().
    kit::SteppedFrameClock frames;
    kit::ViewController *screen = nullptr;
};

TEST_F(CollectionTest, AFlowGridFillsLinesEdgeToEdgeAndPacksTheLastOne)
{
    Items m = Items::count(7);
    m.headers = true;
    auto *cv = make(m, grid());
    auto frameOf = [cv](int i) {
        return cv->collectionViewLayout()->layoutAttributesForItemAtIndexPath({0, i})->frame;
    };
    // 358 points across the insets: three 110-point items, 14 points apart.
    EXPECT_EQ(frameOf(0), QRectF(16, 52, 110, 160));
    EXPECT_EQ(frameOf(1), QRectF(140, 52, 110, 160));
    EXPECT_EQ(frameOf(2), QRectF(264, 52, 110, 160));
    // The next line starts 160 points of item plus a 10-point gap lower, at 222. The grid leaves
    // that gap at the layout's default.
    EXPECT_EQ(frameOf(3), QRectF(16, 222, 110, 160));
    EXPECT_EQ(frameOf(6), QRectF(16, 392, 110, 160)) << "a short last line starts at the left";
    EXPECT_EQ(cv->contentSize(), QSizeF(390, 392 + 160 + 12));
    // Subviews do not tell their kind here, so the header is known by its frame: the full 390
    // points wide, outside the section's insets.
    bool headerShown = false;
    for (kit::View *v : cv->subviews())
        headerShown = headerShown || (v->frame() == QRectF(0, 0, 390, 40) && !v->hidden());
    EXPECT_TRUE(headerShown);
}

TEST_F(CollectionTest, ManyItemsReuseFewCellsAndShowTheRightOnes)
{
    Items m = Items::count(10000);
    auto *cv = make(m, grid());
    // Steps of 611.5 points do not match the 170-point pitch of the lines, so the edges cut them
    // at changing places. The min() makes the last step land exactly on the maximum, which ends
    // the loop.
    while (cv->contentOffset().y() < cv->maximumContentOffset().y()) {
        cv->setContentOffset(
            QPointF(0, std::min(cv->contentOffset().y() + 611.5, cv->maximumContentOffset().y())));
        expectConsistent(cv, m);
    }
    // At most six lines of three, 18 cells, can touch 844 points at once; the bound leaves room
    // for spare ones but not for a cell per item.
    EXPECT_LE(m.created, 40);
    cv->scrollToItemAtIndexPath({0, 5000}, kit::ScrollPosition::Top, false);
    EXPECT_EQ(static_cast<TextCell *>(cv->cellForItemAtIndexPath({0, 5000}))->label->text(),
              "item 5000");
}

TEST_F(CollectionTest, TheLineHookAlignsItemsLeftCentreOrRight)
{
    struct Case
    {
        Qt::Alignment align;
        double firstX;
    };
    // Tags of 100, 80 and 120 points with 10 between: 320 of 390 points.
    for (const Case &c :
         {Case{Qt::AlignLeft, 0}, Case{Qt::AlignHCenter, 35}, Case{Qt::AlignRight, 70}}) {
        Items m = Items::count(4);
        // The fourth tag cannot join the first three, as 320 + 10 + 300 exceeds 390. It wraps to y
        // = 30 + 10 = 40.
        m.sizes = {{100, 30}, {80, 30}, {120, 30}, {300, 30}};
        auto *layout = new AlignedLayout(c.align);
        auto *cv = make(m, layout);
        const auto f = [&](int i) {
            return layout->layoutAttributesForItemAtIndexPath({0, i})->frame;
        };
        EXPECT_EQ(f(0).left(), c.firstX);
        EXPECT_EQ(f(1).left(), c.firstX + 110);
        EXPECT_EQ(f(2).left(), c.firstX + 200);
        EXPECT_EQ(f(3).top(), 40) << "the wide tag starts the next line";
        expectConsistent(cv, m);
        // The view goes before m, the local model it points to, and leaves the screen free for the
        // next case.
        delete cv;
    }
}

TEST_F(CollectionTest, ACustomLayoutPlacesTheCells)
{
    Items m = Items::count(100);
    auto *cv = make(m, new StripLayout);
    EXPECT_EQ(cv->contentSize().height(), 3000);
    // An offset of 1500 puts strip 50 exactly at the top, since 50 * 30 = 1500.
    cv->setContentOffset(QPointF(0, 1500));
    expectConsistent(cv, m);
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 50})->frame(), QRectF(0, 1500, 390, 30));
}

TEST_F(CollectionTest, HorizontalFlowFillsColumns)
{
    Items m = Items::count(20);
    auto *flow = new kit::CollectionViewFlowLayout;
    flow->scrollDirection = kit::CollectionViewFlowLayout::Horizontal;
    flow->itemSize = QSizeF(100, 200);
    flow->minimumLineSpacing = 20;
    auto *cv = make(m, flow);
    // 844 points down hold four 200-point items: five columns of 100 with 20 between.
    EXPECT_EQ(cv->contentSize(), QSizeF(5 * 100 + 4 * 20, 844));
    // Item 4 is the first that does not fit the first column, so it opens the second at x = 100 +
    // 20.
    EXPECT_EQ(flow->layoutAttributesForItemAtIndexPath({0, 4})->frame.topLeft(), QPointF(120, 0));
    driver.fling(QPointF(300, 400), QPointF(100, 400), 4);
    EXPECT_GT(cv->contentOffset().x(), 0);
    EXPECT_EQ(cv->contentOffset().y(), 0);
    expectConsistent(cv, m);
}

TEST_F(CollectionTest, TapsSelectAndUpdatesKeepCellsConsistent)
{
    kit::setAnimationsEnabled(true);
    Items m = Items::count(30);
    auto *cv = make(m, grid());
    driver.tap(cv->cellForItemAtIndexPath({0, 4}));
    EXPECT_EQ(m.selected, std::vector<kit::IndexPath>({{0, 4}}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 4})->isSelected());

    // Kept to prove that an insert moves the existing cell: old item 6 must be the same object at
    // index 7, not a new cell with the same text.
    kit::CollectionViewCell *six = cv->cellForItemAtIndexPath({0, 6});
    auto &items = m.sections[0];
    // The model changes first, because the view asks it for counts and cells when told of the
    // insert.
    items.insert(items.begin(), QStringLiteral("new"));
    cv->insertItemsAtIndexPaths({{0, 0}});
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 7}), six);
    EXPECT_EQ(cv->indexPathsForSelectedItems(), std::vector<kit::IndexPath>({{0, 5}}))
        << "selection follows";
    driver.waitForAnimations();
    expectConsistent(cv, m);

    // The paths given to the view are indexes from before the batch, while the model is edited
    // step by step. Erasing 2 and 3 moves old item 7 to index 5, so items[5] changes but {0, 7} is
    // reloaded.
    cv->performBatchUpdates([&] {
        items.erase(items.begin() + 2, items.begin() + 4);
        items[5] = QStringLiteral("changed"); // old item 7
        cv->deleteItemsAtIndexPaths({{0, 2}, {0, 3}});
        cv->reloadItemsAtIndexPaths({{0, 7}});
    });
    driver.waitForAnimations();
    expectConsistent(cv, m);
    kit::setAnimationsEnabled(false);
}

} // namespace
