// The demo's comic through the real query engine: its source finds the catalogue and reads
// every chapter as six pictures the site serves, the third chapter's with the Referer its
// site demands.

#include "engine/query/query_fixture.h"

#include "media/comic/ComicContent.h"

#include <QUrl>
#include <httplib.h>

namespace {

using DemoComicSourceTest = QueryTest;

TEST_F(DemoComicSourceTest, EveryChapterReadsAsPicturesTheThirdWithItsReferer)
{
    testsupport::LoopbackServer site(QStringLiteral("demo_comic"));
    // One request per connection: httplib keeps a worker thread on a kept-alive connection while
    // it idles, so lingering ones could hold up later requests.
    site.server().set_keep_alive_max_count(1);
    ASSERT_TRUE(site.start());
    addDemoSources(QStringLiteral("demo_comic"), site);
    fnd::Dict book{{"bookName", QStringLiteral("雪山行")}, {"author", QStringLiteral("青木")}};
    books.addSuccessSource(QStringLiteral("青木漫画"), fnd::Dict{{"detailUrl", "/book/2001/"}},
                           book);
    ASSERT_TRUE(shelf->addBook(book));

    RecordingDelegate reader;
    // An empty string means the query was accepted; the answer itself comes through the delegate.
    ASSERT_EQ(engine->queryCatalogByBook(book, QString(), fnd::Dict(), reader.target(), false, 0),
              QString());
    const fnd::Array catalogue = reader.wait(1).response["list"].array();
    ASSERT_EQ(catalogue.size(), 3);
    httplib::Client client("127.0.0.1", site.port());
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(
            engine->queryCpFileByBook(book, catalogue.at(n), n, fnd::Dict(), reader.target(), 0),
            QString());
        // Answers are counted from the start of the test: the catalogue was number 1, so chapter n
        // = 0 waits for 2 and n = 2 for 4. Waiting inside the loop keeps each answer paired with
        // its chapter.
        const comic::ChapterContent content =
            comic::parseContent(reader.wait(n + 2).response.toString());
        const QStringList pages = comic::pageUrls(content, QString());
        ASSERT_EQ(pages.size(), 6);
        // n counts from 0 but picture names from 1, so n = 2 expects /referer/2001/3-1.png.
        const QString folder = n == 2 ? QStringLiteral("referer") : QStringLiteral("book");
        EXPECT_EQ(pages.at(0),
                  site.url(QStringLiteral("/%1/2001/%2-1.png").arg(folder).arg(n + 1)));
        const QString referer = content.headers.value(QStringLiteral("Referer"));
        // A missing header reads as an empty string, so this also checks that the first two
        // chapters ask for no Referer.
        EXPECT_EQ(referer, n == 2 ? site.url(QStringLiteral("/book/2001/")) : QString());
        // The client is already bound to host and port, so it takes only the path.
        const std::string path = QUrl(pages.at(0)).path().toStdString();
        httplib::Headers headers;
        if (!referer.isEmpty()) headers.emplace("Referer", referer.toStdString());
        const auto picture = client.Get(path, headers);
        // A failed connection gives an empty result, which must not be dereferenced below.
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200);
        // These are the first four bytes of the PNG signature; the hex escape ends at P, which is
        // no hex digit.
        EXPECT_TRUE(picture->body.starts_with("\x89PNG"));
    }
}

} // namespace
