/*
 * Tests the runner that calls a named function of a script on a JavaScript machine and converts
 * the result. execute() does a whole run, while contextBegin() and contextEnd() borrow and return
 * a machine by hand. With the pool on, a machine sits in the busy list while lent and in the idle
 * list afterwards, so the tests read these lists to see where it went. Scripts that throw or run
 * too long give nil and leave the error text empty.
 */
#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "engine/script/LCJSExecute.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <gtest/gtest.h>
#include <thread>

using namespace fnd;

TEST(ScriptRunner, MissingFunctionAndEmptyScriptAreTheTwoErrors)
{
    // Passing true turns the pool on here, whatever the configuration says.
    LCJSExecute runner(true);
    QString error;
    EXPECT_TRUE(runner.execute("f", "function g() { return 1; }", {}, &error).isNil());
    EXPECT_EQ(error, u"找不到js函数:f");
    // The machine goes back to the pool even though the function was not found.
    EXPECT_EQ(runner.arrIdleMachine().size(), 1u);

    LCJSExecute fresh(true);
    for (const auto &[name, script] : {std::pair{"", "function f() {}"}, std::pair{"f", ""}}) {
        error.clear();
        EXPECT_TRUE(fresh.execute(name, script, {}, &error).isNil());
        EXPECT_EQ(error, u"js函数名或脚本为空");
    }
    // Empty input is refused before a machine is taken, so a new runner still has none.
    EXPECT_TRUE(fresh.arrIdleMachine().empty());
    EXPECT_TRUE(fresh.arrBusyMachine().empty());
}

TEST(ScriptRunner, ResultsAndArgumentsConvert)
{
    LCJSExecute runner(true);
    QString error;
    const char *script =
        "function f(config, params, result) {"
        "  if (result === 'none') return;"
        "  if (result === 'null') return null;"
        "  return {a: 1, key: config.key, page: params.pageIndex + 1, n: arguments.length};"
        "}";
    const Array args{Dict{{"key", "k"}}, Dict{{"pageIndex", 1}}, "x"};
    const Value got = runner.execute("f", script, args, &error);
    EXPECT_EQ(got, Value(Dict{{"a", 1}, {"key", "k"}, {"page", 2}, {"n", 3}}));
    // JavaScript has a single number type here, yet a whole number must come back as an integer.
    EXPECT_TRUE(got["a"].isInt());
    // A function that returns nothing gives nil, while an explicit null stays null; callers can
    // tell them apart.
    EXPECT_TRUE(runner.execute("f", script, {Dict{}, Dict{}, "none"}, &error).isNil());
    EXPECT_TRUE(runner.execute("f", script, {Dict{}, Dict{}, "null"}, &error).isNull());
    EXPECT_TRUE(error.isEmpty());
}

TEST(ScriptRunner, ThrownExceptionsGiveNilWithoutError)
{
    LCJSExecute runner(true);
    QString error;
    EXPECT_TRUE(runner.execute("f", "function f() { throw new Error('x'); }", {}, &error).isNil());
    // A script that throws after defining the function still has it called.
    EXPECT_EQ(runner.execute("f", "function f() { return 5; } throw 1;", {}, &error), Value(5));
    EXPECT_TRUE(error.isEmpty());
}

TEST(ScriptRunner, ConsecutiveRunsReuseOneMachineAndLeakNoGlobals)
{
    LCJSExecute runner(true);
    QString error;
    EXPECT_EQ(
        runner.execute("f", "var leaked = 1; function f() { return typeof leaked; }", {}, &error),
        Value("number"));
    ASSERT_EQ(runner.arrIdleMachine().size(), 1u);
    const js::MachinePtr first = runner.arrIdleMachine().front();
    // The machine is the same as before, but the variable declared by the first script is gone, so
    // each run gets its own globals.
    EXPECT_EQ(runner.execute("f", "function f() { return typeof leaked; }", {}, &error),
              Value("undefined"));
    ASSERT_EQ(runner.arrIdleMachine().size(), 1u);
    EXPECT_EQ(runner.arrIdleMachine().front(), first);
    EXPECT_TRUE(runner.arrBusyMachine().empty());
}

