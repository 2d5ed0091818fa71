// The shared query engine's tables and hooks, and the refusals of its book entry points.

#include "query_fixture.h"

#include "core/config/LCLocalConfigBase.h"
#include "engine/parser/DomModelParser.h"
#include "platform/net/cookie_jar.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

class QueryManagerTest : public QueryTest
{
protected:
    QueryManagerTest()
    {
        addSources(
            Array{source("txt", "text", Dict{{"chapterList", Dict()}, {"chapterContent", Dict()}}),
                  source("pics", "comic", Dict{{"chapterContent", Dict()}}), source("bare")});
    }

    bool check(const char *action, const Value &reply, const Dict &userInfo = {})
    {
        return engine->checkCallBackResponse(reply, Dict{{"actionID", action}}, userInfo);
    }

    Dict chapterInfo(const QString &source, qint64 index)
    {
        return Dict{
            {"querySourceName", source},
            {"bookKey", "书_作者"},
            {"cpIndex", index},
            {"parserParams", Dict{{"queryInfo", Dict{{"title", "第一章"}, {"url", "/1"}}}}}};
    }
};

} // namespace

TEST_F(QueryManagerTest, TablesAndHooks)
{
    for (const auto &[action, seconds] :
         std::initializer_list<std::pair<const char *, qint64>>{{"searchBook", 604800},
                                                                {"chapterList", 600},
                                                                {"chapterContent", 86400000},
                                                                {"shupingHome", 60},
                                                                {"unknown", 0},
                                                                {"", 0}})
        EXPECT_EQ(engine->getCacheTime(action), seconds) << action;
    EXPECT_TRUE(BookQueryManager::defaultHttpHeaders().contains(engine->useHttpHeader()));
    EXPECT_EQ(engine->getDefaultHttpHeaders(), engine->useHttpHeader());
    EXPECT_EQ(engine->getParser(QStringLiteral("anything")), &DomModelParser::sharedInstance());
    EXPECT_EQ(engine->dicCheckDicAndListActionID().keys(),
              (QStringList{"searchBook", "bookWorld", "searchShudan", "shudanList", "shudanDetail",
                           "shupingList", "shupingHome", "chapterList"}));
}

TEST_F(QueryManagerTest, ConfigurationReplacesTheTablesWhole)
{
    testsupport::AppServices::setConfig(
        Dict{{"cacheTimes", Dict{{"chapterList", 5}}}, {"httpHeaders", Array()}});
    LCLocalConfigBase config(services.client, *services.device);
    config.updateConfig(QString(), true);
    BookQueryManager configured(
        {config, *services.app, *services.settings, *store, *services.books});
    EXPECT_EQ(configured.getCacheTime(QStringLiteral("chapterList")), 5);
    EXPECT_EQ(configured.getCacheTime(QStringLiteral("searchBook")), 0);
    EXPECT_TRUE(configured.useHttpHeader().isNil());
}

TEST_F(QueryManagerTest, EntryPointsRefuseWithAReason)
{
    const Dict known = book(QStringLiteral("书"), QStringLiteral("作者"),
                            {QStringLiteral("txt"), QStringLiteral("pics")});
    Dict orphan = book(QStringLiteral("书"), QStringLiteral("作者"), {QStringLiteral("txt")});
    orphan.set(QStringLiteral("_useSName"), QStringLiteral("gone"));
    struct Case
    {
        const char *action;
        Dict book;
        QString source;
        QString message;
    };
    const Case cases[] = {
        {"chapterList", Dict{{"author", "x"}}, "txt", "错误的书本"},
        {"bookDetail", known, "txt", "该接口仅支持章节列表与章节内容"},
        {"chapterList", Dict{{"bookName", "书"}, {"_sourceIL", Dict()}}, "", "没有使用中的站点"},
        {"chapterList", known, "elsewhere", "站点(elsewhere)没有这本书，请换源"},
        {"chapterList", known, "pics", "站点(pics)没有章节列表配置，请换源"},
    };
    RecordingDelegate delegate;
    for (const Case &c : cases)
        EXPECT_EQ(engine->queryByActionID(c.action, c.book, Dict(), c.source, Dict(),
                                          delegate.target(), QString(), 0),
                  c.message)
            << c.action << " " << c.source.toStdString();
    EXPECT_EQ(
        engine->queryCpFileByBook(orphan, Dict{{"title", "一"}}, 0, Dict(), delegate.target(), 0),
        QStringLiteral("站点(gone)没有这本书，请换源"));
    testsupport::drainEvents();
    EXPECT_TRUE(delegate.deliveries.empty());
}

