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
    // The three sources differ in what they can answer: "txt" has a catalogue and chapter text,
    // "pics" is a comic with chapter text only, and "bare" has no configs. The refusal and caching
    // tests below depend on these gaps.
    QueryManagerTest()
    {
        addSources(
            Array{source("txt", "text", Dict{{"chapterList", Dict()}, {"chapterContent", Dict()}}),
                  source("pics", "comic", Dict{{"chapterContent", Dict()}}), source("bare")});
    }

    // Hands a reply straight to the engine's check, with no request made. The config carries just
    // the action, so the verdict rests on that, the reply and userInfo.
    bool check(const char *action, const Value &reply, const Dict &userInfo = {})
    {
        return engine->checkCallBackResponse(reply, Dict{{"actionID", action}}, userInfo);
    }

    // Describes a chapter the way a finished query does. The title sits under parserParams and
    // queryInfo, while source, book key and index are at the top; together they are what
    // isCpCached is later asked about.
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
    // An action the table does not know, the empty one included, gets 0 rather than a default
    // time.
    for (const auto &[action, seconds] :
         std::initializer_list<std::pair<const char *, qint64>>{{"searchBook", 604800},
                                                                {"chapterList", 600},
                                                                {"chapterContent", 86400000},
                                                                {"shupingHome", 60},
                                                                {"unknown", 0},
                                                                {"", 0}})
        EXPECT_EQ(engine->getCacheTime(action), seconds) << action;
    // The header has to be one of the defaults, and the second getter must give the same one, so
    // the choice does not change between the two calls.
    EXPECT_TRUE(BookQueryManager::defaultHttpHeaders().contains(engine->useHttpHeader()));
    EXPECT_EQ(engine->getDefaultHttpHeaders(), engine->useHttpHeader());
    // Addresses are compared: an unknown parser name still yields the one shared parser, not a new
    // one or null.
    EXPECT_EQ(engine->getParser(QStringLiteral("anything")), &DomModelParser::sharedInstance());
    // The list comparison is ordered, so moving an action within the table fails this as much as
    // dropping one.
    EXPECT_EQ(engine->dicCheckDicAndListActionID().keys(),
              (QStringList{"searchBook", "bookWorld", "searchShudan", "shudanList", "shudanDetail",
                           "shupingList", "shupingHome", "chapterList"}));
}

TEST_F(QueryManagerTest, ConfigurationReplacesTheTablesWhole)
{
    // The new configuration is set and loaded into a config object of the test's own before a
    // second manager is built on it; the fixture's engine keeps the one it was created with.
    testsupport::AppServices::setConfig(
        Dict{{"cacheTimes", Dict{{"chapterList", 5}}}, {"httpHeaders", Array()}});
    LCLocalConfigBase config(services.client, *services.device);
    config.updateConfig(QString(), true);
    BookQueryManager configured(
        {config, *services.app, *services.settings, *store, *services.books});
    EXPECT_EQ(configured.getCacheTime(QStringLiteral("chapterList")), 5);
    // "searchBook" has a built-in time of 604800, but the configured table names only
    // "chapterList". Tables are not merged, so the lookup gives 0.
    EXPECT_EQ(configured.getCacheTime(QStringLiteral("searchBook")), 0);
    // An empty header list likewise does not fall back to the defaults; the result is nil.
    EXPECT_TRUE(configured.useHttpHeader().isNil());
}

