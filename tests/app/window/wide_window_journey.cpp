// A journey in a window wider than a phone: the drawers keep a phone's width, the search
// field spans the window, a shelf row's actions leave its book named, and a site switched off
// leaves the other sites a shelved book lists.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using WideWindowJourney = RoadTest;

const QSize kWide(1200, 900);
const QPoint kRightMenuButton(kWide.width() - 24, kNavBarY);
const QPoint kSearchButton(kWide.width() - 65, kNavBarY);
const QPoint kSourcesRow(50, 131);
// The source list's second row: the second site.
const QPoint kTwinSourceRow(76, 235);
const QPoint kAddToShelf(kWide.width() / 4, kWide.height() - 59);
// A row of the drawers below their entries, and the middle of the search field's height.
constexpr int kBelowEntries = 800;
constexpr int kFieldMiddle = 30;
// The detail's line naming the other sites; its text starts at x = 16.
const QRect kOtherSitesLine(16, 396, 400, 17);

// The shelf's first row, and its book's name to the right of the cover.
const QPoint kShelfRow(kWide.width() / 2, 44 + 54);
const QRect kShelfTitle(kShelfCover.right() + 15, 59, 120, 23);

// Pixels of text or drawing in an area of a white screen.
int inkIn(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

// How many pixels of a row of the screen are dark: the drawers are.
int darkRun(const QImage &image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += qGray(image.pixel(x, y)) < 60;
    return n;
}

// How wide the search field's light grey is on a row.
int fieldWidth(const QImage &image, int y)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += std::abs(c.red() - 238) < 8 && std::abs(c.green() - 238) < 8 &&
             std::abs(c.blue() - 238) < 8;
    }
    return n;
}

// The right end of the text in an area, or its left edge when there is none.
int textEnd(const QImage &image, const QRect &area)
{
    int end = area.left();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 180) end = std::max(end, x);
    return end;
}

} // namespace

TEST_F(WideWindowJourney, DrawersAndSearchFieldFitTheWindowAndASwitchedOffSiteIsNotOffered)
{
    QElapsedTimer timer;
    timer.start();
    // The novel site a second time under another name: the book is found on two sites.
    serve(QStringLiteral("demo_novel"), QStringLiteral("demo_novel_twin.json"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    shot(QStringLiteral("shelf"));

    // The drawers keep about a phone's width.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    shot(QStringLiteral("left_drawer"));
    const int left = darkRun(screen, kBelowEntries);
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "left drawer closed"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kRightMenuButton, "right drawer"));
    shot(QStringLiteral("right_drawer"));
    const int right = darkRun(screen, kBelowEntries);
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "right drawer closed"));
    EXPECT_GT(left, 250);
    EXPECT_LE(left, 400) << "the left drawer stretched with the window";
    EXPECT_GT(right, 250);
    EXPECT_LE(right, 400) << "the right drawer stretched with the window";

    // The search field spans the window.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSearchButton, "search"));
    shot(QStringLiteral("search"));
    EXPECT_GT(fieldWidth(screen, kFieldMiddle), kWide.width() / 2)
        << "the search field stayed a phone's width";
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/api/search")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("results"));

    // The book found on both sites goes onto the shelf from its detail, which offers the
    // other site.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    shot(QStringLiteral("detail"));
    const int bothSites = textEnd(screen, kOtherSitesLine);
    // The button's title turns to "移出书架": too few pixels for a change of screen.
    const QRect button(kAddToShelf - QPoint(60, 15), QSize(120, 30));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kAddToShelf));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return differingPixels(grab().copy(button), screen.copy(button)) > 20; }, kStepMs))
        << "the book was not shelved";
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the results"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the shelf"));

    // A right click on the book's row shows its actions at the row's right end, 删除 in red,
    // while the row still shows the book's cover and name.
    ASSERT_TRUE(showsCover(screen, kShelfCover)) << "the shelf shows no book";
    const int named = inkIn(screen, kShelfTitle);
    ASSERT_GT(named, 100) << "the shelf's row shows no name";
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kShelfRow, "the row's actions"));
    shot(QStringLiteral("row_actions"));
    const QColor remove = screen.pixelColor(kWide.width() - 20, kShelfRow.y());
    EXPECT_TRUE(remove.red() > 230 && remove.green() < 90 && remove.blue() < 90)
        << "no red 删除 at the row's right end";
    EXPECT_TRUE(showsCover(screen, kShelfCover)) << "the row's cover slid away";
    EXPECT_GE(inkIn(screen, kShelfTitle), named * 9 / 10) << "the row's name slid away";
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "the row's actions closed"));

    // The second site is switched off in the source list (a tap on its row); the shelved
    // book's detail no longer offers it.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSourcesRow, "sources"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kTwinSourceRow, "second site off"));
    shot(QStringLiteral("second_site_off"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "shelf"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSearchButton, "search again"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "shelved book's detail"));
    shot(QStringLiteral("detail_second_site_off"));
    EXPECT_LT(textEnd(screen, kOtherSitesLine), bothSites - 30)
        << "the detail still offers the site switched off";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("wide window journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// The shelf's bar is the same at the phone's size however the window came to it: a phone-size
// start and a wide start narrowed both show the 书架/发现 switch in its middle.
TEST_F(WideWindowJourney, TheShelfsBarAtThePhonesSizeIsTheSameAfterAWideStart)
{
    const QRect bar(0, 0, kPhone.width(), 43);
    // The switch is a light grey rounded box in the white bar's middle.
    const auto showsSwitch = [&](const QImage &image) {
        int grey = 0;
        for (int y = 8; y < 36; ++y)
            for (int x = kPhone.width() / 2 - 60; x < kPhone.width() / 2 + 60; ++x)
                grey += qGray(image.pixel(x, y)) < 250;
        return grey > 1000;
    };
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("phone_start"));
    const QImage phoneBar = screen.copy(bar);
    EXPECT_TRUE(showsSwitch(screen)) << "no switch on the shelf of a phone-size start";
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    ASSERT_NO_FATAL_FAILURE(quitApp());

    ASSERT_NO_FATAL_FAILURE(startApp({}, kWide));
    shot(QStringLiteral("wide_start"));
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    shot(QStringLiteral("narrowed"));
    EXPECT_LE(differingPixels(screen.copy(bar), phoneBar), kRestingNoise)
        << "the narrowed shelf's bar is not the phone-size start's";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
