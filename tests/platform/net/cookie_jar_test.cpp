#include "platform/net/cookie_jar.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using net::CookieJar;

namespace {

QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList out;
    for (const QNetworkCookie &c : cookies)
        out.append(QString::fromUtf8(c.name()));
    return out;
}

} // namespace

TEST(CookieJar, DomainsPathsAndSchemesDecideWhichRequestsCarryACookie)
{
    CookieJar jar;
    jar.storeFromReply("http://www.example.com/books/list",
                       {"host=1; Path=/", "dom=2; Domain=example.com; Path=/",
                        "deep=3; Path=/books/vip", "sec=4; Secure; Path=/", "dir=5"});
    struct Case
    {
        const char *url;
        const char *expected;
    };
    const Case cases[] = {
        {"http://www.example.com/books/vip/1", "deep=3; dir=5; host=1; dom=2"},
        {"http://www.example.com/", "host=1; dom=2"},
        {"http://www.example.com/booksX", "host=1; dom=2"},
        {"http://img.example.com/books/a", "dom=2"},
        {"https://www.example.com/books/x", "dir=5; host=1; dom=2; sec=4"},
        {"http://example.org/books/", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jar.cookieHeader(c.url), QString::fromUtf8(c.expected)) << c.url;
}

TEST(CookieJar, ForeignDomainsPublicSuffixesAndControlCharactersAreRefused)
{
    CookieJar jar;
    jar.storeFromReply("http://www.example.com/",
                       {"a=1; Domain=other.com", "b=2; Domain=com", "c=3; Domain=co.uk",
                        "d=4; Domain=.example.com", "e=1\r2", QString("f\x01=1")});
    QNetworkCookie injected("g", "1\r\nX-Evil: 1");
    injected.setDomain("www.example.com");
    jar.importCookies({injected});
    EXPECT_EQ(names(jar.allCookies()), QStringList{"d"});
}

TEST(CookieJar, ExpiryAndReplacementFollowNameDomainAndPath)
{
    CookieJar jar;
    jar.storeFromReply("http://h.example.com/", {"s=old", "gone=1; Max-Age=-1", "t=1"});
    jar.storeFromReply("http://h.example.com/", {"s=new"});
    EXPECT_EQ(jar.cookieHeader("http://h.example.com/"), "s=new; t=1");
    jar.storeFromReply("http://h.example.com/", {"t=x; Max-Age=0"});
    EXPECT_EQ(jar.cookieHeader("http://h.example.com/"), "s=new");
    jar.storeFromReply("http://h.example.com/", {"u=1; Expires=Wed, 01 Jan 2003 00:00:00 GMT"});
    EXPECT_TRUE(jar.cookiesNamed("u").isEmpty());
}

TEST(CookieJar, LooksUpByNameOverEveryDomain)
{
    CookieJar jar;
    jar.storeFromReply("http://a.example.com/", {"sid=first"});
    jar.storeFromReply("http://b.example.net/", {"sid=second", "tok=9"});
    const auto values = [&](const char *name) {
        QStringList out;
        for (const QNetworkCookie &c : jar.cookiesNamed(name))
            out.append(c.domain() + u'=' + QString::fromUtf8(c.value()));
        return out;
    };
    EXPECT_EQ(values("tok"), QStringList{"b.example.net=9"});
    EXPECT_EQ(values("sid"), (QStringList{"a.example.com=first", "b.example.net=second"}));
    EXPECT_TRUE(values("none").isEmpty());
}

// Which hosts share cookies as one site: the registrable domain, by the public-suffix list.
TEST(CookieJar, SitesAreRegistrableDomains)
{
    struct Case
    {
        const char *host;
        const char *site;
    };
    const Case cases[] = {
        {"www.example.com", "example.com"},
        {"a.b.Example.COM", "example.com"},
        {".example.com", "example.com"}, // a domain cookie's domain
        {"example.com.", "example.com"},
        {"shop.example.co.uk", "example.co.uk"},
        {"a.github.io", "a.github.io"}, // under a public suffix each name is a site
        {"x.a.github.io", "a.github.io"},
        {"github.io", "github.io"},
        {"co.uk", "co.uk"},
        {"a.example.test", "example.test"}, // a name the list lacks is a public suffix too
        {"localhost", "localhost"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"[::1]", "::1"},
        {"书.例子.中国", "xn--fsqu00a.xn--fiqs8s"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CookieJar::siteOf(QString::fromUtf8(c.host)), QString::fromUtf8(c.site))
            << c.host;

    // A cookie's site is that of its domain, host-only or not.
    CookieJar jar;
    jar.storeFromReply("http://www.example.com/", {"h=1", "d=2; Domain=example.com"});
    jar.storeFromReply("http://127.0.0.1:8080/", {"ip=3"});
    QStringList sites;
    for (const QNetworkCookie &c : jar.allCookies())
        sites.append(CookieJar::siteOf(c));
    EXPECT_EQ(sites, (QStringList{"example.com", "example.com", "127.0.0.1"}));
}

TEST(CookieJar, ImportAndExportCarryCookiesBetweenStores)
{
    CookieJar web;
    web.storeFromReply("https://www.example.com/", {"w=1; Secure", "x=2; Domain=example.com"});
    CookieJar jar;
    jar.importCookies(web.allCookies());
    EXPECT_EQ(jar.cookieHeader("https://m.example.com/"), "x=2");
    EXPECT_EQ(jar.cookieHeader("https://www.example.com/"), "w=1; x=2");

    QNetworkCookie expired("x", "");
    expired.setDomain(".example.com");
    expired.setPath("/");
    expired.setExpirationDate(QDateTime::fromSecsSinceEpoch(1000));
    jar.importCookies({expired});
    EXPECT_EQ(names(jar.allCookies()), QStringList{"w"});
}

TEST(CookieJar, PersistsLastingCookiesAndForgetsSessionOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    {
        CookieJar jar(path);
        jar.storeFromReply(
            "http://www.example.com/p/q",
            {"keep=1; Max-Age=3600", "session=2", "wide=3; Domain=example.com; Max-Age=3600"});
        ASSERT_TRUE(jar.save());
    }
    CookieJar again(path);
    EXPECT_EQ(names(again.allCookies()), (QStringList{"keep", "wide"}));
    EXPECT_EQ(again.cookieHeader("http://www.example.com/p/"), "keep=1; wide=3");
    EXPECT_EQ(again.cookieHeader("http://other.example.com/p/"), "wide=3")
        << "host-only survives the file";
}

// A cookie's owner is the source whose reply (or web page) set the value it holds, and the file
// keeps it. The same value set again hands nothing over, to anyone: a site sending its session
// back, the web engine reporting back a cookie it was handed. A file of an earlier version
// (lines without owners) reads whole, its cookies owned by none; such a cookie stays without
// an owner when a reply sends its value back and becomes a source's when its reply sets a new
// one. A value no source set (the person's own browsing) is no source's.
TEST(CookieJar, AnOwnerIsTheSourceThatSetTheValueAndTheFileKeepsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char *name : {"old", "oldNew", "web", "webNew"})
        f.write(QByteArray(name) +
                "=1; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=.example.com; path=/\n");
    f.close();
    const QString url = "http://www.example.com/";
    const QString odd = QString::fromUtf8("书源 &x\n=1");
    // One setting of a cookie: by a reply made for owner, or by owner's page in the web engine.
    struct Set
    {
        QString owner;
        const char *value;
        bool page = false;
    };
    struct Case
    {
        const char *name;
        std::vector<Set> sets;
        QString owner; // after a restart
    };
    const Case cases[] = {
        {"old", {{"a", "1"}}, ""},
        {"oldNew", {{"a", "2"}, {"b", "2"}}, "a"},
        {"web", {{"a", "1", true}}, ""},
        {"webNew", {{"b", "2", true}}, "b"},
        {"resent", {{"a", "ANON-1"}, {"b", "ANON-1"}}, "a"},
        {"renewed", {{"a", "ANON-1"}, {"b", "AUTH-2"}}, "b"},
        {"renewedBack", {{"a", "ANON-1"}, {"b", "AUTH-2"}, {"a", "AUTH-2"}}, "b"},
        {"byPage", {{"a", "1"}, {"b", "2", true}, {"a", "2", true}}, "b"},
        {"browsed", {{"a", "1"}, {"", "2"}}, ""},
        {"browsedPage", {{"a", "1"}, {"", "2", true}}, ""},
        {"own", {{odd, "1"}}, odd},
        // A line of no owner that starts as an owner's line would.
        {"&amp", {{"", "1"}}, ""},
    };
    {
        CookieJar jar(path);
        ASSERT_EQ(names(jar.allCookies()), (QStringList{"old", "oldNew", "web", "webNew"}));
        EXPECT_TRUE(jar.ownCookiesNamed("a", "old").isEmpty());
        for (const Case &c : cases) {
            for (const Set &set : c.sets) {
                if (!set.page) {
                    jar.storeFromReply(url,
                                       {QStringLiteral("%1=%2; Domain=example.com; Max-Age=3600")
                                            .arg(c.name, set.value)},
                                       set.owner);
                    continue;
                }
                QList<QNetworkCookie> held = jar.cookiesNamed(c.name);
                ASSERT_EQ(held.size(), 1) << c.name;
                held.first().setValue(set.value);
                jar.importCookies(held, set.owner);
            }
        }
        ASSERT_TRUE(jar.save());
    }
    CookieJar again(path);
    for (const Case &c : cases) {
        QString owner = "none";
        for (const QString &candidate : {QString("a"), QString("b"), odd})
            if (!again.ownCookiesNamed(candidate, c.name).isEmpty()) owner = candidate;
        EXPECT_EQ(owner.toStdString(), (c.owner.isEmpty() ? "none" : c.owner).toStdString())
            << c.name;
    }
    EXPECT_EQ(again.cookiesForUrl(url).size(), qsizetype(std::size(cases)))
        << "every request carries its site's cookies, whoever owns them";
    EXPECT_EQ(names(again.ownCookiesForUrl(odd, url)), QStringList{"own"});
}

TEST(CookieJar, AGarbledFileLoadsWhatItCanAndNeverCrashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02garbage\n=; ;;\nnodomain=1; expires=Fri, 01-Jan-2100 00:00:00 GMT\n"
            "ok=1; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=.example.com; path=/\n");
    f.close();
    CookieJar jar(path);
    EXPECT_EQ(names(jar.allCookies()), QStringList{"ok"});
}

