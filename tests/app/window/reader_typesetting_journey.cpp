// A reader changes the typesetting while reading: the presets of 设置 → 排版, the font size
// and the spacing of the characters. The place is where the person turned to: any number of
// changes show the page that holds it, and coming back to the typesetting it was turned to in
// shows that very page; the character spacing spaces the lines.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using ReaderTypesettingJourney = RoadTest;

// "设置" in the reader's bottom bar opens the settings panel: its top row has the smaller
// and larger font buttons, its lower strip "翻页 排版 字体 更多>". The typesetting list rises
// over the lower half with the presets 标准, 紧凑, 宽松 in its first rows.
const QPoint kReaderSettings(244, 785);
const QPoint kLargerFont(288, 513);
const QPoint kSmallerFont(105, 513);
const QPoint kPaibanButton(161, 707);
const QPoint kStandardPreset(195, 537);
const QPoint kCompactPreset(195, 587);
const QPoint kLoosePreset(195, 636);
// The list's first row of values, 字间距, with its stepper's "+" at the right.
const QPoint kWordSpacingPlus(350, 807);
// The page above the list.
const QRect kAboveListText(0, 50, kPhone.width(), 420);
// The standard typesetting's margins and body size: 22 points either side, 20-point text.
constexpr int kTextLeft = 22;
constexpr int kTextRight = kPhone.width() - 22;
constexpr int kEm = 20;
// Above the list and the panel, a tap on the page closes them and the bars.
const QPoint kAboveTheList(kPhone.width() / 2, 150);
// The page's text between the header title and the footer.
const QRect kPageText = kReaderText;

// Which of the page's lines starts as the line given, over its left part (the first glyphs,
// which another spacing moves by a fraction of a pixel, and a line drawn at another fraction
// of a pixel down). Both are compared at half size, where such fractions blur away: pixels
// that still differ by more than a shade count. -1 when none does.
int lineStartShown(const QImage &screen, const QImage &line)
{
    const int width = kTextLeft + 6 * kEm;
    auto half = [](const QImage &image) {
        return image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
    };
    const QImage start = half(line.copy(0, 0, width, line.height()));
    const QImage page = screen.copy(kPageText);
    auto farPixels = [&](const QImage &a) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = start.pixelColor(x, y);
                n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                         std::abs(p.blue() - q.blue()) >
                     150;
            }
        return n;
    };
    const auto lines = textLines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (int dy = -2; dy <= 2; ++dy) {
            const int top = lines[i].first + dy;
            if (top < 0 || top + line.height() > page.height()) continue;
            if (farPixels(half(page.copy(0, top, width, line.height()))) <= width / 20)
                return int(i);
        }
    }
    return -1;
}

// How many characters the page's full lines hold. A line that runs from the left margin to
// the right one is justified: its n characters sit at an even pitch, so the gaps between them
// fall at n - 1 places known from n (and, by a fraction, the spacing after the last one).
// The n whose gaps are blank on the most lines is the answer; 0 without a full line.
int charactersALine(const QImage &page)
{
    const QColor paper = page.pixelColor(4, page.height() / 2);
    double scores[32] = {};
    bool counted = false;
    for (const auto &[top, bottom] : textLines(page)) {
        std::vector<bool> ink(size_t(page.width()), false);
        for (int x = 0; x < page.width(); ++x)
            for (int y = top; y < bottom && !ink[size_t(x)]; ++y) {
                const QColor c = page.pixelColor(x, y);
                ink[size_t(x)] = std::abs(c.red() - paper.red()) +
                                     std::abs(c.green() - paper.green()) +
                                     std::abs(c.blue() - paper.blue()) >
                                 120;
            }
        const auto first = std::find(ink.begin(), ink.end(), true) - ink.begin();
        const auto last = ink.rend() - std::find(ink.rbegin(), ink.rend(), true) - 1;
        if (bottom - top < kEm * 3 / 4 || first > kTextLeft + 3 || last < kTextRight - 6) continue;
        counted = true;
        for (int n = 8; n < 32; ++n) {
            double best = 0;
            for (const double kern : {0.0, 0.5, 1.0, 1.5, 2.0}) {
                const double pitch = (kTextRight - kTextLeft - kern - kEm) / (n - 1);
                int blank = 0;
                for (int i = 0; i + 1 < n; ++i) {
                    const int gap = int(std::lround(kTextLeft + i * pitch + (pitch + kEm) / 2));
                    blank += gap >= 0 && gap < page.width() && !ink[size_t(gap)];
                }
                best = std::max(best, double(blank) / (n - 1));
            }
            scores[n] += best;
        }
    }
    if (!counted) return 0;
    return int(std::max_element(std::begin(scores), std::end(scores)) - std::begin(scores));
}

} // namespace