TEST(ScriptRunner, OverlappingRunsMakeTwoMachinesBothIdleAfterwards)
{
    LCJSExecute runner(true);
    auto a = runner.contextBegin();
    // The first machine is still lent out, so this call has to make a second one.
    auto b = runner.contextBegin();
    EXPECT_NE(a->machine(), b->machine());
    EXPECT_EQ(runner.arrBusyMachine().size(), 2u);
    runner.contextEnd(a);
    runner.contextEnd(b);
    EXPECT_EQ(runner.arrIdleMachine().size(), 2u);
    // An ended context no longer reaches its machine, which may already serve another run.
    EXPECT_TRUE(a->isClosed());
    // A closed context reports a throw instead of running the code.
    EXPECT_TRUE(a->evaluate("1").threw);
    EXPECT_TRUE(runner.arrBusyMachine().empty());
    // The most recently returned machine is lent first.
    EXPECT_EQ(runner.contextBegin()->machine(), b->machine());
}

TEST(ScriptRunner, ConcurrentRunsFromManyThreads)
{
    LCJSExecute runner(true);
    constexpr int kThreads = 6, kRuns = 20;
    // Each thread writes only its own slot, so no lock is needed. A vector of bool would pack the
    // slots into shared words and make these writes race.
    std::vector<int> right(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRuns; ++i) {
                QString error;
                // Every run passes a different number: thread 2 in run 3 passes 203 and expects
                // 406. A "g" left over from another run would change the result.
                const Value v =
                    runner.execute("f", "var g = 0; function f(n) { g += n; return g * 2; }",
                                   {t * 100 + i}, &error);
                right[t] += v == Value((t * 100 + i) * 2);
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(right, std::vector<int>(kThreads, kRuns));
    EXPECT_TRUE(runner.arrBusyMachine().empty());
    EXPECT_GE(runner.arrIdleMachine().size(), 1u);
    // A thread has one run at a time, so there can never be more machines than threads.
    EXPECT_LE(runner.arrIdleMachine().size(), size_t(kThreads));
}

TEST(ScriptRunner, WithThePoolOffTheListsStayEmpty)
{
    // The remote configuration turns the pool off.
    LCLocalConfigBase &config = LCLocalConfigBase::sharedInstance();
    ASSERT_TRUE(files::writeAtomically(
        config.localCachePath(),
        LCViewLayerDraw::pack(json::write(Dict{{"useJSVMachineCache", false}}),
                              "0123456789abcdefghijk")));
    config.updateConfig(QString(), true);
    // Built after the update and without an argument, so this runner takes the setting from the
    // configuration.
    LCJSExecute runner;
    EXPECT_FALSE(runner.useJSVMachineCache());
    QString error;
    EXPECT_EQ(runner.execute("f", "function f() { return 1; }", {}, &error), Value(1));
    auto ctx = runner.contextBegin();
    runner.contextEnd(ctx);
    EXPECT_TRUE(runner.arrIdleMachine().empty());
    EXPECT_TRUE(runner.arrBusyMachine().empty());
}

TEST(ScriptRunner, EndlessScriptEndsAtTheLimitAndTheMachineStaysUsable)
{
    LCJSExecute runner(true);
    runner.setTimeLimit(0.2);
    QString error;
    EXPECT_TRUE(runner.execute("f", "function f() { while (true) {} }", {}, &error).isNil());
    // Here the loop runs while the script loads. After a plain throw at that point the function is
    // still called, but after a timeout it is not, or the result would be 1.
    EXPECT_TRUE(
        runner.execute("f", "while (true) {} function f() { return 1; }", {}, &error).isNil());
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(runner.arrIdleMachine().size(), 1u);
    EXPECT_EQ(runner.execute("f", "function f() { return 'after'; }", {}, &error), Value("after"));
    // Still one machine: the interrupted one was reused, not replaced by a second.
    EXPECT_EQ(runner.arrIdleMachine().size(), 1u);
}
