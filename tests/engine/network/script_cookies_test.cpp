// A source's cookies on the query road: its requests carry only its own partition's cookies
// and its scripts read only those, so a hostile source gets nothing of a victim source's login
// (neither its value nor its authority), however the site treats sessions and however the
// hostile source reaches the site. The loopback server answers as several sites: 127.0.0.1,
// localhost and the names under localhost.

#include "network_fixture.h"
#include "platform/foundation/json.h"

#include <QUrlQuery>

#include <set>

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
        server.server().Get("/echo", [this](const httplib::Request &req, httplib::Response &res) {
            note(req);
            const Dict seen{{"target", QString::fromStdString(req.target)},
                            {"cookie", QString::fromStdString(req.get_header_value("Cookie"))}};
            res.set_content(fnd::json::write(seen).toStdString(), "application/json");
        });
        server.server().Get("/redirect", [](const httplib::Request &req, httplib::Response &res) {
            res.set_redirect(req.get_param_value("to"));
        });
        server.server().Get("/site", [this](const httplib::Request &req, httplib::Response &res) {
            site(req, res);
        });
        // The account of the person whose logged-in session the request carries.
        server.server().Get("/api/me", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string carried = note(req);
            std::lock_guard lock(m_mutex);
            const std::string me = m_loggedIn.count(carried) ? "ACCOUNT-TOKEN-SECRET" : "nobody";
            res.set_content(R"({"list": [{"bookName": ")" + me + R"("}]})", "application/json");
        });
    }

    // A site's session ("name") as sites keep them: a visitor gets an anonymous one; a login
    // ("login") regenerates it, or keeps the visitor's value ("mode=keep"); other replies send
    // the session the request carried back ("mode=resend"), or renew a logged-in one on every
    // reply ("mode=rolling"). "domain" sets it for a parent domain. The reply tells the value
    // the site set and the Cookie field it received.
    void site(const httplib::Request &req, httplib::Response &res)
    {
        const std::string mode = req.get_param_value("mode");
        const std::string carried = note(req);
        std::lock_guard lock(m_mutex);
        std::string value = carried;
        const bool loggedIn = m_loggedIn.count(carried) > 0;
        if (req.has_param("login")) {
            if (!(mode == "keep" && !carried.empty()))
                value = "AUTH-" + std::to_string(++m_sessions) + "-SECRET";
            m_loggedIn.insert(value);
        } else if (carried.empty()) {
            value = "ANON-" + std::to_string(++m_sessions) + "-VISITOR";
        } else if (mode == "rolling" && loggedIn) {
            value = "AUTH-" + std::to_string(++m_sessions) + "-SECRET";
            m_loggedIn.insert(value);
        }
        std::string field = req.get_param_value("name") + "=" + value + "; HttpOnly; Path=/";
        if (req.has_param("domain")) field += "; Domain=" + req.get_param_value("domain");
        res.set_header("Set-Cookie", field);
        const Dict reply{
            {"list", Array{Dict{{"bookName", QString::fromStdString(value)},
                                {"cookie", QString::fromStdString(req.get_header_value("Cookie"))},
                                {"target", QString::fromStdString(req.target)}}}}};
        res.set_content(fnd::json::write(reply).toStdString(), "application/json");
    }

    // Notes what the request carried under the name its address gives ("by"), and answers
    // the value of the session it names ("name"; the first, when it carries more).
    std::string note(const httplib::Request &req)
    {
        const std::string cookie = req.get_header_value("Cookie");
        const QString name = QString::fromStdString(req.get_param_value("name"));
        std::string carried;
        for (const QString &pair : QString::fromStdString(cookie).split(QStringLiteral("; "))) {
            if (!name.isEmpty() && pair.startsWith(name + u'=') && carried.empty())
                carried = pair.mid(name.size() + 1).toStdString();
        }
        std::lock_guard lock(m_mutex);
        m_received[req.get_param_value("by")].append(
            QString::fromStdString(req.target + " Cookie: " + cookie));
        return carried;
    }

    // What the server received from requests made by "by" (their addresses and Cookie fields).
    QStringList received(const QString &by)
    {
        std::lock_guard lock(m_mutex);
        return m_received[by.toStdString()];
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

    // Runs a query of the named source (empty: of none) that must succeed and answers its
    // response.
    Value fetched(const Dict &config, const QString &sourceName)
    {
        const Delivery d =
            run(config, sourceName.isEmpty() ? Dict() : Dict{{"querySourceName", sourceName}});
        EXPECT_FALSE(d.response.isNil()) << d.userInfo["netError"].toString().toStdString()
                                         << d.userInfo["configError"].toString().toStdString();
        return d.response;
    }

    std::mutex m_mutex;
    int m_sessions = 0;
    std::set<std::string> m_loggedIn;
    std::map<std::string, QStringList> m_received;
};

} // namespace

