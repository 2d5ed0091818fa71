/*
 * Runs DomModelParser over small JSON pages and stored HTML pages and compares the response
 * dictionary it builds. A rule config names what to pick out; the parser applies the list and
 * field rules, adds keys about success and paging, and lets a JSParser script, if there is one,
 * have the last word. Most cases compare whole values, so an extra key fails them just as a
 * missing one does. The script runner is shared between the parser and the fixture, which lets a
 * test look at its state after a parse.
 */
#include "engine/parser/DomModelParser.h"
#include "engine/script/LCJSExecute.h"
#include "parser_fixtures.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// The parser gets its script runner in the constructor, before any rule with a script step can
// run. Both are new for each test, so no script state passes from one test to another.
class DomResponse : public ::testing::Test
{
protected:
    DomResponse() { parser.setJsExecute(runner); }

    // Lays the rules over a minimal valid DOM config and supplies page 1 when the caller gives no
    // parserParams. The error is cleared first, so afterwards it speaks of this parse alone.
    Value parse(const Value &reply, const char *action, const Dict &rules, Dict userInfo = Dict())
    {
        Dict config{{"actionID", action}, {"parserID", "DOM"}, {"validConfig", 1}};
        config.merge(rules);
        if (!userInfo.contains("parserParams"))
            userInfo.set("parserParams", Dict{{"pageIndex", 1}});
        error.clear();
        return parser.getResponseInfoForResponse(reply, config, userInfo, &error);
    }

    std::shared_ptr<LCJSExecute> runner = std::make_shared<LCJSExecute>();
    DomModelParser parser;
    QString error;
};

// A JSON page of n books.
Value jsonPage(int n)
{
    Array books;
    for (int i = 1; i <= n; ++i)
        books.append(Dict{{"name", QStringLiteral("b%1").arg(i)}});
    return Dict{{"books", books}};
}

Array names(const Value &response)
{
    Array out;
    for (const Value &item : response["list"].array())
        out.append(item["bookName"]);
    return out;
}

} // namespace

TEST_F(DomResponse, PagingKeysTable)
{
    // A page shorter than pageSize is taken as the last: 12 items of 20 give more = false for a
    // search, but maxPage = 1 for a catalogue. A full page of 20 says nothing either way. pageSize
    // may be text and goes before maxPage: 3 items against "10" give more = false, and the maxPage
    // of 5 is left out. With neither key, maxPage is 1.
    const struct
    {
        const char *action;
        int items;
        Dict moreKeys;
        Value more, maxPage;
    } cases[] = {
        {"searchBook", 12, Dict{{"pageSize", 20}}, false, Value()},
        {"searchBook", 20, Dict{{"pageSize", 20}}, Value(), Value()},
        {"chapterList", 12, Dict{{"pageSize", 20}}, Value(), 1},
        {"searchBook", 12, Dict{{"maxPage", 5}}, Value(), 5},
        {"searchBook", 12, Dict(), Value(), 1},
        {"bookWorld", 3, Dict{{"pageSize", "10"}, {"maxPage", 5}}, false, Value()},
    };
    for (const auto &c : cases) {
        const Value r =
            parse(jsonPage(c.items), c.action,
                  Dict{{"list", "books"}, {"bookName", "name"}, {"moreKeys", c.moreKeys}});
        EXPECT_EQ(r["list"].array().size(), c.items);
        EXPECT_EQ(r["more"], c.more) << c.action << c.items;
        EXPECT_EQ(r["maxPage"], c.maxPage) << c.action << c.items;
    }
}

TEST_F(DomResponse, SkipCountTable)
{
    // The count drops items from the front, so 2 of five leaves b3 to b5. A negative or nil count
    // leaves the list whole, as does one that would empty it.
    const struct
    {
        Value skip;
        Array expected;
    } cases[] = {
        {2, Array{"b3", "b4", "b5"}},
        {5, Array{"b1", "b2", "b3", "b4", "b5"}}, // not below the count: nothing skipped
        {7, Array{"b1", "b2", "b3", "b4", "b5"}},
        {-1, Array{"b1", "b2", "b3", "b4", "b5"}},
        {Value(), Array{"b1", "b2", "b3", "b4", "b5"}},
    };
    for (const auto &c : cases) {
        Dict moreKeys;
        moreKeys.set("skipCount", c.skip);
        const Value r =
            parse(jsonPage(5), "chapterList",
                  Dict{{"list", "books"}, {"bookName", "name"}, {"moreKeys", moreKeys}});
        EXPECT_EQ(names(r), c.expected) << c.skip.description().toStdString();
    }
}

