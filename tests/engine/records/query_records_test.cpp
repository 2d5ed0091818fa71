/*
 * Exercises the typed views over the dictionaries a query carries: its config, the request made
 * for a page, and the user info that travels with it. The views share the caller's dictionary
 * instead of copying it, so a write through a view shows in the record and the reverse. Values of
 * the wrong kind are dropped or read as a default, and a callback target bound to a screen reads
 * as null once that screen is gone.
 */
#include "engine/records/QueryRecords.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

TEST(QueryRecords, ConfigIsUsableOnlyWithValidConfig)
{
    EXPECT_TRUE(QueryConfig::existConfig(Dict{{"validConfig", 1}}));
    EXPECT_TRUE(QueryConfig::existConfig(Dict{{"validConfig", "0"}})); // present is enough
    // A stored null counts as a missing key, unlike the text "0" above.
    EXPECT_FALSE(QueryConfig::existConfig(Dict{{"validConfig", Value::null()}}));
    EXPECT_FALSE(QueryConfig::existConfig(Dict{{"actionID", "searchBook"}}));
    EXPECT_FALSE(QueryConfig::existConfig(Value("validConfig")));
}

TEST(QueryRecords, ConfigDefaults)
{
    QueryConfig c{Dict{{"parserID", "JS"}, {"requestParamsEncode", "2147485234"}}};
    EXPECT_TRUE(c.isJS());
    // The number is above the largest int, 2147483647, so the expected value wraps to -2147482062.
    // The view must do the same with numeric text instead of clamping it or giving 0.
    EXPECT_EQ(c.requestParamsEncode(), int(2147485234LL));
    EXPECT_EQ(QueryConfig{Dict()}.requestParamsEncode(), 4);
    EXPECT_EQ(QueryConfig{Dict()}.responseEncode(), 0u);
}

TEST(QueryRecords, RequestInfoFromTextOrDictionary)
{
    auto fromText = RequestInfo::clean(Value("/search?q=1"));
    ASSERT_TRUE(fromText);
    EXPECT_EQ(fromText->url(), "/search?q=1");
    EXPECT_FALSE(RequestInfo::clean(Value(12)));
    EXPECT_FALSE(RequestInfo::clean(Value(Array{"x"})));
    EXPECT_FALSE(RequestInfo::clean(Value()));
}

TEST(QueryRecords, RequestInfoLosesKeysOfTheWrongKind)
{
    // One record mixes bad and good kinds: "url", "POST", "httpParams" and "cacheKey" are to be
    // dropped, numeric text in "cacheTime" and "requestCreateType" still reads as a number, and
    // "own", a key the view has no reader for, must survive.
    Dict raw{{"url", 5},
             {"POST", Dict{{"a", 1}}},
             {"httpParams", Array{1}},
             {"httpHeaders", Dict{{"Referer", "http://a"},
                                  {"X-Num", 3},
                                  {"X-List", Array{1, "a"}},
                                  {"Gone", Value::null()}}},
             {"cacheTime", "600"},
             {"cacheKey", 7},
             {"requestCreateType", "1"},
             {"response", Array{"ready"}},
             {"own", "kept"}};
    auto info = RequestInfo::clean(raw);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->d.contains("url"));
    EXPECT_FALSE(info->d.contains("POST")); // sent as GET
    EXPECT_FALSE(info->isPOST());
    EXPECT_FALSE(info->d.contains("httpParams"));
    EXPECT_FALSE(info->d.contains("cacheKey"));
    // Values are sent as text: numbers printed, containers as JSON.
    EXPECT_EQ(info->httpHeaders(),
              (Dict{{"Referer", "http://a"}, {"X-Num", "3"}, {"X-List", "[1,\"a\"]"}}));
    EXPECT_EQ(info->cacheTime().value_or(-1), 600);
    EXPECT_EQ(info->requestCreateType(), 1);
    EXPECT_TRUE(info->hasReadyResponse());
    EXPECT_EQ(info->d.value("own").text(), "kept");
    EXPECT_TRUE(info->d.same(raw)); // cleaned in place: the caller's record

    // The only header is null and is dropped, and the empty dictionary that remains does not count
    // as having headers.
    auto emptyHeaders =
        RequestInfo::clean(Dict{{"url", "u"}, {"httpHeaders", Dict{{"a", Value::null()}}}});
    EXPECT_FALSE(emptyHeaders->hasHttpHeaders());
}

