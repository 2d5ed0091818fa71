/*
 * Drives BookShelfManager through the ShelfTest fixture, covering its groups, its books and edits
 * arriving from worker threads. A Dict handed to addBook is the shelf's own record, so several
 * tests look at their local variable to see what the manager did to the shelf. Results are checked
 * in memory, in the saved file through onDisk(), and after a new launch through restart().
 */
#include "shelf_fixture.h"

#include "core/settings/LCSettingManager.h"

#include <atomic>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// Group "0" plus two groups with generated keys makes three. Comparing the key lists on disk and
// after a restart shows that the second launch neither adds groups nor makes new keys for them.
TEST_F(ShelfTest, TheFirstLaunchAddsTwoGroupsOnce)
{
    BookShelfManager &s = make();
    const Dict groups = s.bookShelf().dicAllGroup();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(s.bookShelf().titleByGroupKey("0"), Value("默认书架"));
    EXPECT_EQ(s.bookShelf().titleByGroupKey(groups.keys().at(1)), Value("养肥区"));
    EXPECT_EQ(s.bookShelf().titleByGroupKey(groups.keys().at(2)), Value("已完本"));
    EXPECT_EQ(onDisk().dict().keys(), groups.keys());
    EXPECT_EQ(restart().bookShelf().dicAllGroup().keys(), groups.keys());
}

TEST_F(ShelfTest, ANewVersionForgetsTheSampleBooksReadingRecord)
{
    BookShelfManager &s = make();
    Dict sample{{"bookName", "视频|电影|电视剧示例"},
                {"author", "Miravo"},
                {"_lRecord", Dict{{"cpIndex", 1}}}};
    ASSERT_TRUE(s.addBook(sample));
    // Saved while the record still holds _lRecord, so its absence after the version change comes
    // from the launch and not from a record that never reached the file.
    s.bookShelf().saveWithInterval(0, false);
    services.restart("2.57.0");
    BookShelfManager &again = make();
    EXPECT_FALSE(again.getBookByBookKey("视频|电影|电视剧示例_Miravo").dict().contains("_lRecord"));
}

TEST_F(ShelfTest, TheCurrentGroupFallsBackToTheDefaultGroup)
{
    BookShelfManager &s = make();
    EXPECT_EQ(s.curGroupKey(), "0");
    ASSERT_TRUE(s.bookShelf().addGroupByGroupKey("g1", "一组"));
    s.setCurGroupKey("g1");
    EXPECT_EQ(services.defaults->string("bs_curGroupKey"), "g1");
    s.bookShelf().saveWithInterval(0, false);
    EXPECT_EQ(restart().curGroupKey(), "g1");

    // restart() has made another manager, so from here the test goes through the fixture's shelf
    // pointer instead of s.
    shelf->bookShelf().removeGroupByGroupKey("g1", true);
    EXPECT_EQ(shelf->curGroupKey(), "0");
    EXPECT_EQ(services.defaults->string("bs_curGroupKey"), "g1")
        << "the stored key is not rewritten";
    shelf->setCurGroupKey("gone");
    EXPECT_EQ(shelf->curGroupKey(), "0");
}

TEST_F(ShelfTest, AddingABookStampsItOnceAndNeverReplaces)
{
    BookShelfManager &s = make();
    EXPECT_FALSE(s.addBook(Dict{{"author", "无名"}})) << "no book key";
    EXPECT_FALSE(s.needCloud());

    Dict first = book("书");
    ASSERT_TRUE(s.addBook(first, QString(), true));
    EXPECT_TRUE(s.needCloud());
    EXPECT_EQ(first.value("_aBsTime"), Value(clock.now()));
    EXPECT_FALSE(first.contains("tempBook")) << "trial reading is off";
    // same() tests identity, not equal content: later changes to first are changes to the shelf.
    EXPECT_TRUE(s.getBookByBookKey("书_某人").dict().same(first)) << "the caller's record itself";

    // The same key again: refused, the shelved record untouched, yet the passed record is
    // stamped and the backup is told.
    s.setNeedCloud(false);
    // Moves the time on, so the stamp on second cannot be mistaken for the one first received.
    clock.advance(10);
    services.settings->setObject(true, "bs_shiDu");
    Dict second = book("书", {{"desc", "another"}});
    EXPECT_FALSE(s.addBook(second, QString(), true));
    EXPECT_TRUE(s.needCloud());
    EXPECT_EQ(second.value("tempBook"), Value(""));
    EXPECT_EQ(second.value("_aBsTime"), Value(clock.now()));
    EXPECT_FALSE(s.getBookByBookKey("书_某人").dict().contains("desc"));
    // An unknown group refuses even a book that no group holds yet.
    EXPECT_FALSE(s.addBook(book("别的书"), "no such group"));
}