TEST_F(DomResponse, NextPageAndUpdateTimeOfACatalogue)
{
    const Value page = htmlFixture("catalogue.html");
    // In a rule, || hands the result on to the next step. Here @replace has a text to find and no
    // replacement, so the label before the date is removed. The skipCount of 2 makes the first
    // chapter the first item of the list.
    const Dict rules{{"list", "//dl/dd"},
                     {"title", "//a/text()"},
                     {"url", "//a/@href"},
                     {"updateTime", "//p[@class='update']/text()||@replace:更新时间："},
                     {"moreKeys", Dict{{"skipCount", 2}}}};
    // The page has two matching addresses, index_2 and index_9. A plain rule keeps the first line;
    // one ending in a script keeps both, with the spaces and the newline the script put around
    // them trimmed. An address that is not found and one that @replace empties both count as no
    // next page.
    const struct
    {
        const char *rule;
        Value next;
    } cases[] = {
        {"//div[@class='pages']/a[@class='next']/@href", "/1001/index_2.html"},
        // Two addresses: the first line only, unless a script made them.
        {"//div[@class='pages']/a/@href", "/1001/index_2.html"},
        {"//div[@class='pages']/a/@href||@js: return '  ' + result + '\\n'",
         "/1001/index_2.html\n/1001/index_9.html"},
        {"//div[@class='pages']/a[@class='prev']/@href", Value()},
        {"//div[@class='pages']/a[@class='next']/@href||@replace:/1001/index_2.html", Value()},
    };
    for (const auto &c : cases) {
        // nextPageUrl goes into a copy, because rules is parsed again after the loop and must
        // still be without it.
        Dict withNext = rules.shallowCopy();
        withNext.set("nextPageUrl", c.rule);
        const Value r = parse(page, "chapterList", withNext);
        EXPECT_EQ(r["nextPageUrl"], c.next) << c.rule;
        // autoRequestMore goes with the address: true when there is a next page, absent when there
        // is none.
        EXPECT_EQ(r["autoRequestMore"], c.next.isNil() ? Value() : Value(true)) << c.rule;
        EXPECT_EQ(r["updateTime"], Value("2023-05-01 12:00:00"));
    }
    const Value r = parse(page, "chapterList", rules);
    EXPECT_EQ(r["list"].at(0),
              Value(Dict{{"title", u"第一章 陨落的天才"}, {"url", "/1001/1.html"}}));
    EXPECT_EQ(r["maxPage"], Value(1));
    // The same rules under another action give no updateTime: it is read for the catalogue, not
    // for a search.
    EXPECT_FALSE(parse(page, "searchBook", rules).dict().contains("updateTime"));
}

TEST_F(DomResponse, ChapterTextAndKeptHtml)
{
    const Value page = htmlFixture("chapter.html");
    // The rule picks the element, and the parser turns it into plain text: breaks become newlines,
    // while tags and script code are dropped.
    const Value r = parse(page, "chapterContent", Dict{{"content", "//div[@id='content']"}});
    const QString text = r["content"].toString();
    EXPECT_TRUE(text.contains(u"“斗之力，三段！”\n\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\n萧炎，斗之力，三段！"));
    EXPECT_FALSE(text.contains("document.write"));
    EXPECT_FALSE(text.contains('<'));
    EXPECT_EQ(r["success"], Value(true));
    EXPECT_EQ(r["maxPage"], Value(1));

    // Naming a field in removeHtmlKeys makes the parser keep its markup and pass the names on, so
    // that the stripping can be done later. A single text becomes a one-item array, and the entry
    // 3 is dropped because it is not text.
    for (const Value &kept : {Value("content"), Value(Array{"desc", "content", 3})}) {
        const Value raw = parse(page, "chapterContent",
                                Dict{{"content", "//div[@id='content']"},
                                     {"moreKeys", Dict{{"removeHtmlKeys", kept}}}});
        EXPECT_TRUE(raw["content"].toString().startsWith("<div id=\"content\">"));
        EXPECT_EQ(raw["removeHtmlKeys"],
                  kept.isText() ? Value(Array{"content"}) : Value(Array{"desc", "content"}));
    }
}

