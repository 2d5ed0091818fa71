// Caching a run of chapters of a book from the GBK fixture site: progress, skipping stored
// chapters, bounds of the run, failures, and stopping.

#include "query_fixture.h"

#include "engine/query/BookCacher.h"
#include "platform/net/reachability.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const QString kBookKey = QStringLiteral("雪中悍刀行_烽火戏诸侯");

class RecordingOwner final : public BookCacherDelegate
{
public:
    explicit RecordingOwner(BookCacher &cacher) : m_cacher(cacher) {}
    void BookCacherDelegateUpdateProgress() override
    {
        calls.append(QStringLiteral("%1/%2@%3")
                         .arg(m_cacher.progressCount())
                         .arg(m_cacher.needCacheCount())
                         .arg(m_cacher.curIndex()));
    }
    void BookCacherDelegateStop(bool finished) override
    {
        calls.append(finished ? "finished" : "stopped");
    }
    bool ended() const
    {
        return !calls.isEmpty() && (calls.last() == u"finished" || calls.last() == u"stopped");
    }

    QStringList calls;

private:
    BookCacher &m_cacher;
};

class BookCacherTest : public QueryTest
{
protected:
    BookCacherTest()
    {
        // Tests of one process share the app home: start without chapters stored by another.
        services.books->deleteCpCachedTable(kBookKey);
        store->addModels(sites.sources(), true, false, false, false, false);
        books.addSuccessSource(QStringLiteral("novel_gbk"), Dict{{"detailUrl", "/book/1003.html"}},
                               book);
        const char16_t *titles[] = {u"第一章 小二上酒", u"第二章 老黄与剑", u"第三章 世子",
                                    u"第四章 听潮亭",   u"第五章 北凉王府", u"第六章 出城"};
        for (int i = 0; i < 6; ++i)
            catalog.append(Dict{{"title", QString::fromUtf16(titles[i])},
                                {"url", QStringLiteral("/book/1003/%1.html").arg(i + 1)}});
    }

    // Starts a run and waits for its end.
    void run(qint64 begin, qint64 count)
    {
        cacher.setDelegate(&owner);
        cacher.cacheBook(book, catalog, begin, count);
        EXPECT_TRUE(testsupport::waitUntil([&] { return owner.ended(); }));
    }

    bool stored(int index)
    {
        return services.books->isCpCached(catalog.at(index)["title"].toString(), index, kBookKey,
                                          "novel_gbk");
    }

    int chapterHits(int index)
    {
        return sites.site("novel_gbk")
            .hits(QStringLiteral("/book/1003/%1.html").arg(index + 1).toStdString());
    }

    FixtureSites sites;
    Dict book{{"bookName", "雪中悍刀行"}, {"author", "烽火戏诸侯"}};
    Array catalog;
    QStringList notices;
    BookCacher cacher{{*services.app, *services.books, *services.device, *engine,
                       [this](const QString &title, const QString &detail) {
                           notices.append(title + ":" + detail);
                       }}};
    RecordingOwner owner{cacher};
};

} // namespace

