// Hidden pages on the real web engine against the loopback site: requests refused by the
// filter and by content rules, the page's own user agent, and cookies shared with the HTTP
// client both ways. Each case has a cookie jar of its own, with its own web profile and HTTP
// client over it, so no cookie of one case reaches the next.

#include "platform/net/http_client.h"
#include "platform/web/page.h"
#include "platform/web/profile.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <mutex>

using testsupport::waitUntil;

namespace {

class WebPage : public ::testing::Test
{
protected:
    WebPage() : server(QStringLiteral("webview"))
    {
        // The web engine opens connections ahead and reuses idle ones, as browsers do; a
        // server that closes them at once fails its loads. Stopping waits this long at most.
        server.server().set_keep_alive_timeout(1);
        server.server().Get("/echo", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            seen[req.path + "?" + req.get_param_value("n")] = req.headers;
            res.set_content("<html><body>echo</body></html>", "text/html");
        });
        server.server().Get("/set", [](const httplib::Request &req, httplib::Response &res) {
            const std::string name = req.has_param("n") ? req.get_param_value("n") : "fromHttp";
            res.set_header("Set-Cookie", name + "=h1; Path=/");
            res.set_content("set", "text/plain");
        });
        EXPECT_TRUE(server.start());
    }

    // Loads the address (a path of the server, or a whole address) in the page and waits
    // for the load's end; answers whether it loaded.
    bool load(web::Page &target, const QString &address, const web::Page::Headers &headers = {})
    {
        bool done = false, ok = false;
        auto c = QObject::connect(&target, &web::Page::loadFinished, [&](bool o, const QUrl &) {
            done = true;
            ok = o;
        });
        target.load(QUrl(address.startsWith(u'/') ? server.url(address) : address), headers);
        EXPECT_TRUE(waitUntil([&] { return done; }, 30000)) << "no load end";
        QObject::disconnect(c);
        return ok;
    }
    bool load(const QString &address, const web::Page::Headers &headers = {})
    {
        return load(page, address, headers);
    }
    QVariant eval(web::Page &target, const QString &script)
    {
        QVariant result;
        bool done = false;
        target.runJavaScript(script, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 30000)) << "no script result";
        return result;
    }
    QVariant eval(const QString &script) { return eval(page, script); }
    // A request of the HTTP client for the source owner (empty: none), awaited.
    void fetch(const QString &address, const QString &owner = {})
    {
        std::atomic<bool> done{false};
        net::Request request;
        request.url = address.startsWith(u'/') ? server.url(address) : address;
        request.cookieOwner = owner;
        client.send(request, [&](const net::Response &) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    }
    std::string header(const std::string &key, const std::string &name)
    {
        std::lock_guard lock(m_mutex);
        auto it = seen.find(key);
        if (it == seen.end()) return "(no request)";
        auto h = it->second.find(name);
        return h == it->second.end() ? std::string() : h->second;
    }
    testsupport::LoopbackServer server;
    net::CookieJar jar;
    web::Profile profile{jar};
    net::HttpClient client{jar};
    web::Page page{profile};
    std::mutex m_mutex;
    std::map<std::string, httplib::Headers> seen;
};

} // namespace

TEST_F(WebPage, ThePageSendsItsOwnUserAgentAndTheLoadsHeaders)
{
    page.setUserAgent(QStringLiteral("QuorvelTest/1 \"quoted\""));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=1"), {{"X-Rule", "r1"}}));
    EXPECT_EQ(header("/echo?1", "User-Agent"), "QuorvelTest/1 \"quoted\"");
    EXPECT_EQ(header("/echo?1", "X-Rule"), "r1");
    EXPECT_EQ(eval(QStringLiteral("navigator.userAgent")).toString(),
              QStringLiteral("QuorvelTest/1 \"quoted\""));
    eval(QStringLiteral(
        "var x = new XMLHttpRequest(); x.open('GET', '/echo?n=2', false); x.send(); 1"));
    EXPECT_EQ(header("/echo?2", "User-Agent"), "QuorvelTest/1 \"quoted\"") << "sub-requests too";

    page.setUserAgent(QString());
    ASSERT_TRUE(load(QStringLiteral("/echo?n=3")));
    EXPECT_NE(header("/echo?3", "User-Agent"), "QuorvelTest/1 \"quoted\"");
    EXPECT_NE(eval(QStringLiteral("navigator.userAgent")).toString(),
              QStringLiteral("QuorvelTest/1 \"quoted\""));
}

