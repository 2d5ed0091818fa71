#include "platform/foundation/limit_note.h"
#include "platform/script/context.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace fnd;

namespace {

Value eval(js::Context &ctx, const char *script)
{
    return ctx.evaluate(script).value;
}

} // namespace

TEST(ScriptValues, ValuesEnterScriptsAsTheirScriptKinds)
{
    js::Context ctx(std::make_shared<js::Machine>());
    ctx.setGlobal("u", Value());
    ctx.setGlobal("n", Value::null());
    ctx.setGlobal("b", true);
    ctx.setGlobal("i", 7);
    ctx.setGlobal("s", u"汉字😀");
    ctx.setGlobal("d", Date{1.5});
    ctx.setGlobal("a", Array{1, "x"});
    ctx.setGlobal("o", Dict{{"z", 1}, {"a", 2}});
    EXPECT_EQ(eval(ctx, "[typeof u, n === null, b === true, i === 7, s.length, d instanceof Date,"
                        " d.getTime(), Array.isArray(a), a[1], Object.keys(o).join()]"),
              Value(Array{"undefined", true, true, true, 4, true, 1500, true, "x", "z,a"}));
}

TEST(ScriptValues, RoundTripKeepsKindsAndOrder)
{
    js::Context ctx(std::make_shared<js::Machine>());
    const Value values[] = {
        Value::null(),
        true,
        42,
        -7,
        2.5,
        qint64(1) << 52,
        u"文字",
        Date{12.25},
        Array{1, Array{}, Dict{}},
        Dict{{"b", 1}, {"a", Dict{{"c", Array{"x"}}}}},
    };
    for (const Value &v : values) {
        ctx.setGlobal("v", v);
        const Value back = eval(ctx, "v");
        EXPECT_EQ(back, v) << v.description().toStdString();
        EXPECT_EQ(back.type(), v.type()) << v.description().toStdString();
    }
}

TEST(ScriptValues, ScriptResultsConvertAsDocumented)
{
    js::Context ctx(std::make_shared<js::Machine>());
    struct Case
    {
        const char *script;
        Value expected;
    } cases[] = {
        {"undefined", Value()},
        {"null", Value::null()},
        {"2.0", 2},
        {"-0", 0},
        {"0.5", 0.5},
        {"Math.pow(2, 60)", std::pow(2.0, 60)},
        {"'a' + 'b'", "ab"},
        {"({a: 1, u: undefined, l: [1, undefined, null]})",
         Dict{{"a", 1}, {"l", Array{1, Value::null(), Value::null()}}}},
        {"[,1]", Array{Value::null(), 1}},
        {"new Date(2500)", Date{2.5}},
        {"(function f() {})", Dict{}},
        {"Symbol('s')", Value()},
    };
    for (const Case &c : cases) {
        const js::Result r = ctx.evaluate(c.script);
        EXPECT_FALSE(r.threw) << c.script;
        EXPECT_EQ(r.value, c.expected) << c.script;
        EXPECT_EQ(r.value.type(), c.expected.type()) << c.script;
    }
    EXPECT_TRUE(std::isnan(eval(ctx, "NaN").toDouble()));
}

TEST(ScriptValues, HostileResultsAreBounded)
{
    js::Context ctx(std::make_shared<js::Machine>());
    // A cycle is cut where the object repeats.
    EXPECT_EQ(eval(ctx, "var a = {x: 1}; a.self = a; a"), Value(Dict{{"x", 1}}));
    // Deep nesting ends in nil far below the top instead of exhausting the stack.
    const Value deep = eval(ctx, "var d = []; for (var i = 0; i < 100000; i++) d = [d]; d");
    ASSERT_TRUE(deep.isArray());
    // A sparse array of a billion slots, and a result of too many values, read as nil.
    EXPECT_TRUE(eval(ctx, "var s = []; s[1e9] = 1; s").isNil());
    EXPECT_TRUE(eval(ctx, "var g = [1]; for (var j = 0; j < 40; j++) g = [g, g]; g").isNil());
}

TEST(ScriptContext, ExceptionsAreCapturedNotThrown)
{
    js::Context ctx(std::make_shared<js::Machine>());
    const js::Result syntax = ctx.evaluate("function (");
    EXPECT_TRUE(syntax.threw);
    EXPECT_TRUE(syntax.exception.contains("SyntaxError")) << syntax.exception.toStdString();

    const js::Result thrown = ctx.evaluate("function f(x) { throw new Error('boom ' + x); }");
    EXPECT_FALSE(thrown.threw);
    const js::Result call = ctx.call("f", {1});
    EXPECT_TRUE(call.threw);
    EXPECT_FALSE(call.stopped);
    EXPECT_TRUE(call.value.isNil());
    EXPECT_TRUE(call.exception.contains("boom 1"));
}

TEST(ScriptContext, GlobalsAndCalls)
{
    js::Context ctx(std::make_shared<js::Machine>());
    ctx.evaluate("var n = 0; var z = null; function add(a, b, c) { return {sum: a + b, c: c}; }");
    EXPECT_TRUE(ctx.isFunction("add"));
    EXPECT_FALSE(ctx.isFunction("n"));
    EXPECT_TRUE(ctx.hasGlobal("n"));
    EXPECT_FALSE(ctx.hasGlobal("z"));
    EXPECT_FALSE(ctx.hasGlobal("missing"));
    EXPECT_EQ(ctx.call("add", {1, 2}).value, Value(Dict{{"sum", 3}}));
    const js::Result notFunction = ctx.call("n", {});
    EXPECT_TRUE(notFunction.threw);
    EXPECT_TRUE(ctx.call("missing", {}).threw);
}

