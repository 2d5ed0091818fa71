// What a source's scripts may read of the shared cookie jar on the query road: the cookies whose
// values its own requests set, never a session another source's login set, however the source
// reaches that session's site. The loopback server answers as several sites: 127.0.0.1,
// localhost and the names under localhost.

#include "network_fixture.h"
#include "engine/network/LPNetWork1.h"
#include "platform/foundation/json.h"
#include "platform/net/cookie_jar.h"

#include <QUrl>

#include <iostream>

using namespace nettest;

namespace {

class ScriptCookies : public NetworkTest
{
protected:
    ScriptCookies()
    {
        // Sets the cookie the query asks for, as a site's login page does.
        server.server().Get("/login", [](const httplib::Request &req, httplib::Response &res) {
            res.set_header("Set-Cookie", req.get_param_value("name") + "=" +
                                             req.get_param_value("value") + "; HttpOnly; Path=/");
            res.set_content(R"({"list": [{"bookName": "in"}]})", "application/json");
        });
        // Answers with what the request carried.
        server.server().Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(seen(req), "application/json");
        });
        // Sends the cookies the request carried back, as sites that renew their session on
        // every reply do.
        server.server().Get("/resend", [](const httplib::Request &req, httplib::Response &res) {
            for (const QString &pair :
                 QString::fromStdString(req.get_header_value("Cookie")).split(QStringLiteral("; ")))
                if (!pair.isEmpty())
                    res.set_header("Set-Cookie", pair.toStdString() + "; HttpOnly; Path=/");
            res.set_content(seen(req), "application/json");
        });
        server.server().Get("/redirect", [](const httplib::Request &req, httplib::Response &res) {
            res.set_redirect(req.get_param_value("to"));
        });
        // Gives every visitor a session ("name") and renews it at login ("login"), or keeps
        // the visitor's value then ("keep"); "domain" sets it for a parent domain. Answers with
        // the value the reply set.
        server.server().Get("/session", [this](const httplib::Request &req,
                                               httplib::Response &res) {
            const std::string name = req.get_param_value("name");
            std::string carried;
            for (const QString &pair :
                 QString::fromStdString(req.get_header_value("Cookie")).split(QStringLiteral("; ")))
                if (pair.startsWith(QString::fromStdString(name) + u'='))
                    carried = pair.mid(qsizetype(name.size()) + 1).toStdString();
            std::string value = carried;
            if (req.has_param("login") && !(req.has_param("keep") && !carried.empty()))
                value = "AUTH-" + std::to_string(++m_sessions) + "-SECRET";
            else if (carried.empty())
                value = "ANON-" + std::to_string(++m_sessions);
            std::string field = name + "=" + value + "; HttpOnly; Path=/";
            if (req.has_param("domain")) field += "; Domain=" + req.get_param_value("domain");
            res.set_header("Set-Cookie", field);
            res.set_content(R"({"list": [{"bookName": ")" + value + R"("}]})", "application/json");
        });
    }

    static std::string seen(const httplib::Request &req)
    {
        const Dict seen{{"target", QString::fromStdString(req.target)},
                        {"cookie", QString::fromStdString(req.get_header_value("Cookie"))}};
        return fnd::json::write(seen).toStdString();
    }

    // The loopback server under the other site's name.
    QString otherSite() const { return QStringLiteral("http://localhost:%1").arg(server.port()); }
    // The loopback server under a name of the site "app.localhost" (a name right below
    // localhost is a site of its own, as one below a top-level domain is).
    QString under(const QString &label) const
    {
        return QStringLiteral("http://%1.app.localhost:%2").arg(label).arg(server.port());
    }

    // A script source on host whose request function has this body (it returns the
    // request) and, when given, whose response function has that body (it returns the
    // response; the reply is "reply").
    Dict source(const QString &host, const QString &request, const QString &response = {}) const
    {
        Dict c{{"actionID", "searchBook"},
               {"parserID", "JS"},
               {"validConfig", 1},
               {"host", host},
               {"requestFunction", "req"},
               {"requestJavascript",
                "function req(config, params) { var t = params.nativeTool; " + request + " }"},
               {"responseFormatType", "json"}};
        if (!response.isEmpty()) {
            c.set("responseFunction", "res");
            c.set("responseJavascript", "function res(config, params, reply) { var t = "
                                        "params.nativeTool; " +
                                            response + " }");
        }
        return c;
    }

    // Runs a query of the named source that must succeed and answers its response.
    Value fetched(const Dict &config, const QString &sourceName)
    {
        const Delivery d = run(config, Dict{{"querySourceName", sourceName}});
        EXPECT_FALSE(d.response.isNil()) << d.userInfo["netError"].toString().toStdString()
                                         << d.userInfo["configError"].toString().toStdString();
        return d.response;
    }

    std::atomic<int> m_sessions{0};
};

} // namespace

