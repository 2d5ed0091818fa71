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

int trackFetches(xtest::FixtureServerProcess &site, const QString &track)
{
    return site.hits(track, 200) + site.hits(track, 206);
}

class AudioJourney : public RoadTest
{
protected:
    // Finds the demo's audio book and starts it: its first track is fetched, or answered with
    // the status the site was made to fail it with.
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

    // Near the end of the first track the elapsed time is its last seconds. When the slider
    // goes back to its start for the second track, the elapsed time must not still show them.
    // While the new track buffers, the spinner must not be drawn over the pause bars.
    std::vector<QImage> lastSeconds;
    bool nearEnd = false, changed = false, stale = false, spinnerOverIcon = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            if (!playerCoversWindow(frame)) return false;
            if (nearEnd && !spinnerOverIcon && showsSpinner(frame) && showsIconInsideRing(frame)) {
                spinnerOverIcon = true;
                shot(QStringLiteral("spinner_over_icon"));
            }
            const double at = thumbPosition(frame);
            const QImage elapsed = frame.copy(kElapsed);
            if (!changed && at > 0.7) {
                nearEnd = true;
                if (std::find(lastSeconds.begin(), lastSeconds.end(), elapsed) == lastSeconds.end())
                    lastSeconds.push_back(elapsed);
                return false;
            }
            if (!nearEnd || at < 0) return false;
            if (at < 0.1) {
                if (!changed) shot(QStringLiteral("track_change"));
                changed = true;
                if (!stale && std::find(lastSeconds.begin(), lastSeconds.end(), elapsed) !=
                                  lastSeconds.end()) {
                    stale = true;
                    shot(QStringLiteral("stale_time"));
                }
                return false;
            }
            // The second track's time runs.
            return changed && trackFetches(site, second) > 0;
        },
        kStepMs))
        << "the second track never played";
    shot(QStringLiteral("second_track"));
    EXPECT_FALSE(stale) << "at the track change the slider was at its start while the elapsed "
                           "time was still the first track's";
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

    // Every track fails; the player stays on the last one, failed, once its message has gone.
    ASSERT_TRUE(site.waitForHits(third, 1, kStepMs, 500));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
            return !showsMessageOverTitle(frame) && lightPixels(frame, kBetweenTimes) > 20;
        },
        kStepMs));
    settle();
    shot(QStringLiteral("all_failed"));

    // The site is back: play asks for the failed track again, and it plays.
    for (const QString &track : tracks)
        ASSERT_TRUE(site.setFailing(track, 0));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kPlayButton));
    const bool asked =
        testsupport::waitUntil([&] { return trackFetches(site, third) > 0; }, kStepMs);
    shot(QStringLiteral("play_after_failure"));
    ASSERT_TRUE(asked) << "play on the failed track asked nothing of the site that is back";

    // It plays to its end, the book's: what the times and the title showed while it played is
    // kept, and the last seconds the refresh caught must not stay under a slider short of its
    // end.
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
