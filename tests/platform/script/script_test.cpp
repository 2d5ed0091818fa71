#include "platform/foundation/limit_note.h"
#include "platform/script/context.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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
    struct Case
    {
        const char *script;
        js::Stop reason;
    };
    // A single huge piece made just before the run returns is caught by whichever check sees
    // it first: the heap's figures after the run, or the result's size while it is read.
    const Case cases[] = {
        {"var a = []; for (var i = 0; ; ++i) a.push('x'.repeat(1 << 20) + i);",
         js::Stop::HeapLimit},
        {"'y'.repeat(400 * 1024 * 1024)", js::Stop::None},
        {"var parts = []; for (var i = 0; i < 40; ++i) parts.push('z'.repeat(1 << 20) + i); parts",
         js::Stop::ResultTooLarge},
    };
    for (const Case &c : cases) {
        js::Context ctx(machine);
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
        // A run stopped at the memory bound closes its context.
        EXPECT_EQ(ctx.isClosed(), r.stopReason == js::Stop::HeapLimit) << c.script;
    }
    // The machine serves the next context.
    EXPECT_EQ(js::Context(machine).evaluate("'still ' + 'here'").value, Value("still here"));
}

// Peak resident memory of the process above what it held before, in megabytes. The peak is
// the kernel's high-water mark, started again from the present size.
class PeakMemory
{
public:
    PeakMemory()
    {
        if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
            m_reset = std::fputs("5", f) >= 0;
            m_reset = std::fclose(f) == 0 && m_reset;
        }
        m_before = statusMegabytes("VmRSS:");
    }
    bool usable() const { return m_reset && m_before > 0; }
    double growth() const { return statusMegabytes("VmHWM:") - m_before; }
    static double resident() { return statusMegabytes("VmRSS:"); }

private:
    static double statusMegabytes(const char *key)
    {
        double kb = 0;
        if (FILE *f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, key, std::strlen(key)) == 0)
                    kb = std::atof(line + std::strlen(key));
            std::fclose(f);
        }
        return kb / 1024.0;
    }

    bool m_reset = false;
    double m_before = 0;
};

// However a script hoards memory (many small strings or big arrays, in one run or spread over
// many runs of one context, again and again in fresh contexts, or in several machines at
// once), it is stopped at the memory bound and the process gets the memory back once the
// contexts close. One machine keeps the process under 512 MB above its size before; each
// machine running at once may add its own last step past the bound.
TEST(ScriptMemory, HoardingScriptsKeepTheProcessUnderTheBound)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks aside and does not "
                    "hand them back, so resident memory says nothing of what scripts hold";
#endif
    const QString strings = QStringLiteral("var a = []; for (var i = 0; ; ++i) a.push('s' + i);");
    const QString arrays =
        QStringLiteral("var a = []; for (var i = 0; ; ++i) a.push(new Array(100000).fill(i));");
    // Each run keeps 20,000 more strings in the context's global, as a rule script run once
    // per item can.
    const QString perItem =
        QStringLiteral("if (typeof kept == 'undefined') kept = [];"
                       " for (var i = 0; i < 20000; ++i) kept.push('item ' + kept.length);");
    struct Case
    {
        const char *name;
        std::function<int()> run; // how many runs were stopped at the memory bound
        int machines = 1;         // running at once
    };
    // What one running machine may add past the bound before the check that stops it.
    constexpr double kLastStepMB = 128;
    // On a crowded machine a hoarding script can get so little processor time that the
    // default time limit would stop it before it reaches the memory bound.
    static constexpr double kTimeLimit = 300;
    auto inFreshContexts = [](const QString &script, int times) {
        auto machine = std::make_shared<js::Machine>(kTimeLimit);
        int stopped = 0;
        for (int i = 0; i < times; ++i)
            stopped += js::Context(machine).evaluate(script).stopReason == js::Stop::HeapLimit;
        return stopped;
    };
    const Case cases[] = {
        {"many small strings", [&] { return inFreshContexts(strings, 1); }},
        {"big arrays", [&] { return inFreshContexts(arrays, 1); }},
        {"many small strings, four times", [&] { return inFreshContexts(strings, 4); }},
        {"small strings kept over many runs of one context",
         [&] {
             js::Context ctx(std::make_shared<js::Machine>(kTimeLimit));
             for (int i = 0; i < 2000; ++i)
                 if (ctx.evaluate(perItem).stopReason == js::Stop::HeapLimit) return 1;
             return 0;
         }},
        {"three machines at once",
         [&] {
             std::atomic<int> stopped = 0;
             std::vector<std::thread> threads;
             for (const QString *script : {&strings, &arrays, &strings})
                 threads.emplace_back([&, script] { stopped += inFreshContexts(*script, 1); });
             for (std::thread &t : threads)
                 t.join();
             return stopped.load();
         },
         3},
    };
    const double start = PeakMemory::resident();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeakMemory peak;
        if (!peak.usable()) GTEST_SKIP() << "the kernel's peak memory cannot be reset";
        const int stopped = c.run();
        std::printf("%s: peak %.0f MB above the start\n", c.name, peak.growth());
        EXPECT_GE(stopped, 1);
        EXPECT_LT(peak.growth(),
                  js::kResidentGrowthLimit / (1024 * 1024) + c.machines * kLastStepMB);
    }
    EXPECT_LT(PeakMemory::resident() - start, 64.0);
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
