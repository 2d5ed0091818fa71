// Screenshots of the shelf for a person to look at: the list and the grid with covers from
// the loopback site, edit mode, and the left menu open.

#include "shelf_fixture.h"

#include "platform/kit/navigation/drawer.h"
#include "shelf/LeftViewController.h"
#include "shelf/cells/BookShelfCells.h"

namespace {

using fnd::Dict;

// Pairs each saved picture with checks on the live views, so a broken layout fails the test even
// when nobody opens the image. The expected order and badges in shelfOrder(), fresh() and
// typeBadge() are written by hand from the table in aFullShelf(), so a change to a book there has
// to be repeated in them.
class ShelfScreenshotTest : public ShelfTest
{
protected:
    // googletest calls this after a failed ASSERT too, so the menu is dismissed however far the
    // test got. It comes before the base TearDown(), which destroys the window and withdraws the
    // services.
    void TearDown() override
    {
        kit::dismissDrawer(LeftViewController::create(), false);
        driver.waitForAnimations();
        ShelfTest::TearDown();
    }

    // Shelves seven books in table order. Since shelve() moves the clock on by a second per book,
    // the last one in the table is the newest on the shelf. The position n also picks the
    // catalogue and the cover colours.
    void aFullShelf()
    {
        struct B
        {
            const char16_t *name, *author, *last;
            int cpCount, cpIndex;
            // Seconds before kStart: 3 * 3600 gives 1750000000 - 10800, stored as the text
            // "1749989200.000000".
            double updatedAgo;
            const char *source;
            bool fresh;
        };
        const B list[] = {
            {u"雪中悍刀行", u"烽火戏诸侯", u"第一千一百章 江湖再见", 1100, 1040, 3 * 3600, "site",
             true},
            {u"诡秘之主", u"爱潜水的乌贼", u"第一千三百九十四章 愚者", 1394, 1393, 5 * 86400,
             "site", false},
            {u"剑来", u"烽火", u"第六百章 山水有相逢", 600, 120, 40 * 60, "site", true},
            {u"一人之下", u"米二", u"第六百八十话 全性", 680, 400, 2 * 86400, "comics", false},
            {u"凡人修仙传", u"忘语", u"第二千四百四十六章 飞升", 2446, 2446, 400 * 86400, "site",
             false},
            {u"遮天", u"辰东", u"第一千八百二十二章 终章", 1822, -1, 70 * 86400, "site", false},
            {u"斗破苍穹", u"天蚕土豆", u"第一千六百二十三章 结局", 1623, 800, 20, "site", false},
        };
        int n = 0;
        for (const B &b : list) {
            ++n;
            Dict record =
                book(QString::fromUtf16(b.name), QString::fromUtf16(b.author), n, b.source);
            // entry() returns its Dict by value, so these writes count only as long as that copy
            // shares its contents with the record.
            entry(record).set("_cpCount", QString::number(b.cpCount));
            entry(record).set("lastChapterTitle", QString::fromUtf16(b.last));
            entry(record).set("updateTime", QString::asprintf("%f", kStart - b.updatedAgo));
            entry(record).set("_qCTime", QString::asprintf("%f", kStart));
            // An index of -1 leaves the reading record out altogether, as for 遮天, the one book
            // here with no reading position.
            if (b.cpIndex >= 0)
                record.set("_lRecord",
                           Dict{{"cpIndex", b.cpIndex}, {"cpTitle", u"某章"}, {"progress", 0.3f}});
            // The key is added just for the two books that fresh() names; the others do not carry
            // it at all.
            if (b.fresh) record.set("_newUpdate", "");
            // Pins 诡秘之主, which was shelved second and would otherwise come sixth, between 剑来 and
            // 雪中悍刀行.
            if (n == 2) record.set("_toTop", QString::asprintf("%f", kStart));
            shelve(record);
        }
    }

    // Waits until every visible cover shows its picture.
    void waitForCovers()
    {
        // Run again on each poll, so it collects the cells afresh and holds no pointer to one that
        // a reload has replaced. Scroll view type 1 is the grid; other values are read as the
        // list.
        auto loaded = [&] {
            std::vector<kit::ImageView *> covers;
            if (screen->scrollViewType() == 1) {
                for (kit::CollectionViewCell *c : screen->collectionView()->visibleCells())
                    covers.push_back(static_cast<BookShelfCollectionViewCell *>(c)->imgView());
            } else {
                for (kit::TableViewCell *c : screen->tableView()->visibleCells())
                    covers.push_back(static_cast<BookShelfListCell *>(c)->imgView());
            }
            // all_of is true for an empty range, so without the first test a screen with no cells
            // yet would count as loaded.
            return !covers.empty() &&
                   std::all_of(covers.begin(), covers.end(),
                               [](kit::ImageView *v) { return !v->image().isNull(); });
        };
        EXPECT_TRUE(testsupport::waitUntil(loaded));
        driver.waitForAnimations();
    }

