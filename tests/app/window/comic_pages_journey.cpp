// A comic read page by page: the pages turn by a click on a side third, a swipe, the keys and
// the wheel, before and after a jump through the bars' catalogue and after every change of
// the page mode, and turning on leads into the next chapters. Each page is checked by what
// its picture shows (the chapter's sky colour and the page's number), drawn whole between
// the dark margins the page modes leave, with the page number in the progress tip that
// belongs to it.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <array>
#include <map>

using namespace road;

namespace {

// The bars' "目录", first of the bottom bar's four.
const QPoint kCatalogueButton(kPhone.width() / 8, kPhone.height() - 59);
// The catalogue's first row, below its search field.
const QPoint kFirstChapterRow(kPhone.width() / 4, 122);
// The bars' "翻页", second of the four: the page modes, one menu row each, the menu above
// the button.
const QPoint kModeButton(kPhone.width() * 3 / 8, kPhone.height() - 59);
enum Mode { Strip, Paged, PagedGap, RightToLeft, RightToLeftGap };
QPoint modeRow(Mode mode)
{
    return QPoint(kPhone.width() * 3 / 8, 549 + 44 * int(mode));
}
const QPoint kPreviousPage(kPhone.width() / 6, kPhone.height() / 2);
const QPoint kRightSide(kPhone.width() * 4 / 5, kPhone.height() / 2);
const QPoint kLeftSide(kPhone.width() / 5, kPhone.height() / 2);

// A page of the demo comic: six to a chapter. Its picture (600 x 900) has the chapter's sky
// in its left panels and the page's number in seven strokes in the middle panel.
struct Page
{
    int chapter = 0;
    int page = 0;
    bool operator==(const Page &) const = default;
};

std::string describe(Page p)
{
    return p.chapter ? "chapter " + std::to_string(p.chapter) + " page " + std::to_string(p.page)
                     : "no whole page";
}

// The picture fitted to the window's width, centred between margins above and below.
constexpr double kScale = 390.0 / 600;
constexpr double kPictureTop = (844 - 900 * kScale) / 2;
QPoint onScreen(double x, double y)
{
    return QPoint(int(x * kScale + 0.5), int(kPictureTop + y * kScale + 0.5));
}

bool near(const QColor &c, int r, int g, int b, int tolerance)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

// The share of an area's pixels in the reader's near-black background.
double marginShare(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += near(image.pixelColor(x, y), 28, 28, 28, 8);
    return double(dark) / (area.width() * area.height());
}

// The page the screen shows whole as the page modes draw it; none when it shows anything
// else (part of a page, two pages, a page drawn as the strip draws it, a turn under way).
Page shownPage(const QImage &image)
{
    // The margins, above the picture and below it down to the progress tip.
    if (marginShare(image, QRect(0, 4, kPhone.width(), int(kPictureTop) - 8)) < 0.97 ||
        marginShare(image, QRect(0, int(kPictureTop + 900 * kScale) + 4, kPhone.width(), 70)) <
            0.97)
        return {};
    // The picture's white frame along both sides.
    for (int y = 40; y < 900; y += 60)
        for (const double x : {8.0, 592.0})
            if (!near(image.pixelColor(onScreen(x, y)), 255, 255, 255, 12)) return {};
    constexpr std::array<std::array<int, 3>, 3> skies{
        {{140, 190, 230}, {230, 140, 140}, {160, 210, 150}}};
    const QColor sky = image.pixelColor(onScreen(60, 60));
    int chapter = 0;
    for (int k = 0; k < 3; ++k)
        if (near(sky, skies[size_t(k)][0], skies[size_t(k)][1], skies[size_t(k)][2], 12))
            chapter = k + 1;
    // The strokes "abcdefg" (top, upper right, lower right, bottom, lower left, upper left,
    // middle) at their middles, and the numbers they make.
    const std::array<QPoint, 7> strokes{onScreen(288, 396), onScreen(312, 422), onScreen(312, 477),
                                        onScreen(288, 504), onScreen(264, 477), onScreen(264, 422),
                                        onScreen(288, 450)};
    QString drawn;
    for (int s = 0; s < 7; ++s)
        if (qGray(image.pixel(strokes[size_t(s)])) < 80) drawn += QChar(u'a' + s);
    const QStringList numbers{u"bc"_qs,   u"abdeg"_qs, u"abcdg"_qs,
                              u"bcfg"_qs, u"acdfg"_qs, u"acdefg"_qs};
    const int page = int(numbers.indexOf(drawn)) + 1;
    if (!chapter || !page) return {};
    return {chapter, page};
}

// The progress tip in the lower right corner ("第一话 出发  2/6").
const QRect kProgressTip(150, kPhone.height() - 38, kPhone.width() - 150, 31);

enum class Input { Click, ClickLeft, Swipe, SwipeRight, KeyRight, KeyLeft, PageDown, Wheel };

class ComicPagesJourney : public RoadTest
{
protected:
    // From the shelf to the first page of the demo comic's first chapter, in the strip the
    // reader opens in, its first-reading guide left.
    void openComic(xtest::FixtureServerProcess &site)
    {
        ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"雪山行"_qs));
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
    }

    // The bars' "翻页" menu and one of its modes; the bars go again with a click in the
    // middle.
    void chooseMode(Mode mode, const char *step)
    {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars for the mode"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kModeButton, "modes"));
        shot(QString::fromLatin1(step).replace(u' ', u'_') + QStringLiteral("_menu"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(modeRow(mode), step));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars hidden"));
    }

    // The screen comes to show the page, whole, with its own progress tip.
    void expectPage(Page expected, const char *step)
    {
        const bool shown =
            testsupport::waitUntil([&] { return shownPage(grab()) == expected; }, kStepMs);
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        ASSERT_TRUE(shown && shownPage(screen) == expected)
            << step << ": the screen shows " << describe(shownPage(screen)) << " instead of "
            << describe(expected);
        const QImage tip = screen.copy(kProgressTip);
        for (const auto &[page, seen] : m_tips) {
            const int differing = differingPixels(tip, seen);
            if (page == std::pair(expected.chapter, expected.page))
                ASSERT_LE(differing, kTipNoise) << step << ": the progress tip changed";
            else
                ASSERT_GT(differing, kTipNoise) << step << ": the progress tip is that of chapter "
                                                << page.first << " page " << page.second;
        }
        m_tips.emplace(std::pair(expected.chapter, expected.page), tip);
    }

    void turn(Input input, Page expected, const char *step)
    {
        const QPoint origin = window.frame.topLeft();
        switch (input) {
        case Input::Click:
            ASSERT_TRUE(display.click(origin + kReaderNextPage));
            break;
        case Input::ClickLeft:
            ASSERT_TRUE(display.click(origin + kPreviousPage));
            break;
        case Input::Swipe:
            ASSERT_TRUE(display.drag(origin + kRightSide, origin + kLeftSide));
            break;
        case Input::SwipeRight:
            ASSERT_TRUE(display.drag(origin + kLeftSide, origin + kRightSide));
            break;
        case Input::KeyRight:
            ASSERT_TRUE(display.key(QStringLiteral("Right")));
            break;
        case Input::KeyLeft:
            ASSERT_TRUE(display.key(QStringLiteral("Left")));
            break;
        case Input::PageDown:
            ASSERT_TRUE(display.key(QStringLiteral("Next")));
            break;
        case Input::Wheel:
            // Button 5: a notch of the wheel towards the person.
            ASSERT_TRUE(display.click(origin + kReaderMenu, 5));
            break;
        }
        ASSERT_NO_FATAL_FAILURE(expectPage(expected, step));
    }

    void catalogueToFirstChapter()
    {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kCatalogueButton, "catalogue"));
        shot(QStringLiteral("catalogue"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstChapterRow, "chapter 1 from the catalogue"));
    }