TEST_F(WebPage, FilterAndContentRulesRefuseRequests)
{
    page.setContentRules(web::ContentRules::compile(QStringLiteral(R"([
        {"trigger":{"url-filter":".*","resource-type":["image","style-sheet"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"styled"},"action":{"type":"css-display-none","selector":".ad"}}
    ])")));
    QStringList asked;
    page.setRequestFilter([&](const QUrl &url) {
        asked.append(url.path());
        return !url.path().startsWith(QStringLiteral("/echo"));
    });
    ASSERT_TRUE(load(QStringLiteral("/styled.html")));
    EXPECT_EQ(server.hits("/style.css"), 0);
    EXPECT_EQ(server.hits("/cover.png"), 0);
    EXPECT_EQ(
        eval(QStringLiteral("getComputedStyle(document.querySelector('.ad')).display")).toString(),
        QStringLiteral("none"));
    EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.getElementById('text')).display"))
                  .toString(),
              QStringLiteral("block"));
    eval(QStringLiteral("try { var x = new XMLHttpRequest(); x.open('GET', '/echo?n=9', false); "
                        "x.send(); } catch (e) {} 1"));
    EXPECT_EQ(server.hits("/echo"), 0);
    EXPECT_TRUE(asked.contains(QStringLiteral("/styled.html"))) << "the document passes the filter";
    EXPECT_TRUE(asked.contains(QStringLiteral("/echo")));
}

TEST_F(WebPage, CookiesGoBothWaysBetweenPagesAndTheHttpClient)
{
    // Set by the HTTP client, sent by the page.
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set")));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=c1")));
    EXPECT_EQ(header("/echo?c1", "Cookie"), "fromHttp=h1");

    // Set by the page's script, sent by the HTTP client.
    eval(QStringLiteral("document.cookie = 'fromPage=p1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] {
        return jar.cookieHeader(server.url(QStringLiteral("/x"))).contains(u"fromPage=p1");
    }));
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/echo?n=c2")));
    EXPECT_EQ(header("/echo?c2", "Cookie"), "fromHttp=h1; fromPage=p1");

    // Deleted by the page, gone from the jar.
    eval(QStringLiteral(
        "document.cookie = 'fromPage=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] {
        return !jar.cookieHeader(server.url(QStringLiteral("/x"))).contains(u"fromPage");
    }));
}

// A cookie a page creates is the source's the page works for, when no page of another source
// (or of none) has requested its site; a cookie the jar hands the page comes back unchanged
// and stays with its owner, here none.
TEST_F(WebPage, CookiesAPageCreatesAreItsSourcesAlone)
{
    page.setCookieOwner(QStringLiteral("books"));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=o1")));
    eval(QStringLiteral("document.cookie = 'made=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.ownCookiesNamed("books", "made").isEmpty(); }));

    // The person's cookie, handed to the page at its next load: the engine reports it back
    // before the cookie the page sets after it.
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set?n=person")));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=o2")));
    EXPECT_EQ(header("/echo?o2", "Cookie"), "made=1; person=h1");
    eval(QStringLiteral("document.cookie = 'after=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.ownCookiesNamed("books", "after").isEmpty(); }));
    EXPECT_TRUE(jar.ownCookiesNamed("books", "person").isEmpty());

    // A page of another source on the same site: neither may have set what comes next.
    web::Page other(profile);
    other.setCookieOwner(QStringLiteral("other"));
    ASSERT_TRUE(load(other, QStringLiteral("/echo?n=o3")));
    eval(QStringLiteral("document.cookie = 'shared=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.cookiesNamed("shared").isEmpty(); }));
    EXPECT_TRUE(jar.ownCookiesNamed("books", "shared").isEmpty());
    EXPECT_TRUE(jar.ownCookiesNamed("other", "shared").isEmpty());
}
