/*
 * Exercises LCRecordGroupManagerV3, which holds groups of items in memory and writes them as one
 * plist file. Edits raise a change flag; a save then goes ahead or not depending on that flag, the
 * interval since the last save and the clock. The second argument of saveWithInterval chooses
 * between a background write, the default, and one in place. After a background save the tests
 * wait for the pool before they look at the file, which they read directly or through a second
 * store.
 */
#include "storage/records/LCRecordGroupManagerV3.h"

#include "record_test_support.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace recordtest;

namespace {

const QString kTitle = QStringLiteral("title");

// Parses the file anew each time, so it shows what was written and not what a store holds in
// memory.
fnd::Value onDisk(const QString &path)
{
    return fnd::plist::readFile(path);
}

} // namespace

TEST(RecordGroups, AFreshStoreReadsBackWhatWasWritten)
{
    const QString path = freshFolder("g") + "/shelf.plist";
    fnd::Dict written;
    {
        LCRecordGroupManagerV3 store(path, "书架");
        ASSERT_TRUE(store.addGroupByGroupKey("g1", "Group's one"));
        ASSERT_TRUE(store.addItemWithContent(sampleContent(), "g1", "book", false));
        ASSERT_TRUE(store.addItemWithContent(7, "0", "n", false));
        store.saveWithInterval(0);
        // The dictionary handed out is live, so a deep copy is needed to compare with after the
        // store is gone.
        written = store.dicAllGroup().deepCopy();
        // Waits while the store still exists, so the background write is done before the second
        // store opens the file.
        fnd::dispatch::waitForGlobal();
    }
    // Opened without a title, so 书架 below can only come from the file.
    LCRecordGroupManagerV3 fresh(path);
    EXPECT_EQ(fnd::Value(fresh.dicAllGroup()), fnd::Value(written));
    EXPECT_EQ(fresh.titleByGroupKey("0"), fnd::Value("书架"));
    EXPECT_EQ(fresh.titleByGroupKey("g1"), fnd::Value("Group's one"));
    expectSampleKinds(fresh.itemByGroupKey("g1", "book"));
    EXPECT_TRUE(fresh.itemByGroupKey("0", "n").isInt());
    // Loading an existing file does not count as a change.
    EXPECT_FALSE(fresh.change());
}

TEST(RecordGroups, ANewStoreHoldsTheDefaultGroupAndWritesOnlyOnSave)
{
    struct Case
    {
        QString title;
        QString expected;
    };
    // A null title falls back to 默认书架.
    const Case cases[] = {{"我的书", "我的书"}, {QString(), "默认书架"}};
    for (const Case &c : cases) {
        const QString path = freshFolder("g") + "/missing.plist";
        LCRecordGroupManagerV3 store(path, c.title);
        EXPECT_EQ(store.dicAllGroup().keys(), QStringList{"0"});
        EXPECT_EQ(store.titleByGroupKey("0"), fnd::Value(c.expected));
        EXPECT_EQ(store.itemsByGroupKey("0"), fnd::Value(fnd::Dict()));
        // A new store counts as changed from the start, so its first save writes the default group
        // even if nothing was added.
        EXPECT_TRUE(store.change());
        EXPECT_FALSE(QFile::exists(path));
        store.saveWithInterval(0, false);
        EXPECT_EQ(onDisk(path)["0"][kTitle], fnd::Value(c.expected));
    }
    // The factory gives a null pointer for an empty path.
    EXPECT_EQ(LCRecordGroupManagerV3::createWithFilePath(""), nullptr);
    EXPECT_NE(LCRecordGroupManagerV3::createWithFilePath(freshFolder("g") + "/x.plist"), nullptr);
}