TEST(CookieJar, ADomainAndTheWholeStoreAreCappedOldestFirst)
{
    CookieJar jar;
    // A reply flooding one host: only the newest 50 stay, and requests still see them in the
    // order they were set.
    QStringList flood;
    for (int i = 0; i < 4000; ++i)
        flood.append(QStringLiteral("c%1=%1").arg(i));
    jar.storeFromReply("http://flood.example.com/", flood);
    const QList<QNetworkCookie> kept = jar.cookiesForUrl("http://flood.example.com/");
    ASSERT_EQ(kept.size(), 50);
    EXPECT_EQ(kept.first().name(), "c3950");
    EXPECT_EQ(kept.last().name(), "c3999");

    // Many hosts: the store keeps the newest 3,000 cookies over every domain.
    for (int h = 0; h < 200; ++h) {
        QStringList some;
        for (int i = 0; i < 20; ++i)
            some.append(QStringLiteral("k%1=%2").arg(i).arg(h));
        jar.storeFromReply(QStringLiteral("http://h%1.example.org/").arg(h), some);
    }
    EXPECT_EQ(jar.allCookies().size(), 3000);
    EXPECT_TRUE(jar.cookiesForUrl("http://flood.example.com/").isEmpty());
    EXPECT_TRUE(jar.cookiesForUrl("http://h49.example.org/").isEmpty());
    EXPECT_EQ(jar.cookiesForUrl("http://h50.example.org/").size(), 20);
    EXPECT_EQ(jar.cookieHeader("http://h199.example.org/").left(11), "k0=199; k1=");
}
