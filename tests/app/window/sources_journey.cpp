// The workshop's list of book sources, opened from the shelf's drawer: the chooser of a new
// source's kind, sharing a source, and Escape over the list and the source editor.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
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
const QPoint kShareAction(115, 191);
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

// A HUD's dark bezel is in the middle of the window.
bool showsHud(const QImage &image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2)) < 80;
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

// "新建" asks which kind of source to make. A person who opened it by mistake leaves it as
// any sheet: with Escape, a click beside it or its "取消", in the phone window and in a wide
// one.
TEST_F(SourcesJourney, TheNewSourceChooserCanBeLeftWithoutChoosing)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openSourceList());
    shot(QStringLiteral("sources"));
    const QImage list = screen;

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
// manager or a chat pastes it, and says so with a success mark long enough to read.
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsHud(grab()); }, kStepMs))
        << "拷贝 said nothing";
    shot(QStringLiteral("copied"));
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return !showsHud(grab()); }, kStepMs));
    screen = settle();
    const QFileInfo file(copied.toLocalFile());
    EXPECT_TRUE(file.isFile() && file.size() > 0) << file.filePath().toStdString();
    ASSERT_NO_FATAL_FAILURE(quitApp());
    EXPECT_FALSE(QFile::exists(file.filePath())) << "the clipboard's copy outlived the app";
    std::printf("source copy journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
