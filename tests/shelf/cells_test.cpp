// The shelf's list row and grid item: progress texts, the chapter line, badges, the spinner
// and the grid's selection mark.

#include "shelf_fixture.h"

#include "shelf/cells/BookShelfCells.h"

namespace {

using fnd::Dict;

// Feeds book records to the shelf's list row and grid item and reads back their labels, hidden
// flags and image names. The tests start from a record such as tenChapters() gives, change it or
// its source entry, and call reset() again on the same cell, so anything left over from the
// previous record would show. The row takes the present time as an argument, which keeps the
// relative times fixed.
class CellsTest : public ShelfTest
{
protected:
    // A book of the text source with a ten-chapter catalogue whose last title is "第十章".
    Dict tenChapters()
    {
        // The catalogue facts go into the book's source entry, while the tests put the reading
        // record on the book itself. Chapter indexes start at 0, so the last of these ten is 9.
        Dict b = book(QStringLiteral("剑来"), QStringLiteral("烽火"), 1);
        entry(b).set("_cpCount", "10");
        entry(b).set("lastChapterTitle", u"第十章");
        return b;
    }
};

TEST_F(CellsTest, ReadingProgressTexts)
{
    struct Case
    {
        const char *name;
        qint64 cpIndex;
        const char16_t *cpTitle;
        const char16_t *expected;
    };
    // With ten chapters, index 7 leaves 10 - 7 - 1 = 2 unread. Index 9 counts as finished only
    // when its title is also the latest chapter's. Index 12 lies past the count, so the chapter
    // title is shown instead of a negative number.
    const Case cases[] = {
        {"read to the end", 9, u"第十章", u"已读完"},
        {"two unread", 7, u"第八章", u"2章未读"},
        {"past the known count", 12, u"第十三章", u"读•第十三章"},
        {"last index, another title", 9, u"番外", u"读•番外"},
    };
    for (const Case &c : cases) {
        Dict b = tenChapters();
        b.set("_lRecord", Dict{{"cpIndex", c.cpIndex}, {"cpTitle", c.cpTitle}, {"progress", 0.5f}});
        EXPECT_EQ(BookShelfListCell::getReadRecordStr(b), QString::fromUtf16(c.expected)) << c.name;
    }
    Dict noRecord = tenChapters();
    EXPECT_TRUE(BookShelfListCell::getReadRecordStr(noRecord).isNull());
    // With no source entry there is no chapter count to subtract from, so the text falls back to
    // the chapter's title.
    Dict noSource{{"bookName", "x"}, {"_lRecord", Dict{{"cpIndex", 0}, {"cpTitle", u"序"}}}};
    EXPECT_EQ(BookShelfListCell::getReadRecordStr(noSource), u"读•序"_qs);
}

TEST_F(CellsTest, RowLinesFollowRecordAndLatestChapter)
{
    BookShelfListCell cell;
    Dict b = tenChapters();
    // No record: the author under the name, the chapter line below; no update time: "新".
    cell.reset(b, false, kStart);
    EXPECT_EQ(cell.titleLb()->text(), u"剑来"_qs);
    EXPECT_EQ(cell.secondLb()->text(), u"烽火"_qs);
    EXPECT_EQ(cell.thirdLb()->text(), u"新•第十章"_qs);

    // The update time is stored as text in seconds; 3 * 3600 before the time given to reset() must
    // read as three hours ago.
    entry(b).set("updateTime", QString::asprintf("%f", kStart - 3 * 3600));
    b.set("_lRecord", Dict{{"cpIndex", 7}, {"cpTitle", u"第八章"}});
    cell.reset(b, false, kStart);
    EXPECT_EQ(cell.secondLb()->text(), u"2章未读"_qs);
    EXPECT_EQ(cell.thirdLb()->text(), u"3小时前•第十章"_qs);
}

TEST_F(CellsTest, UpdatingHidesTheBadgeUntilTheUpdateEnds)
{
    BookShelfListCell cell;
    Dict b = tenChapters();
    b.set("_newUpdate", "");
    cell.reset(b, true, kStart);
    EXPECT_TRUE(cell.updatingView()->isAnimating());
    // The row may not have made its badge yet, so hasUpdatedLb() is asked before the label is
    // touched.
    EXPECT_TRUE(!cell.hasUpdatedLb() || cell.updatedLb()->hidden());
    cell.reset(b, false, kStart);
    EXPECT_FALSE(cell.updatingView()->isAnimating());
    ASSERT_TRUE(cell.hasUpdatedLb());
    EXPECT_FALSE(cell.updatedLb()->hidden());
    // The badge follows the key: once it is removed, the next reset() must hide the label already
    // made.
    b.remove("_newUpdate");
    cell.reset(b, false, kStart);
    EXPECT_TRUE(cell.updatedLb()->hidden());
}

TEST_F(CellsTest, TypeBadgeForBooksThatAreNotText)
{
    BookShelfListCell row;
    BookShelfCollectionViewCell item;
    const QString comicTitle = store->sourceTypeTitleBySourceName("comics");
    // An empty title would let the comparison below pass on a blank badge.
    ASSERT_FALSE(comicTitle.isEmpty());

    Dict comic = book(QStringLiteral("漫画"), QStringLiteral("某"), 4, "comics");
    row.reset(comic, false, kStart);
    item.reset(comic, false);
    ASSERT_TRUE(row.hasTypeLb() && item.hasTypeLb());
    EXPECT_FALSE(row.typeLb()->hidden());
    EXPECT_EQ(row.typeLb()->text(), comicTitle);
    EXPECT_FALSE(item.typeLb()->hidden());

    // Shipped books and text books carry no badge.
    for (const Dict &b :
         {book(QStringLiteral("自带"), QStringLiteral("Miravo"), 5, "comics"), tenChapters()}) {
        // Both cells still carry the comic's badge from above, so these resets must take it down,
        // not merely leave it unmade.
        row.reset(b, false, kStart);
        item.reset(b, false);
        EXPECT_TRUE(row.typeLb()->hidden()) << b.value("bookName").toString().toStdString();
        EXPECT_TRUE(item.typeLb()->hidden());
    }
}

TEST_F(CellsTest, GridItemShowsProgressOrAuthorAndTheEditMark)
{
    BookShelfCollectionViewCell item;
    Dict b = tenChapters();
    item.reset(b, false);
    EXPECT_EQ(item.desLb()->text(), u"烽火"_qs);
    EXPECT_TRUE(!item.editBgView() || item.editBgView()->hidden());

    b.set("_lRecord", Dict{{"cpIndex", 9}, {"cpTitle", u"第十章"}});
    item.reset(b, true);
    EXPECT_EQ(item.desLb()->text(), u"已读完"_qs);
    ASSERT_TRUE(item.editBgView());
    EXPECT_FALSE(item.editBgView()->hidden());
    EXPECT_EQ(item.editImageName(), u"dir_res/cell_selection_n"_qs);
    EXPECT_FALSE(item.editImgView()->image().isNull());
    // Selecting swaps the mark's image at once, without another reset().
    item.setSelected(true);
    EXPECT_EQ(item.editImageName(), u"dir_res/cell_selection_s"_qs);
    // Leaving edit mode hides the mark even though the item is still selected.
    item.reset(b, false);
    EXPECT_TRUE(item.editBgView()->hidden());
}

} // namespace