// A save whose text the file already holds leaves the file alone (its inode stays); a
// changed text replaces it.
TEST(RecordGroups, ASaveOfWhatTheFileHoldsWritesNothing)
{
    const QString path = freshFolder("g") + "/shelf.plist";
    // Gives the file's inode number, or 0 when stat fails; the assert after the first save rules
    // that 0 out.
    auto inode = [&path] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    {
        LCRecordGroupManagerV3 store(path, "书架");
        store.addItemWithContent(sampleContent(), "0", "book", false);
        store.saveWithInterval(0, false);
    }
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    LCRecordGroupManagerV3 store(path);
    // With the change check off, the clear flag of a freshly loaded store can't be what stops the
    // write. Only the comparison with the file's text is left to do so.
    store.setCheckChange(false);
    store.flush();
    EXPECT_EQ(inode(), written);
    store.addItemWithContent(7, "0", "n", false);
    store.flush();
    EXPECT_NE(inode(), written);
    EXPECT_EQ(onDisk(path)["0"]["items"]["n"], fnd::Value(7));
}

TEST(RecordGroups, AFileThatFailsToReadStartsEmptyAndIsNeverWrittenOver)
{
    const QString path = freshFolder("g") + "/broken.plist";
    // Cut off inside the title element, so the file exists but can't be parsed.
    const QByteArray cut("<plist><dict><key>0</key><dict><key>title");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
    f.close();
    LCRecordGroupManagerV3 store(path, "t");
    EXPECT_EQ(store.dicAllGroup().keys(), QStringList{"0"});
    // Gives the store a real change, so the saves below have something to write and must still
    // hold back.
    store.addItemWithContent(fnd::Dict{{"n", 1}}, "0", "i", true);
    store.saveWithInterval(0, false);
    store.flush();
    EXPECT_TRUE(store.change()) << "the change is kept for a retry";
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The original bytes are untouched after both a save and a flush.
    EXPECT_EQ(f.readAll(), cut);
    f.close();
    // Exactly one file with the unread suffix lies beside the original, although two writes were
    // attempted.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"broken.plist.unread-*"}).size(), 1);
}

TEST(RecordGroups, TheSaveGateHonoursChangeAndInterval)
{
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    const QString path = freshFolder("g") + "/gate.plist";
    LCRecordGroupManagerV3 store(path, "t");
    // A new store starts out changed; clearing the flag lets the gate be tested with nothing to
    // save.
    store.setChange(false);

    // Nothing changed: nothing written, the last save time stays.
    store.saveWithInterval(0, false);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store.lastSaveTime(), 0);

    store.addItemWithContent(1, "0", "a", false);
    // No save has been made yet, so an interval of 1 does not hold this one back.
    store.saveWithInterval(1, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList{"a"});
    EXPECT_EQ(store.lastSaveTime(), clock.now());

    // Same second, interval 1: skipped and not remembered.
    store.addItemWithContent(2, "0", "b", false);
    store.saveWithInterval(1, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList{"a"});
    clock.advance(1.5);
    // 1.5 seconds have passed since the last save, more than the interval of 1. The skipped b was
    // still marked as a change, so it goes out without another edit.
    store.saveWithInterval(1, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList({"a", "b"}));

    // The largest interval never saves; without the change test every save passes.
    store.addItemWithContent(3, "0", "c", false);
    store.saveWithInterval(std::numeric_limits<qint64>::max(), false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().size(), 2);
    store.setCheckChange(false);
    // The flag is cleared while c is still unsaved. With the change check off the save goes
    // through anyway, and the file grows from two items to three.
    store.setChange(false);
    clock.advance(5);
    store.saveWithInterval(0, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().size(), 3);
}

// The clock set back (by the desktop, or a time server) after a save: the next saves and the
// quit's flush still write, instead of waiting until the clock passes the last save again.
TEST(RecordGroups, AClockSetBackStopsNoSave)
{
    fnd::ManualClock before(1797000000);
    // One hour earlier than the first clock.
    fnd::ManualClock setBack(1797000000 - 3600);
    fnd::ScopedClock scoped(&before);
    const QString path = freshFolder("g") + "/back.plist";
    LCRecordGroupManagerV3 store(path, "t");
    store.addItemWithContent(1, "0", "a", false);
    store.saveWithInterval(0, false);
    ASSERT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList{"a"});

    fnd::Clock::setCurrent(&setBack);
    store.addItemWithContent(2, "0", "b", false);
    // The time since the last save is now -3600 seconds, which a plain test for at least 0 would
    // reject although the interval is 0.
    store.saveWithInterval(0, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList({"a", "b"}));
    store.addItemWithContent(3, "0", "c", false);
    store.flush();
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().keys(), QStringList({"a", "b", "c"}));
    // An interval counts from the save made after the clock was set back.
    setBack.advance(0.5);
    store.addItemWithContent(4, "0", "d", false);
    // Only 0.5 seconds have passed since the flush, less than the interval of 1, so d stays in
    // memory and the file keeps a, b and c.
    store.saveWithInterval(1, false);
    EXPECT_EQ(onDisk(path)["0"]["items"].dict().size(), 3);
}