    void save(const QString &name)
    {
        const QString path = screenshotPath(name);
        EXPECT_TRUE(driver.saveScreenshot(path)) << path.toStdString();
    }

    // What a row or an item must show: its labels whole (one line each, nothing cut off),
    // inside the cell and clear of each other, and its cover.
    static void expectLaidOut(const kit::View *cell, const kit::ImageView *cover,
                              const std::vector<kit::Label *> &labels)
    {
        // The title has to be the first label passed in: its text names the book in the failure
        // messages below.
        const QString name = labels.front()->text();
        const QRectF bounds = cell->bounds();
        EXPECT_FALSE(cover->image().isNull()) << name.toStdString();
        // Cover and label frames are converted to the cell's own coordinates, so they compare
        // directly with its bounds however deeply the views are nested.
        EXPECT_TRUE(bounds.contains(cover->convertRect(cover->bounds(), cell)))
            << name.toStdString();
        std::vector<QRectF> placed;
        for (const kit::Label *label : labels) {
            const QRectF frame = label->convertRect(label->bounds(), cell);
            const QString what = name + QStringLiteral(": ") + label->text();
            EXPECT_FALSE(label->text().isEmpty()) << what.toStdString();
            EXPECT_FALSE(label->hidden()) << what.toStdString();
            EXPECT_TRUE(bounds.contains(frame)) << what.toStdString();
            // Given a huge box, the label reports the width its text wants on one line. A frame
            // narrower than that would cut or wrap the text; half a point is allowed for rounding.
            EXPECT_LE(label->sizeThatFits(QSizeF(1e6, 1e6)).width(), frame.width() + 0.5)
                << what.toStdString();
            // Comparing with the labels already placed covers each pair once. Frames that merely
            // touch along an edge do not count as intersecting.
            for (const QRectF &other : placed)
                EXPECT_FALSE(other.intersects(frame)) << what.toStdString();
            placed.push_back(frame);
        }
    }

    // Shelf order: the pinned book, then the newest first.
    static QStringList shelfOrder()
    {
        return {u"诡秘之主"_qs, u"斗破苍穹"_qs, u"遮天"_qs,      u"凡人修仙传"_qs,
                u"一人之下"_qs, u"剑来"_qs,     u"雪中悍刀行"_qs};
    }
    // The books with the "更新" badge, and the one with the source-type badge.
    static bool fresh(const QString &name)
    {
        return name == u"剑来"_qs || name == u"雪中悍刀行"_qs;
    }
    static QString typeBadge(const QString &name)
    {
        return name == u"一人之下"_qs ? u"漫画"_qs : QString();
    }

    // Checks the visible rows against the expected order, badges and edit state. A failed ASSERT
    // leaves this function only, and the test carries on with its next step.
    void expectList(bool editing)
    {
        kit::TableView *table = screen->tableView();
        const auto cells = table->visibleCells();
        ASSERT_GE(cells.size(), 6u);
        double coverX = -1;
        for (kit::TableViewCell *c : cells) {
            auto *row = dynamic_cast<BookShelfListCell *>(c);
            ASSERT_TRUE(row);
            // The row number comes from the table, so the check does not depend on the order in
            // which visibleCells() lists the cells.
            const int i = table->indexPathForCell(row)->row;
            const QString name = shelfOrder().value(i);
            EXPECT_EQ(row->titleLb()->text(), name) << i;
            std::vector<kit::Label *> labels{row->titleLb(), row->secondLb(), row->thirdLb()};
            EXPECT_EQ(row->hasUpdatedLb() && !row->updatedLb()->hidden(), fresh(name)) << i;
            if (fresh(name)) labels.push_back(row->updatedLb());
            // A missing or hidden badge counts as empty text, which matches what typeBadge()
            // returns for the books from the "site" source.
            EXPECT_EQ(row->hasTypeLb() && !row->typeLb()->hidden() ? row->typeLb()->text()
                                                                   : QString(),
                      typeBadge(name));
            // Fully visible rows only: the last one is cut by the screen's edge.
            if (table->convertRect(row->frame(), nullptr).bottom() <=
                table->convertRect(table->bounds(), nullptr).bottom())
                expectLaidOut(row, row->imgView(), labels);
            EXPECT_EQ(row->isEditing(), editing) << i;
            // In edit mode the rows make room for the selection circles: every cover moves.
            const double x = row->imgView()->convertRect(row->imgView()->bounds(), row).x();
            // The starting value -1 means no row has been measured yet; from the second row on,
            // the cover must sit at exactly the same x as in the row before.
            EXPECT_TRUE(coverX < 0 || coverX == x) << i;
            coverX = x;
            // The cover's left edge must lie beyond 40 points in edit mode and short of 40 outside
            // it; exactly 40 fails both ways.
            EXPECT_EQ(editing ? coverX > 40 : coverX < 40, true) << coverX;
        }
    }

