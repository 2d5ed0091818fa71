// Comics whose sources give their pictures as addresses on the site itself ("/book/2001/1-1.png"):
// a reader finds the comic and reads its first chapter, and the pictures are fetched from the
// site the chapter came from.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <cstdlib>

using namespace road;

namespace {

// The share of an area's pixels in the sky blue of the demo comic's cover and pictures.
double skyShare(const QImage &image, const QRect &area)
{
    int sky = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sky += std::abs(c.red() - 143) < 25 && std::abs(c.green() - 191) < 25 &&
                   std::abs(c.blue() - 229) < 25;
        }
    return double(sky) / (area.width() * area.height());
}

using ComicJourney = RoadTest;

} // namespace

TEST_F(ComicJourney, PicturesGivenBySitePathsAreFetchedFromTheChaptersSite)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &comic =
        serve(QStringLiteral("demo_comic"), QStringLiteral("comic_relative_pages.json"));
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"雪山行"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(comic, QStringLiteral("/api/search")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return skyShare(grab(), kSearchResultCover) > 0.6; },
                                       kStepMs));
    screen = settle();
    shot(QStringLiteral("search_results"));

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(comic, QStringLiteral("/book/2001/")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return skyShare(grab(), kDetailCover) > 0.6; }, kStepMs));
    screen = settle();
    shot(QStringLiteral("detail"));

    // The chapter's content names its pictures by their paths on the site.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(comic, QStringLiteral("/book/2001/1.json")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(comic, QStringLiteral("/book/2001/1-1.png")));
    const QRect page(0, 0, kPhone.width(), kPhone.height());
    const bool pictureShown =
        testsupport::waitUntil([&] { return skyShare(grab(), page) > 0.1; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("chapter1_page1"));
    EXPECT_TRUE(pictureShown) << "the first page does not show its picture";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
