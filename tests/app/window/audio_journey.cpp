// Journeys of the audio reader: the times under the slider as one track ends and the next
// begins, what the player shows when tracks fail, play on a failed track once the site is
// back, and the book's end. The demo book has three eight-second tracks.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <vector>

using namespace road;

namespace {

// The player screen's slider runs 20 points in from each side, 80 points above the row of
// play buttons (50 points over the home-indicator area); the elapsed time is under its left
// end.
constexpr int kSliderY = kPhone.height() - 34 - 50 - 80;
constexpr int kSliderLeft = 20;
constexpr int kSliderWidth = kPhone.width() - 40;
const QRect kElapsed(kSliderLeft - 1, kSliderY + 18, 60, 19);
// Between the two times, where nothing shows while a track plays.
const QRect kBetweenTimes(100, kSliderY + 18, kPhone.width() - 200, 19);
// The track's title, under the cover (331 points square, 64 points below the top).
const QRect kTrackTitle(20, 64 + 331 + 22, kPhone.width() - 40, 32);

// The time left, under the slider's right end.
const QRect kTimeLeft(kPhone.width() - 100, kSliderY + 18, 82, 19);

// The play button is a white ring of radius 26 centred 50 points over the home-indicator
// area; the pause bars inside it stand 2.7 points either side of its middle column.
const QPoint kPlayButton(kPhone.width() / 2, kPhone.height() - 34 - 50);
// The play list's button is at the right end of that row. The list's rows, 44 points high,
// lie under its header in the lower part of the window, its close button at the bottom.
const QPoint kPlayListButton(kPhone.width() - 31, kPhone.height() - 34 - 50);
constexpr int kPlayListFirstRowY = 319;
constexpr int kPlayListRowHeight = 44;
const QPoint kPlayListClose(kPhone.width() / 2, kPhone.height() - 34 - 22);

// The buffering spinner shows: its top spoke, from 4.5 to 9 points over the button's
// middle, is grey (it is never white).
bool showsSpinner(const QImage &image)
{
    for (int y = kPlayButton.y() - 8; y <= kPlayButton.y() - 5; ++y) {
        const int grey = qGray(image.pixel(kPlayButton.x(), y));
        if (grey > 35 && grey < 200) return true;
    }
    return false;
}

// Something white (the pause bars or the play triangle) shows inside the play button's ring.
bool showsIconInsideRing(const QImage &image)
{
    int white = 0;
    for (int y = -17; y <= 17; ++y)
        for (int x = -17; x <= 17; ++x)
            if (x * x + y * y <= 17 * 17 && qGray(image.pixel(kPlayButton + QPoint(x, y))) > 240)
                ++white;
    return white > 20;
}

// The play triangle shows inside the ring, not the pause bars: the button's middle column,
// dark between the two bars, lies inside the triangle.
bool showsPlayTriangle(const QImage &image)
{
    return qGray(image.pixel(kPlayButton + QPoint(2, 0))) > 240 &&
           qGray(image.pixel(kPlayButton + QPoint(2, -3))) > 240;
}

// A message box is up over the title: it darkens the cover's bottom edge in the middle but
// not at its side.
bool showsMessageOverTitle(const QImage &image)
{
    const int y = 64 + 331 - 5;
    return std::abs(qGray(image.pixel(kPhone.width() / 2 - 60, y)) - qGray(image.pixel(60, y))) > 8;
}

// The player has slid in over the whole window: its left edge is dark, no longer the white
// of the screen before it.
bool playerCoversWindow(const QImage &image)
{
    return qGray(image.pixel(1, kPhone.height() / 2)) < 60;
}

// Light pixels (text) in an area of the dark player screen.
int lightPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) > 110;
    return count;
}

// Where the slider's thumb is, from 0 to 1; -1 when none shows. The thumb is a white disc of
// radius 6 on the slider's middle line; a row below the track crosses only the thumb.
double thumbPosition(const QImage &image)
{
    const int y = kSliderY + 7 + 5;
    int sum = 0, count = 0;
    for (int x = kSliderLeft - 6; x < kSliderLeft + kSliderWidth + 6; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 240 && c.green() > 240 && c.blue() > 240) {
            sum += x;
            ++count;
        }
    }
    if (count == 0) return -1;
    // The thumb's centre stays 6 points inside the slider's ends.
    return std::clamp(double(sum / count - kSliderLeft - 6) / (kSliderWidth - 12), 0.0, 1.0);
}

