/*
 * Checks a store of records kept by key within named property-list files, each record carrying its
 * content, key, time and count. Changes are made in memory and mark their file; a save queues the
 * marked files for writing, and waitForWrites has to come before a look at the disk. An empty
 * folder argument stands for the folder given to the constructor. Where a test cares about what
 * was written, it looks for the file itself or opens a second store on the same folder, which
 * shares no memory with the first.
 */
#include "storage/records/LCRecordManagerV2.h"

#include "record_test_support.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/plist.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace recordtest;

namespace {

// Saves everything and waits for the writes, answering whether the completion ran.
bool saveAndWait(LCRecordManagerV2 &store)
{
    // The completion runs on the writer's thread, hence the atomic, and waitForWrites must come
    // before this local goes out of scope. The store skips the completion when no file is marked,
    // so false means there was nothing to save. True does not mean the write worked: the
    // blocked-folder test below gets true from a write that failed.
    std::atomic<int> calls{0};
    store.save([&] { ++calls; });
    store.waitForWrites();
    return calls == 1;
}

} // namespace

TEST(RecordStore, AFreshStoreReadsBackWhatWasWritten)
{
    const QString dir = freshFolder("default");
    const QString bookDir = freshFolder("book");
    fnd::Dict written;
    {
        LCRecordManagerV2 store(dir);
        ASSERT_TRUE(store.addRecordWithContent(sampleContent(), "k1", "a.plist", {}));
        ASSERT_TRUE(store.addRecordWithContent("plain text", "k2", "a.plist", {}));
        ASSERT_TRUE(
            store.addRecordWithContent(fnd::Array{1, 2}, "mark", "bookMark2.plist", bookDir));
        // Dictionaries are shared between values, so a deep copy detaches the expected record from
        // the store that is about to go.
        written = store.getRecordByFileName("a.plist", "k1", {}).dict().deepCopy();
        EXPECT_TRUE(saveAndWait(store));
    }
    LCRecordManagerV2 fresh(dir);
    const fnd::Value record = fresh.getRecordByFileName("a.plist", "k1", {});
    EXPECT_EQ(record, fnd::Value(written));
    // Kinds are checked as well as equality, so a number that changed kind on its way through the
    // property list would be noticed.
    EXPECT_TRUE(record[kRecordKeyTime].isDouble());
    EXPECT_TRUE(record[kRecordKeyCount].isInt());
    expectSampleKinds(record[kRecordKeyContent]);
    EXPECT_EQ(fresh.getRecordContentByFileName("a.plist", "k2", {}), fnd::Value("plain text"));
    EXPECT_EQ(fresh.getRecordContentByFileName("bookMark2.plist", "mark", bookDir),
              fnd::Value(fnd::Array{1, 2}));
    EXPECT_EQ(fresh.getRecordsByFileName("a.plist", {}, 0).array().size(), 2);
}

TEST(RecordStore, StoringAgainCountsAndRestampsOnlyWhenReplacing)
{
    // This clock stands still until it is advanced, which lets the test expect exact times.
    fnd::ManualClock clock(1700000000.5);
    fnd::ScopedClock scoped(&clock);
    LCRecordManagerV2 store(freshFolder("default"));

    EXPECT_TRUE(store.addRecordWithContent("v1", "k", "f.plist", {}));
    fnd::Value r = store.getRecordByFileName("f.plist", "k", {});
    EXPECT_EQ(r[kRecordKeyCount], fnd::Value(1));
    EXPECT_EQ(r[kRecordKeyTime], fnd::Value(1700000000.5));
    EXPECT_EQ(r[kRecordKeyKey], fnd::Value("k"));

    clock.advance(10);
    // With false as the last argument an existing record is left wholly alone: content, count and
    // time all stay as they were.
    EXPECT_FALSE(store.addRecordWithContent("v2", "k", "f.plist", {}, false));
    r = store.getRecordByFileName("f.plist", "k", {});
    EXPECT_EQ(r[kRecordKeyContent], fnd::Value("v1"));
    EXPECT_EQ(r[kRecordKeyCount], fnd::Value(1));
    EXPECT_EQ(r[kRecordKeyTime], fnd::Value(1700000000.5));

    // Without that argument the record is replaced. Its count goes from 1 to 2 and its time
    // becomes 1700000000.5 + 10 = 1700000010.5. The answer is still false, because the key was
    // already there.
    EXPECT_FALSE(store.addRecordWithContent("v3", "k", "f.plist", {}));
    r = store.getRecordByFileName("f.plist", "k", {});
    EXPECT_EQ(r[kRecordKeyContent], fnd::Value("v3"));
    EXPECT_EQ(r[kRecordKeyCount], fnd::Value(2));
    EXPECT_EQ(r[kRecordKeyTime], fnd::Value(1700000010.5));
}

