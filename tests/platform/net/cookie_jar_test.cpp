#include "platform/net/cookie_jar.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using net::CookieJar;

namespace {

// The partition the single-partition cases work in.
const QString P = QStringLiteral("books");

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
    jar.storeFromReply(P, "http://www.example.com/books/list",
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
        EXPECT_EQ(jar.cookieHeader(P, c.url), QString::fromUtf8(c.expected)) << c.url;
}

// Name and value hold kMaxCookieBytes together at most, as browsers keep them.
TEST(CookieJar, ForeignDomainsPublicSuffixesControlCharactersAndLongCookiesAreRefused)
{
    CookieJar jar;
    const QString longest = "n=" + QString(CookieJar::kMaxCookieBytes - 1, u'v');
    const QString tooLong = "m=" + QString(CookieJar::kMaxCookieBytes, u'v');
    jar.storeFromReply(P, "http://www.example.com/",
                       {"a=1; Domain=other.com", "b=2; Domain=com", "c=3; Domain=co.uk",
                        "d=4; Domain=.example.com", "e=1\r2", QString("f\x01=1"), longest,
                        tooLong});
    QNetworkCookie injected("g", "1\r\nX-Evil: 1");
    injected.setDomain("www.example.com");
    QNetworkCookie imported("h", QByteArray(CookieJar::kMaxCookieBytes, 'v'));
    imported.setDomain("www.example.com");
    jar.importCookies(P, {injected, imported});
    EXPECT_EQ(names(jar.allCookies(P)), (QStringList{"d", "n"}));
}

TEST(CookieJar, ExpiryAndReplacementFollowNameDomainAndPath)
{
    CookieJar jar;
    jar.storeFromReply(P, "http://h.example.com/", {"s=old", "gone=1; Max-Age=-1", "t=1"});
    jar.storeFromReply(P, "http://h.example.com/", {"s=new"});
    EXPECT_EQ(jar.cookieHeader(P, "http://h.example.com/"), "s=new; t=1");
    jar.storeFromReply(P, "http://h.example.com/", {"t=x; Max-Age=0"});
    EXPECT_EQ(jar.cookieHeader(P, "http://h.example.com/"), "s=new");
    jar.storeFromReply(P, "http://h.example.com/", {"u=1; Expires=Wed, 01 Jan 2003 00:00:00 GMT"});
    EXPECT_TRUE(jar.cookiesNamed(P, "u").isEmpty());
}

TEST(CookieJar, LooksUpByNameOverEveryDomain)
{
    CookieJar jar;
    jar.storeFromReply(P, "http://a.example.com/", {"sid=first"});
    jar.storeFromReply(P, "http://b.example.net/", {"sid=second", "tok=9"});
    const auto values = [&](const char *name) {
        QStringList out;
        for (const QNetworkCookie &c : jar.cookiesNamed(P, name))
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
    jar.storeFromReply(P, "http://www.example.com/", {"h=1", "d=2; Domain=example.com"});
    jar.storeFromReply(P, "http://127.0.0.1:8080/", {"ip=3"});
    QStringList sites;
    for (const QNetworkCookie &c : jar.allCookies(P))
        sites.append(CookieJar::siteOf(c));
    EXPECT_EQ(sites, (QStringList{"example.com", "example.com", "127.0.0.1"}));
}

// What a partition's web engine profile starts from and writes back.
TEST(CookieJar, ImportAndRemovalCarryCookiesBetweenStores)
{
    CookieJar web;
    web.storeFromReply(P, "https://www.example.com/", {"w=1; Secure", "x=2; Domain=example.com"});
    CookieJar jar;
    jar.importCookies(P, web.allCookies(P));
    EXPECT_EQ(jar.cookieHeader(P, "https://m.example.com/"), "x=2");
    EXPECT_EQ(jar.cookieHeader(P, "https://www.example.com/"), "w=1; x=2");

    QNetworkCookie expired("x", "");
    expired.setDomain(".example.com");
    expired.setPath("/");
    expired.setExpirationDate(QDateTime::fromSecsSinceEpoch(1000));
    jar.importCookies(P, {expired});
    EXPECT_EQ(names(jar.allCookies(P)), QStringList{"w"});
    jar.removeCookie(P, web.cookiesNamed(P, "w").value(0));
    EXPECT_TRUE(jar.allCookies(P).isEmpty());
}

// Every cookie belongs to the partition whose request or web page received it. The same names on
// the same site in three partitions stay three cookies, each sent, read, replaced and deleted in
// its own partition only, whatever the order: a hostile source asking the victim's site, a
// sibling host planting a cookie for the parent domain, a request of no source (a cover) that
// the site answers with a renewed session, deletions and the victim's own renewal.
TEST(CookieJar, PartitionsNeverShareACookie)
{
    const QString victim = "victim", hostile = "hostile", none;
    CookieJar jar;
    QNetworkCookie page("sid", "PAGE-5");
    page.setDomain("www.site.example");
    page.setPath("/");
    QNetworkCookie victimsLang("lang", "zh");
    victimsLang.setDomain(".site.example");
    victimsLang.setPath("/");
    struct Step
    {
        enum { Reply, Import, Remove } kind;
        QString partition;
        QStringList fields;
        QNetworkCookie cookie = QNetworkCookie();
    };
    const QString site = "https://www.site.example/";
    const Step steps[] = {
        {Step::Reply, victim, {"sid=AUTH-1; Path=/; HttpOnly", "lang=zh; Domain=site.example"}},
        {Step::Reply, hostile, {"sid=ANON-2; Path=/"}},
        {Step::Reply, none, {"sid=COVER-3; Path=/"}},
        {Step::Reply, hostile, {"gone=1; Path=/"}},
        {Step::Reply, victim, {"gone=2; Path=/"}},
        {Step::Reply, hostile, {"sid=; Max-Age=0; Path=/", "gone=; Max-Age=0; Path=/"}},
        {Step::Reply, victim, {"sid=AUTH-4; Path=/; HttpOnly"}},
        {Step::Import, hostile, {}, page},
        {Step::Remove, hostile, {}, victimsLang},
    };
    for (const Step &s : steps) {
        if (s.kind == Step::Reply) jar.storeFromReply(s.partition, site, s.fields);
        if (s.kind == Step::Import) jar.importCookies(s.partition, {s.cookie});
        if (s.kind == Step::Remove) jar.removeCookie(s.partition, s.cookie);
    }
    // The sibling host sets the parent domain's cookie in the hostile partition.
    jar.storeFromReply(hostile, "https://evil.site.example/",
                       {"lang=xx; Domain=site.example; Path=/", "planted=1; Domain=site.example"});

    struct Read
    {
        QString partition;
        const char *header;  // sent to the site
        const char *sibling; // sent to the sibling host
        QStringList sids;    // cookiesNamed("sid")
    };
    const Read reads[] = {
        {victim, "sid=AUTH-4; lang=zh; gone=2", "lang=zh", {"AUTH-4"}},
        {hostile, "sid=PAGE-5; lang=xx; planted=1", "lang=xx; planted=1", {"PAGE-5"}},
        {none, "sid=COVER-3", "", {"COVER-3"}},
        {"stranger", "", "", {}},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(r.partition.toStdString());
        EXPECT_EQ(jar.cookieHeader(r.partition, site), r.header);
        EXPECT_EQ(jar.cookieHeader(r.partition, "https://evil.site.example/"), r.sibling);
        QStringList sids;
        for (const QNetworkCookie &c : jar.cookiesNamed(r.partition, "sid"))
            sids.append(QString::fromUtf8(c.value()));
        EXPECT_EQ(sids, r.sids);
        QStringList all;
        for (const QNetworkCookie &c : jar.allCookies(r.partition))
            all.append(QString::fromUtf8(c.name() + '=' + c.value()));
        EXPECT_EQ(all.join("; "), QString::fromUtf8(r.header)) << "every cookie is the site's";
    }

    // A source deleted takes its partition along, and nothing else.
    jar.removePartition(hostile);
    EXPECT_TRUE(jar.allCookies(hostile).isEmpty());
    EXPECT_EQ(jar.cookieHeader(victim, site), "sid=AUTH-4; lang=zh; gone=2");
    EXPECT_EQ(jar.cookieHeader(none, site), "sid=COVER-3");
}

TEST(CookieJar, PersistsLastingCookiesAndForgetsSessionOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    {
        CookieJar jar(path);
        jar.storeFromReply(
            P, "http://www.example.com/p/q",
            {"keep=1; Max-Age=3600", "session=2", "wide=3; Domain=example.com; Max-Age=3600"});
        ASSERT_TRUE(jar.save());
    }
    CookieJar again(path);
    EXPECT_EQ(names(again.allCookies(P)), (QStringList{"keep", "wide"}));
    EXPECT_EQ(again.cookieHeader(P, "http://www.example.com/p/"), "keep=1; wide=3");
    EXPECT_EQ(again.cookieHeader(P, "http://other.example.com/p/"), "wide=3")
        << "host-only survives the file";
}

// The file keeps each cookie's partition. The forms earlier versions wrote read whole: lines
// of a raw cookie only (before cookies had owners), and lines with an owner, whose owner
// becomes the partition; a line without one is of no source (the person logs in again).
TEST(CookieJar, TheFileKeepsPartitionsAndReadsItsOlderForms)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    const QByteArray tail = "; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=.example.com; path=/";
    const QString odd = QString::fromUtf8("书源 &x\n=1");
    const auto tag = [](const QString &owner) {
        return '&' + owner.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                             QByteArray::OmitTrailingEquals);
    };
    struct Line
    {
        QByteArray text;
        QString partition;
        const char *name;
    };
    const Line lines[] = {
        {"plain=1" + tail, "", "plain"},
        {tag("甲站") + " owned=2" + tail, "甲站", "owned"},
        {tag(odd) + " odd=3" + tail, odd, "odd"},
        // A line of no owner whose cookie's name starts with "&": written with an empty one.
        {tag("") + " &amp=4" + tail, "", "&amp"},
        // The same cookie in a file that knew no owners.
        {"&raw=5" + tail, "", "&raw"},
    };
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const Line &l : lines)
        f.write(l.text + '\n');
    f.close();

    const auto expectPartitions = [&](const CookieJar &jar) {
        for (const QString &partition : {QString(), QString("甲站"), odd}) {
            QStringList expected;
            for (const Line &l : lines)
                if (l.partition == partition) expected.append(l.name);
            EXPECT_EQ(names(jar.allCookies(partition)), expected) << partition.toStdString();
        }
    };
    {
        CookieJar jar(path);
        expectPartitions(jar);
        jar.storeFromReply(odd, "http://www.example.com/", {"passing=1"});
        ASSERT_TRUE(jar.save());
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = f.readAll().split('\n');
    f.close();
    ASSERT_EQ(written.size(), qsizetype(std::size(lines)) + 1);
    for (const QByteArray &line : written.first(written.size() - 1))
        EXPECT_TRUE(line.startsWith('&') && line.contains(' ')) << "every line names its partition";
    CookieJar again(path);
    expectPartitions(again);
}