TEST_F(DomResponse, DetailPageWithoutList)
{
    // Without a list rule the fields stand directly in the response. The notAField rule is left
    // out of the result, since the parser reads only the field names it knows.
    const Value r = parse(htmlFixture("detail.html"), "bookDetail",
                          Dict{{"bookName", "//meta[@property='og:novel:book_name']/@content"},
                               {"author", "//meta[@property='og:novel:author']/@content"},
                               {"desc", "//div[@id='intro']/p"},
                               {"status", "//span[@class='status']/text()"},
                               {"cat", "//span[@class='category']/text()"},
                               {"notAField", "//title"}});
    EXPECT_EQ(r, Value(Dict{{"bookName", u"斗破苍穹"},
                            {"author", u"天蚕土豆"},
                            {"desc", u"这里是属于斗气的世界，\n没有花俏艳丽的魔法。"},
                            {"status", u"已完结"},
                            {"success", true},
                            {"maxPage", 1}}));
    // When no field finds anything the whole response is nil, without even success or maxPage.
    EXPECT_TRUE(
        parse(htmlFixture("detail.html"), "bookDetail", Dict{{"cat", "//nothing"}}).isNil());
}

TEST_F(DomResponse, SuccessWithoutAList)
{
    // A list rule that matches nothing differs from one whose items turn out empty. The first
    // gives nil unless the success rule finds something; the second, //dd with no span inside,
    // gives an empty list that still counts as a success.
    const Value page = htmlFixture("catalogue.html");
    const struct
    {
        Dict rules;
        Value expected;
    } cases[] = {
        // The list finds nothing, the success rule finds something.
        {Dict{{"list", "//table/tr"}, {"title", "//a"}, {"success", "//h1"}},
         Dict{{"success", true}}},
        {Dict{{"list", "//table/tr"}, {"title", "//a"}}, Value()},
        {Dict{{"list", "//h1/text()||%@result"}, {"title", "//a"}}, Value()}, // a text is no list
        // Items that give nothing still make a successful empty list.
        {Dict{{"list", "//dd"}, {"title", "//span"}},
         Dict{{"list", Array()}, {"success", true}, {"maxPage", 1}}},
        {Dict{{"title", "//table"}, {"success", "//h1"}}, Dict{{"success", true}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(page, "searchBook", c.rules), c.expected)
            << c.rules.value("list").toString().toStdString();
}

TEST_F(DomResponse, ListRuleGivingTheWholeResponse)
{
    const Value reply =
        fnd::json::parse(QByteArray(R"({"data": {"list": [1, 2], "more": false}})"));
    // The list rule yields a dictionary that has a list of its own, so it is taken as the
    // response, and its more = false comes along. The success rule is still applied to the full
    // reply, hence "data/list" and not "list".
    const Value r = parse(reply, "searchBook", Dict{{"list", "data"}, {"success", "data/list"}});
    EXPECT_EQ(r, Value(Dict{{"list", Array{1, 2}}, {"more", false}, {"success", true}}));
    EXPECT_FALSE(reply["data"].dict().contains("success")); // the reply itself is untouched

    // A script may build such a response as well. No default maxPage is added to either, but one
    // given in moreKeys is.
    const Value scripted =
        parse(reply, "searchBook",
              Dict{{"list", "@js: return {list: result.data.list, success: true}"},
                   {"moreKeys", Dict{{"maxPage", 3}}}});
    EXPECT_EQ(scripted, Value(Dict{{"list", Array{1, 2}}, {"success", true}, {"maxPage", 3}}));
}

TEST_F(DomResponse, TestModeCountsTheList)
{
    const Dict rules{{"list", "books"}, {"bookName", "name"}};
    EXPECT_EQ(parse(jsonPage(7), "searchBook", rules, Dict{{"testMode", 1}})["listLengthOnlyDebug"],
              Value(7));
    EXPECT_FALSE(parse(jsonPage(7), "searchBook", rules).dict().contains("listLengthOnlyDebug"));
    // The count needs a real array: a script that returns a text as its list gets no length key,
    // even in test mode, and its result is handed back as it is.
    const Value notAList =
        parse(jsonPage(1), "searchBook",
              Dict{{"JSParser", "function functionName() { return {list: 'x'}; }"}},
              Dict{{"testMode", 1}});
    EXPECT_EQ(notAList, Value(Dict{{"list", "x"}}));
}

TEST_F(DomResponse, JSParserRunsAfterTheRules)
{
    const Dict rules{{"list", "books"}, {"bookName", "name"}};
    // The script must define functionName. It receives the config, the parserParams (pageIndex 1
    // comes from the fixture's default) and the parsed response, and what it returns replaces that
    // response.
    const char *addPage = "function functionName(config, params, r) {"
                          "  r.page = params.pageIndex; r.action = config.actionID; return r; }";
    Dict withParser = rules.shallowCopy();
    withParser.set("JSParser", addPage);
    const Value r = parse(jsonPage(2), "searchBook", withParser);
    EXPECT_EQ(r["page"], Value(1));
    EXPECT_EQ(r["action"], Value("searchBook"));
    EXPECT_EQ(names(r), (Array{"b1", "b2"}));

    // Nothing parsed: the script gets the reply itself.
    const Value raw =
        parse(jsonPage(2), "searchBook",
              Dict{{"list", "missing"},
                   {"JSParser", "function functionName(c, p, r) { return r.books.length; }"}});
    EXPECT_EQ(raw, Value(2));

    // A script without functionName loses the response and reports the missing function through
    // the error.
    EXPECT_TRUE(
        parse(jsonPage(2), "searchBook", Dict{{"JSParser", "function other() {}"}}).isNil());
    EXPECT_EQ(error, u"找不到js函数:functionName");
}

TEST_F(DomResponse, ScriptStepsShareOneContextPerReply)
{
    // Globals carry from field to field and item to item within one reply, not into the
    // next reply nor into "JSParser".
    const Dict rules{
        {"list", "books"},
        {"bookName", "@js: n = (typeof n == 'undefined' ? 0 : n) + 1; return result.name + n"},
        {"JSParser", "function functionName(c, p, r) { r.seen = typeof n; return r; }"}};
    // The counter n goes up once per item, and its value is appended to the name: b1 and 1 give
    // "b11", b2 and 2 give "b22". Were the context made anew for each item, the second would read
    // "b21".
    Dict userInfo{{"parserParams", Dict()}};
    const Value first = parse(jsonPage(3), "searchBook", rules, userInfo);
    EXPECT_EQ(names(first), (Array{"b11", "b22", "b33"}));
    EXPECT_EQ(first["seen"], Value("undefined"));
    // The parse cleans up after itself: no context is left in the caller's info and no machine
    // stays marked busy in the runner.
    EXPECT_FALSE(userInfo.contains("jsContextTmp"));
    EXPECT_TRUE(runner->arrBusyMachine().empty());
    // The same info used again starts counting at 1, so the context ended with the first reply.
    EXPECT_EQ(names(parse(jsonPage(1), "searchBook", rules, userInfo)), (Array{"b11"}));
}

TEST(DomModelParserTables, KeyTables)
{
    const DomModelParser &parser = DomModelParser::sharedInstance();
    const Dict normal = parser.dicNormalRuleKey();
    // The sizes pin the tables, so adding or removing a key means changing the number here as
    // well. The list key is a valid config key but not a normal field rule.
    EXPECT_EQ(normal.size(), 19);
    EXPECT_EQ(normal.value("lastChapterTitle"), Value("lastChapterTitle"));
    EXPECT_FALSE(normal.contains("list"));
    const Dict valid = parser.dicCheckConfigValidKey();
    EXPECT_EQ(valid.size(), 22);
    for (const char *key : {"requestInfo", "JSParser", "content", "list"})
        EXPECT_TRUE(valid.contains(key)) << key;
    // This table maps the names with a rule prefix to the plain ones the parser reads, such as
    // ruleList to list.
    EXPECT_EQ(parser.dicUpgradeKey211031(), (Dict{{"ruleList", "list"},
                                                  {"ruleContent", "content"},
                                                  {"ruleSuccess", "success"},
                                                  {"ruleNextPage", "nextPageUrl"},
                                                  {"ruleJSParser", "JSParser"}}));
    // The tables handed out are copies.
    parser.dicNormalRuleKey().set("extra", "extra");
    EXPECT_FALSE(parser.dicNormalRuleKey().contains("extra"));
}
