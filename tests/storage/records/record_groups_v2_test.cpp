/*
 * Checks a group manager that keeps groups and their items as records in the record manager it is
 * given. The groups of a type are listed in one record file and the items of each group sit in
 * another, named from type and group. The tests write through the group manager, then look at the
 * outcome through it, through the record manager beneath, or on disk.
 */
#include "storage/records/LCRecordGroupManagerV2.h"
#include "storage/records/LCRecordManagerV2.h"

#include "record_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace recordtest;

TEST(RecordGroupsOnRecords, TheFirstListingAddsAndSavesTheDefaultGroup)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 records(dir);
    LCRecordGroupManagerV2 groups(records);
    EXPECT_TRUE(groups.getGroupsByGroupType(QString()).isNil());
    // The call that creates the default group still answers with the list as it stood before, so
    // the group shows up only from the next listing on.
    EXPECT_EQ(groups.getGroupsByGroupType("shelf"), fnd::Value(fnd::Array()));
    records.waitForWrites();
    EXPECT_TRUE(QFile::exists(dir + "/lcrecordwithgroupshelf"));

    const fnd::Value listed = groups.getGroupsByGroupType("shelf");
    ASSERT_EQ(listed.array().size(), 1);
    EXPECT_EQ(listed.at(0)[kRecordKeyKey], fnd::Value("defaultgroupkey"));
    EXPECT_EQ(listed.at(0)[kRecordKeyContent], fnd::Value("默认分组"));
}

TEST(RecordGroupsOnRecords, ItemsLiveInOneFilePerGroup)
{
    const QString dir = freshFolder("default");
    LCRecordManagerV2 records(dir);
    LCRecordGroupManagerV2 groups(records);
    EXPECT_TRUE(groups.addGroupWithGroupType("t", "g", "G"));
    EXPECT_FALSE(groups.addGroupWithGroupType("t", "g", "again"));
    EXPECT_TRUE(groups.addItemWithContent("one", "t", "g", "i", false));
    EXPECT_FALSE(groups.addItemWithContent("two", "t", "g", "i", false));
    // The answer tells whether the item is new, not whether it was stored. "two" is refused and
    // "three" replaces the content, yet both calls return false. The count goes 1, stays 1, then
    // becomes 2.
    EXPECT_FALSE(groups.addItemWithContent("three", "t", "g", "i", true));
    EXPECT_EQ(groups.getItemByGroupType("t", "g", "i", true), fnd::Value("three"));
    EXPECT_EQ(groups.getItemByGroupType("t", "g", "i", false)[kRecordKeyCount], fnd::Value(2));
    EXPECT_EQ(groups.getItemsByGroupType("t", "g", true, 0), fnd::Value(fnd::Array{"three"}));
    EXPECT_TRUE(groups.getItemsByGroupType("t", QString(), true, 0).isNil());
    EXPECT_EQ(records.getRecordContentByFileName("lcrecordwithgroupt_g", "i", {}),
              fnd::Value("three"));
    EXPECT_FALSE(groups.removeItemByGroupType("t", "g", "absent"));
    EXPECT_TRUE(groups.removeItemByGroupType("t", "g", "i"));
}

TEST(RecordGroupsOnRecords, RemovingAGroupMovesItsItemsAndSavesBothSides)
{
    const QString dir = freshFolder("default");
    {
        LCRecordManagerV2 records(dir);
        LCRecordGroupManagerV2 groups(records);
        groups.addGroupWithGroupType("t", "g", "G");
        groups.addItemWithContent("in default", "t", "defaultgroupkey", "shared", false);
        groups.addItemWithContent("in g", "t", "g", "shared", false);
        groups.addItemWithContent("only g", "t", "g", "own", false);
        EXPECT_FALSE(groups.removeGroupByGroupType("t", "defaultgroupkey", true));
        // Both groups hold an item keyed "shared", so the move meets a clash: the default group's
        // own item wins, while "own" has no rival and moves across.
        EXPECT_TRUE(groups.removeGroupByGroupType("t", "g", true));
        EXPECT_FALSE(groups.removeGroupByGroupType("t", "g", true));
    }
    // The block above makes no save call. New managers on the same folder know only what reached
    // the disk, so the move has to last without one.
    LCRecordManagerV2 records(dir);
    LCRecordGroupManagerV2 groups(records);
    EXPECT_EQ(groups.getItemByGroupType("t", "defaultgroupkey", "own", true), fnd::Value("only g"));
    EXPECT_EQ(groups.getItemByGroupType("t", "defaultgroupkey", "shared", true),
              fnd::Value("in default"));
    EXPECT_FALSE(QFile::exists(dir + "/lcrecordwithgroupt_g"));
    EXPECT_TRUE(groups.getItemsByGroupType("t", "g", false, 0).array().isEmpty());
}