TEST(RecordGroups, GroupsAndItems)
{
    LCRecordGroupManagerV3 store(freshFolder("g") + "/items.plist", "t");
    // A group needs a title; a null one is refused.
    EXPECT_FALSE(store.addGroupByGroupKey("g", QString()));
    EXPECT_TRUE(store.addGroupByGroupKey("g", "G"));
    // Adding an existing key fails and leaves the old title in place.
    EXPECT_FALSE(store.addGroupByGroupKey("g", "again"));
    EXPECT_EQ(store.titleByGroupKey("g"), fnd::Value("G"));

    // Adding to an unknown group does not create it: the store still has only the default group
    // and g.
    EXPECT_FALSE(store.addItemWithContent(1, "nogroup", "i", true));
    EXPECT_TRUE(store.itemsByGroupKey("nogroup").isNil());
    EXPECT_EQ(store.dicAllGroup().size(), 2);
    EXPECT_FALSE(store.addItemWithContent(fnd::Value(), "g", "i", true));
    EXPECT_FALSE(store.addItemWithContent(1, "g", QString(), true));
    EXPECT_TRUE(store.addItemWithContent(1, "g", "i", false));
    // The last argument decides what happens when the key is taken. With false the 1 stays and the
    // call fails; with true the 3 replaces it.
    EXPECT_FALSE(store.addItemWithContent(2, "g", "i", false));
    EXPECT_TRUE(store.addItemWithContent(3, "g", "i", true));
    EXPECT_EQ(store.itemByGroupKey("g", "i"), fnd::Value(3));
    EXPECT_TRUE(store.itemByGroupKey("g", QString()).isNil());

    // Cleared so the checks below can tell that a removal which finds nothing leaves the flag
    // down, and a real one raises it.
    store.setChange(false);
    EXPECT_FALSE(store.removeItemByGroupKey("g", "absent"));
    EXPECT_FALSE(store.change());
    EXPECT_TRUE(store.removeItemByGroupKey("g", "i"));
    EXPECT_TRUE(store.change());

    // Items handed out are live: a change made through them is the store's.
    store.addItemWithContent(fnd::Dict{{"p", 1}}, "g", "book", false);
    store.itemByGroupKey("g", "book").dict().set("p", 2);
    EXPECT_EQ(store.itemByGroupKey("g", "book")["p"], fnd::Value(2));
}

TEST(RecordGroups, RemovingAGroupCanMoveItsItemsWithoutReplacing)
{
    LCRecordGroupManagerV3 store(freshFolder("g") + "/move.plist", "t");
    store.addGroupByGroupKey("g", "G");
    store.addItemWithContent("in default", "0", "shared", false);
    store.addItemWithContent("in g", "g", "shared", false);
    store.addItemWithContent("only g", "g", "own", false);

    EXPECT_FALSE(store.removeGroupByGroupKey(QString(), true));
    EXPECT_FALSE(store.removeGroupByGroupKey("absent", true));
    // With true the items move to group 0 first. Both groups have an item named shared, and the
    // one already in group 0 wins; own has no rival and moves over.
    EXPECT_TRUE(store.removeGroupByGroupKey("g", true));
    EXPECT_TRUE(store.titleByGroupKey("g").isNil());
    EXPECT_EQ(store.itemByGroupKey("0", "shared"), fnd::Value("in default"));
    EXPECT_EQ(store.itemByGroupKey("0", "own"), fnd::Value("only g"));

    store.addGroupByGroupKey("h", "H");
    store.addItemWithContent("gone", "h", "x", false);
    // With false the items are dropped together with their group.
    EXPECT_TRUE(store.removeGroupByGroupKey("h", false));
    EXPECT_TRUE(store.itemByGroupKey("0", "x").isNil());
    // The default group is not protected.
    EXPECT_TRUE(store.removeGroupByGroupKey("0", false));
}

