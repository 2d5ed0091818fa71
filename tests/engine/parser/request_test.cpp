/*
 * Feeds getRequestInfoForConfig a table of actions, templates and parameters and compares the
 * address it builds. The rows show an order of precedence: the last response's nextPageUrl beats
 * both the template and the queried record, even when it only says that paging has ended. A nil
 * result means there is nothing to request.
 */
#include "engine/parser/DomModelParser.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

TEST(DomRequest, PageAddressTable)
{
    DomModelParser parser;
    // Three different fields, so a row shows which one its action reads: chapterList and
    // bookDetail take detailUrl, chapterContent url, shupingList id. That field replaces %@result,
    // so id 99 and page 2 give "/reviews/99/2"; relatedWord has no field and keeps the
    // placeholder.
    const Dict book{{"detailUrl", "/book/7/"}, {"url", "/book/7/1.html"}, {"id", 99}};
    const struct
    {
        const char *action;
        Value tmpl;
        Dict params;
        Value expected;
    } cases[] = {
        // The previous page's next address; "#" (or anything starting with it) ends paging.
        {"searchBook", Value(), Dict{{"lastResponse", Dict{{"nextPageUrl", "/s?p=2"}}}}, "/s?p=2"},
        {"searchBook", "/s?q=%@keyWord", Dict{{"lastResponse", Dict{{"nextPageUrl", "#"}}}},
         Value()},
        {"chapterList", Value(),
         Dict{{"lastResponse", Dict{{"nextPageUrl", "#end"}}}, {"queryInfo", book}}, Value()},
        {"chapterList", Value(), Dict{{"lastResponse", Dict{{"nextPageUrl", 3}}}}, "3"},
        // Otherwise the queried record's field for the action.
        {"chapterList", Value(), Dict{{"queryInfo", book}}, "/book/7/"},
        {"bookDetail", "%@result?d=1", Dict{{"queryInfo", book}}, "/book/7/?d=1"},
        {"chapterContent", Value(), Dict{{"queryInfo", book}}, "/book/7/1.html"},
        {"shupingList", "/reviews/%@result/%@pageIndex",
         Dict{{"queryInfo", book}, {"pageIndex", 2}}, "/reviews/99/2"},
        {"chapterList", Value(), Dict{{"queryInfo", Dict{{"detailUrl", 123}}}}, "123"},
        {"relatedWord", "/x/%@result", Dict{{"queryInfo", book}}, "/x/%@result"},
        {"searchBook", "/s?q=%@keyWord&p=%@pageIndex", Dict{{"keyWord", "a b"}}, "/s?q=a%20b&p=1"},
        {"searchBook", Value(), Dict{{"keyWord", "a"}}, Value()},
        {"chapterList", "@js: return {url: result + 'all', cacheKey: params.k}",
         Dict{{"queryInfo", book}, {"k", "key"}},
         Dict{{"url", "/book/7/all"}, {"cacheKey", "key"}}},
    };
    for (const auto &c : cases) {
        Dict config{{"actionID", c.action}, {"validConfig", 1}};
        config.set("requestInfo", c.tmpl);
        // A preset text reveals any write to the error, and rows that expect nil must leave it
        // alone too.
        QString error = "untouched";
        EXPECT_EQ(parser.getRequestInfoForConfig(config, c.params, &error), c.expected)
            << c.action << " " << c.tmpl.description().toStdString();
        EXPECT_EQ(error, "untouched");
    }
}
