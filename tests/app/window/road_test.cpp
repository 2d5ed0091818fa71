// The app as a person uses it: the built program in a real window on a virtual X display,
// driven by X pointer and keyboard events, on the demo's novel site served by the fixture
// server. Every step waits for what the app shows or fetches, never for a fixed time, and
// leaves a screenshot under the test's screenshots folder.

#include "app_processes.h"
#include "x_display.h"

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include "platform/foundation/plist.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Generous bounds for a loaded machine; each only ends a step that has hung.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 90000;

// Pixels that may differ between two frames of a screen at rest: a text cursor blinks.
constexpr int kRestingNoise = 400;

// Where things are in the phone window the app opens (390 x 844 points, drawn at one pixel a
// point): the navigation bar at the top (a desktop window has no status bar above it), the
// detail's bottom bar above the 34-point home-indicator area.
constexpr QSize kPhone(390, 844);
constexpr int kNavBarY = 22;
const QPoint kShelfSearchButton(kPhone.width() - 65, kNavBarY);
const QPoint kBackButton(30, kNavBarY);
// The shelf's folder button opens the left drawer, whose fourth row of its second section is
// "管理分组"; that screen's bar has "编辑" at its right end and "新增" beside it.
const QPoint kLeftMenuButton(24, kNavBarY);
const QPoint kManageGroupsRow(100, 485);
const QPoint kEditButton(kPhone.width() - 28, kNavBarY);
const QPoint kAddGroupButton(kPhone.width() - 76, kNavBarY);
const QPoint kFirstSearchResult(kPhone.width() / 2, 44 + 60);
const QPoint kDetailReadButton(kPhone.width() * 3 / 4, kPhone.height() - 34 - 25);
const QPoint kFirstShelfBook(kPhone.width() / 2, 44 + 54);
// The reader's tap zones in a three by three grid: the middle shows the bars, the right
// column turns to the next page; its bar's back button is an arrow at the left edge.
const QPoint kReaderMenu(kPhone.width() / 2, kPhone.height() / 2);
const QPoint kReaderNextPage(kPhone.width() * 5 / 6, kPhone.height() / 2);
const QPoint kReaderBack(18, kNavBarY);
// The page's text, without the status lines above and below it (the clock changes).
const QRect kReaderText(0, 50, kPhone.width(), 750);
// Covers as the search list, the detail and the shelf draw them.
const QRect kSearchResultCover(15, 56, 73, 97);
const QRect kDetailCover(16, 61, 92, 122);
const QRect kShelfCover(16, 56, 60, 84);
// The buttons of an empty screen or of a load error are one below the other, 52 points
// apart; the first is filled with the tint blue.
constexpr int kStackedButtonStep = 52;

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += (la[x] & 0xffffff) != (lb[x] & 0xffffff);
    }
    return count;
}

// The share of an area's pixels that are dark: the demo book's cover is night blue.
double darkShare(const QImage &image, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 90;
    return double(dark) / (area.width() * area.height());
}

bool showsCover(const QImage &image, const QRect &area)
{
    return darkShare(image, area) > 0.6;
}

// The reader's first-use guide to its tap zones is up: the middle zone is orange, the right
// column green.
bool showsTapZones(const QImage &image)
{
    const QColor menu = image.pixelColor(kReaderMenu);
    const QColor next = image.pixelColor(kReaderNextPage);
    return menu.red() > 150 && menu.green() > 90 && menu.green() < 170 && menu.blue() < 110 &&
           next.green() > next.red() + 40 && next.green() > next.blue() + 40;
}

// The middle of what is filled with the tint blue (0, 122, 255): the first button of an empty
// screen or of a load error; (-1, -1) when there is none.
QPoint tintFillCentre(const QImage &image)
{
    qint64 sx = 0, sy = 0, n = 0;
    for (int y = kNavBarY * 2 + 4; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 12 && std::abs(c.green() - 122) < 12 && c.blue() > 243) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n < 2000 ? QPoint(-1, -1) : QPoint(int(sx / n), int(sy / n));
}

// The shelf's bar is drawn: its magnifier is in the tint blue.
bool showsShelf(const QImage &image)
{
    const QRect around(kShelfSearchButton - QPoint(12, 12), QSize(24, 24));
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 80) return true;
        }
    return false;
}

// The shelf's books as the app saved them, by book key, over every group.
fnd::Dict shelvedBooks(const QString &home)
{
    fnd::Dict books;
    const fnd::Value groups =
        fnd::plist::readFile(home + QStringLiteral("/Library/appdata/qvfolder/bookShelf.plist"));
    for (const auto &[key, group] : groups.dict())
        for (const auto &[bookKey, book] : group["items"].dict())
            books.set(bookKey, book);
    return books;
}

class WindowRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The folder is shared with the other app tests: only this test's shots go.
        QDir shots(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        ASSERT_TRUE(shots.mkpath(QStringLiteral(".")));
        for (const QString &old : shots.entryList({QStringLiteral("road_*.png")}, QDir::Files))
            shots.remove(old);
        const QString error = display.start(QSize(480, 960), kStartMs);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QString serverError = server.start(QStringLiteral("demo_novel"),
                                                 testsupport::LoopbackServer::fixturesDir() +
                                                     QStringLiteral("/sources/demo_novel.json"),
                                                 home.path(), kStartMs);
        ASSERT_TRUE(serverError.isEmpty()) << serverError.toStdString();
    }

    // Starts the app and waits for its window to show the shelf at rest.
    void startApp()
    {
        app = std::make_unique<xtest::AppProcess>();
        ASSERT_TRUE(app->start(display.name(), home.path()));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                window = display.topWindow();
                return window.id != 0 && window.frame.width() > 200 && window.frame.height() > 400;
            },
            kStartMs))
            << "no window; the app said:\n"
            << app->log().toStdString();
        ASSERT_EQ(window.frame.size(), kPhone) << "the app no longer opens in the phone profile";
        // No window manager gives the window the keyboard focus: a click into it would.
        ASSERT_TRUE(display.focus(window.id));
        ASSERT_TRUE(testsupport::waitUntil([&] { return showsShelf(grab()); }, kStartMs));
        screen = settle();
    }

    void quitApp()
    {
        ASSERT_TRUE(app->quit(kStartMs)) << app->log().toStdString();
        app.reset();
    }

    QImage grab() const { return display.grab(window.frame); }

    // Waits until the window has shown the same screen for a second, and answers it.
    QImage settle()
    {
        QImage last = grab();
        int calm = 0;
        testsupport::waitUntil(
            [&] {
                testsupport::waitUntil([] { return false; }, 250);
                const QImage next = grab();
                calm = differingPixels(last, next) <= kRestingNoise ? calm + 1 : 0;
                last = next;
                return calm >= 4;
            },
            kStepMs);
        EXPECT_GE(calm, 4) << "the screen never came to rest";
        return last;
    }

    // Waits until the screen differs from the one before the last input, then for it to
    // rest; keeps it as the current screen.
    void settleAfterChange(const char *step)
    {
        const bool changed = testsupport::waitUntil(
            [&] { return differingPixels(screen, grab()) > kRestingNoise; }, kStepMs);
        if (!changed) shot(QStringLiteral("failed_") + QString::fromLatin1(step));
        ASSERT_TRUE(changed) << step << ": the screen did not change";
        screen = settle();
    }

    // Types into the focused field and waits for the screen to show it. On a loaded machine a
    // key can reach the app after xdotool has undone the key mapping it made for a character
    // outside the keyboard's layout, and the character is lost: the field is then cleared
    // and the text typed again.
    void typeAndSettle(const QString &text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(display.typeText(text));
            if (testsupport::waitUntil(
                    [&] { return differingPixels(screen, grab()) > kRestingNoise; }, 10000)) {
                screen = settle();
                return;
            }
            ASSERT_TRUE(display.key(QStringLiteral("ctrl+a")));
            ASSERT_TRUE(display.key(QStringLiteral("BackSpace")));
        }
        shot(QStringLiteral("failed_typing"));
        FAIL() << "the typed text never showed";
    }

    // A click at a point of the window, in window coordinates, and the screen it leads to.
    void clickAndSettle(QPoint inWindow, const char *step)
    {
        ASSERT_TRUE(display.click(window.frame.topLeft() + inWindow));
        settleAfterChange(step);
    }
    // The site answered a request of the path (its n-th) with the status.
    void waitForFetch(const QString &path, int n = 1, int status = 200)
    {
        const bool fetched = server.waitForHits(path, n, kStepMs, status);
        if (!fetched) shot(QStringLiteral("failed_fetch"));
        ASSERT_TRUE(fetched) << "the app never fetched " << path.toStdString() << "\n"
                             << app->log().toStdString();
    }

    // Saves what the window shows as a step's screenshot.
    void shot(const QString &name)
    {
        const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/road_%1_%2.png")
                                 .arg(++shots, 2, 10, QChar(u'0'))
                                 .arg(name);
        EXPECT_TRUE(grab().save(path)) << path.toStdString();
    }

    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/quorvel-road-XXXXXX")};
    xtest::XDisplay display;
    xtest::FixtureServerProcess server;
    std::unique_ptr<xtest::AppProcess> app;
    xtest::XDisplay::Window window;
    QImage screen;
    int shots = 0;
};

} // namespace