    // Goes through all seven items by index, so the grid must have a cell for each of them, not
    // just for the ones a short screen would show.
    void expectGrid(bool editing)
    {
        kit::CollectionView *grid = screen->collectionView();
        ASSERT_EQ(grid->numberOfItemsInSection(0), 7);
        for (int i = 0; i < 7; ++i) {
            auto *item = dynamic_cast<BookShelfCollectionViewCell *>(
                grid->cellForItemAtIndexPath(kit::IndexPath{0, i}));
            ASSERT_TRUE(item) << i;
            const QString name = shelfOrder().value(i);
            EXPECT_EQ(item->titleLb()->text(), name);
            expectLaidOut(item, item->imgView(), {item->titleLb(), item->desLb()});
            EXPECT_EQ(item->hasUpdatedLb() && !item->updatedLb()->hidden(), fresh(name)) << i;
            EXPECT_EQ(item->hasTypeLb() && !item->typeLb()->hidden() ? item->typeLb()->text()
                                                                     : QString(),
                      typeBadge(name));
            // Three covers a row, left to right.
            const QRectF frame = grid->convertRect(item->frame(), nullptr);
            // Items 1, 2, 4 and 5 are compared with their left neighbour: same top, and a gap
            // between the two. Items 0, 3 and 6 begin a row and have none.
            if (i % 3 > 0) {
                const QRectF left = grid->convertRect(
                    grid->cellForItemAtIndexPath(kit::IndexPath{0, i - 1})->frame(), nullptr);
                EXPECT_DOUBLE_EQ(frame.top(), left.top()) << i;
                EXPECT_GT(frame.left(), left.right()) << i;
            }
            // The view may be null, so the pointer is tested before its hidden state is read.
            const bool marked = item->editBgView() && !item->editBgView()->hidden();
            EXPECT_EQ(marked, editing) << i;
            if (editing) {
                // The circle's picture must agree with the item's own selection state; which items
                // are selected is left to the caller to check.
                EXPECT_EQ(item->editImageName(), item->isSelected()
                                                     ? u"dir_res/cell_selection_s"_qs
                                                     : u"dir_res/cell_selection_n"_qs);
            }
        }
    }