// The readers' error panel: its buttons (重试, 换源, 返回) are orange bars one below the other
// across the middle column; how many show.
int errorPanelButtons(const QImage &image)
{
    const int x = kPhone.width() / 2;
    const auto orange = [&](int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 230 && std::abs(c.green() - 148) < 30 && c.blue() < 80;
    };
    int buttons = 0;
    for (int y = 0; y < image.height(); ++y)
        if (orange(y) && (y == 0 || !orange(y - 1))) ++buttons;
    return buttons;
}

// The bezel of a HUD over the dark player screen: black at four fifths over it, so nearly black;
// empty when none shows.
HudBezel darkBezel(const QImage &image)
{
    const auto bezelBlack = [](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) <= 10; };
    int top = -1, bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < image.width(); ++x)
            if (bezelBlack(image.pixel(x, y))) {
                if (first < 0) first = x;
                last = x;
                ++count;
            }
        if (count < 60) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0 || bottom - top < 40 || right - left < 60) return {};
    return HudBezel{QRect(QPoint(left, top), QPoint(right, bottom)), 0};
}

// Where the mini player first shows: its 128 x 48 bar left of the middle, above the bottom bar.
const QRect kMiniPlayer(16, 696, 128, 48);
// The detail's "查看所有目录".
const QPoint kDetailCatalogue(64, 539);

int trackFetches(xtest::FixtureServerProcess &site, const QString &track)
{
    return site.hits(track, 200) + site.hits(track, 206);
}

// The demo book's reading record as the shelf file holds it; nil when there is none.
fnd::Value shelvedRecord(const QString &home)
{
    for (const auto &[key, book] : shelvedBooks(home))
        if (book[u"bookName"_qs].toString().contains(u"夜航船"_qs)) return book[u"_lRecord"_qs];
    return {};
}

// The play list's rows, under its header in the lower half of the window.
QPoint playListRow(int row)
{
    return QPoint(kPhone.width() / 2, kPlayListFirstRowY + row * kPlayListRowHeight);
}

// The play list is up: its white sheet covers the lower part of the window.
bool showsPlayList(const QImage &image)
{
    return qGray(image.pixel(5, kPlayListFirstRowY)) > 240;
}

// The row of the demo's three whose blue check mark shows at its right end; -1: none.
int checkedRow(const QImage &image)
{
    for (int row = 0; row < 3; ++row) {
        int blue = 0;
        const QPoint at = playListRow(row);
        for (int y = at.y() - 12; y <= at.y() + 12; ++y)
            for (int x = kPhone.width() - 35; x < kPhone.width() - 5; ++x) {
                const QColor c = image.pixelColor(x, y);
                blue += c.blue() > 200 && c.red() < 80;
            }
        if (blue > 20) return row;
    }
    return -1;
}

class AudioJourney : public RoadTest
{
protected:
    // Finds the demo's audio book and starts it: its first track is fetched, or answered with
    // the status the site was made to fail it with.
    void openPlayList()
    {
        ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayListButton));
        ASSERT_TRUE(testsupport::waitUntil([&] { return showsPlayList(grab()); }, kStepMs));
        settle();
    }
    void closePlayList()
    {
        ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayListClose));
        ASSERT_TRUE(testsupport::waitUntil([&] { return playerCoversWindow(grab()); }, kStepMs));
    }
    void playDemoBook(xtest::FixtureServerProcess &site, int failingStatus = 0)
    {
        ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"夜航船"_qs));
        ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
        const QString first = QStringLiteral("/audio/1.wav");
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return failingStatus ? site.hits(first, failingStatus) > 0
                                     : trackFetches(site, first) > 0;
            },
            kStepMs));
    }
};

} // namespace

