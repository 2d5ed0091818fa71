// Comics whose sources give their pictures as addresses on the site itself ("/book/2001/1-1.png"):
// a reader finds the comic and reads its first chapter, and the pictures are fetched from the
// site the chapter came from. In the strip, read a screen at a time with Page Down into the
// second chapter and back with Page Up, the pictures follow one another without a gap.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <algorithm>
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

// The longest run of pixels in the reader's near-black background down a column of the
// screen.
int darkRun(const QImage &image, int x)
{
    int longest = 0, run = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        const bool dark = std::abs(c.red() - 28) <= 8 && std::abs(c.green() - 28) <= 8 &&
                          std::abs(c.blue() - 28) <= 8;
        run = dark ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Down the white margin along the left of the demo comic's pictures (600 x 900, drawn 390
// wide): white from top to bottom while every row is as tall as its picture.
constexpr int kMarginX = 6;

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

// 雪山行 in the strip it opens in: Page Down a screen at a time into 第二话, then Page Up
// back. Every row takes its picture's height, so no dark band of the background shows between
// two pictures, however the pictures arrived (on screen, just below it, or fetched ahead).
TEST_F(ComicJourney, TheStripShowsNoGapBetweenPicturesPagingDownAndBack)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_comic"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"雪山行"_qs));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/")));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/1-1.png")));
    screen = settle();
    if (showsTapZones(screen)) {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "guide left"));
    }
    const auto expectNoGap = [&](const QString &name) {
        const bool whole =
            testsupport::waitUntil([&] { return darkRun(grab(), kMarginX) == 0; }, kStepMs);
        screen = settle();
        shot(name);
        ASSERT_TRUE(whole) << name.toStdString() << ": a dark band " << darkRun(screen, kMarginX)
                           << " pixels tall between two pictures";
    };
    ASSERT_NO_FATAL_FAILURE(expectNoGap(QStringLiteral("strip_start")));
    // Nine screens down go through 第二话 into 第三话 (six pictures of 585 points a chapter).
    for (int n = 1; n <= 9; ++n) {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Next"), "page down"));
        ASSERT_NO_FATAL_FAILURE(expectNoGap(QStringLiteral("down_%1").arg(n)));
    }
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/2-6.png")));
    for (int n = 1; n <= 4; ++n) {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Prior"), "page up"));
        ASSERT_NO_FATAL_FAILURE(expectNoGap(QStringLiteral("up_%1").arg(n)));
    }
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