    // The edit toolbar: its four buttons, "删除" and "移动" enabled with a selection.
    void expectEditToolbar()
    {
        EXPECT_FALSE(nav->isToolbarHidden());
        QStringList titles;
        for (kit::BarButtonItem *item : screen->editToolbarItems()) {
            // Toolbar items without a title are skipped, so the comparison covers the titled
            // buttons and their order.
            if (!item->title().isEmpty()) titles.append(item->title());
        }
        EXPECT_EQ(titles, (QStringList{u"删除"_qs, u"移动"_qs, u"反选"_qs, u"完成"_qs}));
        for (kit::BarButtonItem *b : screen->arrToolBarBtn())
            EXPECT_TRUE(b->isEnabled()) << b->title().toStdString();
    }
};

// One long walk through a single screen: list, list in edit mode, grid, grid in edit mode, then
// the menu. The steps build on each other, so each edit mode is ended before the style changes.
TEST_F(ShelfScreenshotTest, ListGridEditAndMenu)
{
    aFullShelf();
    showShelf();
    waitForCovers();
    save(QStringLiteral("shelf_list.png"));
    expectList(false);
    EXPECT_TRUE(nav->isToolbarHidden());

    screen->onChangeEditStatus();
    driver.waitForAnimations();
    screen->tableView()->selectRowAtIndexPath(kit::IndexPath{0, 1}, false,
                                              kit::ScrollPosition::None);
    screen->tableView()->selectRowAtIndexPath(kit::IndexPath{0, 3}, false,
                                              kit::ScrollPosition::None);
    // Called once both rows are selected, because expectEditToolbar() expects the buttons to be
    // enabled for that selection.
    screen->resetToolBarBtnStatus();
    driver.waitForAnimations();
    // Entering edit mode reloads the rows, whose covers come back from the cache afresh.
    waitForCovers();
    save(QStringLiteral("shelf_list_edit.png"));
    expectList(true);
    expectEditToolbar();
    {
        // The selected rows are shaded, the others white, beside the texts.
        const QImage shot = driver.screenshot();
        // Screenshot pixels per point. At a scale of 2, a row with its right edge at 390 and its
        // top at 100 is sampled at pixel (768, 212), six points in from the corner.
        const double scale = shot.width() / kit::DeviceProfile::phone().size.width();
        auto shade = [&](int row) {
            const QRectF r = screen->tableView()->convertRect(
                screen->tableView()->cellForRowAtIndexPath(kit::IndexPath{0, row})->frame(),
                nullptr);
            return shot.pixelColor(
                QPoint(int((r.right() - 6) * scale), int((r.top() + 6) * scale)));
        };
        EXPECT_EQ(shade(0), QColor(Qt::white));
        EXPECT_EQ(shade(2), QColor(Qt::white));
        EXPECT_NE(shade(1), QColor(Qt::white));
        // Rows 1 and 3 are the selected ones: they must share one colour, and the lightness limit
        // below keeps an almost white shade from passing as a selection.
        EXPECT_EQ(shade(1), shade(3));
        EXPECT_LT(shade(1).lightness(), 230);
    }
    screen->onEndEditEvent();

    // waitForCovers() asks the screen for its current type, so the same call serves the grid from
    // here on.
    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    waitForCovers();
    save(QStringLiteral("shelf_grid.png"));
    expectGrid(false);

    screen->onChangeEditStatus();
    driver.waitForAnimations();
    screen->collectionView()->selectItemAtIndexPath(kit::IndexPath{0, 0}, false,
                                                    kit::ScrollPosition::None);
    screen->collectionView()->selectItemAtIndexPath(kit::IndexPath{0, 4}, false,
                                                    kit::ScrollPosition::None);
    screen->resetToolBarBtnStatus();
    driver.waitForAnimations();
    waitForCovers();
    save(QStringLiteral("shelf_grid_edit.png"));
    expectGrid(true);
    expectEditToolbar();
    // expectGrid() accepts selected and unselected circles alike, so this makes sure that a
    // selection was still there when the picture was taken.
    EXPECT_TRUE(
        screen->collectionView()->cellForItemAtIndexPath(kit::IndexPath{0, 4})->isSelected());
    screen->onEndEditEvent();
    screen->onChangeStyleEvent();
    driver.waitForAnimations();

    screen->onLeftBtnEvent();
    driver.waitForAnimations();
    save(QStringLiteral("shelf_left_menu.png"));
    // The drawer over the shelf, its rows whole and in order.
    LeftViewController *left = LeftViewController::create();
    // create() is called afresh here and in TearDown(), and both rely on getting the controller
    // that is on show. The checks below need its views, hence the ASSERT.
    ASSERT_TRUE(kit::isDrawerShown(left));
    const QRectF drawer = left->view()->convertRect(left->view()->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(drawer.left(), 0);
    EXPECT_LT(drawer.width(), kit::DeviceProfile::phone().size.width());
    kit::TableView *menu = left->tableView();
    // Titles from all sections go into one flat list, so the comparisons at the end ignore where
    // the section breaks fall.
    QStringList rows;
    for (int s = 0; s < menu->numberOfSections(); ++s) {
        for (int r = 0; r < menu->numberOfRowsInSection(s); ++r) {
            kit::TableViewCell *cell = menu->cellForRowAtIndexPath(kit::IndexPath{s, r});
            ASSERT_TRUE(cell);
            rows.append(cell->textLabel()->text());
            const QRectF text =
                cell->textLabel()->convertRect(cell->textLabel()->bounds(), nullptr);
            EXPECT_TRUE(drawer.contains(text)) << rows.back().toStdString();
            EXPECT_LE(cell->textLabel()->sizeThatFits(QSizeF(1e6, 1e6)).width(),
                      text.width() + 0.5);
        }
    }
    // The first four rows and the last are fixed; those between are checked for layout only. The 7
    // is the number of books aFullShelf() adds.
    EXPECT_EQ(rows.mid(0, 4),
              (QStringList{u"云备份"_qs, u"站点管理"_qs, u"书封模式"_qs, u"默认书架(7本) ✓"_qs}));
    EXPECT_EQ(rows.back(), u"设置"_qs);
}

} // namespace
