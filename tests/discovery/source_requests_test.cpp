// The requests the search screen makes for a source beside its search (the covers of its
// results, its related words) are that source's: they carry its cookie partition and no other.
// The three sites share the host 127.0.0.1 (cookies know no ports), so a cookie of one
// partition would go to each of them.

#include "search_fixture.h"

#include "platform/net/cookie_jar.h"

TEST_F(SearchScreenTest, CoversAndRelatedWordsAreTheirSourcesRequests)
{
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply(u"alpha"_qs, alpha.url(u"/"_qs), {u"sid=ALPHA; Path=/"_qs});
    jar.storeFromReply(u"beta"_qs, beta.url(u"/"_qs), {u"sid=BETA; Path=/"_qs});

    BookSearchController *screen = open();
    driver.typeText(u"剑"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->pannel(BookSearchVCBase2::kRelatedPannelTag) != nullptr; }));
    driver.pressReturn();
    ASSERT_TRUE(finish(screen));
    // Each row's cover comes from the site of the source that gave it.
    const qsizetype rows = rowNames(screen).size();
    ASSERT_GT(rows, 0);
    auto covers = [](const BookSite &site) { return site.received().filter(u"/cover/"_qs).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return covers(alpha) + covers(beta) + covers(gamma) >= rows;
    })) << (alpha.received() + beta.received() + gamma.received()).join(u'|').toStdString();
    EXPECT_FALSE(alpha.received().filter(u"/api/related.json"_qs).isEmpty());
    for (const auto &[site, cookie] :
         {std::pair{&alpha, u"sid=ALPHA"_qs}, {&beta, u"sid=BETA"_qs}, {&gamma, QString()}}) {
        SCOPED_TRACE(site->name().toStdString());
        for (const QString &request : site->received())
            EXPECT_TRUE(request.endsWith(u"Cookie: "_qs + cookie)) << request.toStdString();
    }
    for (const QString &partition : {u"alpha"_qs, u"beta"_qs})
        jar.removePartition(partition);
}