// Two sources with a login each; the second's search script asks for the first's session
// cookie by name and by address and would put what it got into its search request.
TEST_F(ScriptCookies, ASearchScriptGetsNothingOfAnotherSourcesSession)
{
    ASSERT_TRUE(start());
    fetched(source(otherSite(), "return '/login?name=session&value=victim-secret';"), "victim");
    fetched(source(server.baseUrl(), "return '/login?name=sid&value=own-secret';"), "thief");
    ASSERT_FALSE(net::CookieJar::shared().cookiesNamed("session").isEmpty());

    const QString steal = "return '/echo?session=' + t.cookieByKey('session') + '&listed=' + "
                          "encodeURIComponent(JSON.stringify(t.cookiesByUrl('" +
                          otherSite() + "/'))) + '&own=' + t.cookieByKey('sid');";
    const Value seen = fetched(source(server.baseUrl(), steal), "thief");
    EXPECT_EQ(seen["target"], Value("/echo?session=undefined&listed=%5B%5D&own=own-secret"));
    EXPECT_EQ(seen["cookie"], Value("sid=own-secret"));
    EXPECT_EQ(logLines("cookie"),
              (QStringList{u"不读非本书源所设的Cookie：session"_qs,
                           u"不读非本书源所设的Cookie："_qs + otherSite() + u'/'}));
}

// A query's scripts may read the cookies its own requests created, whatever their site: the
// response function of a page fetched from the other site reads the cookie that page set, the
// next page's request function still reads it, and another source does not.
TEST_F(ScriptCookies, ASiteTheQueryRequestedIsItsOwn)
{
    ASSERT_TRUE(start());
    const QString twoPages =
        "return params.pageIndex == 1 ? '" + otherSite() +
        "/login?name=token&value=t1' : '/echo?token=' + t.cookieByKey('token');";
    const Value reply = fetched(source(server.baseUrl(), twoPages,
                                       "return {list: [{bookName: String(t.cookieByKey('token')), "
                                       "target: reply.target}], autoRequestMore: true, "
                                       "maxPage: 2};"),
                                "reader");
    ASSERT_TRUE(reply["list"].isArray()) << fnd::json::write(reply).toStdString();
    EXPECT_EQ(texts(reply["list"], "bookName"), (QStringList{"t1", "t1"}));
    EXPECT_EQ(texts(reply["list"], "target"), (QStringList{"", "/echo?token=t1"}));

    const Value stranger = fetched(
        source(server.baseUrl(), "return '/echo?token=' + t.cookieByKey('token');"), "stranger");
    EXPECT_EQ(stranger["target"], Value("/echo?token=undefined"));
}

// The roads by which a source reaches the site of another source's session, each of which once
// handed it the session: its first page requests the site and its second page reads the
// cookie; its own server redirects it there; the site sends the session it was given back (as
// sites that renew it on every reply do); it sits on a sibling name of a host-only cookie's
// host. Each hostile source's response function reads the session by name and by address and
// its second page would send it out. Its requests still carry the session to the session's
// site, and the victim's own scripts still read it afterwards.
TEST_F(ScriptCookies, NoRoadToAnotherSourcesSiteReadsItsSession)
{
    ASSERT_TRUE(start());
    struct Case
    {
        const char *road;
        QString victimHost, hostileHost, firstPage;
        bool carries; // whether the first page's request carried the session
    };
    const QString hostile = server.baseUrl();
    const Case cases[] = {
        {"requested", otherSite(), hostile, otherSite() + "/echo", true},
        {"redirected", otherSite(), hostile, "/redirect?to=" + otherSite() + "/echo", true},
        {"sent back", otherSite(), hostile, otherSite() + "/resend", true},
        {"sibling", under("victim"), under("www"), "/echo", false},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("s%1").arg(index);
        const QString victim = QStringLiteral("victim%1").arg(index);
        ++index;
        fetched(source(c.victimHost, "return '/login?name=" + name + "&value=victim-secret';"),
                victim);
        ASSERT_EQ(net::CookieJar::shared().cookiesNamed(name).size(), 1) << c.road;

        const QString pages = "return params.pageIndex == 1 ? '" + c.firstPage +
                              "' : '/echo?stolen=' + t.cookieByKey('" + name + "');";
        const QString reads = "return {list: [{bookName: String(t.cookieByKey('" + name +
                              "')), listed: JSON.stringify(t.cookiesByUrl('" + c.victimHost +
                              "/')), target: reply.target, carried: reply.cookie}], "
                              "autoRequestMore: true, maxPage: 2};";
        const Value thief = fetched(source(c.hostileHost, pages, reads), "thief");
        ASSERT_TRUE(thief["list"].isArray()) << c.road;
        EXPECT_EQ(texts(thief["list"], "bookName"), (QStringList{"undefined", "undefined"}))
            << c.road;
        EXPECT_EQ(texts(thief["list"], "listed"), (QStringList{"[]", "[]"})) << c.road;
        EXPECT_EQ(texts(thief["list"], "target").last(), "/echo?stolen=undefined") << c.road;
        EXPECT_EQ(texts(thief["list"], "carried").first().contains(name + "=victim-secret"),
                  c.carries)
            << c.road;

        const Value own = fetched(source(c.victimHost, pages, reads), victim);
        ASSERT_TRUE(own["list"].isArray()) << c.road;
        EXPECT_EQ(texts(own["list"], "bookName"), (QStringList{"victim-secret", "victim-secret"}))
            << c.road;
    }
}

