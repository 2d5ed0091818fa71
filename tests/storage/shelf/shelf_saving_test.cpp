/*
 * Checks when the shelf reaches its file: reading records limited by an interval, a full write on
 * quitting, and null values left out. The fixture's clock moves only when a test advances it, so
 * the intervals are exact. Most tests compare the record in memory with the one read back from the
 * file, since a save that is held back must still leave the new record in memory.
 */
#include "shelf_fixture.h"

#include "storage/shelf/quit_saving.h"

#include <limits>

using fnd::Dict;
using fnd::Value;

namespace {

// 0.25 has an exact binary form, so progress can be compared for equality after a trip through the
// file.
Dict readRecord(int cpIndex, double time)
{
    return Dict{{"cpIndex", cpIndex},
                {"progress", 0.25f},
                {"cpTitle", QStringLiteral("第%1章").arg(cpIndex)},
                {"time", time}};
}

// Lets background writes finish, then reads the file itself and not the shelf. It looks only in
// group "0", so the book must be there.
Value savedRecord(const QString &key)
{
    fnd::dispatch::waitForGlobal();
    return fnd::plist::readFile(ShelfTest::shelfPath())["0"]["items"][key]["_lRecord"];
}

} // namespace

TEST_F(ShelfTest, TheReadingRecordIsSavedAtMostByItsInterval)
{
    BookShelfManager &s = make();
    Dict b = book("书", {{"_useSName", "源乙"},
                         {"_sourceIL", Dict{{"源乙", Dict{{"bookId", "1"}}}}},
                         {"_newUpdate", ""}});
    s.addBook(b);
    s.bookShelf().saveWithInterval(0, false);

    // Turning pages: more than 60 seconds between saves.
    clock.advance(61);
    // Besides storing the record, the call clears _newUpdate and stamps the source named by
    // _useSName with the time as text.
    s.addLastReadRecord(readRecord(1, clock.now()), b, 60);
    EXPECT_FALSE(b.contains("_newUpdate"));
    EXPECT_EQ(b.value("_sourceIL")["源乙"]["_lRTime"], Value(QString::asprintf("%f", clock.now())));
    EXPECT_EQ(savedRecord("书_某人"), Value(readRecord(1, clock.now())));
    const double firstSave = clock.now();
    clock.advance(30);
    s.addLastReadRecord(readRecord(2, clock.now()), b, 60);
    EXPECT_EQ(savedRecord("书_某人")["cpIndex"], Value(1)) << "too soon";
    EXPECT_EQ(b.value("_lRecord")["cpIndex"], Value(2)) << "kept in memory";
    // 30 + 31 = 61 seconds since the first save, though only 31 since the last call: the interval
    // counts from the last save, and a call that was held back does not restart it.
    clock.advance(31);
    s.addLastReadRecord(readRecord(3, clock.now()), b, 60);
    EXPECT_EQ(savedRecord("书_某人")["cpIndex"], Value(3));
    EXPECT_GT(clock.now() - firstSave, 60);

    // Leaving the book saves after 5 s; going to the background stores without saving.
    clock.advance(6);
    s.addLastReadRecord(readRecord(4, clock.now()), b, 5);
    EXPECT_EQ(savedRecord("书_某人")["cpIndex"], Value(4));
    clock.advance(3600);
    // No elapsed time exceeds this interval, so even an hour later chapter 5 stays in memory while
    // the file keeps chapter 4.
    s.addLastReadRecord(readRecord(5, clock.now()), b, std::numeric_limits<qint64>::max());
    EXPECT_EQ(b.value("_lRecord")["cpIndex"], Value(5));
    EXPECT_EQ(savedRecord("书_某人")["cpIndex"], Value(4));

    // Without a record nothing changes.
    const Dict before = b.deepCopy();
    s.addLastReadRecord(Value(), b, 0);
    EXPECT_EQ(b, before);
}

TEST_F(ShelfTest, ARestartReloadsTheShelfEqual)
{
    BookShelfManager &s = make();
    s.bookShelf().addGroupByGroupKey("g1", "一组");
    Dict a = book("甲", {{"_useSName", "源乙"},
                         {"_sourceIL", Dict{{"源乙", Dict{{"bookId", "1"}, {"_cpCount", "12"}}}}},
                         {"_toTop", "1750000000.000000"}});
    s.addBook(a, QString(), false);
    // The largest interval keeps this record out of the file, so finding it after the restart
    // proves that saveOnQuit wrote it.
    s.addLastReadRecord(readRecord(7, clock.now()), a, std::numeric_limits<qint64>::max());
    s.addBook(book("乙", {{"tempBook", ""}}), "g1", true);
    s.setCurGroupKey("g1");
    // Deep copied so that nothing done to the live groups later can change the expected value.
    const Value before = s.bookShelf().dicAllGroup().deepCopy();
    EXPECT_TRUE(a.value("_lRecord")["progress"].isFloat());

    // Quitting without a trip to the background still writes everything.
    s.saveOnQuit();
    BookShelfManager &again = restart();
    EXPECT_EQ(Value(again.bookShelf().dicAllGroup()), before);
    EXPECT_EQ(again.curGroupKey(), "g1");
    EXPECT_EQ(again.getBookByBookKey("甲_某人")["_lRecord"]["progress"].toFloat(), 0.25f);
}

// A property list has no null, so null entries are dropped from what is written, at the top level
// and inside nested dictionaries, while their neighbours stay.
TEST_F(ShelfTest, NullValuesNeverStopTheShelfFromBeingWritten)
{
    BookShelfManager &s = make();
    Dict b = book(
        "书", {{"desc", Value::null()},
               {"_sourceIL", Dict{{"源", Dict{{"bookId", Value::null()}, {"detailUrl", "/d"}}}}}});
    s.addBook(b);
    s.saveOnQuit();
    const Value written = onDisk()["0"]["items"]["书_某人"];
    ASSERT_TRUE(written.isDict());
    EXPECT_FALSE(written.dict().contains("desc"));
    EXPECT_EQ(written["_sourceIL"]["源"], Value(Dict{{"detailUrl", "/d"}}));
    EXPECT_TRUE(b.value("desc").isNull()) << "the record in memory is left as it is";
}

TEST_F(ShelfTest, QuittingWritesWhatAThrottledSaveSkipped)
{
    BookShelfManager &s = make();
    Dict b = book("书");
    s.addBook(b);
    // Saved this very moment (perhaps still being written): any save now is held back.
    s.bookShelf().saveWithInterval(0);
    s.addLastReadRecord(readRecord(9, clock.now()), b, 0);
    services.records->addRecordWithContent(Dict{{"cpIndex", 9}}, "m", "bookMark2.plist",
                                           bookDir("书_某人"));

    // The checks below read the files directly. savedRecord would wait for the background queue
    // first and so hide a write still unfinished when this call returns.
    saveShelfAndRecordsOnQuit(&s, *services.records);
    // Written when the call returns, without waiting for anything else.
    EXPECT_EQ(fnd::plist::readFile(shelfPath())["0"]["items"]["书_某人"]["_lRecord"]["cpIndex"],
              Value(9));
    EXPECT_TRUE(fnd::plist::readFile(bookDir("书_某人") + "/bookMark2.plist").dict().contains("m"));
    saveShelfAndRecordsOnQuit(nullptr, *services.records); // no shelf made: the records alone
}
