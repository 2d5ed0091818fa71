// A real clip through the loopback proxy in a real window (run on a virtual X display, with
// software decoding): the first picture shows, the seek bar's drag lands where it was let go,
// the next episode starts at the end. Screenshots of the player with its controls, the episode
// list and full screen are saved for a person to look at.
//
// Skips, saying why, where the build made no clips or the platform's player cannot decode them.

#include "video_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/value_controls.h"
#include "platform/kit/application/window.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace {

// The clips the build made for the demo site.
QString clip(int n)
{
    return testsupport::LoopbackServer::generatedDir() +
           QStringLiteral("/sites/demo_video/clips/ep%1.avi").arg(n);
}

// The mean brightness (0..255) of a picture.
double brightness(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < rgb.height(); y += 4)
        for (int x = 0; x < rgb.width(); x += 4) {
            sum += qGray(rgb.pixel(x, y));
            ++count;
        }
    return count ? sum / double(count) : 0;
}

// For a failure's message: whether the player's item failed or stands ready.
const char *itemState(av::MediaBackend *backend)
{
    switch (backend->itemStatus()) {
    case av::MediaBackend::ItemStatus::Failed:
        return "the item failed";
    case av::MediaBackend::ItemStatus::ReadyToPlay:
        return "the item is ready to play";
    default:
        return "the item's status is unknown";
    }
}

} // namespace

class VideoWindowTest : public VideoTest
{
protected:
    VideoWindowTest() { useFakeBackend = false; }
    void SetUp() override
    {
        VideoTest::SetUp();
        if (!QFile::exists(clip(1)))
            GTEST_SKIP() << "no clips were made (gst-launch-1.0 missing at build time)";
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real window on an X display (ctest runs it under xvfb-run)";
    }

    VideoReadVC *openClips()
    {
        VideoReadVC *reader = openVideo(
            episodes(3,
                     [this](int i) {
                         return clipSite.url(QStringLiteral("/clips/ep%1.avi").arg(i + 1));
                     }),
            fnd::Dict{{"cpIndex", 0}});
        chapters.reply(0, clipSite.url(QStringLiteral("/clips/ep1.avi")));
        settle();
        return reader;
    }
    // Waits for a picture; skips the test when the player failed (no decoder).
    bool waitForPicture(VideoReadVC *reader, qint64 after = 0)
    {
        av::MediaBackend *player = reader->playerCon()->player();
        testsupport::waitUntil(
            [&] {
                return reader->playerVC()->surface()->pictureCount() > after ||
                       player->itemStatus() == av::MediaBackend::ItemStatus::Failed;
            },
            20000);
        return reader->playerVC()->surface()->pictureCount() > after;
    }
    // What the screen shows of a view.
    QImage onScreen(kit::View *view)
    {
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), view->width(), view->height())
            .toImage();
    }

    testsupport::LoopbackServer clipSite{QStringLiteral("demo_video")};
    bool clipSiteStarted = clipSite.start();
};