TEST(RecordStore, MissingArgumentsChangeNothing)
{
    LCRecordManagerV2 store(freshFolder("default"));
    EXPECT_TRUE(store.getFilePath({}, {}).isEmpty());
    EXPECT_TRUE(store.getRecordsByFileName({}, {}, 0).isNil());
    EXPECT_TRUE(store.getRecordByFileName("f.plist", QString(), {}).isNil());
    // Content, key and file name are each required. Only the folder may be left empty, since that
    // picks the store's own folder.
    EXPECT_FALSE(store.addRecordWithContent(fnd::Value(), "k", "f.plist", {}));
    EXPECT_FALSE(store.addRecordWithContent("v", QString(), "f.plist", {}));
    EXPECT_FALSE(store.addRecordWithContent("v", "k", QString(), {}));
    EXPECT_FALSE(store.changeRecordWithContent("v", "k", QString(), {}));
    EXPECT_FALSE(store.removeRecordsByFileName({}, {}));
    EXPECT_FALSE(store.removeRecordByRecord(fnd::Dict{{"x", 1}}, "f.plist", {}));
    // A file that does not exist is an empty list, not nil.
    EXPECT_EQ(store.getRecordsByFileName("none.plist", {}, 1), fnd::Value(fnd::Array()));
    // Nothing above changed a file, so there is nothing to save.
    EXPECT_FALSE(saveAndWait(store));
}

TEST(RecordStore, ToggleAddsThenRemovesAndMarksBothTimes)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    EXPECT_TRUE(store.changeRecordWithContent("v", "k", "t.plist", {}));
    EXPECT_TRUE(saveAndWait(store));
    EXPECT_TRUE(QFile::exists(dir + "/t.plist"));
    // The second call finds the key and removes its record, answering false. That was the last
    // record, so the save deletes the file instead of writing an empty one.
    EXPECT_FALSE(store.changeRecordWithContent("v", "k", "t.plist", {}));
    EXPECT_TRUE(saveAndWait(store));
    EXPECT_TRUE(store.getRecordByFileName("t.plist", "k", {}).isNil());
    EXPECT_FALSE(QFile::exists(dir + "/t.plist"));
}

TEST(RecordStore, RemovingRecordsAndEmptyingFiles)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    store.addRecordWithContent("a", "ka", "f.plist", {});
    store.addRecordWithContent("b", "kb", "f.plist", {});
    EXPECT_TRUE(saveAndWait(store));

    EXPECT_FALSE(store.removeRecordByKey("absent", "f.plist", {}));
    EXPECT_FALSE(saveAndWait(store)); // removing nothing marks nothing
    const fnd::Value ra = store.getRecordByFileName("f.plist", "ka", {});
    EXPECT_TRUE(store.removeRecordByRecord(ra, "f.plist", {}));
    EXPECT_TRUE(saveAndWait(store));
    // A second store has to read the disk, so a size of 1 shows that the removal was written and
    // not merely held in memory.
    EXPECT_EQ(LCRecordManagerV2(dir).getRecordsByFileName("f.plist", {}, 0).array().size(), 1);

    // Emptying a file marks it like any other change. The save then deletes it, and a later
    // listing gives an empty array as for a file that never existed.
    EXPECT_TRUE(store.removeRecordsByFileName("f.plist", {}));
    EXPECT_TRUE(saveAndWait(store));
    EXPECT_FALSE(QFile::exists(dir + "/f.plist"));
    EXPECT_EQ(LCRecordManagerV2(dir).getRecordsByFileName("f.plist", {}, 0),
              fnd::Value(fnd::Array()));
}

