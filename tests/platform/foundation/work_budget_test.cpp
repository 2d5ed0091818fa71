/*
 * Checks a limit on work that holds for the current thread while a WorkBudget is in scope. Code
 * calls the static charge, which answers for the innermost budget of its thread; the first refusal
 * leaves that budget's text as the limit note, and takeLimitNote hands it over and clears it.
 */
#include "platform/foundation/work_budget.h"

#include "platform/foundation/limit_note.h"

#include <gtest/gtest.h>

#include <thread>

using fnd::WorkBudget;

TEST(WorkBudget, GrantsUntilSpentThenRefusesAndNotesOnce)
{
    // Clears a note left on this thread earlier, so the checks below see only this budget's.
    fnd::takeLimitNote();
    EXPECT_TRUE(WorkBudget::charge(1'000'000'000)); // none armed
    {
        WorkBudget budget(10, QStringLiteral("太多"));
        EXPECT_TRUE(WorkBudget::charge(4));
        // 4 and 6 use up exactly 10, which is still granted; the next unit is refused.
        EXPECT_TRUE(WorkBudget::charge(6));
        EXPECT_FALSE(WorkBudget::spent());
        EXPECT_FALSE(WorkBudget::charge(1));
        EXPECT_TRUE(WorkBudget::spent());
        EXPECT_FALSE(WorkBudget::charge(0));
        EXPECT_EQ(fnd::takeLimitNote(), QStringLiteral("太多"));
        EXPECT_FALSE(WorkBudget::charge(1));
        EXPECT_EQ(fnd::takeLimitNote(), QString());
    }
    EXPECT_FALSE(WorkBudget::spent());
    EXPECT_TRUE(WorkBudget::charge(1'000'000'000));
}

TEST(WorkBudget, AnInnerBudgetStandsAloneAndEachThreadHasItsOwn)
{
    fnd::takeLimitNote();
    WorkBudget outer(5, QStringLiteral("外"));
    {
        WorkBudget inner(100, QStringLiteral("内"));
        EXPECT_TRUE(WorkBudget::charge(50));
        bool otherThread = false;
        std::thread([&] {
            otherThread = WorkBudget::charge(1'000) && !WorkBudget::spent();
        }).join();
        EXPECT_TRUE(otherThread);
        EXPECT_FALSE(WorkBudget::charge(51));
        EXPECT_EQ(fnd::takeLimitNote(), QStringLiteral("内"));
    }
    // The inner budget's 50 did not count here: the outer one still has all of its 5.
    EXPECT_TRUE(WorkBudget::charge(5));
    EXPECT_FALSE(WorkBudget::charge(1));
    EXPECT_EQ(fnd::takeLimitNote(), QStringLiteral("外"));
}
