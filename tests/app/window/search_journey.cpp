// Journeys of the search screen: a search whose site fails, a search that finds nothing, the
// search screen after a restart, and Ctrl+F on it.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using SearchJourney = RoadTest;

const QString kSearchPath = QStringLiteral("/api/search");
const QSize kWide(1200, 900);
const QPoint kWideSearchButton(kWide.width() - 65, kNavBarY);

// Pixels of text or drawing in an area of a white screen.
int inkIn(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 160;
    return n;
}

} // namespace

// The site fails the search: the list keeps saying so, with a retry, until the next search;
// the retry finds the book once the site answers again. After a restart the search screen
// opens empty and takes what is typed.
TEST_F(SearchJourney, AFailedSearchStaysOnTheListAndTheFieldTakesTypingAfterARestart)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_TRUE(server.setFailing(kSearchPath, 500));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath, 1, 500));
    // The failure shows with its retry, and stays once the screen is at rest.
    const bool failureShown =
        testsupport::waitUntil([&] { return tintFillCentre(grab()).y() > 0; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("search_failed"));
    ASSERT_TRUE(failureShown) << "the failed search shows no failure with a retry";
    const QPoint retry = tintFillCentre(screen);
    ASSERT_GT(retry.y(), 0) << "the failure left the list";

    ASSERT_TRUE(server.setFailing(kSearchPath, 0));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(retry, "retry"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("search_retried"));
    EXPECT_LT(tintFillCentre(screen).y(), 0) << "the failure stayed after the retry found books";

    // After a restart the magnifier opens the search screen ready for a new word: what is
    // typed shows in the field and is searched.
    ASSERT_NO_FATAL_FAILURE(quitApp());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search after restart"));
    shot(QStringLiteral("search_after_restart"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"雪中"_qs));
    shot(QStringLiteral("typed_after_restart"));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath, 2));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("search journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// A word the site finds nothing for: the list says so for that word, in dark text on its white
// middle, not in a passing notice (a dark box there).
TEST_F(SearchJourney, AWordFoundNowhereIsNamedOnTheList)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"无字天书"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath));
    const QRect middle(0, kPhone.height() / 3, kPhone.width(), kPhone.height() / 3);
    // A notice's dark box covers the middle of the window.
    const QRect centre(kPhone.width() / 2 - 80, kPhone.height() / 2 - 20, 160, 40);
    const auto said = [&](const QImage &image) {
        return inkIn(image, middle) > 300 && darkShare(image, centre) < 0.3;
    };
    const bool shown = testsupport::waitUntil([&] { return said(grab()); }, kStepMs);
    screen = settle();
    shot(QStringLiteral("nothing_found"));
    ASSERT_TRUE(shown) << "the list does not say that nothing was found";
    EXPECT_TRUE(said(screen)) << "what the list said went";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// The window is made wide and the app quits while the search's results show in it; the next
// start opens the window as wide, and the search screen there takes the first word typed, at
// once and without a click into its field.
TEST_F(SearchJourney, TheFieldTakesTypingAfterARestartInAWideWindow)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWideSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("results_wide"));
    ASSERT_NO_FATAL_FAILURE(quitApp());

    ASSERT_NO_FATAL_FAILURE(startApp({}, kWide));
    shot(QStringLiteral("shelf_after_restart"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWideSearchButton, "search after restart"));
    shot(QStringLiteral("search_after_restart"));
    ASSERT_TRUE(display.typeText(u"雪中"_qs));
    const bool shown = testsupport::waitUntil(
        [&] { return differingPixels(screen, grab()) > kRestingNoise; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("typed_after_restart"));
    ASSERT_TRUE(shown) << "what was typed did not reach the field";
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath, 2));
    screen = settle();
    shot(QStringLiteral("searched_after_restart"));

    // A click into the field that has searched, and a new word typed there.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(kWide.width() / 2, kNavBarY), "field clicked"));
    shot(QStringLiteral("field_clicked"));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(display.typeText(u"剑来"_qs));
    const bool replaced = testsupport::waitUntil(
        [&] { return differingPixels(screen, grab()) > kRestingNoise; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("typed_after_click"));
    ASSERT_TRUE(replaced) << "what was typed after a click did not reach the field";
    // The word was searched before the restart: its books come from what the app kept.
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs))
        << "the word typed after a click was not searched";
    screen = settle();

    // Back on the shelf, Ctrl+F opens the search screen the shelf kept, emptied: it takes
    // what is typed.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "shelf again"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("ctrl+f"), "search by key"));
    shot(QStringLiteral("search_by_key"));
    ASSERT_TRUE(display.typeText(u"雪中"_qs));
    const bool typedByKey = testsupport::waitUntil(
        [&] { return differingPixels(screen, grab()) > kRestingNoise; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("typed_after_key"));
    ASSERT_TRUE(typedByKey) << "what was typed after Ctrl+F did not reach the field";
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(kSearchPath, 3));
    screen = settle();
    shot(QStringLiteral("searched_after_key"));

    // The search took the keys from the field. Ctrl+F on the search screen puts them back with
    // the word selected: the word typed then replaces it, and "剑来" alone finds the book.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("ctrl+f"), "the keys back in the field"));
    shot(QStringLiteral("field_by_key"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    shot(QStringLiteral("replaced_by_key"));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    const bool found =
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs);
    screen = settle();
    shot(QStringLiteral("found_after_key"));
    ASSERT_TRUE(found) << "the word typed after Ctrl+F on the search screen did not replace the "
                          "word searched";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("wide search journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