TEST_F(ReaderTypesettingJourney, ChangesComeBackToThePlaceMovedTo)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());

    auto openPanel = [&](const char *step) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, step));
    };
    auto closeAll = [&](const char *step) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAboveTheList, step));
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
    };
    // Picks a preset in the typesetting list and comes back to the page alone.
    auto choosePreset = [&](QPoint preset, const char *step) {
        ASSERT_NO_FATAL_FAILURE(openPanel("settings panel"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPaibanButton, "typesetting list"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(preset, step));
        ASSERT_NO_FATAL_FAILURE(closeAll(step));
    };

    // Page 3 in the standard typesetting: "实。" ends a paragraph on its first line, the
    // paragraph "河面没有冻住。…" starts on its second, the line being read. Its start (the
    // indent and the first glyphs) looks alike in every preset.
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
    shot(QStringLiteral("standard_page3"));
    const QImage page3 = screen.copy(kPageText);
    const auto lines = textLines(page3);
    ASSERT_GE(lines.size(), 2u);
    const QImage reading =
        page3.copy(0, lines[1].first, page3.width(), lines[1].second - lines[1].first);
    auto holds = [&](const char *step) {
        EXPECT_GE(lineStartShown(screen, reading), 0) << step << ": the line read is gone";
    };
    auto isPage3 = [&](const char *step) {
        EXPECT_LE(differingPixels(screen.copy(kPageText), page3), kRestingNoise)
            << step << ": another page than the one turned to";
    };

    // Presets one after the other, and back to standard: page 3 again, the line read on
    // screen at every step.
    ASSERT_NO_FATAL_FAILURE(choosePreset(kCompactPreset, "compact"));
    holds("compact");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kLoosePreset, "loose"));
    holds("loose after compact");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kCompactPreset, "compact again"));
    holds("compact after loose");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kStandardPreset, "standard again"));
    isPage3("standard after compact, loose and compact");

    // The font three sizes larger and back, then ten changes of one size up and down. Each
    // size shows what it showed before, the panel open over the page's lower part.
    ASSERT_NO_FATAL_FAILURE(openPanel("settings panel for the font"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLargerFont, "larger font"));
    shot(QStringLiteral("font_three_sizes_larger"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSmallerFont, "smaller font"));
    shot(QStringLiteral("font_size_as_before"));
    const QImage standardAbove = screen.copy(kAboveListText);
    QImage largerAbove;
    for (int i = 1; i <= 10; ++i) {
        const bool larger = i % 2 == 1;
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(larger ? kLargerFont : kSmallerFont,
                                               larger ? "one size larger" : "one size back"));
        const QImage above = screen.copy(kAboveListText);
        if (larger && largerAbove.isNull()) {
            shot(QStringLiteral("one_size_larger"));
            largerAbove = above;
            continue;
        }
        EXPECT_LE(differingPixels(above, larger ? largerAbove : standardAbove), kRestingNoise)
            << "change " << i << " shows another page than the same size before";
    }
    ASSERT_NO_FATAL_FAILURE(closeAll("font size as before ten times"));
    isPage3("the font size as before");

    // Compact, quit and start again: the book opens at the place, and standard at page 3.
    ASSERT_NO_FATAL_FAILURE(choosePreset(kCompactPreset, "compact before quitting"));
    const QImage compactPage = screen.copy(kPageText);
    ASSERT_NO_FATAL_FAILURE(quitApp());
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstShelfBook, "reopened"));
    EXPECT_LE(differingPixels(screen.copy(kPageText), compactPage), kRestingNoise)
        << "the book reopened at another page";
    ASSERT_NO_FATAL_FAILURE(choosePreset(kStandardPreset, "standard after reopening"));
    isPage3("standard after reopening");

    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("reader typesetting journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// 字间距 in the typesetting list, from the standard 0.5 up to 2.0 a step at a time: the page
// above the list is set again at every step, and the wider spacing holds fewer characters a
// line.
TEST_F(ReaderTypesettingJourney, TheCharacterSpacingSpacesTheLines)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, "settings panel"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPaibanButton, "typesetting list"));
    shot(QStringLiteral("spacing_0.5"));
    QImage page = screen.copy(kAboveListText);
    const int standard = charactersALine(page);
    EXPECT_GE(standard, 14) << "no full line above the list";
    int before = standard;
    for (const char *spacing : {"1.0", "1.5", "2.0"}) {
        // The value beside the stepper changes by a few pixels: the page is what is compared.
        ASSERT_TRUE(display.click(window.frame.topLeft() + kWordSpacingPlus));
        screen = settle();
        shot(QStringLiteral("spacing_") + QLatin1String(spacing));
        const QImage now = screen.copy(kAboveListText);
        EXPECT_GT(differingPixels(now, page), kRestingNoise)
            << "spacing " << spacing << " draws the page as before";
        const int count = charactersALine(now);
        EXPECT_LE(count, before) << "spacing " << spacing;
        EXPECT_GT(count, 0) << "spacing " << spacing << ": no full line";
        before = count;
        page = now;
    }
    EXPECT_LT(before, standard) << "2.0 holds as many characters a line as 0.5";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
