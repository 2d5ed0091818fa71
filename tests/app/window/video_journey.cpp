// Journeys of the video reader: a series watched to its end (and the shelf saying so across a
// restart), the player's full screen, and the shelved series after a wide start and a resize.
// The demo series has three eight-second clips.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using VideoJourney = RoadTest;

const QString kBookKey = u"彩条三集_测试台"_qs;
const QString kLastTitle = u"第3集 暗彩条"_qs;

// The player fills the top of the reader, 16:9 of its width; its controls run along its
// bottom edge: play at the left, full screen at the right.
const QRect kPlayer(0, 0, kPhone.width(), 219);
const QPoint kPlayerFullScreen(kPhone.width() - 26, 219 - 22);
// The seek bar lies between the time and the rate; its thumb is a white disc on the bar's
// middle line.
constexpr int kSeekLeft = 4 + 44 + 96 + 4;
constexpr int kSeekRight = kPhone.width() - 4 - 44 - 48 - 4;
const QPoint kPlayerPlay(26, 219 - 22);
// The reader's own bar at the bottom, above the home-indicator area, starts with back.
const QPoint kVideoBack(26, kPhone.height() - 34 - 22);
// The first shelf row's line under the name: the reading progress ("已读完").
const QRect kShelfProgress(91, 44 + 56, 200, 18);
// The kind badge at the first shelf row's cover's bottom-right corner.
const QRect kShelfBadge(kShelfCover.right() - 27, kShelfCover.bottom() - 6 - 13, 28, 14);
const QSize kWide(1200, 900);

// The player reads a clip in parts: the site answers with the whole file or a range of it.
int clipFetches(xtest::FixtureServerProcess &site, const QString &clip)
{
    return site.hits(clip, 200) + site.hits(clip, 206);
}

bool waitForClip(xtest::FixtureServerProcess &site, const QString &clip, int n)
{
    return testsupport::waitUntil([&] { return clipFetches(site, clip) >= n; }, kStepMs);
}

// The middle of the seek bar's thumb; -1 when none shows. A row below the bar's line crosses
// only the thumb, the one pure white there: the controls' backing dims the picture.
int seekThumbX(const QImage &image)
{
    const int y = 219 - 22 + 8;
    int sum = 0, count = 0;
    for (int x = kSeekLeft; x < kSeekRight; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) {
            sum += x;
            ++count;
        }
    }
    return count == 0 ? -1 : sum / count;
}

// The badge's blue fills most of its place.
bool showsKindBadge(const QImage &image)
{
    int blue = 0;
    for (int y = kShelfBadge.top(); y <= kShelfBadge.bottom(); ++y)
        for (int x = kShelfBadge.left(); x <= kShelfBadge.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            blue += std::abs(c.red() - 93) < 12 && std::abs(c.green() - 163) < 12 &&
                    std::abs(c.blue() - 235) < 12;
        }
    return blue > kShelfBadge.width() * kShelfBadge.height() / 2;
}

// The player's area shows the same pixels for two seconds: nothing plays.
bool playerAtRest(const std::function<QImage()> &grab)
{
    QImage last = grab().copy(kPlayer);
    for (int calm = 0; calm < 8;) {
        testsupport::waitUntil([] { return false; }, 250);
        const QImage next = grab().copy(kPlayer);
        calm = next == last ? calm + 1 : 0;
        if (calm == 0) return false;
        last = next;
    }
    return true;
}

} // namespace