TEST_F(QueryManagerTest, EntryPointsRefuseWithAReason)
{
    // Both sites know this book and "txt", the first, is in use, so "pics" can be refused for its
    // missing catalogue config and not for lacking the book.
    const Dict known = book(QStringLiteral("书"), QStringLiteral("作者"),
                            {QStringLiteral("txt"), QStringLiteral("pics")});
    Dict orphan = book(QStringLiteral("书"), QStringLiteral("作者"), {QStringLiteral("txt")});
    // The site in use now names one the book has no entry for, which is the state
    // queryCpFileByBook must refuse, since it is given no source name.
    orphan.set(QStringLiteral("_useSName"), QStringLiteral("gone"));
    struct Case
    {
        const char *action;
        Dict book;
        QString source;
        QString message;
    };
    // Each row gets past the checks of the rows above it: a book without a name, an action other
    // than the two chapter ones, no site given or in use, a site that does not know the book, and
    // a site that knows it but has no catalogue config.
    const Case cases[] = {
        {"chapterList", Dict{{"author", "x"}}, "txt", "错误的书本"},
        {"bookDetail", known, "txt", "该接口仅支持章节列表与章节内容"},
        {"chapterList", Dict{{"bookName", "书"}, {"_sourceIL", Dict()}}, "", "没有使用中的站点"},
        {"chapterList", known, "elsewhere", "站点(elsewhere)没有这本书，请换源"},
        {"chapterList", known, "pics", "站点(pics)没有章节列表配置，请换源"},
    };
    RecordingDelegate delegate;
    // A refusal is the returned message itself, so the caller learns of it at once and the
    // delegate is not called.
    for (const Case &c : cases)
        EXPECT_EQ(engine->queryByActionID(c.action, c.book, Dict(), c.source, Dict(),
                                          delegate.target(), QString(), 0),
                  c.message)
            << c.action << " " << c.source.toStdString();
    EXPECT_EQ(
        engine->queryCpFileByBook(orphan, Dict{{"title", "一"}}, 0, Dict(), delegate.target(), 0),
        QStringLiteral("站点(gone)没有这本书，请换源"));
    // Pending events are run first; otherwise a delivery that was merely queued would go unnoticed
    // by the empty check.
    testsupport::drainEvents();
    EXPECT_TRUE(delegate.deliveries.empty());
}