TEST(ScriptContext, ContextsOnOneMachineShareNoGlobals)
{
    auto machine = std::make_shared<js::Machine>();
    js::Context first(machine);
    first.evaluate("var leaked = 1;");
    js::Context second(machine);
    EXPECT_FALSE(second.hasGlobal("leaked"));
    EXPECT_EQ(second.evaluate("typeof leaked").value, Value("undefined"));
}

// The engine asks about the limit every check interval; a limit several intervals long must
// still end the run, on every run of the machine.
TEST(ScriptContext, ALimitLongerThanTheCheckIntervalStopsTheRun)
{
    ASSERT_GT(1.0, 4 * js::kCheckInterval);
    auto machine = std::make_shared<js::Machine>(1.0);
    js::Context ctx(machine);
    fnd::takeLimitNote();
    const js::Result loop = ctx.evaluate("while (true) {}");
    EXPECT_TRUE(loop.stopped);
    EXPECT_EQ(loop.stopReason, js::Stop::TimeLimit);
    EXPECT_EQ(loop.exception, js::stopText(js::Stop::TimeLimit));
    EXPECT_EQ(fnd::takeLimitNote(), js::stopText(js::Stop::TimeLimit));
    EXPECT_EQ(fnd::takeLimitNote(), QString());
    EXPECT_EQ(ctx.evaluate("1 + 1").value, Value(2));
}

// Scripts that hoard memory are stopped at the heap bound, whether they grow by many small
// pieces between two checks or return one huge piece before the next check; a result with
// more text than any page holds is dropped.
TEST(ScriptContext, HeapGrowthAndHugeResultsAreStopped)
{
    auto machine = std::make_shared<js::Machine>(60.0);
    js::Context ctx(machine);
    struct Case
    {
        const char *script;
        js::Stop reason;
    };
    // A single huge piece made just before the run returns is caught by whichever check sees
    // it first: the heap's figures after the run, or the result's size while it is read.
    const Case cases[] = {
        {"var a = []; for (var i = 0; ; ++i) a.push('x'.repeat(1 << 20) + i);", js::Stop::HeapLimit},
        {"'y'.repeat(400 * 1024 * 1024)", js::Stop::None},
        {"var parts = []; for (var i = 0; i < 40; ++i) parts.push('z'.repeat(1 << 20) + i); parts",
         js::Stop::ResultTooLarge},
    };
    for (const Case &c : cases) {
        const js::Result r = ctx.evaluate(c.script);
        EXPECT_TRUE(r.stopped) << c.script;
        if (c.reason != js::Stop::None) {
            EXPECT_EQ(r.stopReason, c.reason) << c.script;
        } else {
            EXPECT_TRUE(r.stopReason == js::Stop::HeapLimit ||
                        r.stopReason == js::Stop::ResultTooLarge)
                << c.script;
        }
        EXPECT_TRUE(r.value.isNil());
    }
    EXPECT_EQ(ctx.evaluate("'still ' + 'here'").value, Value("still here"));
}

// Measuring the heap walks all of it: the thousands of short runs a page's scripts make,
// while the heap they fill grows, must not each pay for it; a run that lasts reaches the
// checks, where it is measured.
TEST(ScriptContext, OnlyRunsThatReachACheckMeasureTheHeap)
{
    auto machine = std::make_shared<js::Machine>(30.0);
    js::Context ctx(machine);
    ASSERT_FALSE(ctx.evaluate("var kept = [];"
                              "function keep(x) { kept.push({x: x, pad: 'p'.repeat(64) + x});"
                              " return kept.length; }")
                     .threw);
    for (int i = 1; i <= 10000; ++i)
        ASSERT_EQ(ctx.call(QStringLiteral("keep"), {Value(i)}).value, Value(i));
    // Two measurements a run (its start and its end) would be 20,000.
    EXPECT_LT(machine->heapMeasurements(), 100u);

    const quint64 before = machine->heapMeasurements();
    const js::Result lasting =
        ctx.evaluate("var end = Date.now() + 10 * 1000 * " + QString::number(js::kCheckInterval) +
                     "; while (Date.now() < end) {} kept.length");
    EXPECT_EQ(lasting.value, Value(10000));
    EXPECT_GE(machine->heapMeasurements() - before, 2u);
}

TEST(ScriptValues, AnInvalidDateReadsAsNil)
{
    js::Context ctx(std::make_shared<js::Machine>());
    EXPECT_TRUE(eval(ctx, "new Date('not a date')").isNil());
    EXPECT_EQ(eval(ctx, "[new Date(NaN), 1]"), Value(Array{Value::null(), 1}));
}

TEST(ScriptContext, EndlessScriptStopsAtTheLimitAndTheMachineStaysUsable)
{
    auto machine = std::make_shared<js::Machine>(0.2);
    js::Context ctx(machine);
    const js::Result loop = ctx.evaluate("while (true) {}");
    EXPECT_TRUE(loop.threw);
    EXPECT_TRUE(loop.stopped);
    // Nor can the script swallow the stop.
    const js::Result caught = ctx.evaluate("try { while (true) {} } catch (e) {} 'escaped'");
    EXPECT_TRUE(caught.stopped);
    EXPECT_TRUE(caught.value.isNil());
    // A getter that never returns while the result is read is stopped too.
    EXPECT_TRUE(ctx.evaluate("({get x() { for (;;) {} }})").stopped);

    const js::Result after = ctx.evaluate("1 + 1");
    EXPECT_FALSE(after.threw);
    EXPECT_EQ(after.value, Value(2));
    js::Context next(machine);
    EXPECT_EQ(next.evaluate("'ok'").value, Value("ok"));
}
