// The road of one search, with the test playing the screens: the search screen asks every
// source of its list, 0.3 s apart from a background queue, drops forbidden books and merges
// the answers into multi-source books (shelved ones first); the detail asks the other
// sources; the reader adds the book to the shelf, fetches the catalogue and reads
// chapter 2, whose text arrives cleaned, converted and filtered, and stored.

#include "search_fixture.h"

#include "engine/records/BookSourceRecord.h"

#include <QDir>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// What the search screen keeps: multi-source books by key, and the forbidden ones dropped.
class SearchScreenRole final : public LPNetWorkDelegate
{
public:
    SearchScreenRole(AppConfig &app, BookShelfManager &shelf, BookSourceManager &merger)
        : m_app(app), m_shelf(shelf), m_merger(merger)
    {
    }

    void lpNetWorkDelegateQueryFinish(const Value &response, const Dict &,
                                      const Dict &userInfo) override
    {
        const QString source = userInfo.value("querySourceName").toString();
        answered.append(source);
        for (const Value &item : response["list"].array()) {
            const QString key = m_app.getBookKey(item).toString();
            if (m_app.forbidBookkeys().dict().contains(key)) {
                ++forbidden;
                continue;
            }
            Value book = books.value(key);
            if (book.isNil()) book = m_shelf.getBookByBookKey(key);
            if (book.isNil())
                book = Dict{{"bookName", item["bookName"]}, {"author", item["author"]}};
            m_merger.addSuccessSource(source, item, book.dict());
            books.set(key, book);
        }
    }

    QStringList answered;
    Dict books;
    int forbidden = 0;

private:
    AppConfig &m_app;
    BookShelfManager &m_shelf;
    BookSourceManager &m_merger;
};

} // namespace

TEST_F(SearchTest, RoadOfOneSearch)
{
    FixtureSites sites;
    store->addModels(sites.sources(), true, false, false, false, false);
    services.app->setForbidBookkeys(Dict{{u"剑来_烽火戏诸侯"_qs, ""}});
    services.defaults->set(QStringLiteral("fanjianZi"), 2);
    Dict shelvedNight{{"bookName", "将夜"}, {"author", "猫腻"}};
    ASSERT_TRUE(shelf->addBook(shelvedNight));

    // The search screen: one "searchBook" per source of its list, 0.3 s apart, sent from a
    // background queue.
    SearchScreenRole screen(*services.app, *shelf, search);
    const QStringList searchList = store->getSortedSourceNames();
    for (int i = 0; i < searchList.size(); ++i) {
        const Value config = booksource::config(store->modelByName(searchList[i]), "searchBook");
        Dict userInfo{{"parserParams", Dict{{"keyWord", "雪中悍刀行"}, {"pageIndex", 1}}},
                      {"querySourceName", searchList[i]},
                      {"callback_target", LPNetWorkDelegate::targetValue(&screen)}};
        fnd::dispatch::after(0.3 * i, fnd::dispatch::Queue::Global, [this, config, userInfo] {
            engine->queryConfig(config.dict(), userInfo);
        });
    }
    for (int sent = 1; sent <= searchList.size(); ++sent) {
        clock.advance(sent == 1 ? 0 : 0.3);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen.answered.size() == sent; }));
    }
    EXPECT_EQ(screen.answered, (QStringList{"novel_gbk", "book_api", "book_feed"}));
    EXPECT_EQ(screen.forbidden, 1);
    EXPECT_TRUE(shelvedNight.value("_sourceIL")["book_api"].isDict());

    // Opening the result: the detail asks the other sources and fetches the detail.
    Dict book = screen.books.value(u"雪中悍刀行_烽火戏诸侯"_qs).dict();
    EXPECT_EQ(book.value("_sourceIL").dict().keys(), (QStringList{"novel_gbk", "book_api"}));
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answeredSources(), QStringList{"book_feed"});
    EXPECT_TRUE(book.value("_sourceILE")["book_feed"].isDict());

    RecordingDelegate detail;
    engine->queryConfig(booksource::config(store->modelByName("novel_gbk"), "bookDetail").dict(),
                        Dict{{"queryBook", book},
                             {"querySourceName", "novel_gbk"},
                             {"parserParams", Dict{{"queryInfo", search.getFullBook(book)}}},
                             {"callback_target", detail.target()}});
    detail.wait();
    EXPECT_EQ(book.value("status"), Value(u"已完结"));

    // Reading: the book goes on the shelf; the reader asks for the catalogue, then chapter 2.
    ASSERT_TRUE(shelf->addBook(book));
    RecordingDelegate reader;
    ASSERT_EQ(engine->queryCatalogByBook(book, QString(), Dict(), reader.target(), true, 0),
              QString());
    const Array catalogue = reader.wait(1).response["list"].array();
    ASSERT_EQ(catalogue.size(), 6);
    EXPECT_EQ(book.value("_sourceIL")["novel_gbk"]["_cpCount"], Value("6"));

    engine->updateContentFilter(u"雪中悍刀行_烽火戏诸侯"_qs,
                                Array{Dict{{"lcrecordkey_key", u"加入書友羣"}}});
    ASSERT_EQ(engine->queryCpFileByBook(book, catalogue.at(1), 1, Dict(), reader.target(), 0),
              QString());
    EXPECT_EQ(reader.wait(2).response,
              Value(u" 老黃背着劍匣， 慢慢走出城門。\n 他說：這 門 开了。\n 請記住本站網址。"));
    EXPECT_TRUE(services.books->isCpCached(u"第二章 老黄与剑"_qs, 1, u"雪中悍刀行_烽火戏诸侯"_qs,
                                           "novel_gbk"));
    // The reply is kept in the book's own folder.
    const QString folder = services.app->getBookDir(book).toString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !QDir(folder).isEmpty(QDir::Files); }));

    shelf->addLastReadRecord(
        Dict{{"cpIndex", 1}, {"progress", 0.0f}, {"cpTitle", catalogue.at(1)["title"]}}, book, 0);
    EXPECT_EQ(book.value("_lRecord")["cpIndex"], Value(1));
    EXPECT_TRUE(shelf->getBookByBookKey(u"雪中悍刀行_烽火戏诸侯"_qs).dict().same(book));
}
