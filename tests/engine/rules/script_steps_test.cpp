#include "engine/rules/RuleLanguage.h"
#include "engine/script/LCJSExecute.h"
#include "platform/html/dom.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

class ScriptSteps : public ::testing::Test
{
protected:
    Value eval(const Value &node, const char *rule, Dict userInfo)
    {
        return rules::valueForNode(node, QString::fromUtf8(rule), "title", true,
                                   rules::EvalContext{config, userInfo, &runner});
    }
    Value eval(const Value &node, const char *rule) { return eval(node, rule, newUserInfo()); }
    Dict newUserInfo() { return Dict{{"parserParams", Dict{{"keyWord", "kw"}}}}; }

    LCJSExecute runner;
    Dict config{{"actionID", "searchBook"}};
    Value doc = fnd::ObjectPtr(html::Document::parse(QByteArray("<h1>Hello</h1><p>a</p><p>b</p>")));
};

} // namespace

TEST_F(ScriptSteps, ArgumentsAndResults)
{
    const struct
    {
        const char *rule;
        Value expected;
    } cases[] = {
        // Alone, the step gets the node.
        {"@js: return result.queryWithXPath('//h1')[0].content()", "Hello"},
        {"//h1/text() || @js: return result + arguments.length", "Hello3"},
        // After a path that found nothing there is no third argument.
        {"//nothing || @js: return arguments.length", 2},
        {"//nothing || @js: return (result || 'fallback') + '|' + ('x' || 'y')", "fallback|x"},
        {"//h1/text() | @js: return result.length | 0", 5},
        {"@js: return config.actionID + params.keyWord", "searchBookkw"},
        {"@js: return {a: [1, 'b']}", Dict{{"a", Array{1, "b"}}}},
        {"@js: return null", Value::null()},
        {"@js: return", Value()},
        {"@js: throw new Error('x')", Value()},
        {"@js: }{", Value()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(doc, c.rule), c.expected) << c.rule;
    EXPECT_EQ(eval(Dict{{"n", 4}}, "@js: return result.n * 2"), Value(8));
}

TEST_F(ScriptSteps, OneContextPerReply)
{
    Dict reply = newUserInfo();
    EXPECT_EQ(eval(doc, "@js: counter = 5; return 1", reply), Value(1));
    EXPECT_EQ(eval(doc, "@js: return counter", reply), Value(5));
    // A body that does not compile leaves no function behind from the step before.
    EXPECT_TRUE(eval(doc, "@js: }{", reply).isNil());
    ASSERT_TRUE(reply.value("jsContextTmp").isObject());
    EXPECT_EQ(runner.arrBusyMachine().size(), 1u);

    rules::endScriptContext(reply, runner);
    EXPECT_FALSE(reply.contains("jsContextTmp"));
    EXPECT_TRUE(runner.arrBusyMachine().empty());
    EXPECT_TRUE(eval(doc, "@js: return counter", reply).isNil()); // a new reply starts clean
    rules::endScriptContext(reply, runner);

    // Without a user info to keep it, a step's context ends with the step.
    EXPECT_EQ(rules::valueForNode(doc, "@js: return 2", "title", true,
                                  rules::EvalContext{config, Value(), &runner}),
              Value(2));
    EXPECT_TRUE(runner.arrBusyMachine().empty());
}

// A step stopped at the memory bound closes the reply's context: the next step gets a fresh
// one on the same machine, which the stopped context gave back instead of leaving it busy for
// ever.
TEST_F(ScriptSteps, AStepStoppedForMemoryGivesItsMachineBack)
{
    // On a crowded machine the hoarding loop can get so little processor time that the
    // default time limit would stop it before it reaches the memory bound.
    runner.setTimeLimit(300);
    Dict reply = newUserInfo();
    EXPECT_EQ(eval(doc, "@js: kept = 'k'; return 1", reply), Value(1));
    EXPECT_TRUE(
        eval(doc, "@js: var a = []; for (var i = 0; ; ++i) a.push('s' + i); return 1", reply)
            .isNil());
    EXPECT_EQ(eval(doc, "@js: return typeof kept", reply), Value("undefined"));
    EXPECT_EQ(runner.arrBusyMachine().size(), 1u);
    rules::endScriptContext(reply, runner);
    EXPECT_TRUE(runner.arrBusyMachine().empty());
    EXPECT_EQ(runner.arrIdleMachine().size(), 1u);
}
