// A search through a source that loads its site in a hidden web page: the page works out of
// sight, the app keeps one window on the screen, and the keyboard stays with it.

#include "road_fixture.h"

#include "support/event_loop.h"

using namespace road;

namespace {

using WebViewSearchJourney = RoadTest;

const QString kSearchPath = QStringLiteral("/api/search");

} // namespace

TEST_F(WebViewSearchJourney, AHiddenPageOpensNoWindowAndTheKeyboardStaysWithTheApp)
{
    xtest::FixtureServerProcess &site =
        serve(QStringLiteral("demo_novel"), QStringLiteral("demo_novel_webview.json"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_EQ(display.shownWindows().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    // The web-view source's page asks its site, and the book shows.
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, kSearchPath));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("found"));
    shotDisplay(QStringLiteral("display_after_search"));
    const std::vector<xtest::XDisplay::Window> shown = display.shownWindows();
    EXPECT_EQ(shown.size(), 1u) << "the hidden page showed a window of its own";
    for (const auto &w : shown) {
        EXPECT_EQ(w.id, window.id) << "another window at " << w.frame.x() << "," << w.frame.y()
                                   << " " << w.frame.width() << "x" << w.frame.height();
    }

    // The keyboard still reaches the app's window: Escape leaves the search for the shelf.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the shelf"));
    shot(QStringLiteral("shelf"));
    EXPECT_TRUE(showsShelf(screen)) << "Escape did not reach the app's window";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
