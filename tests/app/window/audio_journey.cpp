// A journey of the audio reader: the times under the slider as one track ends and the next
// begins. The demo book has three eight-second tracks.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

#include <vector>

using namespace road;

namespace {

using AudioJourney = RoadTest;

// The player screen's slider runs 20 points in from each side, 80 points above the row of
// play buttons (50 points over the home-indicator area); the elapsed time is under its left
// end.
constexpr int kSliderY = kPhone.height() - 34 - 50 - 80;
constexpr int kSliderLeft = 20;
constexpr int kSliderWidth = kPhone.width() - 40;
const QRect kElapsed(kSliderLeft - 1, kSliderY + 18, 60, 19);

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

} // namespace

TEST_F(AudioJourney, AtATrackChangeTheTimesBelongToTheNewTrack)
{
    QElapsedTimer timer;
    timer.start();
    xtest::FixtureServerProcess &site = serve(QStringLiteral("demo_audio"));
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"夜航船"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/api/search")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("search results"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kDetailReadButton));
    const QString second = QStringLiteral("/audio/2.wav");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return trackFetches(site, QStringLiteral("/audio/1.wav")) > 0; }, kStepMs));

    // Near the end of the first track the elapsed time is its last seconds. When the slider
    // goes back to its start for the second track, the elapsed time must not still show them.
    std::vector<QImage> lastSeconds;
    bool nearEnd = false, changed = false, stale = false;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QImage frame = grab();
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
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("audio journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
