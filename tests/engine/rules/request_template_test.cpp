/*
 * Fills request templates with the search parameters and compares the finished address, or the
 * value a script returns. Text templates have their placeholders replaced and percent-encoded in
 * the config's encoding; "@js:" templates run on the shared runner; an empty or nil template gives
 * the page address passed as the result.
 */
#include "engine/rules/RuleLanguage.h"
#include "engine/script/LCJSExecute.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

TEST(RequestTemplate, FillingTable)
{
    LCJSExecute runner;
    const Dict utf8Config{{"actionID", "searchBook"}};
    // The encoding decides the bytes behind the percent signs: the same two characters give four
    // bytes with this config and six with the UTF-8 one. A number that names no known encoding
    // falls back to UTF-8.
    const Dict gbkConfig{{"requestParamsEncode", 0x80000631}};
    const Dict unknownEncoding{{"requestParamsEncode", "12345"}};
    const struct
    {
        Value tmpl;
        Value result;
        Dict params;
        Value expected;
        // Left out in most rows; the loop takes an empty config to mean utf8Config, so a row
        // cannot test a truly empty one.
        Dict config = Dict();
    } cases[] = {
        {"/s?q=%@keyWord&p=%@pageIndex", Value(), Dict{{"keyWord", "a b"}}, "/s?q=a%20b&p=1"},
        {"/s?q=%@keyWord&p=%@pageIndex&o=%@offset", Value(),
         Dict{{"keyWord", 12}, {"pageIndex", 3}, {"offset", 40}}, "/s?q=12&p=3&o=40"},
        {"/s?%@keyWord%@keyWord", Value(), Dict(), "/s?"},
        {"/fixed?a=%20", Value(), Dict{{"keyWord", "x"}}, "/fixed?a=%20"},
        {"/x/%@result", Value(), Dict(), "/x/%@result"},
        {"%@result?p=%@pageIndex", "http://h/b/1", Dict{{"pageIndex", "2"}}, "http://h/b/1?p=2"},
        {"/l?%@filter", Value(),
         Dict{{"filter", "sort=1&page=%@pageIndex&o=%@offset"}, {"pageIndex", 4}},
         "/l?sort=1&page=4&o=0"},
        {"/l?%@filter", Value(), Dict{{"filter", "t=小说"}}, "/l?t=%E5%B0%8F%E8%AF%B4"},
        {"/s?q=%@keyWord", Value(), Dict{{"keyWord", "斗破"}}, "/s?q=%B6%B7%C6%C6", gbkConfig},
        {"/s?q=%@keyWord", Value(), Dict{{"keyWord", "斗破"}}, "/s?q=%E6%96%97%E7%A0%B4",
         unknownEncoding},
        // No template: the page address itself.
        {Value(), "http://h/b/1", Dict(), "http://h/b/1"},
        {"", "http://h/b/1", Dict(), "http://h/b/1"},
        {Value(), Value(), Dict(), Value()},
        // Script templates get the address as a third argument only when there is one.
        {"@js: return result + '?p=' + params.pageIndex", "/a", Dict{{"pageIndex", 2}}, "/a?p=2"},
        {"@js:\n return arguments.length ", Value(), Dict(), 2},
        {"@js: return {url: '/s', POST: 1, httpParams: {q: params.keyWord}}", Value(),
         Dict{{"keyWord", "k"}},
         Dict{{"url", "/s"}, {"POST", 1}, {"httpParams", Dict{{"q", "k"}}}}},
        {"@js: }", Value(), Dict(), Value()},
    };
    for (const auto &c : cases) {
        const Dict config = c.config.isEmpty() ? utf8Config : c.config;
        EXPECT_EQ(rules::fillRequestTemplate(c.tmpl, c.result, config, c.params, runner),
                  c.expected)
            << c.tmpl.description().toStdString();
    }
    // Script templates borrow a machine from the runner and must give it back, even after the last
    // row, whose body does not compile.
    EXPECT_TRUE(runner.arrBusyMachine().empty());
}
