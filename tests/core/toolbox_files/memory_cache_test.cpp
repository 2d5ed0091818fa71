/*
 * Checks the in-memory cache of the toolbox, which files values under a type and a key. The tests
 * store, read and clear entries through the one shared toolbox object, first alone and then from
 * many tasks at once. Entries outlive the test that made them, so the tests keep to type names or
 * keys of their own.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>

using fnd::Value;

namespace {
LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

// Stores the numbers 0 to count - 1 under their own decimal text, so a test can look up each entry
// again by counting.
void fill(const QString &type, int count)
{
    for (int i = 0; i < count; ++i)
        tool().setCache(Value(i), type, QString::number(i));
}
} // namespace

TEST(MemoryCache, StoresReadsAndRemovesOneKey)
{
    const QString type = QStringLiteral("cct_test_basic");
    tool().setCache(Value("a"), type, "k1");
    tool().setCache(Value(fnd::Dict{{"x", 1}}), type, "k2");
    EXPECT_EQ(tool().getCacheByType(type, "k1"), Value("a"));
    EXPECT_EQ(tool().getCacheByType(type, "k2")["x"], Value(1));
    EXPECT_TRUE(tool().getCacheByType(type, "absent").isNil());
    EXPECT_TRUE(tool().getCacheByType("cct_test_no_such_type", "k1").isNil());

    // Storing nil removes only that key; the type and its other entries stay.
    tool().setCache(Value(), type, "k1");
    EXPECT_TRUE(tool().getCacheByType(type, "k1").isNil());
    EXPECT_EQ(tool().getCacheByType(type, "k2")["x"], Value(1));

    // A cached container is the same object, not a copy.
    fnd::Dict shared{{"n", 1}};
    tool().setCache(shared, type, "shared");
    // Compares identity, not content: an equal copy would not pass.
    EXPECT_TRUE(tool().getCacheByType(type, "shared").dict().same(shared));
}

TEST(MemoryCache, EmptyTypeIsTheCommonTypeAndEmptyKeyIsNoKey)
{
    tool().setCache(Value(7), QString(), "common_key");
    EXPECT_EQ(tool().getCacheByType(QStringLiteral("cct_common"), "common_key"), Value(7));
    tool().setCache(Value(8), QStringLiteral("cct_common"), "common_key2");
    EXPECT_EQ(tool().getCacheByType(QString(), "common_key2"), Value(8));
    // With a key given, only that entry goes; common_key2 in the same type is still there
    // afterwards.
    tool().clearCacheByType(QString(), "common_key", 0);
    EXPECT_TRUE(tool().getCacheByType(QString(), "common_key").isNil());
    EXPECT_EQ(tool().getCacheByType(QString(), "common_key2"), Value(8));

    // A value stored under an empty key cannot be read back.
    tool().setCache(Value(1), "cct_test_nokey", QString());
    EXPECT_TRUE(tool().getCacheByType("cct_test_nokey", QString()).isNil());
}

TEST(MemoryCache, ClearingByLimitDropsTheWholeTypeOnlyAtTheLimit)
{
    struct Case
    {
        int entries;
        int limit;
        bool cleared;
    };
    const Case cases[] = {
        {49, 50, false}, {50, 50, true}, {51, 50, true}, {3, 0, true}, {0, 0, true}};
    int n = 0;
    for (const Case &c : cases) {
        // Each row gets a type of its own, so entries left by a row that was not cleared do not
        // add to the next count.
        const QString type = QStringLiteral("cct_test_limit_%1").arg(n++);
        fill(type, c.entries);
        tool().setCache(Value("marker"), type, "marker"); // one more entry than counted
        // The limit of 0 would drop the whole type if no key were given. In the first row the
        // marker makes 50 entries; it must be gone again, or the clear at limit 50 would drop the
        // 49 that should stay.
        tool().clearCacheByType(type, "marker", 0);       // with a key: only that entry
        ASSERT_TRUE(tool().getCacheByType(type, "marker").isNil());
        tool().clearCacheByType(type, c.limit);
        for (int i = 0; i < c.entries; ++i)
            ASSERT_EQ(tool().getCacheByType(type, QString::number(i)).isNil(), c.cleared)
                << c.entries << " entries, limit " << c.limit;
    }
    tool().clearCacheByType("cct_test_never_made", 0); // an absent type does nothing
}

TEST(MemoryCache, StaysConsistentUnderConcurrentUseFromTheGlobalPool)
{
    constexpr int kThreads = 32;
    constexpr int kRounds = 2000;
    const QString shared = QStringLiteral("cct_test_shared");
    const QString churn = QStringLiteral("cct_test_churn");
    std::atomic<int> wrongReads{0};
    for (int t = 0; t < kThreads; ++t) {
        // The task number is copied because the loop goes on changing it. The rest is captured by
        // reference, which holds only because the test waits for the tasks before these locals go
        // away.
        fnd::dispatch::global([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const QString key = QStringLiteral("%1_%2").arg(t).arg(i % 50);
                // Rounds stay below 100000, so each value tells its task and round: task 3 in
                // round 7 stores 300007.
                tool().setCache(Value(t * 100000 + i), shared, key);
                // No other task writes this key and the shared type is not cleared, so the read
                // must give back the value just stored.
                if (tool().getCacheByType(shared, key) != Value(t * 100000 + i)) ++wrongReads;
                // Another type is filled and dropped whole by every thread at once.
                tool().setCache(Value(fnd::Array{t, i}), churn, QString::number(i % 64));
                // The result is not checked: another task may have replaced or dropped the entry
                // by now.
                tool().getCacheByType(churn, QString::number((i + t) % 64));
                if (i % 97 == 0) tool().clearCacheByType(churn, 10);
                if (i % 5 == 0) tool().setCache(Value(), shared, key);
            }
        });
    }
    // Both the count and the final entries may be read only after the tasks have ended.
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(wrongReads.load(), 0);
    // Only thread t writes keys "t_…"; its last write to "t_49" is round 1999, which no
    // removal follows (1999 is not a multiple of 5).
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(tool().getCacheByType(shared, QStringLiteral("%1_49").arg(t)),
                  Value(t * 100000 + 1999));
}
