// The queries the screens make: the parser params reach the scripts key for key and in the
// order they always had, and a reply's user info reads back what was sent.

#include "engine/records/ScreenQuery.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

TEST(ScreenQuery, ParamsAreTheDictionariesTheScriptsKnow)
{
    const Dict page = ScreenQuery::searchPage("斗破", 2, 30).d;
    EXPECT_EQ(page.keys(), (QStringList{"keyWord", "pageIndex", "offset"}));
    EXPECT_EQ(page, (Dict{{"keyWord", "斗破"}, {"pageIndex", 2}, {"offset", 30}}));
    EXPECT_EQ(page.value("pageIndex").type(), Value::Type::Int);
    EXPECT_EQ(ScreenQuery::word("斗").d, (Dict{{"keyWord", "斗"}}));
    const Dict book{{"bookName", "书"}};
    const Dict about = ScreenQuery::about(book).d;
    EXPECT_TRUE(about.value("queryInfo").dict().same(book)) << "the record itself, not a copy";
}

TEST(ScreenQuery, AReplyReadsBackWhatWasSent)
{
    Dict info = ScreenQuery::userInfo(Value("target"), ScreenQuery::searchPage("词", 3, 0));
    EXPECT_EQ(info.keys(), (QStringList{"callback_target", "parserParams"}));
    info.set("querySourceName", "甲站");
    info.set("cpIndex", 7);
    info["parserParams"].dict().set("responseUrl", "http://127.0.0.1/list");
    const QueryReply reply{info};
    EXPECT_EQ(reply.sentParams().pageIndex(), 3);
    EXPECT_EQ(reply.sentParams().keyWord(), QStringLiteral("词"));
    EXPECT_EQ(reply.querySourceName(), QStringLiteral("甲站"));
    EXPECT_EQ(reply.cpIndex(), 7);
    EXPECT_EQ(reply.responseUrl(), Value("http://127.0.0.1/list"));

    const QueryReply bare{Dict{}};
    EXPECT_TRUE(bare.sentParams().d.isEmpty());
    EXPECT_TRUE(bare.responseUrl().isNil());
    EXPECT_EQ(bare.cpIndex(), 0);
}