TEST(RecordGroups, GroupsAddedInTheSameMicrosecondGetDistinctKeys)
{
    fnd::ManualClock clock(1700000000.123456);
    fnd::ScopedClock scoped(&clock);
    LCRecordGroupManagerV3 store(freshFolder("g") + "/keys.plist", "t");
    // A null group key makes the store take one from the clock, with six decimals. The clock
    // stands still here, so each further group goes one microsecond up: .123456, .123457, .123458.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(store.addGroupByGroupKey(QString(), QString::number(i)));
    EXPECT_EQ(store.dicAllGroup().keys(),
              QStringList({"0", "1700000000.123456", "1700000000.123457", "1700000000.123458"}));
    // The second group added, titled 1, holds the second key, so keys follow the order of adding.
    EXPECT_EQ(store.titleByGroupKey("1700000000.123457"), fnd::Value("1"));
}

TEST(RecordGroups, NullValuesNeverStopAWrite)
{
    const QString path = freshFolder("g") + "/nulls.plist";
    LCRecordGroupManagerV3 store(path, "t");
    EXPECT_FALSE(store.checkNSNull());
    // A null value can't be written to the plist as it is, so the save has to deal with it.
    const fnd::Dict book{{"bookName", "B"}, {"cover", fnd::Value::null()}};
    store.addItemWithContent(book, "0", "b", false);
    store.saveWithInterval(0, false);
    EXPECT_FALSE(store.change());
    // The null entry is left out of the file only; in memory the book still has its cover key with
    // a null value.
    EXPECT_EQ(onDisk(path)["0"]["items"]["b"], fnd::Value(fnd::Dict{{"bookName", "B"}}));
    EXPECT_TRUE(store.itemByGroupKey("0", "b")["cover"].isNull());
}

TEST(RecordGroups, AFailedWriteKeepsTheChangeForTheNextSave)
{
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    const QString dir = freshFolder("blocked");
    // Runs the same steps for a write in place and one in the background, since both must report
    // failure through the change flag.
    for (bool inThread : {false, true}) {
        // On the second pass this must also put the file written by the first pass out of reach,
        // because the file is expected to be absent below.
        blockFolder(dir);
        LCRecordGroupManagerV3 store(dir + "/groups.plist", "t");
        store.saveWithInterval(0, inThread);
        // Without the wait the background pass could check the flag before the write has failed.
        fnd::dispatch::waitForGlobal();
        EXPECT_TRUE(store.change()) << inThread;
        EXPECT_FALSE(QFile::exists(dir + "/groups.plist"));

        unblockFolder(dir);
        clock.advance(1);
        // No new edit is made; the change kept from the failed save is enough to get the file
        // written.
        store.saveWithInterval(0, inThread);
        fnd::dispatch::waitForGlobal();
        EXPECT_FALSE(store.change()) << inThread;
        EXPECT_EQ(onDisk(dir + "/groups.plist")["0"][kTitle], fnd::Value("t")) << inThread;
    }
}

TEST(RecordGroups, ABackgroundSaveWritesTheStateAtSaveTime)
{
    const QString path = freshFolder("g") + "/copy.plist";
    LCRecordGroupManagerV3 store(path, "t");
    store.addItemWithContent(fnd::Dict{{"p", 1}}, "0", "b", false);
    store.saveWithInterval(0);
    // Edits a nested dictionary right after the save was requested. If the background write shared
    // it with the store, p could reach the file as 2 instead of 1.
    store.itemByGroupKey("0", "b").dict().set("p", 2);
    store.addItemWithContent(1, "0", "later", false);
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(onDisk(path)["0"]["items"], fnd::Value(fnd::Dict{{"b", fnd::Dict{{"p", 1}}}}));
    // Both edits came after the save, so the finished write must not leave the store marked as
    // saved.
    EXPECT_TRUE(store.change());
}