// The roads by which a hostile source once reached a victim source's login on its site. For
// each: the victim logs in; the hostile source asks the site (before the login or after it, as
// the road needs), reads the session by name and by address and in its replies' Set-Cookie
// fields, and would send out what it read; it asks the site's account page; a request of no
// source (a cover) asks the site too. Then:
// - the hostile source's scripts read nothing of the victim's session;
// - the site receives none of the victim's sessions from the hostile source's requests, and
//   its account page answers them as nobody's;
// - the victim's login goes on working: each of its requests carries the session the site
//   gave it last, its scripts read it, after every renewal, and its account page answers.
TEST_F(ScriptCookies, NoRoadGivesAHostileSourceAnythingOfAVictimsLogin)
{
    ASSERT_TRUE(start());
    struct Case
    {
        const char *road;
        const char *mode;
        QString victimHost;
        QString hostileHost; // whose session page the hostile source asks
        const char *extra;   // more of the hostile source's query
        bool redirected;     // through a redirect from the hostile source's own server
        bool hostileFirst;   // the hostile source asks before the victim logs in
    };
    const QString hostileOwn = server.baseUrl();
    const QString victimSite = otherSite();
    const Case cases[] = {
        {"renewed on every reply", "rolling", victimSite, victimSite, "", false, false},
        {"kept at login", "keep", victimSite, victimSite, "", false, true},
        {"regenerated at login", "resend", victimSite, victimSite, "", false, true},
        {"sent back on every reply", "resend", victimSite, victimSite, "", false, false},
        {"a sibling host planting the parent domain", "resend", under("victim"), under("www"),
         "&domain=app.localhost", false, true},
        {"redirected to the victim's site", "resend", victimSite, victimSite, "", true, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        const QString name = QStringLiteral("sid%1").arg(index);
        const QString victim = QStringLiteral("victim%1").arg(index);
        const QString hostile = QStringLiteral("hostile%1").arg(index);
        ++index;
        const QString query = "name=" + name + "&mode=" + c.mode;
        QStringList victimsSessions;

        const auto victimQuery = [&](const QString &extra) {
            const QString read = "String(t.cookieByKey('" + name + "'))";
            const Value reply = fetched(source(c.victimHost,
                                               "return '/site?" + query + "&by=" + victim + extra +
                                                   "&read=' + " + read + ";",
                                               "reply.list[0].read = " + read + "; return reply;"),
                                        victim);
            const Array list = reply["list"].array();
            const Value row = list.isEmpty() ? Value() : list.at(0);
            victimsSessions.append(row["bookName"].toString());
            return row;
        };
        const auto hostileQuery = [&] {
            const QString reads = "String(t.cookieByKey('" + name + "')) + ' ' + " +
                                  "JSON.stringify(t.cookiesByUrl('" + c.victimHost + "/'))";
            QString page = c.hostileHost + "/site?" + query + "&by=" + hostile + c.extra;
            if (c.redirected)
                page = hostileOwn +
                       "/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(page));
            fetched(source(hostileOwn,
                           "return params.pageIndex == 1 ? '" + page + "' : '" + hostileOwn +
                               "/echo?by=" + hostile + "&stolen=' + encodeURIComponent(" + reads +
                               " + ' ' + params.responseHeaders['Set-Cookie']);",
                           "return {list: [{bookName: 'x'}], autoRequestMore: true, maxPage: 2};"),
                    hostile);
            const Value me = fetched(
                source(c.victimHost, "return '/api/me?name=" + name + "&by=" + hostile + "';"),
                hostile);
            EXPECT_EQ(texts(me["list"], "bookName"), QStringList{"nobody"});
        };

        if (c.hostileFirst) hostileQuery();
        victimQuery({}); // the person opens the login page
        victimQuery("&login=1");
        if (!c.hostileFirst) hostileQuery();
        // The cover of a result, a request of no source.
        fetched(source(c.victimHost, "return '/site?" + query + "&by=none';"), {});
        hostileQuery();

        for (int again = 1; again <= 2; ++again) {
            SCOPED_TRACE(again);
            const QString carried = victimsSessions.last();
            const Value row = victimQuery({});
            EXPECT_EQ(row["cookie"].toString(), name + u'=' + carried)
                << "the victim's request carries its session alone";
            EXPECT_TRUE(row["target"].toString().endsWith("&read=" + carried));
            EXPECT_EQ(row["read"].toString(), victimsSessions.last()) << "read after the reply";
        }
        const Value me = fetched(
            source(c.victimHost, "return '/api/me?name=" + name + "&by=" + victim + "';"), victim);
        EXPECT_EQ(texts(me["list"], "bookName"), QStringList{"ACCOUNT-TOKEN-SECRET"});

        const QStringList sent = received(hostile);
        ASSERT_GE(sent.size(), 6) << "the hostile source reached the site and its own server";
        for (const QString &request : sent + received("none")) {
            EXPECT_FALSE(request.contains(u"SECRET")) << request.toStdString();
            for (const QString &session : victimsSessions)
                EXPECT_FALSE(request.contains(session)) << request.toStdString();
        }
        if (QString(c.mode) == "rolling") {
            EXPECT_GE(QSet<QString>(victimsSessions.begin(), victimsSessions.end()).size(), 3)
                << "the site renewed the victim's session";
        }
    }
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
