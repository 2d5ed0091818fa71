// The workshop's list of book sources, opened from the shelf's drawer: the chooser of a new
// source's kind, sharing a source, and Escape over the list and the source editor.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace road;

namespace {

// The left drawer's second row is "站点管理". The list's bar ends with "新建".
const QPoint kSourcesRow(100, 131);

// The first source's row in the list, the share action among the row's actions and the
// share sheet's first row.
const QPoint kFirstSourceRow(100, 191);
const QRect kFirstSourceText(10, 178, 300, 26);
const QPoint kShareAction(115, 191);
const QPoint kEditAction(263, 191);
// The source editor's bar, and its first row, the source's name.
const QRect kEditorBar(0, 0, kPhone.width(), 44);
const QPoint kNameRow(80, 104);
// The text of the field editor.
const QPoint kNameText(kPhone.width() / 2, 68);
const QPoint kCopyRow(kPhone.width() / 2, 55);

QPoint newButton(QSize window)
{
    return QPoint(window.width() - 28, kNavBarY);
}

// An alert lays a dimmed veil over the whole window: a blank spot near the bottom is no
// longer white.
bool veiled(const QImage &image)
{
    return qGray(image.pixel(image.width() / 2, image.height() - 60)) < 200;
}

// The darkest grey of an area: the darkness of the text in it.
int darkestGrey(const QImage &image, const QRect &area)
{
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The lowest button of the alert in the middle of the window: just above the bottom edge of
// its light box, which stands out from the veil.
QPoint lowestAlertButton(const QImage &image)
{
    const int x = image.width() / 2;
    for (int y = image.height() - 1; y > 0; --y)
        if (qGray(image.pixel(x, y)) > 235) return QPoint(x, y - 22);
    return QPoint(-1, -1);
}

class SourcesJourney : public RoadTest
{
protected:
    void openSourceList()
    {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSourcesRow, "sources"));
    }
};

} // namespace