TEST_F(WindowRoadTest, SearchReadAndFindTheBookAndItsPlaceAfterARestart)
{
    QElapsedTimer timer;
    timer.start();
    const QString bookKey = u"剑来_山月客"_qs;

    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("shelf_empty"));

    // The empty shelf says what to do, with its actions one below the other: search a book,
    // import book sources, import a text file. The last opens the open panel, which Escape
    // closes.
    const QPoint searchAction = tintFillCentre(screen);
    ASSERT_GT(searchAction.y(), kPhone.height() / 3) << "the empty shelf shows no actions";
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(searchAction + QPoint(0, 2 * kStackedButtonStep), "open panel"));
    shot(QStringLiteral("open_panel"));
    EXPECT_FALSE(showsShelf(screen)) << "the text import did not open the open panel";
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("open panel closed"));
    ASSERT_TRUE(showsShelf(screen));

    // The magnifier opens the search screen with the keyboard in its field.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    shot(QStringLiteral("search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/api/search")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("search_results"));

    // The site fails the book's page: the detail says so, with a retry that loads the page
    // once the site answers again.
    const QString bookPage = QStringLiteral("/book/1001/");
    ASSERT_TRUE(server.setFailing(bookPage, 404));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(bookPage, 1, 404));
    const bool errorShown =
        testsupport::waitUntil([&] { return tintFillCentre(grab()).y() > 0; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("detail_404"));
    ASSERT_TRUE(errorShown) << "the failed detail shows no error with a retry";
    ASSERT_TRUE(server.setFailing(bookPage, 0));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(tintFillCentre(screen), "retry"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(bookPage));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kDetailCover); }, kStepMs));
    screen = settle();
    EXPECT_LT(tintFillCentre(screen).y(), 0) << "the error stayed after the retry loaded the page";
    shot(QStringLiteral("detail"));

    // Reading fetches the catalogue and chapter 1; the first reading shows the tap zones with
    // a caption saying how to leave them, and Escape does.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/book/1001/catalog.html")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/book/1001/1.html")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsTapZones(grab()); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("tap_zones"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("guide left"));
    EXPECT_FALSE(showsTapZones(screen));
    shot(QStringLiteral("chapter1_page1"));

    // Three pages on.
    for (int page = 2; page <= 4; ++page) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
        shot(QStringLiteral("chapter1_page%1").arg(page));
    }
    const QImage pageFour = screen.copy(kReaderText);

    // The bars, then back through the detail and the search to the shelf, which shows the
    // book with what is left to read.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    shot(QStringLiteral("reader_bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderBack, "back to the detail"));
    shot(QStringLiteral("detail_after_reading"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    ASSERT_TRUE(showsShelf(screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kShelfCover); }, kStepMs));
    shot(QStringLiteral("shelf_with_progress"));

    // The left drawer slides over the shelf; "管理分组" shows the groups under the bar's
    // title, and a new group's name is typed straight into its alert. Escape closes the
    // alert, then goes back to the shelf.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    shot(QStringLiteral("left_drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kManageGroupsRow, "groups"));
    shot(QStringLiteral("groups"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEditButton, "groups editing"));
    shot(QStringLiteral("groups_editing"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAddGroupButton, "new group"));
    // A name long enough to change more pixels than a blinking caret does.
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"武侠小说收藏"_qs));
    shot(QStringLiteral("new_group_alert"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("new group alert closed"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("back to the shelf"));
    ASSERT_TRUE(showsShelf(screen));

    // Ctrl+Q quits as any quit does, saving the shelf with the reading position.
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << "Ctrl+Q did not quit the app\n"
                                            << app->log().toStdString();
    app.reset();
    const fnd::Value record = shelvedBooks(home.path())[bookKey][u"_lRecord"_qs];
    ASSERT_TRUE(record.isDict()) << "the shelf was not saved with the reading position on quitting";
    EXPECT_EQ(record[u"cpIndex"_qs].toInt(), 0);
    EXPECT_GT(record[u"progress"_qs].toDouble(), 0.0);

    // The next start shows the book, and opening it shows the same page again.
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kShelfCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("shelf_after_restart"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstShelfBook, "reopen"));
    const bool samePage = testsupport::waitUntil(
        [&] { return differingPixels(grab().copy(kReaderText), pageFour) <= kRestingNoise; },
        kStepMs);
    shot(QStringLiteral("reopened"));
    EXPECT_TRUE(samePage) << "the book did not open at the page left";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("road test ran %.1f s\n", timer.elapsed() / 1000.0);
}
