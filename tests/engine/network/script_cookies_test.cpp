// What a source's scripts may read of the shared cookie jar on the query road: the cookies of
// the source's own sites and of the sites the query has requested, never another source's.
// The loopback server answers as two sites: 127.0.0.1 and localhost.

#include "network_fixture.h"
#include "platform/foundation/json.h"
#include "platform/net/cookie_jar.h"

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
            const Dict seen{{"target", QString::fromStdString(req.target)},
                            {"cookie", QString::fromStdString(req.get_header_value("Cookie"))}};
            res.set_content(fnd::json::write(seen).toStdString(), "application/json");
        });
    }

    // The loopback server under the other site's name.
    QString otherSite() const { return QStringLiteral("http://localhost:%1").arg(server.port()); }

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

    // Runs a query that must succeed and answers its response.
    Value fetched(const Dict &config)
    {
        const Delivery d = run(config);
        EXPECT_FALSE(d.response.isNil()) << d.userInfo["netError"].toString().toStdString()
                                         << d.userInfo["configError"].toString().toStdString();
        return d.response;
    }
};

} // namespace

// Two sources with a login each; the second's search script asks for the first's session
// cookie by name and by address and would put what it got into its search request.
TEST_F(ScriptCookies, ASearchScriptGetsNothingOfAnotherSourcesSession)
{
    ASSERT_TRUE(start());
    fetched(source(otherSite(), "return '/login?name=session&value=victim-secret';"));
    fetched(source(server.baseUrl(), "return '/login?name=sid&value=own-secret';"));
    ASSERT_FALSE(net::CookieJar::shared().cookiesNamed("session").isEmpty());

    const QString steal = "return '/echo?session=' + t.cookieByKey('session') + '&listed=' + "
                          "encodeURIComponent(JSON.stringify(t.cookiesByUrl('" +
                          otherSite() + "/'))) + '&own=' + t.cookieByKey('sid');";
    const Value seen = fetched(source(server.baseUrl(), steal));
    EXPECT_EQ(seen["target"], Value("/echo?session=undefined&listed=%5B%5D&own=own-secret"));
    EXPECT_EQ(seen["cookie"], Value("sid=own-secret"));
    EXPECT_EQ(logLines("cookie"), (QStringList{u"不读其他站点的Cookie：session"_qs,
                                               u"不读其他站点的Cookie："_qs + otherSite() + u'/'}));
}

// A query's scripts may read the cookies of a site it requested (the request carried them
// already): the response function of a page fetched from the other site reads the cookie that
// page set, the next page's request function still reads it, and a query that never went
// there does not.
TEST_F(ScriptCookies, ASiteTheQueryRequestedIsItsOwn)
{
    ASSERT_TRUE(start());
    const QString twoPages =
        "return params.pageIndex == 1 ? '" + otherSite() +
        "/login?name=token&value=t1' : '/echo?token=' + t.cookieByKey('token');";
    const Value reply = fetched(source(server.baseUrl(), twoPages,
                                       "return {list: [{bookName: String(t.cookieByKey('token')), "
                                       "target: reply.target}], autoRequestMore: true, "
                                       "maxPage: 2};"));
    ASSERT_TRUE(reply["list"].isArray()) << fnd::json::write(reply).toStdString();
    EXPECT_EQ(texts(reply["list"], "bookName"), (QStringList{"t1", "t1"}));
    EXPECT_EQ(texts(reply["list"], "target"), (QStringList{"", "/echo?token=t1"}));

    const Value stranger =
        fetched(source(server.baseUrl(), "return '/echo?token=' + t.cookieByKey('token');"));
    EXPECT_EQ(stranger["target"], Value("/echo?token=undefined"));
}
