// The demo's audio book through the real query engine: its source finds the catalogue and
// answers every track with an address the player takes, the third with the Referer its site
// demands.

#include "engine/query/query_fixture.h"

#include "media/playback/TrackAddress.h"

namespace {

using DemoAudioSourceTest = QueryTest;

TEST_F(DemoAudioSourceTest, EveryTrackAnswersAPlayableAddressTheThirdWithItsReferer)
{
    testsupport::LoopbackServer site(QStringLiteral("demo_audio"));
    // Each connection is closed after a single request, so no idle keep-alive connection stays
    // open between the queries below. Set before start() so that it already holds for the first
    // connection.
    site.server().set_keep_alive_max_count(1);
    ASSERT_TRUE(site.start());
    addDemoSources(QStringLiteral("demo_audio"), site);
    fnd::Dict book{{"bookName", QStringLiteral("夜航船（有声）")},
                   {"author", QStringLiteral("林间听")}};
    books.addSuccessSource(QStringLiteral("听雨台"), fnd::Dict{{"detailUrl", "/book/2001/"}}, book);
    ASSERT_TRUE(shelf->addBook(book));

    RecordingDelegate reader;
    ASSERT_EQ(engine->queryCatalogByBook(book, QString(), fnd::Dict(), reader.target(), false, 0),
              QString());
    const fnd::Array catalogue = reader.wait(1).response["list"].array();
    ASSERT_EQ(catalogue.size(), 3);
    EXPECT_EQ(catalogue.at(2)["title"].toString(), QStringLiteral("第三集 雾里的灯"));
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(
            engine->queryCpFileByBook(book, catalogue.at(n), n, fnd::Dict(), reader.target(), 0),
            QString());
        // Replies are counted over the delegate's whole life and the catalogue was the first, so
        // track n is reply n + 2: track 0 waits for the second, track 2 for the fourth.
        const fnd::Value reply = reader.wait(n + 2).response;
        // No default headers are passed, so the Referer checked below, for all three tracks, can
        // only come from the reply.
        const playback::TrackReply track =
            playback::readTrackReply(reply, catalogue.at(n)["url"], {});
        const auto address = playback::playableAddress(track.address);
        ASSERT_TRUE(address) << reply.toString().toStdString();
        // n counts from zero and the files from one: n = 0 expects /audio/1.wav.
        EXPECT_EQ(address->toString(), site.url(QStringLiteral("/audio/%1.wav").arg(n + 1)));
        EXPECT_EQ(track.headers[QStringLiteral("Referer")].toString(),
                  site.url(QStringLiteral("/book/2001/")));
    }
}

} // namespace