TEST_F(VideoWindowTest, AClipPlaysSeeksAndMovesToTheNextEpisode)
{
    ASSERT_TRUE(clipSiteStarted);
    VideoReadVC *reader = openClips();
    VideoPlayerVC *player = reader->playerVC();
    av::MediaBackend *backend = reader->playerCon()->player();
    if (!waitForPicture(reader))
        GTEST_SKIP() << "the platform's player could not decode the AVI (MPEG-4) clip";
    const QUrl playing = reader->playerCon()->playingUrl();
    EXPECT_EQ(playing.host(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(playing.port(), clipSite.port()); // through the proxy
    // Paused while the picture, the controls and the screenshot are looked at: on a busy
    // machine that can take longer than the 8 s clip.
    driver.tap(player->playButton());
    EXPECT_EQ(backend->timeControl(), av::MediaBackend::TimeControl::Paused);
    testsupport::waitUntil([&] { return brightness(onScreen(player->surface())) > 40; }, 5000);
    EXPECT_GT(brightness(onScreen(player->surface())), 40) << "the first picture is black";
    // The controls follow the player: the time shows the clip's length.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return player->timeLabel()->text().endsWith(QStringLiteral("/ 00:08")); }));
    EXPECT_TRUE(driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/video_player.png")));

    // Drag the seek bar to its middle and let go: the player's time jumps to within a second
    // of 50 % (playing on, the time only creeps).
    ASSERT_TRUE(testsupport::waitUntil([&] { return backend->durationSeconds() > 0; }));
    const double duration = backend->durationSeconds();
    // From the start, playing: a landing at 4 s must stand out from the time creeping on.
    bool restarted = false;
    backend->seek(0, [&](bool) { restarted = true; });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return restarted && backend->currentSeconds() < duration / 2 - 2; }));
    driver.tap(player->playButton());
    EXPECT_NE(backend->timeControl(), av::MediaBackend::TimeControl::Paused) << itemState(backend);
    kit::Slider *bar = player->seekBar();
    const QPointF start = bar->convertPoint(QPointF(4, bar->height() / 2), nullptr);
    const QPointF middle = bar->convertPoint(QPointF(bar->width() / 2, bar->height() / 2), nullptr);
    driver.press(start);
    driver.moveTo(middle);
    EXPECT_TRUE(player->isDragging());
    const double target = double(bar->value()) * duration;
    EXPECT_NEAR(target, duration / 2, duration * 0.05);
    double last = backend->currentSeconds();
    double landed = -1;
    driver.release(middle);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const double now = backend->currentSeconds();
        if (std::abs(now - last) > 1.5) landed = now;
        last = now;
        return landed >= 0;
    })) << "the time never jumped; it stands at "
        << last;
    EXPECT_NEAR(landed, target, 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->isDragging(); }));
    EXPECT_NEAR(double(bar->value()) * duration, target, 1.0);

    // Pause and play with the button.
    driver.tap(player->playButton());
    EXPECT_EQ(backend->timeControl(), av::MediaBackend::TimeControl::Paused);
    driver.tap(player->playButton());
    EXPECT_NE(backend->timeControl(), av::MediaBackend::TimeControl::Paused) << itemState(backend);

    // Full screen fills the reader and the window and comes back into the 16:9 area and the
    // window as it was, by its button or by Escape; Space pauses and plays.
    kit::Window *window = reader->view()->window();
    ASSERT_TRUE(window);
    for (bool byKey : {false, true}) {
        player->fullScreenButton()->sendActions(kit::TouchUpInside);
        driver.waitForAnimations();
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_EQ(player->view()->frame(), reader->view()->bounds());
        if (!byKey) {
            EXPECT_TRUE(driver.saveScreenshot(
                QStringLiteral(QUORVEL_SCREENSHOT_DIR "/video_full_screen.png")));
            player->fullScreenButton()->sendActions(kit::TouchUpInside);
        } else {
            driver.pressKey(Qt::Key_Escape);
        }
        driver.waitForAnimations();
        // Escape did not go back as well (the reader would be gone).
        ASSERT_EQ(nav->topViewController(), reader) << "Escape went back";
        EXPECT_EQ(player->view()->superview(), reader->containerView());
        EXPECT_FALSE(window->isFullScreen());
    }
    driver.pressKey(Qt::Key_Space);
    EXPECT_EQ(backend->timeControl(), av::MediaBackend::TimeControl::Paused);
    driver.pressKey(Qt::Key_Space);
    EXPECT_NE(backend->timeControl(), av::MediaBackend::TimeControl::Paused) << itemState(backend);

    // The end of the clip opens the next episode.
    const qint64 pictures = player->surface()->pictureCount();
    bool sought = false;
    backend->seek(duration - 0.5, [&](bool) { sought = true; });
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return reader->playerCon()->lastCpIndex() == 1; }, 20000));
    EXPECT_TRUE(sought);
    ASSERT_EQ(chapters.sent.back().cp, 1);
    chapters.reply(1, clipSite.url(QStringLiteral("/clips/ep2.avi")));
    settle();
    EXPECT_TRUE(waitForPicture(reader, pictures));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return backend->timeControl() == av::MediaBackend::TimeControl::Playing; }));
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/video_episodes.png")));
}