TEST_F(BookCacherTest, CachesFiveChaptersWithProgress)
{
    run(0, 5);
    EXPECT_EQ(owner.calls, (QStringList{"0/5@0", "1/5@1", "2/5@2", "3/5@3", "4/5@4", "finished"}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(stored(i)) << i;
        EXPECT_EQ(chapterHits(i), 1) << i;
    }
    EXPECT_FALSE(stored(5));
    EXPECT_EQ(cacher.progressCount(), 5);
    EXPECT_EQ(cacher.cacheFailCount(), 0);
    // The run is over: idle again, the counts kept.
    EXPECT_TRUE(cacher.bookKey().isEmpty());
    EXPECT_EQ(cacher.needCacheCount(), 0);
    EXPECT_EQ(cacher.delegate(), nullptr);

    // A second run finds them stored: no request, no progress call.
    owner.calls.clear();
    run(0, 5);
    EXPECT_EQ(owner.calls, QStringList{"finished"});
    EXPECT_EQ(chapterHits(0), 1);
}

TEST_F(BookCacherTest, BoundsOfARun)
{
    services.books->setCpCached(catalog.at(1)["title"].toString(), 1, kBookKey, "novel_gbk");
    struct Case
    {
        qint64 begin, count;
        QStringList calls;
    };
    const Case cases[] = {
        // A begin beyond the catalogue starts at the last chapter.
        {99, 10, {"0/1@5", "finished"}},
        // Stored chapters count without a query; "all" is the largest count.
        {0, std::numeric_limits<qint64>::max(), {"0/6@0", "2/6@2", "3/6@3", "4/6@4", "finished"}},
    };
    for (const Case &c : cases) {
        owner.calls.clear();
        run(c.begin, c.count);
        EXPECT_EQ(owner.calls, c.calls) << c.begin;
    }
    EXPECT_EQ(chapterHits(1), 0);

    owner.calls.clear();
    cacher.setDelegate(&owner);
    cacher.cacheBook(book, Array(), 0, 5);
    EXPECT_EQ(owner.calls, QStringList{"finished"});
}

TEST_F(BookCacherTest, StopsOnRequest)
{
    cacher.setDelegate(&owner);
    cacher.cacheBook(book, catalog, 0, 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return owner.calls.size() >= 2; }));
    // A second run while this one is active is ignored.
    cacher.cacheBook(book, catalog, 3, 1);
    EXPECT_EQ(cacher.curIndex(), 1);
    // Replies for another chapter, book or source are not this run's.
    const qint64 progress = cacher.progressCount();
    for (const Dict &other :
         {Dict{{"bookKey", kBookKey}, {"querySourceName", "novel_gbk"}, {"dCurCacheIndex", 0}},
          Dict{{"bookKey", "别_人"}, {"querySourceName", "novel_gbk"}, {"dCurCacheIndex", 1}},
          Dict{{"bookKey", kBookKey}, {"querySourceName", "book_api"}, {"dCurCacheIndex", 1}}})
        cacher.lpNetWorkDelegateQueryFinish(Value(), Dict(), other);
    EXPECT_EQ(cacher.progressCount(), progress);

    cacher.stop(false);
    EXPECT_EQ(owner.calls.last(), QStringLiteral("stopped"));
    // The chapter on its way arrives and is ignored: nothing more is asked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(1); }));
    testsupport::drainEvents();
    EXPECT_EQ(owner.calls, (QStringList{"0/5@0", "1/5@1", "stopped"}));
    EXPECT_EQ(chapterHits(2), 0);
}

TEST_F(BookCacherTest, FailuresGoOnUnlessTheNetworkIsGone)
{
    catalog.replace(1, Dict{{"title", "缺失"}, {"url", "/book/1003/missing.html"}});
    run(0, 3);
    EXPECT_EQ(owner.calls.last(), QStringLiteral("finished"));
    EXPECT_EQ(cacher.progressCount(), 3);
    EXPECT_EQ(cacher.cacheFailCount(), 1);
    EXPECT_TRUE(notices.isEmpty());

    owner.calls.clear();
    services.reachability.setStatus(net::Reachability::Status::NotReachable);
    net::Reachability::shared().setStatus(net::Reachability::Status::NotReachable);
    run(3, 3);
    net::Reachability::shared().setStatus(net::Reachability::Status::Unknown);
    EXPECT_EQ(owner.calls, (QStringList{"0/3@3", "stopped"}));
    EXPECT_EQ(notices, QStringList{"缓存失败:无网络连接"});
    EXPECT_EQ(cacher.cacheFailCount(), 1);
}

TEST_F(BookCacherTest, ChaptersThatCannotBeAskedForFail)
{
    // The source in use has no chapter config: no chapter can be asked for, and the run
    // must still end.
    books.addSuccessSource(QStringLiteral("book_feed"), Dict{{"detailUrl", "/x"}}, book);
    book.set("_useSName", "book_feed");
    run(0, 3);
    EXPECT_EQ(owner.calls, (QStringList{"0/3@0", "1/3@1", "2/3@2", "finished"}));
    EXPECT_EQ(cacher.cacheFailCount(), 3);
    EXPECT_EQ(sites.totalHits(), 0);
}