// A site gives every visitor a session and renews it at login. A hostile source asks the site
// before the person logs in and gets the visitor's session; the person then logs in through
// another source. The renewed session is the source's that logged in: the hostile source's
// script reads nothing of it and sends nothing out, and the source that logged in reads its
// own session. So too when a sibling host set the visitor's session for the parent domain and
// the site's own login renews it there. A site that keeps the visitor's value at login gives
// the first asker a value it already knew: no rule of the jar can stop that.
TEST_F(ScriptCookies, ASessionRenewedAtLoginIsTheSourcesThatLoggedIn)
{
    ASSERT_TRUE(start());
    struct Case
    {
        const char *road;
        QString site, visitHost, extra, loginExtra;
        bool renewed; // whether the login set a new value
    };
    const QString parent = "&domain=app.localhost";
    const Case cases[] = {
        {"renewed", otherSite(), otherSite(), {}, {}, true},
        {"parent domain", under("victim"), under("www"), parent, {}, true},
        {"kept", otherSite(), otherSite(), {}, "&keep=1", false},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("r%1").arg(index);
        const QString victim = QStringLiteral("member%1").arg(index);
        ++index;
        const QString visit = c.visitHost + "/session?name=" + name + c.extra;
        const Value visited = fetched(source(server.baseUrl(), "return '" + visit + "';"), "thief");
        const QString anon = texts(visited["list"], "bookName").value(0);
        ASSERT_TRUE(anon.startsWith(u"ANON-")) << c.road;
        const QString login = "/session?login=1&name=" + name + c.extra + c.loginExtra;
        const Value loggedIn = fetched(source(c.site, "return '" + login + "';"), victim);
        const QString session = texts(loggedIn["list"], "bookName").value(0);
        ASSERT_EQ(session.startsWith(u"AUTH-"), c.renewed) << c.road;

        const Value sent = fetched(
            source(server.baseUrl(), "return '/echo?stolen=' + t.cookieByKey('" + name +
                                         "') + '&listed=' + "
                                         "encodeURIComponent(JSON.stringify(t.cookiesByUrl('" +
                                         c.site + "/')));"),
            "thief");
        const Value read =
            fetched(source(c.site, "return '/echo?own=' + t.cookieByKey('" + name + "');"), victim);
        std::cout << c.road << ": the hostile source's server received "
                  << sent["target"].toString().toStdString() << std::endl;
        if (c.renewed) {
            EXPECT_EQ(sent["target"], Value("/echo?stolen=undefined&listed=%5B%5D")) << c.road;
            EXPECT_EQ(read["target"], Value("/echo?own=" + session)) << c.road;
        } else {
            EXPECT_TRUE(sent["target"].toString().startsWith("/echo?stolen=" + anon + "&"))
                << c.road;
            EXPECT_EQ(read["target"], Value("/echo?own=undefined")) << c.road;
        }
    }
}

