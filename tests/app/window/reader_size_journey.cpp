// A reader changes the window's size while reading: the place turned to stays on screen, in
// one column or two, and the size it was turned at shows that page again; the reader's bars
// span the window at every size.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using ReaderSizeJourney = RoadTest;

// Two columns; one wide column; the phone.
const QSize kWide(1280, 800);
// As wide as the phone and as tall as the virtual screen lets a window be.
const QSize kTall(kPhone.width(), 950);
// The wide window's tap zones.
const QPoint kWideNext(kWide.width() * 5 / 6, kWide.height() / 2);
const QPoint kWidePrevious(kWide.width() / 6, kWide.height() / 2);
const QPoint kWideMenu(kWide.width() / 2, kWide.height() / 2);
// The pages compared leave the chapter's title out (its glyphs are not always drawn alike):
// the wide window's right column, the phone's text below the title's lines.
const QRect kWideText(kWide.width() / 2, 50, kWide.width() / 2, kWide.height() - 94);
const QRect kPhoneText(0, 110, kPhone.width(), 690);
// The tall window's text between the header title and the footer.
const QRect kTallText(0, 50, kTall.width(), kTall.height() - 94);
// The bars' greys: the top and bottom bars, the page slider's bar above the bottom one.
constexpr int kBarGrey = 42;
constexpr int kSliderGrey = 55;
// In the tall window: the right column's auto-read button, its top one.
const QPoint kTallAutoRead(360, 657);

// The longest share of a row, over the rows from top to bottom, in a bar's grey.
double widestGrey(const QImage &image, int top, int bottom, int level)
{
    int widest = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        int n = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - level) <= 2 && std::abs(c.green() - level) <= 2 &&
                 std::abs(c.blue() - level) <= 2;
        }
        widest = std::max(widest, n);
    }
    return double(widest) / image.width();
}

// The rows, from top to bottom (bottom excluded), that hold ink: pixels far from the page's
// paper, read at the left edge of the row in the middle of the band.
int inkedRows(const QImage &image, int top, int bottom)
{
    const QColor paper = image.pixelColor(2, (top + bottom) / 2);
    int rows = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) >
                120) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

TEST_F(ReaderSizeJourney, TheTextOnScreenAndTheBarsFollowTheWindowsSize)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());

    // The page shows the text taken before, at the window's size (a chapter is typeset again
    // for it first).
    auto shows = [&](const QImage &text, const QRect &area, const char *step) {
        const bool same = testsupport::waitUntil(
            [&] { return differingPixels(grab().copy(area), text) <= kRestingNoise; }, kStepMs);
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        EXPECT_TRUE(same) << step << ": another page shows";
    };

    // The chapter's first page, and the wide window's two pages of the same chapter.
    const QImage phone1 = screen.copy(kPhoneText);
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    shot(QStringLiteral("wide_page1"));
    const QImage wide1 = screen.copy(kWideText);
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWideNext, "wide page 2"));
    shot(QStringLiteral("wide_page2"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWidePrevious, "wide page 1 again"));
    EXPECT_LE(differingPixels(screen.copy(kWideText), wide1), kRestingNoise);
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    shows(phone1, kPhoneText, "phone page 1");

    // Three pages on, a window as wide and taller, the phone's, the wide one and the phone's
    // again: the page turned to holds the place through every size. At one width the lines
    // break alike, so the taller window holds its first line; back at the phone's size, the
    // page is the one turned to, whatever size came between.
    for (int page = 2; page <= 4; ++page)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
    shot(QStringLiteral("phone_page4"));
    const QImage phone4 = screen.copy(kPhoneText);
    const QImage phoneLine = firstLine(screen, kReaderText);
    ASSERT_FALSE(phoneLine.isNull());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kTall));
    shot(QStringLiteral("tall_from_page4"));
    EXPECT_GE(lineShown(screen, kTallText, phoneLine), 0)
        << "the taller window lost the line first on screen";
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    shows(phone4, kPhoneText, "phone page 4 after the taller window");
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    shot(QStringLiteral("wide_from_page4"));
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    shows(phone4, kPhoneText, "phone page 4 after the wide window");

    // The bars span the window: in the wide one, then in the phone's after a resize while
    // they show; the top-left corner is their back button.
    auto barsSpan = [&](const char *step) {
        const int h = screen.height();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        EXPECT_GT(widestGrey(screen, 0, 10, kBarGrey), 0.9) << step << ": the top bar";
        EXPECT_GT(widestGrey(screen, h - 12, h - 1, kBarGrey), 0.9) << step << ": the bottom bar";
        EXPECT_GT(widestGrey(screen, h - 200, h - 1, kSliderGrey), 0.9)
            << step << ": the page slider";
    };
    auto backFromTheCorner = [&](const char *step) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(8, kNavBarY), step));
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return showsCover(grab(), kDetailCover); }, kStepMs))
            << step << ": the top-left corner did not go back to the detail";
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
    };
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWideMenu, "bars"));
    barsSpan("bars widened");
    ASSERT_NO_FATAL_FAILURE(backFromTheCorner("detail"));

    // Opened in the wide window.
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(QPoint(kWide.width() * 3 / 4, kWide.height() - 59), "read wide"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWideMenu, "bars"));
    barsSpan("bars opened wide");
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    barsSpan("bars narrowed");
    ASSERT_NO_FATAL_FAILURE(backFromTheCorner("detail again"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("reader size journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// In a window taller than the phone, the theme list sent away by its handle goes below the
// window's bottom, not the phone's: the settings panel under it shows whole again, its
// brightness slider at the bottom within reach.
TEST_F(ReaderSizeJourney, AListSentAwayInATallWindowLeavesThePanelUnderIt)
{
    const QSize tall = kTall;
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(tall));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(tall.width() / 2, tall.height() / 2), "bars"));
    // "设置" in the bottom bar; the settings panel rises from the bottom, "更多主题" at the end
    // of its row of themes. The theme list takes the panel's place, its handle at the top.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(244, tall.height() - 59), "settings panel"));
    shot(QStringLiteral("settings_panel"));
    int panelTop = 0;
    while (panelTop < tall.height() && widestGrey(screen, panelTop, panelTop, kSliderGrey) < 0.9)
        ++panelTop;
    ASSERT_LT(panelTop, kPhone.height() - 100) << "no settings panel";
    const QRect belowThePhone(0, kPhone.height(), tall.width(), tall.height() - kPhone.height());
    const QImage panelBottom = screen.copy(belowThePhone);
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(309, panelTop + 123), "theme list"));
    shot(QStringLiteral("theme_list"));
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(QPoint(tall.width() / 2, panelTop + 5), "theme list sent away"));
    shot(QStringLiteral("theme_list_sent_away"));
    EXPECT_LE(differingPixels(screen.copy(belowThePhone), panelBottom), kRestingNoise)
        << "the list sent away stays over the panel below the phone's height";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// Auto-read in a window taller than the phone: its bar rises to the window's bottom, and once
