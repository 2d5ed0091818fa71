// A book's detail, catalogue and chapter text through the shared engine: fetched from the
// GBK fixture site, or read from a local book's folder without any request.

#include "query_fixture.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/plist.h"
#include "platform/net/reachability.h"

#include <QDateTime>
#include <QDir>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Runs detail, catalogue and chapter queries through the shared engine and checks both the answer
// and its traces in the book, the chapter store and the sites' hit counts. The fixture loads the
// sources of the fixture sites and collects the catalogue notifications. A test gives a book a
// source entry, starts a query with a RecordingDelegate as its target, and waits for the delivery
// before it looks at the book, because the answer arrives after the call.
class ChapterQueriesTest : public QueryTest
{
protected:
    ChapterQueriesTest()
    {
        store->addModels(sites.sources(), true, false, false, false, false);
        fnd::NotificationCenter::defaultCenter().addObserver(
            BookQueryManager::kQueryCatalogResponse, &context,
            [this](const fnd::Notification &n) { catalogueNotes.push_back(n); });
    }

    // The book as a search on the GBK site found it.
    Dict snowBook()
    {
        Dict record{{"bookName", "雪中悍刀行"}, {"author", "烽火戏诸侯"}};
        // Fills record in place with the entry for novel_gbk; the queries below find the source
        // and its detailUrl there.
        books.addSuccessSource(
            QStringLiteral("novel_gbk"),
            Dict{{"detailUrl", "/book/1003.html"}, {"lastChapterTitle", "第六章 出城"}}, record);
        return record;
    }

    // Gives the book's own entry and not a copy: the catalogue test stores its earlier count
    // through it.
    Dict entry(const Dict &book, const QString &source)
    {
        return book.value("_sourceIL")[source].dict();
    }

    FixtureSites sites;
    QObject context;
    std::vector<fnd::Notification> catalogueNotes;
};

} // namespace

TEST_F(ChapterQueriesTest, DetailMergesIntoTheBook)
{
    Dict book = snowBook();
    RecordingDelegate delegate;
    const Value config = store->modelByName("novel_gbk")["bookDetail"];
    engine->queryConfig(config.dict(),
                        Dict{{"queryBook", book},
                             {"querySourceName", "novel_gbk"},
                             {"parserParams", Dict{{"queryInfo", books.getFullBook(book)}}},
                             {"callback_target", delegate.target()}});
    const Delivery d = delegate.wait();
    EXPECT_EQ(d.response["desc"], Value(u"江湖是一张珠帘。\n大人物小人物，是珠子。"));
    EXPECT_FALSE(d.response.dict().contains("bookName"));
    // The engine got the book inside the parameter Dict, yet the detail appears in this variable,
    // because copies of a Dict share their content.
    EXPECT_EQ(book.value("desc"), Value(u"江湖是一张珠帘。\n大人物小人物，是珠子。"));
    EXPECT_EQ(book.value("status"), Value(u"已完结"));
}

TEST_F(ChapterQueriesTest, CatalogueKeepsTheBooksBookkeeping)
{
    Dict book = snowBook();
    // An earlier catalogue of five chapters.
    entry(book, "novel_gbk").set("_cpCount", "5");
    RecordingDelegate delegate;
    EXPECT_EQ(engine->queryCatalogByBook(book, QString(), Dict(), delegate.target(), true, 0),
              QString());
    const Delivery d = delegate.wait();
    ASSERT_TRUE(d.onMainThread);
    const Array list = d.response["list"].array();
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(list.at(1), Value(Dict{{"title", u"第二章 老黄与剑"}, {"url", "/book/1003/2.html"}}));

    // The expected date is built in local time, as the site's written date is read, so the test
    // does not depend on the zone.
    const double updated =
        double(QDateTime(QDate(2024, 5, 6), QTime(12, 30), Qt::LocalTime).toSecsSinceEpoch());
    EXPECT_EQ(entry(book, "novel_gbk").value("updateTime"),
              Value(QString::asprintf("%f", updated)));
    EXPECT_EQ(entry(book, "novel_gbk").value("_cpCount"), Value("6"));
    EXPECT_EQ(entry(book, "novel_gbk").value("_qCTime"),
              Value(QString::asprintf("%f", clock.now())));
    // Six chapters against the five stored above make this news. Without that earlier count it
    // would be a first catalogue and leave no mark.
    EXPECT_EQ(book.value("_newUpdate"), Value(""));

    // Has to hold before the first note is read below.
    ASSERT_EQ(catalogueNotes.size(), 1u);
    EXPECT_EQ(catalogueNotes[0].object, d.response);
    // Asks for the same object, not just equal content: listeners receive the caller's book
    // itself.
    EXPECT_TRUE(catalogueNotes[0].userInfo.value("queryBook").dict().same(book));
}