TEST(RecordStore, SortsByTimeOrByCountLargestFirst)
{
    fnd::ManualClock clock;
    fnd::ScopedClock scoped(&clock);
    LCRecordManagerV2 store(freshFolder("default"));
    // "a" is oldest but stored three times; "c" newest and stored once.
    for (const char *key : {"a", "a", "b", "a", "b", "c"}) {
        store.addRecordWithContent(key, key, "s.plist", {});
        clock.advance(1);
    }
    auto keysOf = [&](int sortType) {
        QStringList keys;
        for (const fnd::Value &r : store.getRecordsByFileName("s.plist", {}, sortType).array())
            keys.append(r[kRecordKeyKey].toString());
        return keys;
    };
    // Each round moves the clock one second and storing again restamps, so the last times are
    // start + 3 for "a", + 4 for "b" and + 5 for "c", while the counts are 3, 2 and 1. The two
    // sort orders are therefore exact opposites and cannot be mistaken for each other.
    EXPECT_EQ(keysOf(1), QStringList({"c", "b", "a"}));
    EXPECT_EQ(keysOf(2), QStringList({"a", "b", "c"}));
    // The value 7 gives the same order as 2, by count. For 0 only the number of records is
    // checked, so no order is promised there.
    EXPECT_EQ(keysOf(7), QStringList({"a", "b", "c"}));
    EXPECT_EQ(keysOf(0).size(), 3);
}

TEST(RecordStore, StampingGivesKeylessRecordsTheTimeAsKey)
{
    fnd::ManualClock clock(1700000000.25);
    fnd::ScopedClock scoped(&clock);
    LCRecordManagerV2 store(freshFolder("default"));
    fnd::Dict record;
    // A record without a key gets the time printed with six decimals. The fraction .25 is exact in
    // binary, so the expected text does not hang on rounding.
    store.insertQuorvelKey(record);
    EXPECT_EQ(record[kRecordKeyKey], fnd::Value("1700000000.250000"));
    fnd::Dict keyed{{kRecordKeyKey, "mine"}};
    store.insertQuorvelKey(keyed);
    EXPECT_EQ(keyed[kRecordKeyKey], fnd::Value("mine"));
    // The new count is the old record's plus one, here 4 + 1 = 5.
    store.insertCountKeyFromOldRecord(fnd::Dict{{kRecordKeyCount, 4}}, record);
    EXPECT_EQ(record[kRecordKeyCount], fnd::Value(5));
    // An old record without a count is taken as 0, giving 1. The 5 already in the record is
    // overwritten, not added to.
    store.insertCountKeyFromOldRecord(fnd::Dict(), record);
    EXPECT_EQ(record[kRecordKeyCount], fnd::Value(1));
}

TEST(RecordStore, ClearingTheMemoryForgetsUnsavedChanges)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    store.addRecordWithContent("kept", "k1", "f.plist", {});
    EXPECT_TRUE(saveAndWait(store));
    store.addRecordWithContent("dropped", "k2", "f.plist", {});
    // Clearing drops the file's mark together with its records, so the save below finds nothing to
    // do. The next read loads the file as last saved, with k1 but without k2.
    store.clearMemoryCacheByFileName("f.plist", {});
    EXPECT_FALSE(saveAndWait(store));
    EXPECT_EQ(store.getRecordContentByFileName("f.plist", "k1", {}), fnd::Value("kept"));
    EXPECT_TRUE(store.getRecordByFileName("f.plist", "k2", {}).isNil());
}

TEST(RecordStore, SavingOneFileWritesOnlyWhenChangedAndCanDropIt)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    store.saveByFileName("f.plist", {});
    store.waitForWrites();
    EXPECT_FALSE(QFile::exists(dir + "/f.plist"));

    store.addRecordWithContent("v", "k", "f.plist", {});
    store.addRecordWithContent("w", "k", "other.plist", {});
    // The last argument asks for the file to be dropped from memory once saved, so the content
    // read below has to come back from disk.
    store.saveByFileName("f.plist", {}, true, true);
    store.waitForWrites();
    EXPECT_TRUE(QFile::exists(dir + "/f.plist"));
    EXPECT_FALSE(QFile::exists(dir + "/other.plist"));
    EXPECT_EQ(store.getRecordContentByFileName("f.plist", "k", {}), fnd::Value("v"));
    EXPECT_TRUE(saveAndWait(store)); // other.plist is still waiting
}