TEST_F(VideoJourney, AfterTheLastEpisodeTheFirstWaitsAndTheShelfKeepsTheSeriesFinished)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_video"));
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"彩条"_qs));
    shot(QStringLiteral("detail"));

    // The three episodes play one after the other; after the last the first is opened once
    // more, and waits at its start: nothing more is fetched.
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
    const QString first = QStringLiteral("/clips/ep1.avi");
    const QString second = QStringLiteral("/clips/ep2.avi");
    const QString last = QStringLiteral("/clips/ep3.avi");
    for (const QString &clip : {first, second, last})
        ASSERT_TRUE(waitForClip(site, clip, 1)) << clip.toStdString() << " never played";
    shot(QStringLiteral("last_episode"));
    // The earlier episodes have ended: what they fetched is all they fetch.
    ASSERT_TRUE(waitForClip(site, first, clipFetches(site, first) + 1));
    const int secondFetches = clipFetches(site, second);
    bool resting = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            resting = playerAtRest([&] { return grab(); });
            return resting || clipFetches(site, second) > secondFetches;
        },
        kStepMs));
    shot(QStringLiteral("first_episode_waiting"));
    EXPECT_TRUE(resting) << "the first episode plays on after the last";
    EXPECT_EQ(clipFetches(site, second), secondFetches) << "the series plays round again";

    // Back on the shelf the series is finished, also once the app was quit.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kVideoBack, "back to the detail"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    ASSERT_TRUE(showsShelf(screen));
    shot(QStringLiteral("shelf_finished"));
    const QImage finished = screen.copy(kShelfProgress);
    ASSERT_NO_FATAL_FAILURE(quitApp());
    fnd::Value record = shelvedBooks(home.path())[kBookKey][u"_lRecord"_qs];
    EXPECT_EQ(record[u"cpIndex"_qs].toInt(), 2);
    EXPECT_EQ(record[u"cpTitle"_qs].toString(), kLastTitle);

    // After a restart the shelf says the same, also when the site was served anew in
    // between, as each demo start does: another server process on another port, its sources
    // written into the store again.
    xtest::FixtureServerProcess &again = serve(QStringLiteral("demo_video"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("shelf_restarted"));
    EXPECT_EQ(differingPixels(screen.copy(kShelfProgress), finished), 0)
        << "the series is no longer finished after a restart";

    // Reopened from the shelf and left a few seconds later without watching on: still
    // finished.
    const int opened = clipFetches(again, first) + clipFetches(again, last);
    ASSERT_TRUE(display.click(window.frame.topLeft() + kFirstShelfBook));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return clipFetches(again, first) + clipFetches(again, last) > opened; }, kStepMs));
    // The reader has slid in over the white shelf with its seek bar at the start; two seconds
    // of the eight-second episode later it is left.
    int start = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            start = seekThumbX(frame);
            return qGray(frame.pixel(5, kPhone.height() / 2)) < 20 && start > 0;
        },
        kStepMs));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seekThumbX(grab()) > start + 25; }, kStepMs))
        << "the reopened series does not play";
    screen = grab();
    shot(QStringLiteral("reopened"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kVideoBack, "left again"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    shot(QStringLiteral("shelf_after_reopening"));
    EXPECT_EQ(differingPixels(screen.copy(kShelfProgress), finished), 0)
        << "the series is no longer finished after reopening";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    record = shelvedBooks(home.path())[kBookKey][u"_lRecord"_qs];
    EXPECT_EQ(record[u"cpIndex"_qs].toInt(), 2) << "reopening moved the record back";
    EXPECT_EQ(record[u"cpTitle"_qs].toString(), kLastTitle);
    std::printf("video journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

TEST_F(VideoJourney, TheExpandButtonMakesTheWindowFullScreenAndLeavingRestoresIt)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_video"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    const QRect normal = window.frame;
    ASSERT_TRUE(display.answerFullScreenRequests());
    const auto windowIs = [&](QSize size) {
        return testsupport::waitUntil(
            [&] {
                display.handleWindowRequests();
                window = display.topWindow();
                return window.frame.size() == size;
            },
            kStepMs);
    };

    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"彩条"_qs));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
    ASSERT_TRUE(waitForClip(site, QStringLiteral("/clips/ep1.avi"), 1));
    // Paused, so that the screens come to rest.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPlayerPlay, "paused"));
    shot(QStringLiteral("player"));

    // The expand button makes the window full screen, with the player filling it; its button
    // there, Escape or F11 bring the window and the player's place back as they were.
    const QRect belowPlayer(0, kPlayer.bottom() + 1, kPhone.width(),
                            kPhone.height() - kPlayer.height());
    const QImage reader = screen.copy(belowPlayer);
    for (const char *leave : {"button", "Escape", "F11"}) {
        ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayerFullScreen));
        const bool full = windowIs(display.screenSize());
        screen = settle();
        shot(QStringLiteral("full_screen"));
        ASSERT_TRUE(full) << "the window is not full screen";
        if (leave == std::string("button"))
            ASSERT_TRUE(display.click(window.frame.topLeft() + QPoint(window.frame.width() - 26,
                                                                      window.frame.height() - 22)));
        else
            ASSERT_TRUE(display.key(QString::fromLatin1(leave)));
        ASSERT_TRUE(windowIs(normal.size())) << "leaving by " << leave << " kept the window full";
        screen = settle();
        shot(QStringLiteral("left_by_%1").arg(QString::fromLatin1(leave)));
        EXPECT_EQ(window.frame, normal);
        EXPECT_LE(differingPixels(screen.copy(belowPlayer), reader), kRestingNoise)
            << "the player did not go back to its place";
    }
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("video full screen journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// A full screen the person chose with F11 before opening the series outlasts the reader: the
// player fills the window while the series shows, and once the reader is left (Escape brings
// the player back into its place, its back button leaves) the window is full screen again.
TEST_F(VideoJourney, LeavingTheSeriesKeepsAFullScreenChosenBefore)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_video"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(display.answerFullScreenRequests());
    const auto windowIs = [&](QSize size) {
        return testsupport::waitUntil(
            [&] {
                display.handleWindowRequests();
                window = display.topWindow();
                return window.frame.size() == size;
            },
            kStepMs);
    };
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"彩条"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("F11")));
    ASSERT_TRUE(windowIs(display.screenSize())) << "F11 did not make the detail full screen";
    screen = settle();
    shot(QStringLiteral("detail_full_screen"));

    const QSize full = display.screenSize();
    ASSERT_TRUE(display.click(window.frame.topLeft() +
                              QPoint(full.width() * 3 / 4, full.height() - 34 - 25)));
    ASSERT_TRUE(waitForClip(site, QStringLiteral("/clips/ep1.avi"), 1));
    screen = settle();
    shot(QStringLiteral("player_full_screen"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_TRUE(windowIs(kPhone)) << "Escape did not bring the player back into the reader";
    screen = settle();
    shot(QStringLiteral("player_in_place"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kVideoBack, "back to the detail"));
    const bool fullAgain = windowIs(full);
    screen = settle();
    shot(QStringLiteral("detail_after_the_series"));
    EXPECT_TRUE(fullAgain) << "leaving the series ended the full screen chosen before it";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// The app quits with its window wide and starts so: the shelf still marks the series as a
// video, and a click on it opens the player, there and once the window is narrowed again.
TEST_F(VideoJourney, AShelvedSeriesOpensItsPlayerAfterAWideStartAndAResize)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_video"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"彩条"_qs));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
    ASSERT_TRUE(waitForClip(site, QStringLiteral("/clips/ep1.avi"), 1));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPlayerPlay, "paused"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kVideoBack, "back to the detail"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    ASSERT_TRUE(showsShelf(screen));
    EXPECT_TRUE(showsKindBadge(screen)) << "no kind badge on the phone's shelf";
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kWide));
    ASSERT_NO_FATAL_FAILURE(quitApp());

    ASSERT_NO_FATAL_FAILURE(startApp({}, kWide));
    shot(QStringLiteral("shelf_wide"));
    EXPECT_TRUE(showsKindBadge(screen)) << "the wide shelf lost the kind badge";
    // The player is the dark reader, and it fetches the episode of the reading record (the
    // first session may have been paused in a later one than the first).
    const auto episodeFetches = [&] {
        int fetches = 0;
        for (int n = 1; n <= 3; ++n)
            fetches += clipFetches(site, QStringLiteral("/clips/ep%1.avi").arg(n));
        return fetches;
    };
    const auto opensPlayer = [&](const char *where) {
        const int before = episodeFetches();
        ASSERT_TRUE(display.click(window.frame.topLeft() + kFirstShelfBook));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return episodeFetches() > before &&
                       qGray(grab().pixel(5, window.frame.height() / 2)) < 20;
            },
            kStepMs))
            << "a click on the series did not open its player " << where;
        shot(QStringLiteral("player_%1").arg(QString::fromLatin1(where)));
        ASSERT_NO_FATAL_FAILURE(
            clickAndSettle(QPoint(26, window.frame.height() - 34 - 22), "back to the shelf"));
        ASSERT_TRUE(showsShelf(screen));
    };
    ASSERT_NO_FATAL_FAILURE(opensPlayer("wide"));
    ASSERT_NO_FATAL_FAILURE(resizeWindow(kPhone));
    shot(QStringLiteral("shelf_narrowed"));
    EXPECT_TRUE(showsKindBadge(screen)) << "the narrowed shelf lost the kind badge";
    ASSERT_NO_FATAL_FAILURE(opensPlayer("narrowed"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("wide video journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
