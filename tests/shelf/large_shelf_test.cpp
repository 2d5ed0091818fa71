// A shelf of a thousand books: only the rows on screen exist, and the end is reachable.

#include "shelf_fixture.h"

#include "shelf/cells/BookShelfCells.h"

namespace {

TEST_F(ShelfTest, AThousandBooksKeepOnlyTheVisibleRows)
{
    for (int i = 0; i < 1000; ++i) {
        // The number is padded to four digits, so 7 gives 书0007 and names sort as numbers do.
        fnd::Dict b{{"bookName", QStringLiteral("书%1").arg(i, 4, 10, QLatin1Char('0'))},
                    {"author", "某"},
                    {"cover", site.url(QStringLiteral("/cover/%1.png").arg(i))}};
        shelve(b);
    }
    showShelf();
    kit::TableView *table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1000);
    // Far fewer cells than books: rows off screen must not have cells.
    EXPECT_LT(table->visibleCells().size(), 12u);
    table->scrollToRowAtIndexPath(kit::IndexPath{0, 999}, kit::ScrollPosition::Bottom, false);
    driver.waitForAnimations();
    EXPECT_LT(table->visibleCells().size(), 12u);
    auto *last =
        dynamic_cast<BookShelfListCell *>(table->cellForRowAtIndexPath(kit::IndexPath{0, 999}));
    ASSERT_TRUE(last);
    // Compared with whatever book the screen holds last, so the test does not depend on the
    // shelf's sort order.
    EXPECT_EQ(last->titleLb()->text(), screen->bookAt(999).value("bookName").toString());
}

} // namespace
