// One book looked up on the three fixture sites: found on the GBK and JSON sites, absent
// from the XML one, each answer announced in order at the sending pace.

#include "search_fixture.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

class ThreeSitesSearchTest : public SearchTest
{
protected:
    ThreeSitesSearchTest() { store->addModels(sites.sources(), true, false, false, false, false); }

    FixtureSites sites;
};

} // namespace

TEST_F(ThreeSitesSearchTest, FoundOnTwoSitesAbsentOnTheThird)
{
    Dict book{{"bookName", "雪中悍刀行"}, {"author", "烽火戏诸侯"}};
    const double start = clock.now();
    ASSERT_TRUE(search.startSearch(book, QString(), false, false));
    EXPECT_TRUE(search.dicSearchingBook().value(u"雪中悍刀行_烽火戏诸侯"_qs).dict().same(book));

    // The sources in the store's order, the next one only once its pause has passed.
    ASSERT_TRUE(waitForAnswers(1));
    clock.advance(0.14);
    testsupport::drainEvents();
    EXPECT_EQ(sites.site("book_api").totalHits(), 0);
    clock.advance(0.01);
    ASSERT_TRUE(waitForAnswers(2));
    clock.advance(0.15);
    ASSERT_TRUE(waitForAnswers(3));

    EXPECT_EQ(answeredSources(), (QStringList{"novel_gbk", "book_api", "book_feed"}));
    EXPECT_DOUBLE_EQ(answers[0].time, start);
    EXPECT_DOUBLE_EQ(answers[1].time, start + 0.15);
    EXPECT_DOUBLE_EQ(answers[2].time, start + 0.30);
    for (const Answer &a : answers) {
        EXPECT_TRUE(a.userInfo.value("queryBook").dict().same(book));
        EXPECT_EQ(a.userInfo.value("bookKey"), Value(u"雪中悍刀行_烽火戏诸侯"));
    }

    EXPECT_EQ(book.value("_sourceIL").dict().keys(), (QStringList{"novel_gbk", "book_api"}));
    EXPECT_EQ(book.value("_sourceIL")["novel_gbk"]["detailUrl"], Value("/book/1003.html"));
    EXPECT_EQ(book.value("_sourceIL")["book_api"]["detailUrl"], Value("/api/book/77/detail.json"));
    EXPECT_EQ(book.value("_sourceILE"), Value(Dict{{"book_feed", Dict()}}));
    EXPECT_EQ(book.value("_useSName"), Value("novel_gbk"));
    // The JSON site also lists the title by someone else.
    EXPECT_EQ(book.value("_difAuthor"), Value(Dict{{u"无名氏"_qs, u"📄"_qs}}));
    EXPECT_EQ(book.value("cover"), Value(sites.site("novel_gbk").url("/cover/1003.jpg")));
    EXPECT_TRUE(search.dicSearchingBook().isEmpty());
    EXPECT_TRUE(events.empty());
    // Every site was asked once; nothing is left to ask.
    EXPECT_EQ(sites.totalHits(), 3);
    EXPECT_FALSE(search.canSearch(book, false));
}