TEST_F(AudioJourney, AtATrackChangeTheTimesBelongToTheNewTrack)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(playDemoBook(site));
    const QString second = QStringLiteral("/audio/2.wav");

    // At a track change the slider goes back to its start, and the elapsed time with it: it
    // must read what it reads at the start of a playing track, never the last track's seconds.
    // While the new track buffers, the spinner must not be drawn over the pause bars.
    // The app puts a changed screen on the display part by part: a grab can fall between two
    // parts, so a slider and a time count once the next grab shows the same.
    const auto nextGrabShows = [&](const auto &shows) { return shows(grab()); };
    const auto add = [](std::vector<QImage> &images, const QImage &image) {
        if (std::find(images.begin(), images.end(), image) == images.end()) images.push_back(image);
    };
    // The elapsed times seen while a track plays its first tenth, and at the change.
    std::vector<QImage> startTimes, changeTimes;
    bool nearEnd = false, changed = false, spinnerOverIcon = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!playerCoversWindow(frame)) return false;
            // The spinner lies inside the button: the two are put on the display together.
            if (nearEnd && !spinnerOverIcon && showsSpinner(frame) && showsIconInsideRing(frame)) {
                spinnerOverIcon = true;
                shot(QStringLiteral("spinner_over_icon"));
            }
            const double at = thumbPosition(frame);
            const QImage elapsed = frame.copy(kElapsed);
            const auto same = [&](const QImage &f) {
                return thumbPosition(f) == at && f.copy(kElapsed) == elapsed;
            };
            // A thumb moved off the start by a few points: the track plays.
            if (at > 0.015 && at < 0.1 && nextGrabShows(same)) add(startTimes, elapsed);
            if (!changed && at > 0.7) nearEnd = true;
            if (!nearEnd || at < 0) return false;
            if (at < 0.1) {
                if (!changed) shot(QStringLiteral("track_change"));
                changed = true;
                if (nextGrabShows(same)) add(changeTimes, elapsed);
                return false;
            }
            // The second track's time runs.
            return changed && trackFetches(site, second) > 0;
        },
        kStepMs))
        << "the second track never played";
    shot(QStringLiteral("second_track"));
    // Under a heavy load the grabs can miss both tracks' first tenth; the times are then
    // left unjudged.
    for (const QImage &atChange : changeTimes)
        EXPECT_FALSE(!startTimes.empty() &&
                     std::find(startTimes.begin(), startTimes.end(), atChange) == startTimes.end())
            << "at the track change the slider was at its start while the elapsed time was "
               "still the first track's";
    EXPECT_FALSE(spinnerOverIcon) << "the buffering spinner was drawn over the play button's icon";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("audio journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

TEST_F(AudioJourney, AFailedTrackShowsItsTitleAndThatItFailed)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    const QString second = QStringLiteral("/audio/2.wav"), third = QStringLiteral("/audio/3.wav");
    ASSERT_TRUE(site.setFailing(second, 404));
    ASSERT_TRUE(site.setFailing(third, 404));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(playDemoBook(site));

    // The first track plays with its title and nothing between the times.
    QImage first;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            first = grab();
            return playerCoversWindow(first) && thumbPosition(first) > 0.2;
        },
        kStepMs));
    shot(QStringLiteral("first_track"));
    ASSERT_GT(lightPixels(first, kTrackTitle), 20) << "the playing track shows no title";
    EXPECT_EQ(lightPixels(first, kBetweenTimes), 0)
        << "a playing track shows text between the times";

    // The second track fails; for the moment before the player skips on, the screen shows
    // that track's title and that it failed.
    const auto failedTrackShown = [&](const QImage &frame) {
        return lightPixels(frame, kBetweenTimes) > 20 && lightPixels(frame, kTrackTitle) > 20 &&
               frame.copy(kTrackTitle) != first.copy(kTrackTitle);
    };
    ASSERT_TRUE(site.waitForHits(second, 1, kStepMs, 404));
    bool secondShown = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!secondShown && failedTrackShown(frame)) {
                secondShown = true;
                shot(QStringLiteral("second_failed"));
            }
            return site.hits(third, 404) > 0;
        },
        kStepMs))
        << "the player did not move on to the third track";
    EXPECT_TRUE(secondShown) << "the failed second track was not shown as failed with its title";

    // The third and last track fails too: nothing comes after it, so the screen stays on it.
    const bool thirdShown =
        testsupport::waitUntil([&] { return failedTrackShown(grab()); }, kStepMs);
    shot(QStringLiteral("third_failed"));
    ASSERT_TRUE(thirdShown) << "the failed last track was not shown as failed with its title";
    // The failure's message covers the title for a while; once it has gone, the screen at
    // rest still shows the track and its failure.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !showsMessageOverTitle(grab()); }, kStepMs));
    const QImage rest = settle();
    shot(QStringLiteral("at_rest"));
    ASSERT_FALSE(showsMessageOverTitle(rest));
    EXPECT_TRUE(failedTrackShown(rest))
        << "once at rest the player no longer shows the failed track and its failure";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("audio failure journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

TEST_F(AudioJourney, PlayRetriesAFailedTrackAndTheBookEndsOnItsLastTrack)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    const QStringList tracks{QStringLiteral("/audio/1.wav"), QStringLiteral("/audio/2.wav"),
                             QStringLiteral("/audio/3.wav")};
    const QString third = tracks.last();
    for (const QString &track : tracks)
        ASSERT_TRUE(site.setFailing(track, 500));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(playDemoBook(site, 500));

    // Every track fails; the player comes back to the first, failed, once its message has gone.
    ASSERT_TRUE(site.waitForHits(third, 1, kStepMs, 500));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            return !showsMessageOverTitle(frame) && lightPixels(frame, kBetweenTimes) > 20;
        },
        kStepMs));
    settle();
    shot(QStringLiteral("all_failed"));

    // The site is back: play asks for the failed track again, and the book plays on to the
    // last track.
    for (const QString &track : tracks)
        ASSERT_TRUE(site.setFailing(track, 0));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayButton));
    const bool asked =
        testsupport::waitUntil([&] { return trackFetches(site, tracks.first()) > 0; }, kStepMs);
    shot(QStringLiteral("play_after_failure"));
    ASSERT_TRUE(asked) << "play on the failed track asked nothing of the site that is back";
    ASSERT_TRUE(testsupport::waitUntil([&] { return trackFetches(site, third) > 0; }, kStepMs));

    // The last track plays to its end, the book's: what the times and the title showed while it
    // played is kept, and the last seconds the refresh caught must not stay under a slider short
    // of its end.
    QImage title;
    std::vector<QImage> elapsedSeen, leftSeen;
    bool nearEnd = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            const double at = thumbPosition(frame);
            if (at > 0.2 && !showsPlayTriangle(frame)) {
                if (title.isNull()) {
                    title = frame.copy(kTrackTitle);
                    shot(QStringLiteral("retried_track_plays"));
                }
                for (auto [seen, area] :
                     {std::pair{&elapsedSeen, kElapsed}, {&leftSeen, kTimeLeft}})
                    if (std::find(seen->begin(), seen->end(), frame.copy(area)) == seen->end())
                        seen->push_back(frame.copy(area));
                nearEnd = nearEnd || at > 0.7;
            }
            return nearEnd && showsPlayTriangle(frame);
        },
        kStepMs))
        << "the retried track did not play to its end";
    const QImage end = settle();
    shot(QStringLiteral("book_ended"));
    ASSERT_FALSE(title.isNull());
    EXPECT_EQ(end.copy(kTrackTitle), title) << "at the book's end the last track's title has gone";
    EXPECT_GT(thumbPosition(end), 0.98) << "at the book's end the slider stops short of it";
    EXPECT_EQ(std::find(elapsedSeen.begin(), elapsedSeen.end(), end.copy(kElapsed)),
              elapsedSeen.end())
        << "at the book's end the elapsed time is the last one shown while it played";
    EXPECT_EQ(std::find(leftSeen.begin(), leftSeen.end(), end.copy(kTimeLeft)), leftSeen.end())
        << "at the book's end the time left is the last one shown while it played";
    EXPECT_EQ(lightPixels(end, kBetweenTimes), 0) << "the track that played still shows a failure";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("audio retry journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Listened into the first track, Ctrl+Q: the shelf file holds the place. Started again and
// opened from the shelf, the book plays on from that place, not from the track's start.
TEST_F(AudioJourney, AfterARestartTheBookPlaysOnFromItsPlace)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(playDemoBook(site));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            return playerCoversWindow(frame) && thumbPosition(frame) > 0.5;
        },
        kStepMs));
    shot(QStringLiteral("listened"));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << app->log().toStdString();
    app.reset();
    const fnd::Value kept = shelvedRecord(home.path());
    ASSERT_EQ(kept[u"cpIndex"_qs].toInt(), 0);
    const double place = kept[u"progress"_qs].toDouble();
    ASSERT_GT(place, 0.4) << "the quit did not keep the place";

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(display.click(window.frame.topLeft() + kFirstShelfBook));
    // The slider shows the track once its length is known: from then on it stands at the place.
    double shown = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!playerCoversWindow(frame)) return false;
            shown = thumbPosition(frame);
            return shown > 0.02;
        },
        kStepMs))
        << "the book opened from the shelf did not play";
    shot(QStringLiteral("resumed"));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << app->log().toStdString();
    app.reset();
    EXPECT_GT(shown, place - 0.1) << "the track played from its start, not from the place kept";
    const fnd::Value after = shelvedRecord(home.path());
    EXPECT_EQ(after[u"cpIndex"_qs].toInt(), 0);
    EXPECT_GT(after[u"progress"_qs].toDouble(), place - 0.05) << "the place kept was lost";
    std::printf("audio restart journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Found by search, the site down, 开始阅读: the first track fails, and so do the two the player
// skips to. The player comes back to the first, failed, with its title; once the site is back,
// play asks for that track, not the last one skipped to. Then the last track, picked in the
// play list and heard to the book's end, is the place the shelf keeps.
TEST_F(AudioJourney, WithTheSiteDownThePlayerStaysOnTheTrackAskedForAndTheFirstSessionIsKept)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"夜航船"_qs));
    QStringList down;
    for (int n = 1; n <= 3; ++n)
        down << QStringLiteral("/book/2001/%1.html").arg(n)
             << QStringLiteral("/audio/%1.wav").arg(n);
    for (const QString &path : down)
        ASSERT_TRUE(site.setFailing(path, 503));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));

    ASSERT_TRUE(site.waitForHits(QStringLiteral("/book/2001/3.html"), 1, kStepMs, 503))
        << "the player did not skip to the last track";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            return !showsMessageOverTitle(frame) && lightPixels(frame, kBetweenTimes) > 20;
        },
        kStepMs));
    const QImage failed = settle();
    shot(QStringLiteral("all_failed"));
    EXPECT_GT(lightPixels(failed, kBetweenTimes), 20) << "the failure is not shown";
    // The play list marks the track the player stands on, whose title the screen shows.
    ASSERT_NO_FATAL_FAILURE(openPlayList());
    shot(QStringLiteral("play_list_after_failures"));
    EXPECT_EQ(checkedRow(grab()), 0)
        << "the player stayed on a track it skipped to, not on the one asked for";
    ASSERT_NO_FATAL_FAILURE(closePlayList());
    EXPECT_EQ(grab().copy(kTrackTitle), failed.copy(kTrackTitle));

    // The site is back: play asks for the track asked for.
    for (const QString &path : down)
        ASSERT_TRUE(site.setFailing(path, 0));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayButton));
    const QString first = QStringLiteral("/audio/1.wav"), third = QStringLiteral("/audio/3.wav");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return trackFetches(site, first) > 0 || trackFetches(site, third) > 0; }, kStepMs));
    shot(QStringLiteral("play_after_failure"));
    EXPECT_GT(trackFetches(site, first), 0) << "play did not ask for the track asked for";
    EXPECT_EQ(trackFetches(site, third), 0) << "play started the last track skipped to";

    // The last track, picked in the play list, plays to the book's end.
    ASSERT_NO_FATAL_FAILURE(openPlayList());
    ASSERT_TRUE(display.click(window.frame.topLeft() + playListRow(2)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return trackFetches(site, third) > 0; }, kStepMs))
        << "the track picked was not asked for";
    shot(QStringLiteral("last_track_picked"));
    ASSERT_NO_FATAL_FAILURE(closePlayList());
    bool nearEnd = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            nearEnd = nearEnd || thumbPosition(frame) > 0.7;
            return nearEnd && showsPlayTriangle(frame);
        },
        kStepMs))
        << "the last track did not play to the book's end";
    shot(QStringLiteral("book_ended"));
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << app->log().toStdString();
    app.reset();
    const fnd::Value kept = shelvedRecord(home.path());
    ASSERT_FALSE(kept.isNothing()) << "the shelf kept no place of the book";
    EXPECT_EQ(kept[u"cpIndex"_qs].toInt(), 2);
    std::printf("audio site-down journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Found by search, the site stopped, 开始阅读 on the detail: the catalogue cannot be read, and the
// reader says so with the readers' error panel over its own screen. Back on the detail no mini
// player shows (the reader never played); the site back, the detail's catalogue opened, nothing
// plays: the person only looked at the catalogue.
TEST_F(AudioJourney, AnUnreadableCatalogueShowsTheErrorPanelAndNothingPlaysLater)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"夜航船"_qs));
    const QImage detail = settle();
    site.stop();
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
    const bool panel = testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            return playerCoversWindow(frame) && errorPanelButtons(frame) == 3;
        },
        kStepMs);
    screen = settle();
    shot(QStringLiteral("catalogue_failed"));
    ASSERT_TRUE(panel) << "the reader whose catalogue failed shows no error panel";

    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the detail"));
    shot(QStringLiteral("detail_again"));
    EXPECT_FALSE(playerCoversWindow(screen)) << "Escape did not leave the reader";
    EXPECT_LE(differingPixels(detail.copy(kMiniPlayer), screen.copy(kMiniPlayer)), 20)
        << "a mini player shows for a reader that never played";

    ASSERT_EQ(site.restart(kStartMs), QString());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailCatalogue, "catalogue"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/catalog.html")));
    screen = settle();
    shot(QStringLiteral("catalogue_shown"));
    // A play would ask for the first track's address at once; ten seconds is far past that.
    EXPECT_FALSE(testsupport::waitUntil(
        [&] {
            return site.hits(QStringLiteral("/book/2001/1.html")) > 0 ||
                   trackFetches(site, QStringLiteral("/audio/1.wav")) > 0;
        },
        10000))
        << "opening the detail's catalogue started the book";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// The first track plays; the person drags the handle from near its start to three quarters of
