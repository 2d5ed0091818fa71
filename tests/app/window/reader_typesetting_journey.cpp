// A reader changes the typesetting while reading: the presets of 设置 → 排版 and the font size.
// The page shown after each change holds the line that was first on screen before it, and a
// change taken back shows that very page again.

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
// Above the list and the panel, a tap on the page closes them and the bars.
const QPoint kAboveTheList(kPhone.width() / 2, 150);
// The page's text between the header title and the footer.
const QRect kPageText = kReaderText;

// The rows of the page's text lines: runs of rows with ink, top to bottom.
std::vector<std::pair<int, int>> textLines(const QImage &page)
{
    const QColor paper = page.pixelColor(4, page.height() / 2);
    auto inked = [&](int y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) >
                120)
                return true;
        }
        return false;
    };
    std::vector<std::pair<int, int>> lines;
    int start = -1;
    for (int y = 0; y <= page.height(); ++y) {
        const bool ink = y < page.height() && inked(y);
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            lines.emplace_back(start, y);
            start = -1;
        }
    }
    return lines;
}

// The page's first line of text, as drawn.
QImage firstLine(const QImage &screen)
{
    const QImage page = screen.copy(kPageText);
    const auto lines = textLines(page);
    if (lines.empty()) return {};
    return page.copy(0, lines.front().first, page.width(),
                     lines.front().second - lines.front().first);
}

// Which of the page's lines is drawn as the line given (same glyphs, same place across the
// page); -1 when none is.
int lineShown(const QImage &screen, const QImage &line)
{
    const QImage page = screen.copy(kPageText);
    const auto lines = textLines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (int dy = -1; dy <= 1; ++dy) {
            const int top = lines[i].first + dy;
            if (top < 0 || top + line.height() > page.height()) continue;
            if (differingPixels(page.copy(0, top, page.width(), line.height()), line) <=
                line.width() / 20)
                return int(i);
        }
    }
    return -1;
}

} // namespace

TEST_F(ReaderTypesettingJourney, ThePageAfterATypesettingChangeHoldsTheLineThatWasFirst)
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
        shot(QStringLiteral("typesetting_list"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(preset, step));
        ASSERT_NO_FATAL_FAILURE(closeAll(step));
    };
    auto holds = [&](const QImage &line, const char *step) {
        EXPECT_GE(lineShown(screen, line), 0) << step << ": the line first on screen is gone";
    };

    // Page 3 in the standard typesetting: compact keeps its first line on screen (the glyphs
    // are the same, the lines closer), standard again shows the page as it was.
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
    shot(QStringLiteral("standard_page3"));
    const QImage page3 = screen.copy(kPageText);
    const QImage line3 = firstLine(screen);
    ASSERT_FALSE(line3.isNull());
    ASSERT_NO_FATAL_FAILURE(choosePreset(kCompactPreset, "compact"));
    holds(line3, "compact from page 3");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kStandardPreset, "standard"));
    EXPECT_LE(differingPixels(screen.copy(kPageText), page3), kRestingNoise)
        << "standard again shows another page";

    // Page 5: loose keeps its first line on screen, and so does compact after it.
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
    shot(QStringLiteral("standard_page5"));
    const QImage page5 = screen.copy(kPageText);
    const QImage line5 = firstLine(screen);
    ASSERT_NO_FATAL_FAILURE(choosePreset(kLoosePreset, "loose"));
    holds(line5, "loose from page 5");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kCompactPreset, "compact after loose"));
    holds(line5, "compact after loose from page 5");
    ASSERT_NO_FATAL_FAILURE(choosePreset(kStandardPreset, "standard again"));
    EXPECT_LE(differingPixels(screen.copy(kPageText), page5), kRestingNoise)
        << "standard again shows another page";

    // The font three sizes larger and back: the same page again.
    ASSERT_NO_FATAL_FAILURE(openPanel("settings panel for the font"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLargerFont, "larger font"));
    ASSERT_NO_FATAL_FAILURE(closeAll("font three sizes larger"));
    ASSERT_NO_FATAL_FAILURE(openPanel("settings panel again"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSmallerFont, "smaller font"));
    ASSERT_NO_FATAL_FAILURE(closeAll("font size as before"));
    EXPECT_LE(differingPixels(screen.copy(kPageText), page5), kRestingNoise)
        << "the font size taken back shows another page";

    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("reader typesetting journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