TEST_F(ShelfTest, ToggleAndMoveBetweenGroups)
{
    BookShelfManager &s = make();
    ASSERT_TRUE(s.bookShelf().addGroupByGroupKey("g1", "一组"));
    Dict a = book("甲"), b = book("乙");
    s.addBook(a);
    s.addBook(b);
    s.moveBook(Array{a}, "0", "g1");
    QString holder;
    EXPECT_TRUE(s.getBookByBookKey("甲_某人", &holder).dict().same(a));
    EXPECT_EQ(holder, "g1");
    EXPECT_EQ(onDisk()["g1"]["items"].dict().keys(), QStringList{"甲_某人"});

    // A target that already holds the book keeps its own record.
    Dict olderB = book("乙", {{"desc", "g1's"}});
    s.bookShelf().addItemWithContent(olderB, "g1", "乙_某人", false);
    // 乙 is now in both groups with different records. The move still empties group "0", so the
    // record b leaves the shelf and olderB stays.
    s.moveBook(Array{b}, "0", "g1");
    EXPECT_TRUE(s.bookShelf().itemByGroupKey("g1", "乙_某人").dict().same(olderB));
    EXPECT_TRUE(s.bookShelf().itemsByGroupKey("0").dict().isEmpty());

    // Same group, a missing target or a missing argument: nothing is lost.
    s.moveBook(Array{a}, "g1", "g1");
    s.moveBook(Array{a}, "g1", "no such group");
    s.moveBook(Array{a}, QString(), "0");
    EXPECT_EQ(s.bookShelf().itemsByGroupKey("g1").dict().keys(),
              QStringList({"甲_某人", "乙_某人"}));

    // Toggling takes a book off whichever group holds it, and puts it back in the current one.
    EXPECT_FALSE(s.changeBook(a));
    EXPECT_TRUE(s.getBookByBookKey("甲_某人").isNil());
    EXPECT_TRUE(s.changeBook(a));
    EXPECT_TRUE(s.bookShelf().itemByGroupKey("0", "甲_某人").dict().same(a));
    EXPECT_FALSE(s.changeBook(Dict{{"desc", "no key"}}));
}

TEST_F(ShelfTest, RemovingASourceTouchesEveryBook)
{
    BookShelfManager &s = make();
    s.bookShelf().addGroupByGroupKey("g1", "一组");
    // Each book gets its own deep copy. With one shared Dict, removing the source from the first
    // book would also change the second and hide a book that was passed over.
    const Dict entries{{"源甲", Dict()}, {"源乙", Dict()}};
    Dict a = book("甲", {{"_useSName", "源甲"},
                         {"_sourceIL", entries.deepCopy()},
                         {"_sourceILF", Dict{{"源甲", Dict{{"_aCount", 1}}}}}});
    Dict b = book("乙", {{"_useSName", "源乙"},
                         {"_sourceIL", entries.deepCopy()},
                         {"_sourceILE", Dict{{"源甲", Dict()}}}});
    s.addBook(a);
    s.addBook(b, "g1");
    // The books sit in different groups and use different sources: 甲 uses the removed one and
    // loses _useSName, 乙 keeps its choice and loses only the entries filed under 源甲.
    s.removeSourceBySourceName("源甲");
    EXPECT_EQ(a.value("_sourceIL").dict().keys(), QStringList{"源乙"});
    EXPECT_FALSE(a.contains("_useSName"));
    EXPECT_TRUE(a.value("_sourceILF").dict().isEmpty());
    EXPECT_EQ(b.value("_useSName"), Value("源乙"));
    EXPECT_TRUE(b.value("_sourceILE").dict().isEmpty());
}

TEST_F(ShelfTest, WorkersHandTheirEditsToTheMainThread)
{
    BookShelfManager &s = make();
    Dict shelved = book("书", {{"_sourceIL", Dict()}});
    s.addBook(shelved);
    constexpr int kWorkers = 4, kEdits = 50;
    // Atomic because an edit run on the wrong thread would count here from several workers at
    // once.
    std::atomic<int> offMain{0};
    for (int w = 0; w < kWorkers; ++w) {
        // The keys 源w_i are distinct, so 4 workers with 50 edits must leave exactly 200 entries; a
        // lost edit shows as a smaller size.
        fnd::dispatch::global([&s, &offMain, w] {
            for (int i = 0; i < kEdits; ++i) {
                s.editBook("书_某人", [&offMain, w, i](Dict book) {
                    if (!fnd::dispatch::isMainThread()) ++offMain;
                    book.value("_sourceIL")
                        .dict()
                        .set(QStringLiteral("源%1_%2").arg(w).arg(i), Dict{{"bookId", i}});
                });
            }
        });
    }
    // Meanwhile the main thread keeps saving copies of the shelf.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Runs on each poll. waitUntil processes events between polls, which lets the queued edits
        // reach the main thread, so saves and edits alternate while workers are still posting.
        s.bookShelf().saveWithInterval(0);
        return shelved.value("_sourceIL").dict().size() == kWorkers * kEdits;
    }));
    EXPECT_EQ(offMain, 0);
    // The last save in the loop may have been held back, so the file is brought up to date before
    // the whole record is compared.
    s.bookShelf().flush();
    EXPECT_EQ(onDisk()["0"]["items"]["书_某人"], Value(shelved));

    // On the main thread an edit applies at once; a book not on the shelf is left alone.
    s.editBook("书_某人", [](Dict book) { book.set("desc", "now"); });
    EXPECT_EQ(shelved.value("desc"), Value("now"));
    bool ran = false;
    s.editBook("没有_这本", [&ran](Dict) { ran = true; });
    EXPECT_FALSE(ran);
}
