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
