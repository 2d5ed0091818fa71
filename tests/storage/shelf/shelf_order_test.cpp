#include "shelf_fixture.h"

#include "core/settings/LCSettingManager.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

QStringList namesOf(const Array &books)
{
    QStringList names;
    for (const Value &b : books)
        names.append(b["bookName"].toString());
    return names;
}

} // namespace

// The fixture's books: 甲 added at 100; 乙 added at 50, read at 400 (its record's time);
// 丙 added at 300, read at 200 with its source, catalogue updated at 500; 丁 added at 10,
// updated at 250, with new chapters; 戊 and 己 pinned at 900 and 950.
TEST_F(ShelfTest, EverySortTypeOrdersTheFixtureShelf)
{
    BookShelfManager &s = makeFrom("sort_shelf.plist");
    struct Case
    {
        qint64 sortType;
        QStringList order;
    };
    const Case cases[] = {
        {0, {"己书", "戊书", "乙书", "丙书", "甲书", "丁书"}}, // last read or added
        {1, {"己书", "戊书", "丙书", "甲书", "乙书", "丁书"}}, // added only
        {2,
         {"己书", "戊书", "丁书", "丙书", "乙书", "甲书"}}, // new chapters, then updated, then read
        {3, {"己书", "戊书", "丙书", "乙书", "丁书", "甲书"}}, // the latest of all
        {-1, {"己书", "戊书", "丙书", "乙书", "丁书", "甲书"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sortType);
        services.settings->setObject(c.sortType, "bs_sortType");
        EXPECT_EQ(namesOf(s.getBooksByGroupKey()), c.order);
        EXPECT_EQ(namesOf(BookShelfManager::sortBooks(s.getBooksByGroupKey("0"), c.sortType)),
                  c.order);
    }
    EXPECT_TRUE(s.getBooksByGroupKey("1700000000.000000").isEmpty());
    EXPECT_TRUE(s.getBooksByGroupKey("no such group").isEmpty());
}

TEST_F(ShelfTest, PinnedBooksComeFirstLatestPinFirst)
{
    BookShelfManager &s = makeFrom("sort_shelf.plist");
    // Pinning the book read longest ago puts it first, whatever the sort type.
    const Value jia = s.getBookByBookKey("甲书_");
    jia.dict().set("_toTop", "1000.000000");
    for (qint64 type : {0, 1, 2, 3})
        EXPECT_EQ(namesOf(BookShelfManager::sortBooks(s.getBooksByGroupKey("0"), type)).mid(0, 3),
                  QStringList({"甲书", "己书", "戊书"}));
    // Unpinned again ("0" is no pin), it returns to its place.
    jia.dict().set("_toTop", "0");
    EXPECT_EQ(namesOf(BookShelfManager::sortBooks(s.getBooksByGroupKey("0"), 1)).last(2),
              QStringList({"乙书", "丁书"}));
    EXPECT_EQ(namesOf(BookShelfManager::sortBooks(s.getBooksByGroupKey("0"), 1)).at(3), "甲书");
}

TEST_F(ShelfTest, BookmarksListByChapterThenPosition)
{
    BookShelfManager &s = make();
    const QString dir = bookDir("书_某人");
    struct Mark
    {
        QString key;
        int cpIndex;
        float progress;
    };
    const Mark marks[] = {
        {"a", 2, 0.1f}, {"b", 10, 0.5f}, {"c", 2, 0.9f}, {"d", 2, 0.4f}, {"e", 0, 0.0f}};
    for (const Mark &m : marks)
        services.records->addRecordWithContent(
            Dict{{"cpIndex", m.cpIndex}, {"progress", m.progress}, {"desc", m.key}}, m.key,
            "bookMark2.plist", dir);
    const Array list = s.getBookMarkList("书_某人");
    QStringList order;
    for (const Value &chapter : list) {
        QStringList keys;
        for (const Value &mark : chapter.array())
            keys.append(mark["lcrecordkey_key"].toString());
        order.append(keys.join(u','));
    }
    EXPECT_EQ(order, QStringList({"b", "c,d,a", "e"}));
    EXPECT_TRUE(s.getBookMarkList("无书签_").isEmpty());
}
