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
            // The site refreshes the readable session it was sent.
            if (req.has_param("again")) res.set_header("Set-Cookie", "open=A; Path=/");
            res.set_content("<html><body>echo</body></html>", "text/html");
        });
        // Sets the cookie n (default "fromHttp") to v (default "h1").
        server.server().Get("/set", [](const httplib::Request &req, httplib::Response &res) {
            const std::string name = req.has_param("n") ? req.get_param_value("n") : "fromHttp";
            const std::string value = req.has_param("v") ? req.get_param_value("v") : "h1";
            res.set_header("Set-Cookie", name + "=" + value + "; Path=/");
            res.set_content("set", "text/plain");
        });
        // A login that sets one session scripts may read and one they may not.
        server.server().Get("/login", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", "open=A; Path=/");
            res.set_header("Set-Cookie", "locked=B; Path=/; HttpOnly");
            res.set_content("in", "text/plain");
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
    // Sets a cookie from the page's script and waits until the jar has it: the engine reports
    // cookies in order, so every report before it has reached the jar too.
    void settleCookies(web::Page &target, const QString &marker)
    {
        eval(target, QStringLiteral("document.cookie = '%1=1; path=/'; 1").arg(marker));
        ASSERT_TRUE(waitUntil([&] {
            return !jar.cookiesNamed(target.cookieOwner(), marker).isEmpty();
        })) << "the engine never reported "
            << marker.toStdString();
    }
    // A request of the HTTP client for the source owner (empty: none), awaited.
    void fetch(const QString &address, const QString &owner = {})
    {
        std::atomic<bool> done{false};
        net::Request request;
        request.url = address.startsWith(u'/') ? server.url(address) : address;
        request.partition = owner;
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
    // The values the request's Cookie field gave the name, in order ("A, B").
    std::string cookieValues(const std::string &key, const QString &name)
    {
        QStringList values;
        const QString field = QString::fromStdString(header(key, "Cookie"));
        for (const QString &pair : field.split(QStringLiteral("; "))) {
            if (pair.startsWith(name + u'=')) values.append(pair.mid(name.size() + 1));
        }
        return values.join(QStringLiteral(", ")).toStdString();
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
        return jar.cookieHeader({}, server.url(QStringLiteral("/x"))).contains(u"fromPage=p1");
    }));
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/echo?n=c2")));
    EXPECT_EQ(header("/echo?c2", "Cookie"), "fromHttp=h1; fromPage=p1");

    // Deleted by the page, gone from the jar.
    eval(QStringLiteral(
        "document.cookie = 'fromPage=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] {
        return !jar.cookieHeader({}, server.url(QStringLiteral("/x"))).contains(u"fromPage");
    }));
}

// A cookie a page creates is the source's the page works for, when no page of another source
// (or of none) has requested its site; a cookie of requests of no source is not handed to it.
TEST_F(WebPage, CookiesAPageCreatesAreItsSourcesAlone)
{
    page.setCookieOwner(QStringLiteral("books"));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=o1")));
    eval(QStringLiteral("document.cookie = 'made=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.cookiesNamed("books", "made").isEmpty(); }));

    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set?n=person")));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=o2")));
    EXPECT_EQ(header("/echo?o2", "Cookie"), "made=1");
    eval(QStringLiteral("document.cookie = 'after=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.cookiesNamed("books", "after").isEmpty(); }));
    EXPECT_TRUE(jar.cookiesNamed("books", "person").isEmpty());

    // A page of another source on the same site: neither may have set what comes next.
    web::Page other(profile);
    other.setCookieOwner(QStringLiteral("other"));
    ASSERT_TRUE(load(other, QStringLiteral("/echo?n=o3")));
    eval(QStringLiteral("document.cookie = 'shared=1; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] { return !jar.cookiesNamed({}, "shared").isEmpty(); }));
    EXPECT_TRUE(jar.cookiesNamed("books", "shared").isEmpty());
    EXPECT_TRUE(jar.cookiesNamed("other", "shared").isEmpty());
}

// The engine hands back a host-only cookie as the jar gave it: the site's requests carry one
// session, from the page and from the HTTP client, before and after the person logs in again.
TEST_F(WebPage, AHostOnlyCookieStaysOneCookieAfterAPageLoadsItsSite)
{
    // A name under a registrable domain: a host-only cookie differs from a domain one there
    // (for an IP address the engine makes no domain cookies).
    const QString site = QStringLiteral("http://v.localhost:%1").arg(server.port());
    ASSERT_NO_FATAL_FAILURE(
        fetch(site + QStringLiteral("/set?n=sid&v=A"), QStringLiteral("books")));
    page.setCookieOwner(QStringLiteral("books"));
    ASSERT_TRUE(load(site + QStringLiteral("/echo?n=p1")));
    EXPECT_EQ(cookieValues("/echo?p1", QStringLiteral("sid")), "A");
    ASSERT_NO_FATAL_FAILURE(settleCookies(page, QStringLiteral("mark1")));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c1"), QStringLiteral("books")));
    EXPECT_EQ(cookieValues("/echo?c1", QStringLiteral("sid")), "A");

    // Logged in again: the new session replaces the old one wherever it is sent.
    ASSERT_NO_FATAL_FAILURE(
        fetch(site + QStringLiteral("/set?n=sid&v=NEW"), QStringLiteral("books")));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c2"), QStringLiteral("books")));
    EXPECT_EQ(cookieValues("/echo?c2", QStringLiteral("sid")), "NEW");
    ASSERT_TRUE(load(site + QStringLiteral("/echo?n=p2")));
    EXPECT_EQ(cookieValues("/echo?p2", QStringLiteral("sid")), "NEW");
    ASSERT_NO_FATAL_FAILURE(settleCookies(page, QStringLiteral("mark2")));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c3"), QStringLiteral("books")));
    EXPECT_EQ(cookieValues("/echo?c3", QStringLiteral("sid")), "NEW");
    EXPECT_EQ(jar.cookiesNamed(QStringLiteral("books"), QStringLiteral("sid")).size(), 1);
}
