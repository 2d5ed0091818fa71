// Settings screens as a person meets them: the WebDAV form after a failed connection, the
// book-source editor's script log, and the reader's theme list with its colour dialog.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// In the left drawer "云备份" is the first row, "站点管理" the second. In "云备份" the first
// row is "存储位置", whose sheet has "WebDAV" second; the form's three labelled fields and
// its "连接" are in the middle of the window.
const QPoint kCloudRow(100, 67);
const QPoint kSourcesRow(100, 131);
const QPoint kStoreRow(100, 104);
const QPoint kWebDavChoice(kPhone.width() / 2, 716);
const QRect kDavFields(70, 365, 250, 170);
const QPoint kDavConnect(263, 563);
// The source list's first source, and the editor's "日志" in its bar.
const QPoint kFirstSource(150, 191);
const QPoint kEditAction(263, 191);
const QPoint kLogButton(313, kNavBarY);

// The reader's bars: "设置" in the bottom bar opens the settings panel, whose theme row ends
// with "更多主题". The theme list rises over the lower half: its rows of swatches, then
// "自定义颜色".
const QPoint kReaderSettings(244, 785);
const QPoint kMoreThemes(309, 601);
const QRect kPlainThemesRow(0, 515, kPhone.width(), 45);
const int kTextColoursY = 673;
const int kBackgroundColoursY = 723;
const QRect kBackgroundColoursRow(80, kBackgroundColoursY - 22, kPhone.width() - 80, 45);
const QRect kTextColoursRow(80, kTextColoursY - 22, kPhone.width() - 80, 45);
const QPoint kCustomColours(100, 807);
const QRect kPageAboveTheList(0, 50, kPhone.width(), 420);

// Pixels darker than the light screens' grey backgrounds: text and icons.
int inkIn(const QImage &image, const QRect &area)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 170;
    return ink;
}

// How far apart two colours are, channel by channel.
int colourDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The text fields of an alert in the middle of the window: runs of white rows down a column
// near the fields' right end, where no typed text reaches.
std::vector<std::pair<int, int>> alertFields(const QImage &image)
{
    std::vector<std::pair<int, int>> fields;
    const int x = kPhone.width() / 2 + 110;
    int start = -1;
    for (int y = 100; y < image.height(); ++y) {
        const bool white = image.pixelColor(x, y) == QColor(Qt::white);
        if (white && start < 0) start = y;
        if (!white && start >= 0) {
            if (y - start >= 24) fields.emplace_back(start, y);
            start = -1;
        }
    }
    return fields;
}

// An alert's three fields, each with a label above it that says what it holds (the first
// field's label is not told from the message above it).
void expectLabelledFields(const QImage &image, const char *alert)
{
    const std::vector<std::pair<int, int>> fields = alertFields(image);
    ASSERT_EQ(fields.size(), 3u) << alert << " does not show three fields";
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_GT(inkIn(image, QRect(90, fields[i].first - 14, 200, 11)), 20)
            << alert << ": no label above field " << i + 1;
}

using SettingsJourney = RoadTest;

} // namespace

