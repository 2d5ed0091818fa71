// A comic read page by page ("普通模式(左右无间隔)"): a click on the right third and a swipe from
// right to left turn the page, before and after a jump through the bars' catalogue, and turning
// on leads into the next chapters.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

const QPoint kSwipeFrom(kPhone.width() * 4 / 5, kPhone.height() / 2);
// The bars' "目录", first of the bottom bar's four.
const QPoint kCatalogueButton(kPhone.width() / 8, kPhone.height() - 59);
// The catalogue's first row, below its search field.
const QPoint kFirstChapterRow(kPhone.width() / 4, 122);
// The bars' "翻页", second of the four: the reading modes.
const QPoint kModeButton(kPhone.width() * 3 / 8, kPhone.height() - 59);
// Its menu's second row, "普通模式(左右无间隔)".
const QPoint kPagedModeRow(kPhone.width() * 3 / 8, 593);
// A page's number drawn large in its picture and small in the corner.
constexpr int kTurnedPixels = 100;
const QPoint kSwipeTo(kPhone.width() / 5, kPhone.height() / 2);

class ComicPagesJourney : public RoadTest
{
protected:
    // The page turns, by a click or a swipe: the picture and the page number in the corner
    // change. Pages of a chapter differ in little more than their numbers.
    void expectTurn(bool bySwipe, const char *step)
    {
        const QImage before = screen;
        if (bySwipe)
            ASSERT_TRUE(display.drag(window.frame.topLeft() + kSwipeFrom,
                                     window.frame.topLeft() + kSwipeTo));
        else
            ASSERT_TRUE(display.click(window.frame.topLeft() + kReaderNextPage));
        const bool turned = testsupport::waitUntil(
            [&] { return differingPixels(grab(), before) > kTurnedPixels; }, kStepMs);
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        ASSERT_TRUE(turned && differingPixels(screen, before) > kTurnedPixels)
            << step << ": the page did not turn";
    }
};

} // namespace

TEST_F(ComicPagesJourney, PagesTurnByClickAndSwipeAfterAJumpThroughTheCatalogue)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_comic"));
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"雪山行"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/cover/2001.png")));
    screen = settle();
    shot(QStringLiteral("search_results"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/")));
    screen = settle();
    shot(QStringLiteral("detail"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/1-1.png")));
    screen = settle();
    shot(QStringLiteral("reader"));
    if (showsTapZones(screen)) {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "guide left"));
    }
    shot(QStringLiteral("chapter1_page1"));
    // The mode from the bars' "翻页" menu; the bars stay until a click in the middle.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars for the mode"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kModeButton, "modes"));
    shot(QStringLiteral("modes"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPagedModeRow, "paged mode"));
    shot(QStringLiteral("paged_mode"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars hidden"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(false, "click to page 2"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(true, "swipe to page 3"));

    // The catalogue from the bars, and its first chapter.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kCatalogueButton, "catalogue"));
    shot(QStringLiteral("catalogue"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstChapterRow, "chapter 1 from the catalogue"));
    shot(QStringLiteral("chapter1_again"));

    // The pages turn as before the jump, on into the second and the third chapter.
    ASSERT_NO_FATAL_FAILURE(expectTurn(false, "click to page 2 again"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(true, "swipe to page 3 again"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(false, "click to chapter 2"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/2-1.png")));
    ASSERT_NO_FATAL_FAILURE(expectTurn(true, "swipe to chapter 2 page 2"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(false, "click to chapter 2 page 3"));
    ASSERT_NO_FATAL_FAILURE(expectTurn(true, "swipe to chapter 3"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/referer/2001/3-1.png")));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic pages journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