TEST_F(QueryManagerTest, ChapterTextChecksAndMarks)
{
    EXPECT_FALSE(check("chapterContent", Dict{{"content", ""}}, chapterInfo("txt", 0)));
    EXPECT_FALSE(check("chapterContent", Dict(), chapterInfo("txt", 0)));
    EXPECT_FALSE(services.books->isCpCached("第一章", 0, "书_作者", "txt"));
    for (int fetch = 0; fetch < 2; ++fetch) {
        EXPECT_TRUE(check("chapterContent", Dict{{"content", "正文"}}, chapterInfo("txt", 0)));
        EXPECT_TRUE(services.books->isCpCached("第一章", 0, "书_作者", "txt"));
    }
    EXPECT_FALSE(services.books->isCpCached("第一章", 1, "书_作者", "txt"));
    // Local books keep their text in files of their own; only text sources are marked.
    for (const char *source : {"localSourceText", "pics"}) {
        EXPECT_TRUE(check("chapterContent", QStringLiteral("正文"), chapterInfo(source, 0)));
        EXPECT_FALSE(services.books->isCpCached("第一章", 0, "书_作者", source)) << source;
    }
}

TEST_F(QueryManagerTest, UsableReplies)
{
    struct Case
    {
        const char *action;
        Value reply;
        bool usable;
    };
    const Case cases[] = {
        {"chapterList", Dict{{"list", Array()}}, false},
        {"chapterList", Dict{{"list", Array{Dict{{"title", "a"}}, "b"}}}, false},
        {"chapterList", Array{Dict{{"title", "a"}}}, false},
        {"searchBook", Dict{{"list", Array{Dict(), 3, Dict()}}}, true},
        {"bookDetail", Dict(), true},
        {"bookDetail", Array(), false},
        {"relatedWord", Array(), true},
        {"relatedWord", Dict{{"list", Array()}}, true},
        {"relatedWord", Dict{{"list", "a"}}, false},
        {"somethingElse", "text", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(c.action, c.reply), c.usable)
            << c.action << " " << c.reply.description().toStdString();
}

// The shared engine knows the source a query names: its scripts read the cookies of the
// source's home and login sites (the login page given as a URL or as JSON), not another
// source's, and a query that names no source reads only its config host's.
TEST_F(QueryManagerTest, ScriptsReadTheCookiesOfTheirSourcesHomeAndLoginSites)
{
    Dict jsonLogin = source("jsonLogin");
    jsonLogin.set("sourceUrl", "https://www.home-one.test/");
    jsonLogin.set("loginUrl",
                  R"({"url": "https://passport.account-one.test/in", "httpHeaders": {}})");
    Dict plainLogin = source("plainLogin");
    plainLogin.set("sourceUrl", "https://m.home-two.test");
    plainLogin.set("loginUrl", "https://sso.account-two.test/login");
    addSources(Array{jsonLogin, plainLogin});
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply("https://home-one.test/", {"home1=h1"});
    jar.storeFromReply("https://passport.account-one.test/in", {"auth1=a1; HttpOnly"});
    jar.storeFromReply("https://home-two.test/", {"home2=h2"});
    jar.storeFromReply("https://sso.account-two.test/login", {"auth2=a2; HttpOnly"});
    jar.storeFromReply("https://config-host.test/", {"conf=c"});

    // The request script answers at once with what it could read.
    const Dict config{{"actionID", "bookDetail"},
                      {"parserID", "JS"},
                      {"validConfig", 1},
                      {"host", "https://config-host.test"},
                      {"requestFunction", "req"},
                      {"requestJavascript",
                       "function req(config, params) { var t = params.nativeTool, seen = [];"
                       "['home1', 'auth1', 'home2', 'auth2', 'conf'].forEach(function (n) {"
                       "  if (t.cookieByKey(n)) seen.push(n); });"
                       "return {response: {seen: seen.join(' ')}}; }"}};
    struct Case
    {
        const char *source;
        const char *seen;
    };
    const Case cases[] = {
        {"jsonLogin", "home1 auth1 conf"},
        {"plainLogin", "home2 auth2 conf"},
        {"", "conf"},
    };
    RecordingDelegate delegate;
    for (const Case &c : cases) {
        const size_t next = delegate.deliveries.size() + 1;
        engine->queryConfig(
            config, Dict{{"callback_target", delegate.target()}, {"querySourceName", c.source}});
        const Delivery d = delegate.wait(next);
        EXPECT_EQ(d.response["seen"], Value(c.seen)) << c.source;
    }
}