// A click on a source disables it, which its row shows at a glance. "新建" asks which kind
// of source to make. A person who opened it by mistake leaves it as
// any sheet: with Escape, a click beside it or its "取消", in the phone window and in a wide
// one.
TEST_F(SourcesJourney, ADisabledSourceIsGreyedAndTheNewSourceChooserCanBeLeft)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    shot(QStringLiteral("sources"));
    const QImage list = screen;
    EXPECT_LT(darkestGrey(screen, kFirstSourceText), 60);
    // A click disables the source: its row turns grey, not only marked "(禁用中)".
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSourceRow, "disabled"));
    shot(QStringLiteral("source_disabled"));
    EXPECT_GT(darkestGrey(screen, kFirstSourceText), 100) << "a disabled source is not greyed";
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSourceRow, "enabled"));
    EXPECT_LE(differingPixels(screen, list), kRestingNoise);

    const auto leave = [&](const char *how, const std::function<void()> &act) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(newButton(window.frame.size()), "chooser"));
        ASSERT_TRUE(veiled(screen)) << "新建 showed no chooser";
        shot(QStringLiteral("chooser_before_%1").arg(QString::fromLatin1(how)));
        act();
        ASSERT_NO_FATAL_FAILURE(settleAfterChange(how));
        EXPECT_FALSE(veiled(screen)) << how << ": the chooser stayed";
    };
    ASSERT_NO_FATAL_FAILURE(
        leave("escape", [&] { ASSERT_TRUE(display.key(QStringLiteral("Escape"))); }));
    EXPECT_LE(differingPixels(screen, list), kRestingNoise) << "Escape went past the chooser";
    ASSERT_NO_FATAL_FAILURE(leave("outside", [&] {
        ASSERT_TRUE(display.click(window.frame.topLeft() + QPoint(kPhone.width() / 2, 760)));
    }));
    ASSERT_NO_FATAL_FAILURE(leave("cancel", [&] {
        const QPoint cancel = lowestAlertButton(screen);
        ASSERT_GT(cancel.y(), 0);
        ASSERT_TRUE(display.click(window.frame.topLeft() + cancel));
    }));
    EXPECT_LE(differingPixels(screen, list), kRestingNoise) << "a way out chose a kind";

    // A wide window.
    ASSERT_TRUE(display.resize(window.id, QSize(1000, 760)));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("wide"));
    window = display.topWindow();
    ASSERT_EQ(window.frame.width(), 1000);
    shot(QStringLiteral("wide"));
    ASSERT_NO_FATAL_FAILURE(
        leave("wide_escape", [&] { ASSERT_TRUE(display.key(QStringLiteral("Escape"))); }));
    ASSERT_NO_FATAL_FAILURE(leave("wide_outside", [&] {
        ASSERT_TRUE(display.click(window.frame.topLeft() + QPoint(100, 700)));
    }));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("new source chooser journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Sharing a source and choosing "拷贝" puts the source's file on the clipboard, where a file
// manager or a chat pastes it, and says so with a success mark and its words, readable for
// the two and a half seconds the outcome is given.
TEST_F(SourcesJourney, ASharedSourceIsCopiedAsItsFile)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    // A right click opens the row's actions: 置顶, 分享, 副本, 编辑, 删除 from the left.
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kFirstSourceRow, "row actions"));
    shot(QStringLiteral("row_actions"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShareAction, "share sheet"));
    shot(QStringLiteral("share_sheet"));

    ASSERT_TRUE(display.click(window.frame.topLeft() + kCopyRow));
    // The mark and "分享成功" are light on the bezel.
    const auto readable = [](const QImage &image) {
        const HudBezel bezel = hudBezel(image);
        return bezel.shown() && bezel.light > 300;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return readable(grab()); }, kStepMs))
        << "拷贝 said nothing";
    QElapsedTimer shown;
    shown.start();
    shot(QStringLiteral("copied"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !readable(grab()); }, kStepMs));
    const qint64 readableMs = shown.elapsed();
    std::printf("the outcome was readable for %lld ms\n", static_cast<long long>(readableMs));
    // From the first look that finds it nearly opaque to the first that finds it fading: the
    // 2.5 s given counts from the end of the fade-in, so it is a little more, less the time
    // a loaded machine takes between two looks.
    EXPECT_GE(readableMs, 2500 - 50) << "the outcome went before it could be read";
    screen = settle();
    EXPECT_FALSE(hudBezel(screen).shown());

    const QByteArray uris = display.clipboard(QStringLiteral("text/uri-list"));
    const QUrl copied(QString::fromUtf8(uris.trimmed()));
    EXPECT_TRUE(copied.isLocalFile())
        << "the clipboard holds no file: " << uris.toStdString() << "\n"
        << app->log().toStdString();
    EXPECT_TRUE(copied.fileName().endsWith(u"青灯书院.qbs"_qs)) << uris.toStdString();
    // A text field gets the file's path.
    EXPECT_EQ(QString::fromUtf8(display.clipboard(QStringLiteral("UTF8_STRING"))),
              copied.toLocalFile());
    // The sheet's own file goes when it closes; the clipboard's stays while the app runs.
    const QFileInfo file(copied.toLocalFile());
    EXPECT_TRUE(file.isFile() && file.size() > 0) << file.filePath().toStdString();
    ASSERT_NO_FATAL_FAILURE(quitApp());
    EXPECT_FALSE(QFile::exists(file.filePath())) << "the clipboard's copy outlived the app";
    std::printf("source copy journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Escape closes what is on top and nothing more: a row's open actions before the list, and
// in the source editor's field editor it goes back as 返回 does, keeping what was typed.
TEST_F(SourcesJourney, EscapeClosesOnlyWhatIsOnTopAndKeepsTyping)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    const QImage list = screen;
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kFirstSourceRow, "row actions"));
    shot(QStringLiteral("row_actions"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "row actions closed"));
    shot(QStringLiteral("row_actions_closed"));
    EXPECT_FALSE(showsShelf(screen) && differingPixels(screen, list) > kRestingNoise)
        << "Escape left the list with the row's actions open";
    EXPECT_LE(differingPixels(screen, list), kRestingNoise);
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the shelf"));
    ASSERT_TRUE(showsShelf(screen));

    ASSERT_NO_FATAL_FAILURE(openSourceList());
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kFirstSourceRow, "row actions"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEditAction, "editor"));
    shot(QStringLiteral("editor"));
    const QImage editor = screen;

    // A new Chinese name in place of the old one; Escape goes back to the editor with it.
    // The old name is cleared first: "青灯" typed over "青灯书院" changes too few pixels for
    // the typing to be told from a blinking caret.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kNameRow, "name editor"));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kNameText));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+a")));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("BackSpace"), "name cleared"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"青灯"_qs));
    shot(QStringLiteral("name_typed"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the editor"));
    shot(QStringLiteral("editor_with_the_new_name"));
    EXPECT_LE(differingPixels(screen.copy(kEditorBar), editor.copy(kEditorBar)), kRestingNoise)
        << "Escape did not go back to the editor";
    EXPECT_GT(differingPixels(screen.copy(kNameRow.x(), kNameRow.y() - 20, 300, 40),
                              editor.copy(kNameRow.x(), kNameRow.y() - 20, 300, 40)),
              50)
        << "Escape threw the typed name away";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("escape journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

namespace {

// The chooser of a new source's kind: "规则站点" and "脚本站点" above its "取消", an
// alert's row (44 points) apart.
QPoint ruleSourceRow(const QImage &chooser)
{
    return lowestAlertButton(chooser) - QPoint(0, 2 * 44);
}

} // namespace

// A field editor takes the keyboard as it opens: 新建 → 规则站点 → 名称, and typing shows
// in it at once, without a click into it.
TEST_F(SourcesJourney, AFieldEditorTakesTypingAtOnce)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(newButton(window.frame.size()), "chooser"));
    shot(QStringLiteral("chooser"));
    ASSERT_TRUE(veiled(screen));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(ruleSourceRow(screen), "new source"));
    shot(QStringLiteral("new_source"));
    ASSERT_FALSE(veiled(screen));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kNameRow, "name editor"));
    shot(QStringLiteral("name_editor"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"青灯书院"_qs));
    shot(QStringLiteral("name_typed"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("field editor journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

namespace {

// The list's bar: "更多", "导入" and "新建" from the left at its right end. "更多" opens a
// sheet whose first row is "检测站点" and last "全部删除".
QPoint moreButton(QSize window)
{
    return QPoint(window.width() - 126, kNavBarY);
}
QPoint importButton(QSize window)
{
    return QPoint(window.width() - 77, kNavBarY);
}
constexpr int kSheetRow = 57;
constexpr int kMoreSheetRows = 6;
QPoint moreSheetRow(const QImage &sheet, int row)
{
    return lowestAlertButton(sheet) -
           QPoint(0, kSheetRow + 8 + (kMoreSheetRows - 1 - row) * kSheetRow);
}
// The check screen's bar ends with "开始".
QPoint beginButton(QSize window)
{
    return QPoint(window.width() - 28, kNavBarY);
}

// The rows of the check's results by the colour of their result: green "可用", red for a
// failure.
struct Results
{
    int passed = 0;
    int failed = 0;
};
Results resultRows(const QImage &image)
{
    Results results;
    int lastPass = -100, lastFail = -100;
    // Above the tool bar, whose "删除站点" is red too.
    for (int y = 44; y < image.height() - 90; ++y) {
        bool green = false, red = false;
        for (int x = 0; x < image.width() / 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            green = green || (c.green() > 140 && c.red() < 90 && c.blue() < 120);
            red = red || (c.red() > 220 && c.green() < 90 && c.blue() < 90);
        }
        if (green && y - lastPass > 30) ++results.passed;
        if (red && y - lastFail > 30) ++results.failed;
        if (green) lastPass = y;
        if (red) lastFail = y;
    }
    return results;
}

} // namespace

// The check of four sites, one answering 500: the three that answer pass, even without a
// book for the test words, and only the failing one is chosen for disabling.
TEST_F(SourcesJourney, TheCheckFailsOnlyTheSiteThatDoesNotAnswer)
{
    QElapsedTimer timer;
    timer.start();
    serve(QStringLiteral("demo_novel"), QStringLiteral("demo_novel_twin.json"));
    serve(QStringLiteral("demo_comic"));
    xtest::FixtureServerProcess &failing = serve(QStringLiteral("demo_audio"));
    ASSERT_TRUE(failing.setFailing(QStringLiteral("/api/search"), 500));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    shot(QStringLiteral("four_sources"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(moreButton(window.frame.size()), "more"));
    shot(QStringLiteral("more"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(moreSheetRow(screen, 0), "check"));
    shot(QStringLiteral("check"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(beginButton(window.frame.size()), "checking"));
    // Three searches of the failing site, each sent twice.
    ASSERT_NO_FATAL_FAILURE(waitForFetch(failing, QStringLiteral("/api/search"), 6, 500));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const Results r = resultRows(grab());
            return r.passed + r.failed >= 4;
        },
        kStepMs))
        << "the check showed no results";
    screen = settle();
    shot(QStringLiteral("results"));
    const Results results = resultRows(screen);
    EXPECT_EQ(results.passed, 3) << "a site that answered failed";
    EXPECT_EQ(results.failed, 1);
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("source check journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

namespace {

// The source list's search field, below the filter, in a window at rest with the list at its
// top: the middle of its height, and the right end of its light grey on that line.
constexpr int kSearchFieldMiddle = 44 + 44 + 28;
constexpr int kIndexWidth = 16;
int searchFieldEnd(const QImage &image)
{
    int end = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, kSearchFieldMiddle);
        if (std::abs(c.red() - c.blue()) < 10 && c.red() > 220 && c.red() < 245) end = x;
    }
    return end;
}

// The top of the section index's grey titles at the window's right edge (the window's
// height when it shows none), and the bottom of the list's header with its search field.
constexpr int kSearchFieldBottom = 44 + 88;
int indexTop(const QImage &image)
{
    for (int y = 44; y < image.height(); ++y)
        for (int x = image.width() - kIndexWidth; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 180) return y;
    return image.height();
}

// "全部删除" asks first; its "删除" is the right one of the alert's two buttons.
QPoint alertRightButton(const QImage &alert)
{
    return lowestAlertButton(alert) + QPoint(67, 0);
}

// The import screen's "导入", at the right end of the line above its input.
QPoint importRunButton(QSize window)
{
    return QPoint(window.width() - 40, 44 + 38);
}

} // namespace

// A copied source pasted into "导入站点" is its file, imported as a file handed to the app:
// after "全部删除" it brings the source back. The list's section index stays below its
// search field, also after the window is resized while another screen is on top.
TEST_F(SourcesJourney, ACopiedSourcePastedIntoTheImportComesBackAndTheIndexKeepsClear)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    shot(QStringLiteral("list"));
    EXPECT_LT(searchFieldEnd(screen), kPhone.width() - kIndexWidth);
    EXPECT_GT(indexTop(screen), kSearchFieldBottom);
    const QImage list = screen;

    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kFirstSourceRow, "row actions"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShareAction, "share sheet"));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kCopyRow));
    ASSERT_TRUE(testsupport::waitUntil([&] { return hudBezel(grab()).shown(); }, kStepMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hudBezel(grab()).shown(); }, kStepMs));
    screen = settle();

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(moreButton(window.frame.size()), "more"));
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(moreSheetRow(screen, kMoreSheetRows - 1), "delete all asked"));
    shot(QStringLiteral("delete_all_asked"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(alertRightButton(screen), "all deleted"));
    shot(QStringLiteral("all_deleted"));
    ASSERT_FALSE(veiled(screen));
    EXPECT_EQ(indexTop(screen), screen.height()) << "the empty list draws the section index";

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(importButton(window.frame.size()), "import"));
    shot(QStringLiteral("import"));
    // The input has the keyboard: the paste goes into it without a click.
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("ctrl+v"), "pasted"));
    shot(QStringLiteral("pasted"));
    // The store says what it took in an alert.
    ASSERT_TRUE(display.click(window.frame.topLeft() + importRunButton(window.frame.size())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return veiled(grab()); }, kStepMs))
        << "the paste imported nothing\n"
        << app->log().toStdString();
    screen = settle();
    shot(QStringLiteral("imported"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(lowestAlertButton(screen), "import told"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the list"));
    shot(QStringLiteral("list_again"));
    EXPECT_LE(differingPixels(screen, list), kRestingNoise) << "the source did not come back\n"
                                                            << app->log().toStdString();

    // A shorter, wider window, made while the import screen is on top; back in the list the
    // index runs below the search field, which spans the new width short of the index.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(importButton(window.frame.size()), "import again"));
    const QSize resized(640, 500);
    ASSERT_NO_FATAL_FAILURE(resizeWindow(resized));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "resized list"));
    shot(QStringLiteral("resized_list"));
    EXPECT_GT(searchFieldEnd(screen), kPhone.width()) << "the search field kept its width";
    EXPECT_LT(searchFieldEnd(screen), resized.width() - kIndexWidth);
    EXPECT_GT(indexTop(screen), kSearchFieldBottom) << "the index runs beside the search field";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("source import journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// A path typed (or pasted) into "导入站点" is received as a file handed to the app, on the same
// road: a system file is refused by its kind in an alert, and nothing of it is copied.
TEST_F(SourcesJourney, APathTypedIntoTheImportIsReceivedAsAFile)
{
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("hosts"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("127.0.0.1 localhost\n").repeated(20));
    }
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(importButton(window.frame.size()), "import"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(path));
    ASSERT_TRUE(display.click(window.frame.topLeft() + importRunButton(window.frame.size())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return veiled(grab()); }, kStepMs))
        << "nothing said\n"
        << app->log().toStdString();
    screen = settle();
    shot(QStringLiteral("refused"));
    QDir inbox(home.filePath(QStringLiteral("Caches/Inbox")));
    EXPECT_TRUE(!inbox.exists() || inbox.isEmpty()) << "the file was copied";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
