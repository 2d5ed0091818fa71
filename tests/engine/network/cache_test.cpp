// The reply cache by policy, against a server that counts its hits; time on a manual clock.

#include "network_fixture.h"
#include "engine/network/ReplyCacheLedger.h"
#include "storage/cache/LCDiskCacheManager.h"

#include <QDir>
#include <QFileInfo>

using namespace nettest;

namespace {

// Tells store from network by counting: if server.totalHits() does not move after a query, no
// request reached the server. The flags in the delivered userInfo then say how the copy was used.
class ReplyCache : public NetworkTest
{
protected:
    ReplyCache() : NetworkTest(QStringLiteral("cache"))
    {
        // Copies live 600 seconds, so the tests advance the clock by 601 to be just past expiry.
        engine->cacheTime = 600;
        // The handler looks at failing on each request, so one test can first store a good reply
        // and then make the same address answer 500.
        server.server().Get(
            "/flaky.json", [this](const httplib::Request &, httplib::Response &res) {
                if (failing)
                    res.status = 500;
                else
                    res.set_content(R"({"list": [{"bookName": "flaky"}]})", "application/json");
            });
    }

    // One query of the single-page list under a policy.
    Delivery query(int policy, const QString &path = QStringLiteral("/list.json"),
                   const Dict &extra = Dict())
    {
        Dict info{{"cachePolicy", policy}};
        info.merge(extra);
        const Delivery d = run(jsonPages(path), info);
        // The accepted pages are written in the background; the next query must find them.
        fnd::dispatch::waitForGlobal();
        return d;
    }
    // In dir, else in the folder of the queries' source (none).
    static bool stored(const Value &key, const QString &dir = QString())
    {
        // An entry that exists comes back as a dictionary and a missing one as nil, so the type
        // check is the existence test.
        return LCDiskCacheManager::sharedInstance()
            .getInfo(key.toString(), false, dir.isEmpty() ? noSource() : dir, 0)
            .isDict();
    }
    static QString noSource() { return LPNetWork1::replyCacheDirOfSource(QString()); }

    // Declared before scopedClock, which takes its address, and therefore destroyed after it.
    // Swapping the two would leave the scoped clock pointing at a dead object.
    fnd::ManualClock clock;
    fnd::ScopedClock scopedClock{&clock};
    // Atomic because the test thread writes it while the server's handler reads it on another
    // thread.
    std::atomic<bool> failing{false};
};

} // namespace

// The hit count goes 1, 1, 2: the first query fetches, the second finds the copy fresh, and the
// third comes 601 seconds later and fetches again.
TEST_F(ReplyCache, PolicyZeroUsesAFreshCopyAndFetchesAnExpiredOne)
{
    ASSERT_TRUE(start());
    // A folder of its own, passed as cacheDirPath, lets the test look for the stored file on disk,
    // where its name is the cache key.
    const QString dir =
        QDir::tempPath() + QStringLiteral("/quorvel-book-folder-") + QString::number(clock.now());
    const Dict inBookFolder{{"cacheDirPath", dir}};
    const Delivery first = query(0, "/list.json", inBookFolder);
    EXPECT_EQ(server.totalHits(), 1);
    // A fetched reply has no fromCache entry at all, rather than a false one, so callers must test
    // for presence.
    EXPECT_FALSE(first.userInfo.contains("fromCache"));
    ASSERT_EQ(first.userInfo["cacheKeys"].array().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir + u'/' + first.userInfo["cacheKey"].toString()));

    const Delivery second = query(0, "/list.json", inBookFolder);
    EXPECT_EQ(server.totalHits(), 1);
    EXPECT_EQ(second.userInfo["fromCache"], Value(true));
    EXPECT_FALSE(second.userInfo.contains("expireCache"));
    EXPECT_EQ(second.response, first.response);
    // A reply from the store still reports the address it was first fetched from, so code that
    // depends on responseUrl works the same for both.
    EXPECT_EQ(second.userInfo["parserParams"]["responseUrl"], Value(server.url("/list.json")));

    clock.advance(601);
    const Delivery third = query(0, "/list.json", inBookFolder);
    EXPECT_EQ(server.totalHits(), 2);
    EXPECT_FALSE(third.userInfo.contains("fromCache"));
    QDir(dir).removeRecursively();
}