TEST_F(QueryManagerTest, ChapterTextChecksAndMarks)
{
    // Empty and absent content are both refused, and a refused reply must not mark the chapter as
    // cached.
    EXPECT_FALSE(check("chapterContent", Dict{{"content", ""}}, chapterInfo("txt", 0)));
    EXPECT_FALSE(check("chapterContent", Dict(), chapterInfo("txt", 0)));
    EXPECT_FALSE(services.books->isCpCached("第一章", 0, "书_作者", "txt"));
    // The second round fetches a chapter already marked: it must be accepted again and stay
    // marked.
    for (int fetch = 0; fetch < 2; ++fetch) {
        EXPECT_TRUE(check("chapterContent", Dict{{"content", "正文"}}, chapterInfo("txt", 0)));
        EXPECT_TRUE(services.books->isCpCached("第一章", 0, "书_作者", "txt"));
    }
    // The same title at index 1 is not cached, so the index is part of what identifies a chapter.
    EXPECT_FALSE(services.books->isCpCached("第一章", 1, "书_作者", "txt"));
    // Local books keep their text in files of their own; only text sources are marked.
    for (const char *source : {"localSourceText", "pics"}) {
        // The text may also come as a bare string instead of a dictionary with "content". The
        // reply is accepted for both sources; just the mark is withheld.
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
    // How strict the check is depends on the action. A catalogue needs a non-empty "list" made up
    // of dictionaries, so one stray "b" spoils it, while a search result tolerates the 3. A detail
    // needs a dictionary, even an empty one; related words may be an array, bare or under "list";
    // an unlisted action accepts plain text.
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

// The shared engine knows the source a query names: its scripts read the cookies that source's
// queries created, and naming another source's login page as its own (as a URL or as JSON)
// and its site as its home neither reads nor sends anything of the session that source's
// login created. A query that names no source reads and sends no source's cookie.
TEST_F(QueryManagerTest, ScriptsReadTheCookiesTheirSourceCreatedNotThoseOfTheSitesItNames)
{
    testsupport::LoopbackServer account;
    account.server().set_keep_alive_max_count(1);
    // The cookie is HttpOnly, yet the owning source's script is expected to read it below: the
    // flag does not hide it from the native tool.
    account.server().Get("/in", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "auth=a1; HttpOnly; Path=/");
        res.set_content(R"({"bookName": "in"})", "application/json");
    });
    // Echoes the request back, so one reply shows both what the script could read, which it puts
    // in the query string, and what the engine attached as the Cookie header.
    account.server().Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
        const Dict seen{{"target", QString::fromStdString(req.target)},
                        {"cookie", QString::fromStdString(req.get_header_value("Cookie"))}};
        res.set_content(fnd::json::write(seen).toStdString(), "application/json");
    });
    ASSERT_TRUE(account.start());
    const QString loginPage = account.baseUrl() + "/in";
    // All three sources name the same site and login page. They differ in spelling alone:
    // "jsonLogin" adds a slash to the site and wraps the page in JSON. Any difference in the
    // results must therefore come from which source made the query.
    Dict victim = source("victim");
    victim.set("sourceUrl", account.baseUrl());
    victim.set("loginUrl", loginPage);
    Dict jsonLogin = source("jsonLogin");
    jsonLogin.set("sourceUrl", account.baseUrl() + "/");
    jsonLogin.set("loginUrl", R"({"url": ")" + loginPage + R"(", "httpHeaders": {}})");
    Dict plainLogin = source("plainLogin");
    plainLogin.set("sourceUrl", account.baseUrl());
    plainLogin.set("loginUrl", loginPage);
    addSources(Array{victim, jsonLogin, plainLogin});

    // The request script sends out what it could read.
    auto config = [&](const QString &request) {
        // The argument is a JavaScript expression, not a finished path: it is pasted in as the
        // return value of req, where t is the native tool. Its result is the path requested from
        // the host.
        return Dict{{"actionID", "bookDetail"},
                    {"parserID", "JS"},
                    {"validConfig", 1},
                    {"host", account.baseUrl()},
                    {"responseFormatType", "json"},
                    {"requestFunction", "req"},
                    {"requestJavascript",
                     "function req(config, params) { var t = params.nativeTool; return " + request +
                         "; }"}};
    };
    RecordingDelegate delegate;
    // The delivery number is taken before the query is sent, since wait counts from 1 over
    // everything received so far. The reply is requested unformatted so the echoed fields can be
    // compared as sent.
    auto query = [&](const Dict &config, const QString &source) {
        const size_t next = delegate.deliveries.size() + 1;
        engine->queryConfig(config, Dict{{"callback_target", delegate.target()},
                                         {"callback_dontFormatResponse", 1},
                                         {"querySourceName", source}});
        return delegate.wait(next).response;
    };
    // This has to run first: it creates the session cookie under "victim". Without it the later
    // rows for other sources would pass with nothing to withhold.
    query(config("'/in'"), "victim");
    // Tries both lookups, by cookie name and by site address, and writes the results into the
    // path. A cookie that is not found is joined into the string as "undefined".
    const Dict steal = config("'/echo?auth=' + t.cookieByKey('auth') + '&listed=' + "
                              "t.cookiesByUrl('" +
                              account.baseUrl() + "/').length");
    struct Case
    {
        const char *source;
        const char *target;
        const char *cookie;
    };
    // The first row proves that the cookie exists and can be read, which gives the empty results
    // below it their meaning. The last row is a query without a source name.
    const Case cases[] = {
        {"victim", "/echo?auth=a1&listed=1", "auth=a1"},
        {"jsonLogin", "/echo?auth=undefined&listed=0", ""},
        {"plainLogin", "/echo?auth=undefined&listed=0", ""},
        {"", "/echo?auth=undefined&listed=0", ""},
    };
    for (const Case &c : cases) {
        const Value seen = query(steal, c.source);
        EXPECT_EQ(seen["target"], Value(c.target)) << c.source;
        EXPECT_EQ(seen["cookie"], Value(c.cookie)) << c.source;
    }
}