// it is tapped away the page's footer (time, page) lies at the window's bottom, over nothing
// but the page's paper, the text scrolling above it. Left running, it goes on past the
// chapter's third page, each page showing its text.
TEST_F(ReaderSizeJourney, AutoReadInATallWindowKeepsItsFooterAtTheBottom)
{
    const QSize tall = kTall;
    const int h = tall.height();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(tall));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(QPoint(tall.width() / 2, h / 2), "bars"));
    shot(QStringLiteral("bars_tall"));
    // The right column's top button, above the page slider, starts auto-read; the bars go.
    ASSERT_TRUE(display.click(window.frame.topLeft() + kTallAutoRead));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return widestGrey(grab(), h - 12, h - 1, kBarGrey) < 0.5; }, kStepMs))
        << "the bars stay";
    // A tap in the middle brings the auto-read bar up from the bottom, another sends it away.
    const QPoint page = window.frame.topLeft() + QPoint(tall.width() / 2, h / 2);
    ASSERT_TRUE(display.click(page));
    const bool barShown = testsupport::waitUntil(
        [&] {
            const QImage now = grab();
            return widestGrey(now, h - 150, h - 145, kSliderGrey) > 0.9 &&
                   widestGrey(now, h - 5, h - 1, kSliderGrey) > 0.9;
        },
        kStepMs);
    shot(QStringLiteral("auto_read_bar"));
    ASSERT_TRUE(barShown) << "no auto-read bar at the window's bottom";
    ASSERT_TRUE(display.click(page));
    // Gone once none of its grey is left, its last row below the window's bottom too.
    const bool barGone = testsupport::waitUntil(
        [&] {
            const QImage now = grab();
            return widestGrey(now, h - 160, h - 1, kSliderGrey) < 0.5 &&
                   darkShare(now, QRect(0, h - 1, tall.width(), 1)) < 0.5;
        },
        kStepMs);
    ASSERT_TRUE(barGone) << "the auto-read bar stays";
    // The text moves: wait until it has moved, then look at the bottom.
    const QImage before = grab();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return differingPixels(grab(), before) > kRestingNoise; }, kStepMs))
        << "auto-read does not move the text";
    screen = grab();
    shot(QStringLiteral("auto_read_tall"));
    // The footer's line (its 12-point labels) ends widgetBottom (12) above the bottom; below it
    // the footer's paper reaches the window's bottom.
    EXPECT_GT(inkedRows(screen, h - 26, h - 12), 4) << "no footer at the window's bottom";
    EXPECT_EQ(inkedRows(screen, h - 12, h), 0) << "text runs below the footer";

    // Left running, it goes on page after page: the footer's page (its right half) passes the
    // third page while the text keeps moving, every page showing its text on the way (a screen
    // with little text on it is a row drawn blank). Text that stands still for seconds has
    // stopped.
    const QRect pageNumber(tall.width() / 2, h - 26, tall.width() / 2, 14);
    std::vector<QImage> pagesSeen{screen.copy(pageNumber)};
    QImage last = screen;
    int leastText = kTallText.height();
    QElapsedTimer still;
    still.start();
    const bool ranOn = testsupport::waitUntil(
        [&] {
            const QImage now = grab();
            const QImage footer = now.copy(pageNumber);
            leastText = std::min(leastText, inkedRows(now, kTallText.top(), kTallText.bottom()));
            if (differingPixels(footer, pagesSeen.back()) > 0) pagesSeen.push_back(footer);
            if (differingPixels(now.copy(kTallText), last.copy(kTallText)) > kRestingNoise) {
                last = now;
                still.restart();
            }
            return pagesSeen.size() >= 4 || still.elapsed() > 10000;
        },
        4 * kStepMs);
    screen = grab();
    shot(QStringLiteral("auto_read_tall_on"));
    ASSERT_TRUE(ranOn) << "the footer's page does not change";
    EXPECT_GE(pagesSeen.size(), 4u)
        << "auto-read stopped on the chapter's page " << pagesSeen.size();
    EXPECT_GT(leastText, kTallText.height() / 4) << "a blank row scrolled by";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
