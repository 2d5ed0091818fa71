#include "engine/rules/RuleLanguage.h"

#include <gtest/gtest.h>

using rules::Step;
using Kind = rules::Step::Kind;

namespace {

Step path(const char *text)
{
    return {Kind::Path, QString::fromUtf8(text)};
}
Step replace(const char *text)
{
    return {Kind::Replace, QString::fromUtf8(text)};
}
Step script(const char *body)
{
    return {Kind::Script, rules::scriptWrapper(QString::fromUtf8(body))};
}

struct SplitCase
{
    const char *rule;
    QList<Step> steps;
};

} // namespace

namespace rules {
void PrintTo(const Step &s, std::ostream *os)
{
    *os << s.key().toStdString() << s.text.toStdString();
}
} // namespace rules

TEST(RuleSteps, SplittingTable)
{
    const SplitCase cases[] = {
        // "||" separates steps; later paths are fallbacks.
        {"//div[@class='a']/text() || //div[@class='b']/text()",
         {path("//div[@class='a']/text()"), path("//div[@class='b']/text()")}},
        // A single "|" without script, replace or result is an XPath union.
        {"//a/@href | //b/@href", {path("//a/@href | //b/@href")}},
        // ... and a step separator when the rule replaces.
        {"//h1/text()|@replace:x", {path("//h1/text()"), replace("@replace:x")}},
        {"%@result|x", {replace("%@result"), path("x")}},
        {"|", {path(""), path("")}},
        {"", {path("")}},
        // A part with "@replace:" keeps its blanks; others are trimmed.
        {" title ||\n@replace:<br>", {path("title"), replace("\n@replace:<br>")}},
        {"a || x@replace:y || c", {path("a"), replace(" x@replace:y "), path("c")}},
        {"title|| %@result 1 ", {path("title"), replace("%@result 1")}},
        // A script takes the rest of the rule, separators included, as typed.
        {"//p || @js: return a || b;", {path("//p"), script("return a || b;")}},
        {"//p||@js:1||b||c", {path("//p"), script("1||b||c")}},
        {"//p | @js: x = a | b", {path("//p"), script("x = a | b")}},
        {"@js:\n  return result;  \n", {script("return result;")}},
        // Untrimmed because of "@replace:", so it does not begin with the script marker.
        {" @js:x@replace:y", {replace(" @js:x@replace:y")}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(rules::divisionRule(QString::fromUtf8(c.rule)), c.steps) << c.rule;
}

TEST(RuleSteps, ScriptWrapperAndStepKinds)
{
    EXPECT_EQ(rules::scriptWrapper("return 1;"),
              "function functionName(config, params, result){\nreturn 1;\n}");
    EXPECT_EQ(path("").key(), "@path:");
    EXPECT_EQ(replace("").key(), "@replace:");
    EXPECT_EQ(script("").key(), "@js:");
}