// The second hit shows that the fetch was tried before the old copy was used. The caller sees a
// success with fromCache set, not the server's 500.
TEST_F(ReplyCache, PolicyZeroFallsBackOnAnExpiredCopyWhenTheFetchFails)
{
    ASSERT_TRUE(start());
    query(0, "/flaky.json");
    clock.advance(601);
    failing = true;
    const Delivery d = query(0, "/flaky.json");
    EXPECT_EQ(server.totalHits(), 2);
    EXPECT_EQ(texts(d.response["list"], "bookName"), QStringList{"flaky"});
    EXPECT_EQ(d.userInfo["fromCache"], Value(true));
    EXPECT_EQ(d.userInfo["success"], Value(1));
    EXPECT_FALSE(d.userInfo.contains("expireCache")) << "the fallback does not mark the copy";
}

// A fresh copy exists when policy 1 is first used, yet the count rises to 2. Offline, the query
// fails without reaching the server and the count stays there.
TEST_F(ReplyCache, PolicyOneNeverReadsAndAFailureOfflineKeepsTheCopy)
{
    ASSERT_TRUE(start());
    const Delivery first = query(0);
    const Delivery fetched = query(1);
    EXPECT_EQ(server.totalHits(), 2);
    EXPECT_FALSE(fetched.userInfo.contains("fromCache"));

    net::Reachability::shared().setStatus(net::Reachability::Status::NotReachable);
    const Delivery offline = query(1);
    EXPECT_TRUE(offline.response.isNil());
    EXPECT_EQ(offline.userInfo["netError"], Value(u"无网络连接"));
    EXPECT_EQ(server.totalHits(), 2);
    // Its bytes were never read, so the good copy survives the failure.
    EXPECT_TRUE(stored(first.userInfo["cacheKey"]));
    // Reachability is still off here, so this reply can only be the stored one. Comparing it with
    // the first response shows the copy is intact and not merely present.
    const Delivery fromStore = query(3);
    EXPECT_EQ(fromStore.response, first.response);
}

// The opposite of policy 0 for the same expired copy: no second request, and expireCache tells the
// caller that the data is old.
TEST_F(ReplyCache, PolicyTwoTakesAnExpiredCopyAndMarksIt)
{
    ASSERT_TRUE(start());
    query(0);
    clock.advance(601);
    const Delivery d = query(2);
    EXPECT_EQ(server.totalHits(), 1);
    EXPECT_EQ(d.userInfo["expireCache"], Value(true));
    EXPECT_EQ(d.userInfo["fromCache"], Value(true));
    EXPECT_EQ(texts(d.response["list"], "bookName"), QStringList{QStringLiteral("缓存之书")});
}

