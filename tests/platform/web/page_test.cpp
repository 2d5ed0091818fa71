// Hidden pages on the real web engine against the loopback site: requests refused by the
// filter and by content rules, the page's own user agent, and cookies shared with the HTTP
// client both ways within a partition and never across. Each case has a cookie jar of its
// own, with its own web profiles and HTTP client over it, so no cookie of one case reaches
// the next.

#include "platform/net/http_client.h"
#include "platform/web/page.h"
#include "platform/web/profile.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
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
            // The site renews the session it was sent.
            if (req.has_param("renew"))
                res.set_header("Set-Cookie", "open=" + req.get_param_value("renew") + "; Path=/");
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
    // for the load's end; answers whether it loaded. meanwhile runs as soon as the load is
    // asked for, before the engine's answers come back.
    bool load(web::Page &target, const QString &address, const web::Page::Headers &headers = {},
              const std::function<void()> &meanwhile = {})
    {
        bool done = false, ok = false;
        auto c = QObject::connect(&target, &web::Page::loadFinished, [&](bool o, const QUrl &) {
            done = true;
            ok = o;
        });
        target.load(QUrl(address.startsWith(u'/') ? server.url(address) : address), headers);
        if (meanwhile) meanwhile();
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
    // Sets a cookie from the page's script and waits until the page's partition of the jar
    // has it: the engine reports cookies in order, so every report before it has reached the
    // jar too.
    void settleCookies(web::Page &target, const QString &marker)
    {
        eval(target, QStringLiteral("document.cookie = '%1=1; path=/'; 1").arg(marker));
        ASSERT_TRUE(waitUntil([&] {
            return !jar.cookiesNamed(target.partition(), marker).isEmpty();
        })) << "the engine never reported "
            << marker.toStdString();
    }
    // A request of the HTTP client in the partition (a source; empty: none), awaited.
    void fetch(const QString &address, const QString &partition = {})
    {
        std::atomic<bool> done{false};
        net::Request request;
        request.url = address.startsWith(u'/') ? server.url(address) : address;
        request.partition = partition;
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
    // The cookies of the page's document, as its scripts read them, in order ("a=1; b=2").
    std::string documentCookies(web::Page &target)
    {
        return eval(target, QStringLiteral("document.cookie")).toString().toStdString();
    }
    // The values of the partition's cookies of that name, in order ("A, B").
    std::string jarValues(const QString &partition, const QString &name)
    {
        QStringList values;
        for (const QNetworkCookie &c : jar.cookiesNamed(partition, name))
            values.append(QString::fromUtf8(c.value()));
        return values.join(QStringLiteral(", ")).toStdString();
    }

    std::mutex m_mutex;
    std::map<std::string, httplib::Headers> seen;
    testsupport::LoopbackServer server;
    net::CookieJar jar;
    net::HttpClient client{jar};
    // A page of no source.
    web::Page page{jar, QString()};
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

    // Set again by the HTTP client while the page is open: the page's next load sends the new
    // value (the engine orders cookies by when it took them).
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set?v=h2")));
    ASSERT_TRUE(load(QStringLiteral("/echo?n=c3")));
    EXPECT_EQ(cookieValues("/echo?c3", QStringLiteral("fromHttp")), "h2");
    EXPECT_EQ(cookieValues("/echo?c3", QStringLiteral("fromPage")), "p1");

    // Set again while the engine takes the value before it: what the engine reports of the
    // value it was handed leaves the newer one in the jar, and the next load sends that.
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set?v=h3")));
    ASSERT_TRUE(load(page, QStringLiteral("/echo?n=c4"), {}, [&] {
        jar.storeFromReply({}, server.url(QStringLiteral("/set")), {"fromHttp=h4; Path=/"});
    }));
    ASSERT_NO_FATAL_FAILURE(settleCookies(page, QStringLiteral("mark")));
    EXPECT_EQ(jarValues({}, QStringLiteral("fromHttp")), "h4");
    ASSERT_TRUE(load(QStringLiteral("/echo?n=c5")));
    EXPECT_EQ(cookieValues("/echo?c5", QStringLiteral("fromHttp")), "h4");

    // Deleted by the page, gone from the jar.
    eval(QStringLiteral(
        "document.cookie = 'fromPage=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/'; 1"));
    ASSERT_TRUE(waitUntil([&] {
        return !jar.cookieHeader({}, server.url(QStringLiteral("/x"))).contains(u"fromPage");
    }));
}

// A victim source logged in to the site (one session its scripts may read, one they may not),
// and the person's own cookie of no source there too. Each source's page, and the app's own
// page, sends and reads its own partition's cookies only: the site never receives the
// victim's sessions from another partition's page, whichever pages are open beside it.
TEST_F(WebPage, APageSendsAndReadsItsOwnPartitionsCookiesOnly)
{
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/login"), QStringLiteral("victim")));
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/set?n=person&v=P")));
    web::Page hostile(jar, QStringLiteral("hostile"));
    web::Page victim(jar, QStringLiteral("victim"));
    const struct
    {
        const char *what;
        web::Page *page;
        const char *sent;
        const char *read;
    } loads[] = {
        {"hostile", &hostile, "", ""},
        {"victim, beside the hostile page", &victim, "open=A; locked=B", "open=A"},
        {"no source", &page, "person=P", "person=P"},
        {"hostile, after both", &hostile, "", ""},
    };
    int n = 0;
    for (const auto &l : loads) {
        SCOPED_TRACE(l.what);
        const std::string key = "/echo?" + std::to_string(++n);
        ASSERT_TRUE(load(*l.page, QStringLiteral("/echo?n=%1").arg(n)));
        EXPECT_EQ(header(key, "Cookie"), l.sent);
        EXPECT_EQ(documentCookies(*l.page), l.read);
    }
    EXPECT_EQ(jarValues(QStringLiteral("victim"), QStringLiteral("open")), "A");
    EXPECT_EQ(jarValues(QStringLiteral("hostile"), QStringLiteral("open")), "");
}

// What a page of a source receives is its source's: set by its script or by the site's reply
// to it (a session renewed), it goes out with that source's HTTP requests and its later pages,
// and not with another source's, whose own session stays as it was.
TEST_F(WebPage, CookiesAPageReceivesAreItsPartitionsAlone)
{
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/login"), QStringLiteral("victim")));
    {
        web::Page hostile(jar, QStringLiteral("hostile"));
        ASSERT_TRUE(load(hostile, QStringLiteral("/echo?n=h1&renew=HOSTILE")));
        eval(hostile, QStringLiteral("document.cookie = 'planted=1; path=/'; 1"));
        ASSERT_TRUE(waitUntil([&] {
            return jarValues(QStringLiteral("hostile"), QStringLiteral("planted")) == "1" &&
                   jarValues(QStringLiteral("hostile"), QStringLiteral("open")) == "HOSTILE";
        }));
    }
    EXPECT_EQ(jarValues(QStringLiteral("victim"), QStringLiteral("open")), "A");
    EXPECT_EQ(jarValues(QStringLiteral("victim"), QStringLiteral("planted")), "");

    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/echo?n=hostile"), QStringLiteral("hostile")));
    EXPECT_EQ(header("/echo?hostile", "Cookie"), "open=HOSTILE; planted=1");
    ASSERT_NO_FATAL_FAILURE(fetch(QStringLiteral("/echo?n=victim"), QStringLiteral("victim")));
    EXPECT_EQ(header("/echo?victim", "Cookie"), "open=A; locked=B");

    // The hostile source's next page starts from its partition, as it was left.
    web::Page again(jar, QStringLiteral("hostile"));
    ASSERT_TRUE(load(again, QStringLiteral("/echo?n=h2")));
    EXPECT_EQ(header("/echo?h2", "Cookie"), "open=HOSTILE; planted=1");
}

// The victim source logged in through its own page, which stays open on its site. A hostile
// source's page that goes there, by its load or by its document's own navigation, carries none
// of the victim's cookies, and its script there reads none.
TEST_F(WebPage, APageGoingToAnotherSourcesSiteCarriesNoneOfItsCookies)
{
    const QString victimSite = QStringLiteral("http://v.localhost:%1").arg(server.port());
    web::Page victim(jar, QStringLiteral("victim"));
    ASSERT_TRUE(load(victim, victimSite + QStringLiteral("/login")));
    ASSERT_TRUE(waitUntil(
        [&] { return jarValues(QStringLiteral("victim"), QStringLiteral("locked")) == "B"; }));
    const struct
    {
        const char *what;
        // Run in the hostile page on its own site; empty: the page loads the address itself.
        const char *script;
    } roads[] = {
        {"its load", ""},
        {"its document's navigation", "location.href = %1; 1"},
    };
    int n = 0;
    for (const auto &r : roads) {
        SCOPED_TRACE(r.what);
        const std::string key = "/echo?v" + std::to_string(++n);
        const QString address = victimSite + QStringLiteral("/echo?n=v%1").arg(n);
        web::Page hostile(jar, QStringLiteral("hostile"));
        if (*r.script) {
            ASSERT_TRUE(load(hostile, QStringLiteral("/echo?n=start%1").arg(n)));
            bool arrived = false;
            auto c = QObject::connect(&hostile, &web::Page::loadFinished,
                                      [&](bool, const QUrl &) { arrived = true; });
            hostile.runJavaScript(QString::fromUtf8(r.script).arg(web::Profile::literal(address)));
            ASSERT_TRUE(waitUntil([&] { return arrived; }, 30000));
            QObject::disconnect(c);
        } else {
            ASSERT_TRUE(load(hostile, address));
        }
        EXPECT_EQ(header(key, "Cookie"), "");
        EXPECT_EQ(documentCookies(hostile), "");
    }
    EXPECT_EQ(jarValues(QStringLiteral("victim"), QStringLiteral("open")), "A");
}

// The engine keeps a host-only cookie as the jar gave it: the site's requests carry one
// session, from the page and from the HTTP client, before and after the source logs in again.
TEST_F(WebPage, AHostOnlyCookieStaysOneCookieAfterAPageLoadsItsSite)
{
    // A name under a registrable domain: a host-only cookie differs from a domain one there
    // (for an IP address the engine makes no domain cookies).
    const QString site = QStringLiteral("http://v.localhost:%1").arg(server.port());
    const QString books = QStringLiteral("books");
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/set?n=sid&v=A"), books));
    web::Page own(jar, books);
    ASSERT_TRUE(load(own, site + QStringLiteral("/echo?n=p1")));
    EXPECT_EQ(cookieValues("/echo?p1", QStringLiteral("sid")), "A");
    ASSERT_NO_FATAL_FAILURE(settleCookies(own, QStringLiteral("mark1")));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c1"), books));
    EXPECT_EQ(cookieValues("/echo?c1", QStringLiteral("sid")), "A");

    // Logged in again: the new session replaces the old one wherever it is sent.
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/set?n=sid&v=NEW"), books));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c2"), books));
    EXPECT_EQ(cookieValues("/echo?c2", QStringLiteral("sid")), "NEW");
    ASSERT_TRUE(load(own, site + QStringLiteral("/echo?n=p2")));
    EXPECT_EQ(cookieValues("/echo?p2", QStringLiteral("sid")), "NEW");
    ASSERT_NO_FATAL_FAILURE(settleCookies(own, QStringLiteral("mark2")));
    ASSERT_NO_FATAL_FAILURE(fetch(site + QStringLiteral("/echo?n=c3"), books));
    EXPECT_EQ(cookieValues("/echo?c3", QStringLiteral("sid")), "NEW");
    EXPECT_EQ(jarValues(books, QStringLiteral("sid")), "NEW");
}
