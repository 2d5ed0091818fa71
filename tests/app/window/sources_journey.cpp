// The workshop's list of book sources, opened from the shelf's drawer: the chooser of a new
// source's kind, sharing a source, and Escape over the list and the source editor.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QFileInfo>
#include <QUrl>

using namespace road;

namespace {

// The shelf's folder button opens the left drawer, whose second row is "站点管理". The list's
// bar ends with "新建".
const QPoint kLeftMenuButton(24, kNavBarY);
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