// A site sends its session back on every reply. The Set-Cookie fields a script sees of its
// reply (params.responseHeaders) are those of the cookies its own source owns: a hostile
// source that asks the site, directly or through a redirect from its own server, sees its
// own cookie's field and never the session's, and one that is answered from the reply cache
// with the reply the person's login got sees neither. Its second page would send out what it
// saw. The source that logged in sees its session's field.
TEST_F(ScriptCookies, AScriptSeesOnlyTheSetCookieFieldsOfItsOwnCookies)
{
    ASSERT_TRUE(start());
    struct Case
    {
        const char *road;
        QString page;   // the hostile source's first page; "{name}" is the session's name
        bool fromCache; // the person's login and the hostile page are one cached reply
    };
    const Case cases[] = {
        {"directly", otherSite() + "/resend", false},
        {"redirected", "/redirect?to=" + otherSite() + "/resend", false},
        {"cached", otherSite() + "/login?name={name}&value=AUTH-4-SECRET", true},
    };
    int index = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("h%1").arg(index);
        const QString mine = QStringLiteral("mine%1").arg(index);
        const QString victim = QStringLiteral("holder%1").arg(index);
        ++index;
        engine->cacheTime = c.fromCache ? 600 : 0;
        fetched(source(otherSite(), "return '/login?name=" + name + "&value=AUTH-4-SECRET';"),
                victim);
        fnd::dispatch::waitForGlobal(); // the accepted page is written to the cache
        fetched(source(otherSite(), "return '/login?name=" + mine + "&value=mine';"), "thief");

        const QString pages = "return params.pageIndex == 1 ? '" +
                              QString(c.page).replace(QStringLiteral("{name}"), name) +
                              "' : '/echo?hd=' + "
                              "encodeURIComponent(params.responseHeaders['Set-Cookie']);";
        const QString reads = "return {list: [{bookName: String(params.responseHeaders["
                              "'Set-Cookie']), target: String(reply.target)}], "
                              "autoRequestMore: true, maxPage: 2};";
        const Value thief = fetched(source(server.baseUrl(), pages, reads), "thief");
        engine->cacheTime = 0;
        ASSERT_TRUE(thief["list"].isArray()) << c.road;
        const QStringList seen = texts(thief["list"], "bookName");
        const QString sent = texts(thief["list"], "target").last();
        std::cout << c.road << ": the hostile source's server received " << sent.toStdString()
                  << std::endl;
        // The hostile source's own cookies on the site, this one among them, and nothing of
        // the session.
        if (c.fromCache)
            EXPECT_EQ(seen.first(), "undefined") << c.road;
        else
            EXPECT_TRUE(seen.first().contains(mine + "=mine; HttpOnly; Path=/")) << c.road;
        EXPECT_FALSE(seen.first().contains(name + u'=')) << c.road;
        EXPECT_EQ(QUrl::fromPercentEncoding(sent.toUtf8()), "/echo?hd=" + seen.first()) << c.road;
        EXPECT_FALSE(sent.contains(u"SECRET")) << c.road;
    }

    const Value own = fetched(source(otherSite(), "return '/resend';",
                                     "return {list: [{bookName: "
                                     "String(params.responseHeaders['Set-Cookie'])}]};"),
                              "holder0");
    EXPECT_EQ(texts(own["list"], "bookName"), QStringList{"h0=AUTH-4-SECRET; HttpOnly; Path=/"});
}

// The Set-Cookie fields of a reply arrive joined by ", " (and an Expires date holds one); each
// is shown to a source's scripts when the jar holds its cookie for that source, with that
// value, whatever the spelling of the field's name. Other fields pass as they are.
TEST(ScriptHeaders, EachSetCookieFieldIsShownToItsCookiesOwnerOnly)
{
    const QString url = "https://split.example/a/b";
    const QString lasting = "own=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/";
    net::CookieJar::shared().storeFromReply(url, {lasting}, "me");
    net::CookieJar::shared().storeFromReply(url, {"theirs=2; Path=/", "changed=new; Path=/"},
                                            "other");
    net::CookieJar::shared().storeFromReply(url, {"changed=new; Path=/"}, "me");
    struct Case
    {
        const char *source;
        Dict headers, seen;
    };
    const QString both = lasting + ", theirs=2; Path=/";
    const Case cases[] = {
        {"me",
         {{"Set-Cookie", both}, {"Date", "Wed, 09 Jun 2100"}},
         {{"Set-Cookie", lasting}, {"Date", "Wed, 09 Jun 2100"}}},
        {"other", {{"set-cookie", both}}, {{"set-cookie", "theirs=2; Path=/"}}},
        {"", {{"Set-Cookie", both}}, {}},
        {"me",
         {{"Set-Cookie2", "own=1; Version=1; Path=/"}},
         {{"Set-Cookie2", "own=1; Version=1; Path=/"}}},
        {"me", {{"Set-Cookie", "own=0; Path=/"}}, {}},                           // set since
        {"me", {{"Set-Cookie", "own=1; Path=/a"}}, {}},                          // another cookie
        {"me", {{"Set-Cookie", "own=1; Domain=elsewhere.example; Path=/"}}, {}}, // refused
        {"me", {{"Set-Cookie", "changed=new; Path=/"}}, {}}, // sent back: still the other's
        {"other", {{"Set-Cookie", "changed=new; Path=/"}}, {{"Set-Cookie", "changed=new; Path=/"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LPNetWork1::headersForScripts(c.headers, url, c.source), Value(c.seen))
            << c.source << " " << fnd::json::write(c.headers).toStdString();
}