TEST(QueryRecords, RequestInfoOverridesConfigPerPage)
{
    QueryConfig config{Dict{{"responseFormatType", "html"}, {"responseEncode", 4}}};
    RequestInfo info{Dict{{"responseFormatType", "json"}}};
    // The request's own value wins over the config's; the next line shows the config answering for
    // a key the request lacks.
    EXPECT_EQ(info.overriding(config, "responseFormatType").text(), "json");
    EXPECT_EQ(info.overriding(config, "responseEncode").toInt(), 4);
}

TEST(QueryRecords, UserInfoKeepsCallerKeysAndMakesParserParams)
{
    Dict raw{{"idxRow", 3}, {"cachePolicy", "3"}, {"parserParams", "not a dictionary"}};
    QueryUserInfo ui{raw};
    ParserParams params = ui.parserParams();
    // The text under "parserParams" has been replaced by a new dictionary stored in the raw
    // record, so this write through params is visible there. If the view kept a detached
    // dictionary, the keyword would be lost.
    params.d.set("keyWord", "书");
    EXPECT_EQ(raw.value("parserParams")["keyWord"].text(), "书");
    EXPECT_EQ(ui.cachePolicy(), CachePolicy::StoreOnly);
    EXPECT_EQ(raw.value("idxRow").toInt(), 3);
    EXPECT_EQ(params.pageIndex(), 1);
    params.requestUrls().append("http://a");
    EXPECT_EQ(params.requestUrls().size(), 1);
    // 9 is no known policy, so it reads as FreshOrFetch.
    EXPECT_EQ((QueryUserInfo{Dict{{"cachePolicy", 9}}}.cachePolicy()), CachePolicy::FreshOrFetch);
}

namespace {
struct Recorder : LPNetWorkDelegate
{
    int calls = 0;
    void lpNetWorkDelegateQueryFinish(const Value &, const Dict &, const Dict &) override
    {
        ++calls;
    }
};
} // namespace

TEST(QueryRecords, GuardedTargetsGoQuietWhenTheirScreenCloses)
{
    Recorder recorder;
    // Allocated on the heap so that the test can end the screen's life while the recorder stays
    // alive; the null target afterwards then comes from the guard and not from the delegate's own
    // end.
    auto *screen = new QObject;
    QueryUserInfo guarded{
        Dict{{"callback_target", LPNetWorkDelegate::targetValue(&recorder, screen)}}};
    QueryUserInfo plain{Dict{{"callback_target", LPNetWorkDelegate::targetValue(&recorder)}}};
    EXPECT_EQ(guarded.callbackTarget(), &recorder);
    delete screen;
    EXPECT_EQ(guarded.callbackTarget(), nullptr);
    // Without a guard object the target ignores the screen, so whoever registers it this way must
    // keep the delegate alive for as long as replies can arrive.
    EXPECT_EQ(plain.callbackTarget(), &recorder);
    EXPECT_EQ((QueryUserInfo{Dict{{"callback_target", "text"}}}.callbackTarget()), nullptr);
}

TEST(QueryRecords, DefaultStripPatternEndsWithATab)
{
    const QString &pattern = queryrec::defRemoveHtmlRegex();
    // The exact length and the last character are checked because a trailing tab is easily lost
    // when the literal is edited or trimmed.
    EXPECT_EQ(pattern.size(), 57);
    EXPECT_TRUE(pattern.startsWith("<script[^>]*?>.*?</script>|<[^>]*>|"));
    EXPECT_EQ(pattern.back(), u'\t');
}