TEST_F(ChapterQueriesTest, ChapterTextIsCleanedConvertedFilteredAndMarked)
{
    Dict book = snowBook();
    services.defaults->set(QStringLiteral("fanjianZi"), 2);
    // The keys are in traditional characters, so they match the text after its conversion. An
    // entry without content removes its key, while 網址 is replaced by 地址, which ends the expected
    // text.
    engine->updateContentFilter(
        QStringLiteral("雪中悍刀行_烽火戏诸侯"),
        Array{Dict{{"lcrecordkey_key", u"加入書友羣"}},
              Dict{{"lcrecordkey_key", u"網址"}, {"lcrecordkey_content", u"地址"}}});
    RecordingDelegate delegate;
    const Dict cpInfo{{"title", u"第二章 老黄与剑"}, {"url", "/book/1003/2.html"}};
    // The index counts from zero, so the second chapter is 1. The check of the store below needs
    // the same index and title, along with the book key and source.
    EXPECT_EQ(engine->queryCpFileByBook(book, cpInfo, 1, Dict(), delegate.target(), 0), QString());
    const Delivery d = delegate.wait();
    EXPECT_EQ(d.response,
              Value(u" 老黃背着劍匣， 慢慢走出城門。\n 他說：這 門 开了。\n 請記住本站地址。"));
    EXPECT_TRUE(services.books->isCpCached(u"第二章 老黄与剑"_qs, 1, u"雪中悍刀行_烽火戏诸侯"_qs,
                                           "novel_gbk"));
    EXPECT_EQ(sites.site("novel_gbk").hits("/book/1003/2.html"), 1);
}

TEST_F(ChapterQueriesTest, LocalBookIsReadFromItsFolder)
{
    Dict book{{"bookName", "本地书"}, {"author", "我"}};
    books.addLocalSource(book, QStringLiteral("localSourceText"), QStringLiteral("第二章"));
    const QString folder = services.app->getBookDir(book).toString();
    QDir().mkpath(folder);
    // A local book's catalogue is a plist in its folder, named after the source, whose urls are
    // paths within that folder. The third one leads outside it.
    ASSERT_TRUE(fnd::plist::writeFile(
        folder + "/localSourceText",
        Dict{{"list", Array{Dict{{"title", "第一章"}, {"url", "/1.txt"}},
                            Dict{{"title", "第二章"}, {"url", "/2.txt"}},
                            Dict{{"title", "越界"}, {"url", "/../../secret.txt"}}}}}));
    fnd::files::writeAtomically(folder + "/2.txt", QStringLiteral("　　第二章的正文。").toUtf8());
    // The file really exists, so the failure expected for its url below cannot come from a missing
    // file.
    fnd::files::writeAtomically(folder + "/../../secret.txt", QByteArray("secret"));
    // No network at all: nothing may be fetched.
    net::Reachability::shared().setStatus(net::Reachability::Status::NotReachable);

    RecordingDelegate delegate;
    EXPECT_EQ(engine->queryCatalogByBook(book, QString(), Dict(), delegate.target(), false, 0),
              QString());
    // All three chapters are listed, the one outside the folder included; it is refused only when
    // its text is asked for.
    EXPECT_EQ(delegate.wait(1).response["list"].array().size(), 3);
    EXPECT_EQ(entry(book, "localSourceText").value("_cpCount"), Value("3"));

    EXPECT_EQ(engine->queryCpFileByBook(book, Dict{{"title", "第二章"}, {"url", "/2.txt"}}, 1,
                                        Dict(), delegate.target(), 0),
              QString());
    // The two full-width spaces that open the file come out as a single plain space. The number
    // passed to wait is the total of deliveries so far, not of new ones.
    EXPECT_EQ(delegate.wait(2).response, Value(u" 第二章的正文。"));
    // The text is already on disk in the book's folder, so no second copy goes into the chapter
    // store.
    EXPECT_FALSE(services.books->isCpCached("第二章", 1, u"本地书_我"_qs, "localSourceText"));

    // A missing chapter file, and one outside the book's folder, fail.
    for (const char *url : {"/3.txt", "/../../secret.txt"}) {
        engine->queryCpFileByBook(book, Dict{{"title", "x"}, {"url", url}}, 2, Dict(),
                                  delegate.target(), 0);
        // Waits for one delivery more than are recorded at this moment, which relies on the answer
        // not arriving within the query call itself.
        EXPECT_TRUE(delegate.wait(delegate.deliveries.size() + 1).response.isNil()) << url;
    }
    // The status belongs to a shared object that outlives this test, so it has to be put back for
    // the tests that follow.
    net::Reachability::shared().setStatus(net::Reachability::Status::Unknown);
}

TEST_F(ChapterQueriesTest, ReservedSourceAnswersWithAFailure)
{
    Dict book{{"bookName", "动态"}, {"author", "某"}};
    books.addSuccessSource(QStringLiteral("dynSourceWeb"), Dict{{"detailUrl", "/d"}}, book);
    RecordingDelegate delegate;
    // The call itself returns the same empty string as a successful one; the failure reaches the
    // caller only through the delegate, as a nil response with the reason under configError.
    EXPECT_EQ(engine->queryCatalogByBook(book, QString(), Dict(), delegate.target(), false, 0),
              QString());
    const Delivery d = delegate.wait();
    EXPECT_TRUE(d.response.isNil());
    EXPECT_EQ(d.userInfo.value("configError"),
              Value(u"站点(dynSourceWeb)没有章节列表配置，请换源"));
    // The missing catalogue config is noticed before any request goes out.
    EXPECT_EQ(sites.totalHits(), 0);
}