TEST_F(SettingsJourney, AFailedWebDavFormKeepsWhatWasTypedAndTheScriptLogSaysItIsEmpty)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());

    // A share that does not answer: the form is typed in full, the connection fails, and the
    // form opened again holds what was typed. (The fields have no placeholders to hide: the
    // user and password are long enough to change the screen clearly as they are typed.)
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kCloudRow, "cloud settings"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kStoreRow, "store sheet"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWebDavChoice, "webdav form"));
    ASSERT_NO_FATAL_FAILURE(
        typeAndSettle(QStringLiteral("http://127.0.0.1:%1/dav/").arg(closedLoopbackPort())));
    ASSERT_TRUE(display.key(QStringLiteral("Tab")));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(QStringLiteral("webnovel.reader")));
    ASSERT_TRUE(display.key(QStringLiteral("Tab")));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(QStringLiteral("secret-word-42")));
    shot(QStringLiteral("webdav_typed"));
    const QImage typed = screen.copy(kDavFields);
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDavConnect, "connect"));
    shot(QStringLiteral("webdav_failed"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kStoreRow, "store sheet again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kWebDavChoice, "webdav form again"));
    shot(QStringLiteral("webdav_again"));
    EXPECT_LE(differingPixels(screen.copy(kDavFields), typed), kRestingNoise)
        << "the form forgot what was typed before the failed connection";
    // Filled, the fields show no placeholders: their labels say what each one holds.
    expectLabelledFields(screen, "the WebDAV form");
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "form closed"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back to the shelf"));

    // The editor's "日志" before any script has logged: the screen has its title and says
    // there is no log yet.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSourcesRow, "sources"));
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kFirstSource, "source actions"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEditAction, "editor"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLogButton, "script log"));
    shot(QStringLiteral("script_log_empty"));
    EXPECT_GT(inkIn(screen, QRect(120, 8, 150, 28)), 40) << "the script log has no title";
    EXPECT_GT(inkIn(screen, QRect(0, 100, kPhone.width(), 600)), 200)
        << "the empty script log shows nothing";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("settings journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

TEST_F(SettingsJourney, TheThemeListsSwatchRowsScrollAndTheColourFieldsKeepTheirLabels)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, "settings panel"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kMoreThemes, "theme list"));
    shot(QStringLiteral("theme_list"));

    // The colour dialog opens with the theme's colours in its fields, and each field keeps a
    // label that says which colour it holds.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kCustomColours, "colour dialog"));
    shot(QStringLiteral("colour_dialog"));
    expectLabelledFields(screen, "the colour dialog");
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "colour dialog closed"));

    // The background colours run past the right edge, and the swatch cut there fades into
    // the list: the last columns of the row are the list's own colour.
    const QColor list = screen.pixelColor(60, kBackgroundColoursY);
    int unfaded = 0;
    for (int x = kPhone.width() - 4; x < kPhone.width(); ++x)
        for (int y = kBackgroundColoursY - 16; y <= kBackgroundColoursY + 16; ++y)
            unfaded += colourDistance(screen.pixelColor(x, y), list) > 12;
    EXPECT_EQ(unfaded, 0) << "the row is cut at the right edge with no hint that it scrolls";

    // The wheel over the row scrolls the row, not the list; a drag scrolls a row without
    // choosing the swatch it started on.
    const QImage plainRow = screen.copy(kPlainThemesRow);
    const QImage backgroundRow = screen.copy(kBackgroundColoursRow);
    ASSERT_TRUE(display.click(window.frame.topLeft() + QPoint(250, kBackgroundColoursY), 5));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("wheel over the background colours"));
    shot(QStringLiteral("theme_list_wheel"));
    EXPECT_GT(differingPixels(screen.copy(kBackgroundColoursRow), backgroundRow), kRestingNoise)
        << "the wheel did not scroll the row of colours";
    EXPECT_LE(differingPixels(screen.copy(kPlainThemesRow), plainRow), kRestingNoise)
        << "the wheel over a row of colours scrolled the whole list";
    const QImage page = screen.copy(kPageAboveTheList);
    const QImage textRow = screen.copy(kTextColoursRow);
    ASSERT_NO_FATAL_FAILURE(dragAndSettle(QPoint(300, kTextColoursY), QPoint(120, kTextColoursY),
                                          "drag over the text colours"));
    shot(QStringLiteral("theme_list_drag"));
    EXPECT_GT(differingPixels(screen.copy(kTextColoursRow), textRow), kRestingNoise)
        << "a drag did not scroll the row of colours";
    EXPECT_LE(differingPixels(screen.copy(kPageAboveTheList), page), kRestingNoise)
        << "the drag chose a text colour";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("theme list journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// The wheel over the settings panel or the theme list rising over the page turns no page
// behind them, however often it is turned there.
TEST_F(SettingsJourney, TheWheelOverTheReadersSheetsLeavesThePageBehindThem)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, "settings panel"));
    const auto wheelDown = [&](QPoint at, const char *over) {
        const QImage page = screen.copy(kPageAboveTheList);
        for (int notch = 0; notch < 6; ++notch)
            ASSERT_TRUE(display.click(window.frame.topLeft() + at, 5));
        screen = settle();
        shot(QStringLiteral("wheel_over_%1").arg(QString::fromLatin1(over).replace(u' ', u'_')));
        EXPECT_LE(differingPixels(screen.copy(kPageAboveTheList), page), kRestingNoise)
            << "the wheel over the " << over << " turned the page behind it";
    };
    ASSERT_NO_FATAL_FAILURE(wheelDown(QPoint(8, kPhone.height() - 12), "settings panel"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kMoreThemes, "theme list"));
    ASSERT_NO_FATAL_FAILURE(wheelDown(kCustomColours, "theme list"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
