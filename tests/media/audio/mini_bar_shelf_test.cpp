// The mini bar over the real bookshelf: the shelf asks for it when it appears, and it shows
// only while an audio book is active and has played; closing it drops the audio reader.

#include "shelf/shelf_fixture.h"

#include "media/audio/AudioPlayerMiniBar.h"
#include "media/audio/AudioReadPlayerCon.h"
#include "media/audio/AudioReadVC.h"
#include "media/playback/PlaybackServices.h"
#include "support/fake_media_backend.h"

namespace {

// Host that ties the active reader to the shared bar: the shelf's wish to show it is passed
// straight on, and clearing the reader hides it.
class AudioHost : public FakeHost
{
public:
    kit::ViewController *activeAudioReader() const override { return active; }
    // Hides the bar before its reader is destroyed. The delete is immediate and turns the QPointer
    // null, so a second call deletes nothing.
    void clearActiveAudioReader() override
    {
        AudioPlayerMiniBar::show(false);
        delete active.data();
    }
    void showAudioMiniBar(bool show) override { AudioPlayerMiniBar::show(show); }

    QPointer<AudioReadVC> active;
};

class MiniBarShelfTest : public ShelfTest
{
protected:
    void SetUp() override
    {
        ShelfTest::SetUp();
        // Comes after the base set-up, whose services it passes on, so that audioHost is the host
        // in force when a shelf appears.
        ui::UiServices::install({services.config.get(), services.settings.get(),
                                 services.device.get(), &actions, nullptr, &audioHost});
        PlaybackServices audio;
        // The caller owns the backend; the fixture keeps only a plain pointer to the last one
        // made.
        audio.makeBackend = [this] {
            auto made = std::make_unique<testsupport::FakeMediaBackend>();
            backend = made.get();
            return made;
        };
        PlaybackServices::install(audio);
    }
    void TearDown() override
    {
        delete audioHost.active.data();
        ShelfTest::TearDown();
        // The installed factory captures this fixture, so it is replaced before the fixture is
        // destroyed.
        PlaybackServices::install({});
    }

    AudioHost audioHost;
    testsupport::FakeMediaBackend *backend = nullptr;
};

TEST_F(MiniBarShelfTest, TheShelfShowsTheBarOnlyWithAnActiveAudioBookAndCloseDropsIt)
{
    shelve(book(QStringLiteral("长夜"), QStringLiteral("远山"), 1));
    shelve(book(QStringLiteral("群山"), QStringLiteral("青禾"), 2));
    showShelf();
    driver.waitForAnimations();
    EXPECT_TRUE(AudioPlayerMiniBar::sharedInstance().hidden());
    window.reset();

    // An active reader that never played (its catalogue or its first track failed): no bar.
    audioHost.active = AudioReadVC::create();
    showShelf();
    driver.waitForAnimations();
    // The bar is also hidden before anything has run, so the check waits until the shelf has its
    // rows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rowNames().isEmpty(); }));
    AudioPlayerMiniBar &bar = AudioPlayerMiniBar::sharedInstance();
    EXPECT_TRUE(bar.hidden());
    window.reset();

    LCAudioPlayer *player = audioHost.active->playerCon()->player();
    player->replaceCurrentItemWithPlayerItem(QUrl(QStringLiteral("http://audio.test/1.mp3")));
    player->play();
    // backend is null until the factory has been called, so this must come after the player has
    // asked for one.
    backend->becomeReady(100);
    ASSERT_TRUE(player->isPlaying());
    showShelf();
    driver.waitForAnimations();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !rowNames().isEmpty(); }));
    EXPECT_FALSE(bar.hidden());
    EXPECT_EQ(bar.parentWidget(), nav->view());
    EXPECT_EQ(bar.center(), QPointF(bar.minPos().x(), bar.maxPos().y() - 50));
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("audio_mini_bar_shelf.png"))));

    driver.tap(bar.closeBtn());
    driver.waitForAnimations();
    // The QPointer turns null when the reader is deleted; merely hiding the bar would not pass
    // here.
    EXPECT_FALSE(audioHost.active);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(nav->topViewController(), screen);
}

} // namespace
