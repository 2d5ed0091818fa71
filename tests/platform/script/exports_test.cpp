/*
 * Exercises the bridge through which scripts call native C++ objects. Counter's methods are
 * registered by selector, a shared object is set as a global of a js::Context, and scripts call it
 * under names derived from those selectors. Native objects come back from scripts as the same
 * instance, which the tests check by pointer or through the count, while Unexported has no
 * registration here and stays opaque.
 */
#include "platform/script/context.h"
#include "platform/script/exports.h"

#include <gtest/gtest.h>

using namespace fnd;

namespace {

class Counter : public Object
{
public:
    QString typeName() const override { return QStringLiteral("Counter"); }
    int count = 0;
};

class Unexported : public Object
{
public:
    QString typeName() const override { return QStringLiteral("Unexported"); }
};

void installCounter()
{
    // The static initializer runs once per process, so each test can call this function first
    // without registering the class again.
    static const bool installed = [] {
        js::ClassExports<Counter>("Counter")
            .method("add:",
                    [](Counter &c, const js::Args &a) {
                        return Value(c.count += int(js::arg(a, 0).toInt()));
                    })
            .method("add:times:",
                    [](Counter &c, const js::Args &a) {
                        return Value(c.count += int(js::arg(a, 0).toInt() * js::arg(a, 1).toInt()));
                    })
            .method("echo:", [](Counter &, const js::Args &a) { return js::arg(a, 0); })
            .method("argCount", [](Counter &, const js::Args &a) { return Value(int(a.size())); })
            .install();
        return true;
    }();
    (void)installed;
}

} // namespace

TEST(ScriptExports, SelectorsBecomeScriptNames)
{
    // Colons are dropped and each later part gets a capital first letter, so "set:cache:" becomes
    // setCache. The first part keeps its case, as XPathParserWithSource shows.
    const std::pair<const char *, const char *> cases[] = {
        {"deviceId", "deviceId"},
        {"log:", "log"},
        {"log:withKey:", "logWithKey"},
        {"set:cache:", "setCache"},
        {"unzipFile:withPassword:", "unzipFileWithPassword"},
        {"dataByAesDecryptWithData:withKey:withIv:", "dataByAesDecryptWithDataWithKeyWithIv"},
        {"XPathParserWithSource:", "XPathParserWithSource"},
    };
    for (const auto &[selector, name] : cases)
        EXPECT_EQ(js::exportName(QString::fromUtf8(selector)), QString::fromUtf8(name));
}

TEST(ScriptExports, MethodsCallIntoTheSameNativeObject)
{
    installCounter();
    auto counter = std::make_shared<Counter>();
    js::Context ctx(std::make_shared<js::Machine>());
    ctx.setGlobal("c", Value(ObjectPtr(counter)));
    // The result is that of the last expression: add(2) brings the count to 2, then addTimes(3, 4)
    // adds 12 and returns the new total, 14.
    EXPECT_EQ(ctx.evaluate("c.add(2); c.addTimes(3, 4)").value, Value(14));
    EXPECT_EQ(counter->count, 14);
    // A selector without a colon doesn't limit the arguments: argCount sees all three values
    // passed to it.
    EXPECT_EQ(ctx.evaluate("[typeof c.add, c.argCount(), c.argCount(1, 2, 3)]").value,
              Value(Array{"function", 0, 3}));
    // The object comes back as itself, also from inside a method and inside containers.
    const Value back = ctx.evaluate("({self: c, echoed: c.echo(c)})").value;
    EXPECT_EQ(back["self"].object(), counter);
    EXPECT_EQ(back["echoed"].object(), counter);
    // A method taken off its object has nothing to act on and answers undefined.
    EXPECT_EQ(ctx.evaluate("var f = c.add; typeof f(1)").value, Value("undefined"));
    // Still 14, so the detached f(1) above did not reach the counter.
    EXPECT_EQ(counter->count, 14);
}

TEST(ScriptExports, BytesAndUnexportedObjectsAreOpaqueAndComeBackAsThemselves)
{
    installCounter();
    auto other = std::make_shared<Unexported>();
    // The length is given because the data starts with a zero byte, at which a C string would end.
    const QByteArray bytes("\x00\xff raw", 6);
    js::Context ctx(std::make_shared<js::Machine>());
    ctx.setGlobal("o", Value(ObjectPtr(other)));
    ctx.setGlobal("b", bytes);
    ctx.setGlobal("c", Value(ObjectPtr(std::make_shared<Counter>())));
    EXPECT_EQ(ctx.evaluate("[typeof o, typeof b, Object.keys(b).length]").value,
              Value(Array{"object", "object", 0}));
    EXPECT_EQ(ctx.evaluate("o").value.object(), other);
    EXPECT_EQ(ctx.evaluate("c.echo(b)").value, Value(bytes));
}

TEST(ScriptExports, NativeObjectsSurviveCollection)
{
    installCounter();
    auto counter = std::make_shared<Counter>();
    js::Context ctx(std::make_shared<js::Machine>());
    ctx.setGlobal("c", Value(ObjectPtr(counter)));
    // Drops the only reference to 200,000 objects, which gives the collector plenty to reclaim
    // while c stays reachable as a global.
    ctx.evaluate("var junk = []; for (var i = 0; i < 200000; i++) junk.push({i: i}); junk = null;");
    EXPECT_EQ(ctx.evaluate("c.add(1)").value, Value(1));
}