// it. From the moment the handle is let go the elapsed time under it is the place asked for,
// never one of the seconds it showed before the drag, while the track plays on from there.
TEST_F(AudioJourney, TheTimeShowsThePlaceAskedForOnceTheHandleIsLetGo)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(playDemoBook(site));
    std::vector<QImage> before;
    double at = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!playerCoversWindow(frame)) return false;
            at = thumbPosition(frame);
            if (at < 0 || at > 0.3) return false;
            if (std::find(before.begin(), before.end(), frame.copy(kElapsed)) == before.end())
                before.push_back(frame.copy(kElapsed));
            return at > 0.08;
        },
        kStepMs))
        << "the first track did not play";
    shot(QStringLiteral("before_the_drag"));
    const auto thumbX = [](double place) {
        return kSliderLeft + 6 + int(place * (kSliderWidth - 12));
    };
    const int y = kSliderY + 7;
    ASSERT_TRUE(display.drag(window.frame.topLeft() + QPoint(thumbX(at), y),
                             window.frame.topLeft() + QPoint(thumbX(0.76), y)));
    bool stale = false, movedOn = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            const double now = thumbPosition(frame);
            if (now < 0.7) return false;
            if (!stale &&
                std::find(before.begin(), before.end(), frame.copy(kElapsed)) != before.end()) {
                stale = true;
                shot(QStringLiteral("stale_time"));
            }
            movedOn = now > 0.82;
            return movedOn;
        },
        kStepMs))
        << "the track did not play on from the place asked for";
    shot(QStringLiteral("played_on"));
    EXPECT_FALSE(stale) << "the handle stood at three quarters under the time it had before";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// The catalogue read on the detail, the site stopped, 开始阅读: the first track cannot be had,