TEST(CookieJar, AGarbledFileLoadsWhatItCanAndNeverCrashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02garbage\n=; ;;\nnodomain=1; expires=Fri, 01-Jan-2100 00:00:00 GMT\n"
            "&!!! bad=1\n& \n&YQ\n"
            "ok=1; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=.example.com; path=/\n");
    f.close();
    CookieJar jar(path);
    EXPECT_EQ(names(jar.allCookies({})), QStringList{"ok"});
}

// The caps hold at their real values within a partition, and a partition filling up pushes
// out nothing of another's, however many cookies it receives on the same host.
TEST(CookieJar, ADomainAndAPartitionAreCappedOldestFirst)
{
    CookieJar jar;
    const QString flooding = "flooding", victim = "victim";
    QStringList own;
    for (int i = 0; i < 10; ++i)
        own.append(QStringLiteral("v%1=%1").arg(i));
    jar.storeFromReply(victim, "http://flood.example.com/", own);
    const QString victimsHeader = jar.cookieHeader(victim, "http://flood.example.com/");

    // A reply flooding one host: only the newest 50 stay, and requests still see them in the
    // order they were set.
    QStringList flood;
    for (int i = 0; i < 4000; ++i)
        flood.append(QStringLiteral("c%1=%1").arg(i));
    jar.storeFromReply(flooding, "http://flood.example.com/", flood);
    const QList<QNetworkCookie> kept = jar.cookiesForUrl(flooding, "http://flood.example.com/");
    ASSERT_EQ(kept.size(), CookieJar::kPerDomain);
    EXPECT_EQ(kept.first().name(), "c3950");
    EXPECT_EQ(kept.last().name(), "c3999");

    // Many hosts: the partition keeps its newest 3,000 cookies over every domain.
    for (int h = 0; h < 200; ++h) {
        QStringList some;
        for (int i = 0; i < 20; ++i)
            some.append(QStringLiteral("k%1=%2").arg(i).arg(h));
        jar.storeFromReply(flooding, QStringLiteral("http://h%1.example.org/").arg(h), some);
    }
    EXPECT_EQ(jar.allCookies(flooding).size(), CookieJar::kPerPartition);
    EXPECT_TRUE(jar.cookiesForUrl(flooding, "http://flood.example.com/").isEmpty());
    EXPECT_TRUE(jar.cookiesForUrl(flooding, "http://h49.example.org/").isEmpty());
    EXPECT_EQ(jar.cookiesForUrl(flooding, "http://h50.example.org/").size(), 20);
    EXPECT_EQ(jar.cookieHeader(flooding, "http://h199.example.org/").left(11), "k0=199; k1=");

    EXPECT_EQ(names(jar.allCookies(victim)).size(), 10);
    EXPECT_EQ(jar.cookieHeader(victim, "http://flood.example.com/"), victimsHeader);
}