private:
    // Pixels two drawings of one tip may differ by.
    static constexpr int kTipNoise = 8;
    std::map<std::pair<int, int>, QImage> m_tips;
};

} // namespace

TEST_F(ComicPagesJourney, PagesTurnByClickAndSwipeAfterAJumpThroughTheCatalogue)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_comic"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openComic(site));
    ASSERT_NO_FATAL_FAILURE(chooseMode(Paged, "paged mode"));
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 1}, "paged mode at page 1"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::Click, {1, 2}, "click to page 2"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::Swipe, {1, 3}, "swipe to page 3"));

    // The pages turn as before the jump, on into the second and the third chapter.
    ASSERT_NO_FATAL_FAILURE(catalogueToFirstChapter());
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 1}, "chapter 1 again"));
    const Input clickOrSwipe[] = {Input::Click, Input::Swipe};
    for (int n = 2; n <= 13; ++n) {
        const Page to{(n - 1) / 6 + 1, (n - 1) % 6 + 1};
        const std::string step = (n % 2 ? "swipe to " : "click to ") + describe(to);
        ASSERT_NO_FATAL_FAILURE(turn(clickOrSwipe[n % 2], to, step.c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/referer/2001/3-1.png")));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic pages journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// The strip dragged to the second page, then every page mode in turn: each leaves one page
// view at the same place that turns, in the right-to-left modes towards the left; a jump
// through the catalogue after them too, and the pages turn by click, swipe, keys and wheel
// on into the second chapter.
TEST_F(ComicPagesJourney, EveryModeChangeAndJumpLeavesOnePageThatTurns)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_comic"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openComic(site));

    ASSERT_NO_FATAL_FAILURE(chooseMode(Strip, "strip"));
    ASSERT_NO_FATAL_FAILURE(dragAndSettle(QPoint(kPhone.width() / 2, 700),
                                          QPoint(kPhone.width() / 2, 550), "strip dragged"));
    shot(QStringLiteral("strip_dragged"));
    ASSERT_NO_FATAL_FAILURE(chooseMode(Paged, "paged mode"));
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 2}, "paged mode at page 2"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::Click, {1, 3}, "click to page 3"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::Swipe, {1, 4}, "swipe to page 4"));

    ASSERT_NO_FATAL_FAILURE(chooseMode(PagedGap, "paged mode with gaps"));
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 4}, "with gaps at page 4"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::KeyRight, {1, 5}, "right key to page 5"));
    ASSERT_NO_FATAL_FAILURE(chooseMode(RightToLeft, "right to left"));
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 5}, "right to left at page 5"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::ClickLeft, {1, 6}, "left click to page 6"));
    ASSERT_NO_FATAL_FAILURE(chooseMode(RightToLeftGap, "right to left with gaps"));
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 6}, "right to left with gaps at page 6"));
    ASSERT_NO_FATAL_FAILURE(turn(Input::SwipeRight, {2, 1}, "swipe right to chapter 2"));
    ASSERT_NO_FATAL_FAILURE(chooseMode(Paged, "paged mode again"));
    ASSERT_NO_FATAL_FAILURE(expectPage({2, 1}, "paged mode again at chapter 2"));

    ASSERT_NO_FATAL_FAILURE(catalogueToFirstChapter());
    ASSERT_NO_FATAL_FAILURE(expectPage({1, 1}, "chapter 1 from the catalogue"));
    const std::pair<Input, const char *> turns[] = {
        {Input::Click, "click"},        {Input::Swipe, "swipe"},        {Input::Wheel, "wheel"},
        {Input::KeyRight, "right key"}, {Input::PageDown, "page down"}, {Input::Click, "click"},
    };
    int n = 1;
    for (const auto &[input, how] : turns) {
        ++n;
        const Page to{(n - 1) / 6 + 1, (n - 1) % 6 + 1};
        const std::string step = std::string(how) + " to " + describe(to);
        ASSERT_NO_FATAL_FAILURE(turn(input, to, step.c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic modes journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