// and no skip can help a site that does not answer. The player stands on 第一集, failed, and the
// only message names it: none names a track skipped to.
TEST_F(AudioJourney, WithTheSiteUnreachableTheOnlyMessageNamesTheTrackAskedFor)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"夜航船"_qs));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailCatalogue, "catalogue"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/book/2001/catalog.html")));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the detail"));
    site.stop();
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));

    const QString asked = QStringLiteral("《第一集 起锚》");
    const QStringList others{QStringLiteral("《第二集 夜潮》"),
                             QStringLiteral("《第三集 雾里的灯》")};
    bool namedAsked = false;
    QString namedOther;
    QImage last;
    int still = 0;
    // Until the screen has rested, failed, for two seconds after the message went.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!playerCoversWindow(frame)) return false;
            const HudBezel bezel = darkBezel(frame);
            if (bezel.shown() && frame != last) {
                namedAsked = namedAsked || bezelShowsLine(frame, bezel, asked, 12);
                for (const QString &other : others)
                    if (namedOther.isEmpty() && bezelShowsLine(frame, bezel, other, 12)) {
                        namedOther = other;
                        shot(QStringLiteral("message_of_a_track_skipped_to"));
                    }
            }
            const bool resting = namedAsked && !bezel.shown() &&
                                 lightPixels(frame, kBetweenTimes) > 20 && frame == last;
            still = resting ? still + 1 : 0;
            last = frame;
            return still >= 20;
        },
        kStepMs))
        << "the player did not come to rest, failed, after a message naming the track asked for";
    shot(QStringLiteral("failed_at_rest"));
    EXPECT_TRUE(namedOther.isEmpty()) << "a message named " << namedOther.toStdString();
    ASSERT_NO_FATAL_FAILURE(openPlayList());
    EXPECT_EQ(checkedRow(grab()), 0);
    ASSERT_NO_FATAL_FAILURE(closePlayList());
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