// Null markers cannot go into a property list; left in, they would fail this write and
// every later one, whatever the caller asked for.
TEST(RecordStore, NullValuesNeverStopAWrite)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    const fnd::Dict content{{"a", fnd::Value::null()},
                            {"b", fnd::Array{fnd::Value::null(), 1}},
                            {"c", fnd::Dict{{"d", fnd::Value::null()}}}};
    for (bool checkNSNull : {true, false}) {
        store.addRecordWithContent(content, "k", "n.plist", {});
        store.saveByFileName("n.plist", {}, checkNSNull, false);
        store.waitForWrites();
        const fnd::Value back =
            LCRecordManagerV2(dir).getRecordContentByFileName("n.plist", "k", {});
        // Nulls are taken out at every depth: "a" loses its entry, "b" shrinks from two elements
        // to one, and "c" stays as an empty dictionary. The result is the same whether the flag is
        // on or off.
        EXPECT_EQ(back, fnd::Value(fnd::Dict{{"b", fnd::Array{1}}, {"c", fnd::Dict()}}))
            << checkNSNull;
        // Without this the file left by the first round could satisfy the check in the second,
        // even if nothing had been written then.
        QFile::remove(dir + "/n.plist");
    }
    // The caller's own values keep their nulls.
    EXPECT_TRUE(content["a"].isNull());
}

// A failed write keeps the file marked, so the next save writes it; a file dropped from
// memory by its own save keeps its unsaved records too.
TEST(RecordStore, AFailedWriteIsWrittenByTheNextSave)
{
    for (bool dropAfterSave : {false, true}) {
        const QString dir = freshFolder("blocked");
        // The store's own folder is a different one, so blocking touches only the folder passed
        // with each call.
        LCRecordManagerV2 store(freshFolder("default"));
        blockFolder(dir);
        store.addRecordWithContent("v", "k", "f.plist", dir);
        if (dropAfterSave) {
            store.saveByFileName("f.plist", dir, true, true);
            store.waitForWrites();
        } else {
            // The completion runs even though the write fails, so callers cannot read success from
            // it.
            EXPECT_TRUE(saveAndWait(store));
        }
        EXPECT_FALSE(QFile::exists(dir + "/f.plist"));
        // Nothing reached the disk, so this value can only come from the records still in memory,
        // even when the save was asked to drop them.
        EXPECT_EQ(store.getRecordContentByFileName("f.plist", "k", dir), fnd::Value("v"));

        unblockFolder(dir);
        EXPECT_TRUE(saveAndWait(store)) << dropAfterSave;
        EXPECT_EQ(LCRecordManagerV2(dir).getRecordContentByFileName("f.plist", "k", dir),
                  fnd::Value("v"))
            << dropAfterSave;
    }
}

TEST(RecordStore, AWriteUsesTheCopyTakenAtSaveTime)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 store(dir);
    store.addRecordWithContent(fnd::Dict{{"n", 1}}, "k", "f.plist", {});
    // The copy has to be taken before this call returns, and it has to be deep, because the change
    // below is made inside the nested content dictionary. A copy taken later by the writer could
    // pick up 2, depending on timing.
    store.saveByFileName("f.plist", {});
    // Changing the live record and dropping the file after the save changes nothing written.
    store.getRecordContentByFileName("f.plist", "k", {}).dict().set("n", 2);
    store.clearMemoryCacheByFileName("f.plist", {});
    store.waitForWrites();
    // Reading the property list directly keeps the store from answering out of memory. The file
    // maps each record's key to the record, so the path is key, content, then "n".
    const fnd::Value onDisk = fnd::plist::readFile(dir + "/f.plist");
    EXPECT_EQ(onDisk["k"][kRecordKeyContent]["n"], fnd::Value(1));
}