// The server is running, so zero hits means that the policy itself held the request back.
TEST_F(ReplyCache, PolicyThreeWithoutACopyFailsWithoutTraffic)
{
    ASSERT_TRUE(start());
    const Delivery d = query(3);
    EXPECT_TRUE(d.response.isNil());
    EXPECT_EQ(d.userInfo["configError"], Value(u"找不到缓存"));
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(ReplyCache, AZeroCacheTimeNeitherReadsNorWrites)
{
    ASSERT_TRUE(start());
    // Test mode can switch the action's cache time off.
    const Dict off{{"testMode", 1}, {"test_cacheDisble", 1}};
    // Two identical queries cost two hits, so nothing was read. The missing cacheKey shows that
    // the reply was not tied to an entry either.
    query(0, "/list.json", off);
    const Delivery second = query(0, "/list.json", off);
    EXPECT_EQ(server.totalHits(), 2);
    EXPECT_FALSE(second.userInfo.contains("cacheKey"));
    EXPECT_FALSE(second.userInfo.contains("fromCache"));

    // A request's own cache time wins over the action's.
    engine->cacheTime = 0;
    // The address comes from the script, which also returns cacheTime 600. With the engine's own
    // time at 0, the second run can be served from the store only if the script's value is used,
    // so the two runs add one hit: 2 becomes 3.
    Dict config = jsonPages("");
    config.set("requestJavascript",
               "function req() { return {url: '/list.json', cacheTime: 600}; }");
    run(config);
    // These runs bypass query(), so the wait for the background write has to be made here.
    fnd::dispatch::waitForGlobal();
    const Delivery cached = run(config);
    EXPECT_EQ(server.totalHits(), 3);
    EXPECT_EQ(cached.userInfo["fromCache"], Value(true));
    EXPECT_EQ(cached.userInfo["cacheTime"], Value(600));
}

// Hits run 3, 3, 6, 9 over the four queries of three pages. The rejected query reads the stored
// pages and removes them, the next one fetches them and keeps none, and the last one must
// therefore fetch again.
TEST_F(ReplyCache, ARejectedResultRemovesItsPagesAndTheNextQueryFetchesAgain)
{
    ASSERT_TRUE(start());
    const Delivery first = query(0, "/pages/{page}.json");
    EXPECT_EQ(server.totalHits(), 3);
    const Array keys = first.userInfo["cacheKeys"].array();
    ASSERT_EQ(keys.size(), 3);
    for (const Value &key : keys)
        EXPECT_TRUE(stored(key));

    // The engine now refuses the result as a whole, although each page was fetched and stored
    // correctly before.
    engine->reject = true;
    const Delivery rejected = query(0, "/pages/{page}.json");
    EXPECT_EQ(server.totalHits(), 3) << "all three pages came from the store";
    EXPECT_TRUE(rejected.response.isNil());
    for (const Value &key : keys)
        EXPECT_FALSE(stored(key));

    // Pages of a rejected result are not written either.
    query(0, "/pages/{page}.json");
    EXPECT_EQ(server.totalHits(), 6);
    for (const Value &key : keys)
        EXPECT_FALSE(stored(key));

    engine->reject = false;
    const Delivery again = query(0, "/pages/{page}.json");
    EXPECT_EQ(server.totalHits(), 9);
    EXPECT_EQ(texts(again.response["list"], "bookName"), (QStringList{"p1", "p2", "p3"}));
}

// Puts unreadable bytes under the key of a good reply, then asks with policy 3, which does not
// fetch, so a new download cannot hide the broken entry. The query fails and the entry is gone
// afterwards.
TEST_F(ReplyCache, AStoredReplyThatNoLongerParsesIsDropped)
{
    ASSERT_TRUE(start());
    const Delivery first = query(0);
    const QString key = first.userInfo["cacheKey"].toString();
    LCDiskCacheManager::sharedInstance().set(key, QByteArray("not json"), Value(), false,
                                             noSource(), 600);
    fnd::dispatch::waitForGlobal();
    const Delivery broken = query(3);
    EXPECT_TRUE(broken.response.isNil());
    EXPECT_EQ(broken.userInfo["configError"], Value(u"无内容2"));
    EXPECT_FALSE(stored(key));
}

// A query that pages through huge replies holds only so many bytes for writing; the pages
// past the bound are not cached, the ones within it are.
TEST(ReplyCacheLedgerBound, PagesPastTheHeldBytesAreNotKept)
{
    // The ledger is tied to this dictionary: of() gets it from userInfo and settle() is given the
    // same userInfo, so the same object must be used for both.
    Dict userInfo;
    // 24 << 20 is 25,165,824 bytes, or 24 MiB. Two pages make 48 MiB and fit, while a third would
    // make 72 MiB and does not, so the test holds for a bound from 48 up to just under 72 MiB.
    const QByteArray page(24 << 20, 'p');
    const auto ledger = ReplyCacheLedger::of(userInfo);
    for (const char *key : {"ledger-1", "ledger-2", "ledger-3"})
        ledger->addFetched(QString::fromLatin1(key), page, Value(), 600);
    // True marks the result as accepted, which releases the held pages for writing; the wait below
    // lets the writes finish.
    ReplyCacheLedger::settle(userInfo, true);
    fnd::dispatch::waitForGlobal();
    LCDiskCacheManager &cache = LCDiskCacheManager::sharedInstance();
    const QString dir = LPNetWork1::replyCacheDirOfSource(QString());
    EXPECT_EQ(cache.getInfo("ledger-1", false, dir, 0)["lccache_data"].bytes().size(), page.size());
    EXPECT_EQ(cache.getInfo("ledger-2", false, dir, 0)["lccache_data"].bytes().size(), page.size());
    // The page that does not fit is the one left out; earlier pages are not pushed out to make
    // room for it.
    EXPECT_TRUE(cache.getInfo("ledger-3", false, dir, 0).isNil());
}
