/*
 * Checks how the player turns what its backend reports into numbered states, and how rates, seeks
 * and stops pass through it. Each test works the player from above and a fake backend from below,
 * so readiness, stalls, the end of an item and the completion of a seek come exactly when the test
 * calls for them. A recorder set as the player's delegate keeps the states in order. Tests that
 * start with a playing track get an emptied recorder, so they see only what their own steps
 * caused.
 */
#include "media/audio/LCAudioPlayer.h"

#include "support/fake_media_backend.h"

#include <gtest/gtest.h>

namespace {

// Keeps repeats too, so a test can compare the whole order of states and not only the last one.
struct Recorder : LCAudioPlayerDelegate
{
    void audioPlayerStateChanged(int state) override { states << state; }
    QList<int> states;
};

class AudioPlayerTest : public ::testing::Test
{
protected:
    AudioPlayerTest()
    {
        auto backend = std::make_unique<testsupport::FakeMediaBackend>();
        // The plain pointer has to be taken before the move, which leaves the local unique_ptr
        // empty.
        fake = backend.get();
        player = std::make_unique<LCAudioPlayer>(std::move(backend));
        player->setDelegate(&recorder);
    }

    // A track loaded and playing.
    void startPlaying(double duration = 100)
    {
        // The order matters: play() on an item that is not ready leaves the player waiting, and
        // becomeReady() then sets it playing. A duration of 0 stands for a stream of unknown
        // length.
        player->replaceCurrentItemWithPlayerItem(QUrl(QStringLiteral("http://127.0.0.1:1/t/1")));
        player->play();
        fake->becomeReady(duration);
        ASSERT_EQ(player->customState(), LCAudioPlayer::Playing);
        recorder.states.clear();
    }

    testsupport::FakeMediaBackend *fake = nullptr;
    std::unique_ptr<LCAudioPlayer> player;
    Recorder recorder;
};

TEST_F(AudioPlayerTest, FoldsTheBackendIntoTheStates)
{
    EXPECT_EQ(player->customState(), LCAudioPlayer::Idle);
    EXPECT_EQ(player->customRate(), 1.0f);
    player->setCustomState(LCAudioPlayer::Loading);
    player->replaceCurrentItemWithPlayerItem(QUrl(QStringLiteral("http://127.0.0.1:1/t/1")));
    player->play();         // waits for data
    fake->becomeReady(100); // plays
    player->pause();
    player->pauseOrPlay(); // resumes
    fake->stall();         // buffers again
    fake->failItem();
    fake->pause(); // the failed item's time stops too: it stays failed
    // 1 is the Loading set by hand, 2 the wait after play(), 4 playing, 5 the pause, 4 the resume,
    // 2 the stall and 6 the failure. Handing over the item adds no state of its own.
    EXPECT_EQ(recorder.states, (QList<int>{1, 2, 4, 5, 4, 2, 6}));

    struct Derived
    {
        int state;
        bool paused, playing, buffering, playingOrBuffering;
    };
    // Loading (1), Waiting (2) and Seeking (3) count as buffering, so isPlaying() is false in the
    // middle of a seek; callers that mean "not stopped" need isPlayingOrBuffering().
    for (const Derived d :
         {Derived{0, false, false, false, false}, Derived{1, false, false, true, true},
          Derived{2, false, false, true, true}, Derived{3, false, false, true, true},
          Derived{4, false, true, false, true}, Derived{5, true, false, false, false},
          Derived{6, false, false, false, false}, Derived{7, false, false, false, false}}) {
        player->setCustomState(d.state);
        EXPECT_EQ(player->isPaused(), d.paused) << d.state;
        EXPECT_EQ(player->isPlaying(), d.playing) << d.state;
        EXPECT_EQ(player->isBuffering(), d.buffering) << d.state;
        EXPECT_EQ(player->isPlayingOrBuffering(), d.playingOrBuffering) << d.state;
    }
}

TEST_F(AudioPlayerTest, TheEndOfItsItemFinishesAndStopGoesIdle)
{
    startPlaying();
    fake->reachEnd();
    EXPECT_EQ(player->customState(), LCAudioPlayer::Finished);
    // The item is dropped at its end, which is why both times read 0 although the track was 100
    // seconds long.
    EXPECT_FALSE(player->hasItem());
    EXPECT_EQ(player->currentSeconds(), 0.0);
    EXPECT_EQ(player->durationSeconds(), 0.0);

    startPlaying();
    player->stop();
    EXPECT_FALSE(player->hasItem());
    EXPECT_EQ(recorder.states.last(), LCAudioPlayer::Idle);
    // Without an item a toggle does nothing.
    recorder.states.clear();
    player->pauseOrPlay();
    EXPECT_TRUE(recorder.states.isEmpty());
}

TEST_F(AudioPlayerTest, EveryStateIsToldAlsoWhenItDoesNotChange)
{
    player->setCustomState(LCAudioPlayer::Loading);
    player->setCustomState(LCAudioPlayer::Loading);
    EXPECT_EQ(recorder.states, (QList<int>{1, 1}));
    player->setDelegate(nullptr);
    player->setCustomState(LCAudioPlayer::Failed);
    EXPECT_EQ(recorder.states.size(), 2);
}

TEST_F(AudioPlayerTest, PlaysAtTheWantedRateOnlyWithinItsBounds)
{
    startPlaying();
    struct Case
    {
        float wanted;
        double played;
    };
    // 0.5 and 2.0 still play as asked. 3.0 and 0.4 lie outside and play at 1.0, not at the nearest
    // bound, while customRate() goes on returning the wanted value.
    for (const Case c :
         {Case{0.5f, 0.5}, Case{2.0f, 2.0}, Case{1.25f, 1.25}, Case{3.0f, 1.0}, Case{0.4f, 1.0}}) {
        player->setCustomRate(c.wanted);
        EXPECT_EQ(player->customRate(), c.wanted);
        EXPECT_DOUBLE_EQ(fake->rate(), c.played) << c.wanted;
    }
}

TEST_F(AudioPlayerTest, ANewRateResumesAPausedTrackButOnlyStoresWithoutOne)
{
    player->setCustomRate(1.5f);
    EXPECT_EQ(fake->plays, 0);
    EXPECT_TRUE(recorder.states.isEmpty());

    startPlaying();
    player->pause();
    ASSERT_EQ(player->customState(), LCAudioPlayer::Paused);
    player->setCustomRate(0.75f);
    EXPECT_EQ(player->customState(), LCAudioPlayer::Playing);
    EXPECT_DOUBLE_EQ(fake->rate(), 0.75);
}

TEST_F(AudioPlayerTest, SeeksByProgressOnlyWhilePlaying)
{
    startPlaying(200);
    player->seekToProgress(0.25);
    EXPECT_EQ(player->customState(), LCAudioPlayer::Seeking);
    player->seekToProgress(0.5); // while seeking: nothing
    fake->completeSeek();
    EXPECT_EQ(recorder.states, (QList<int>{3, 4}));
    player->seekToProgress(1.0); // the end is taken as 99%
    fake->completeSeek(false);   // finished or not, it plays on
    EXPECT_EQ(player->customState(), LCAudioPlayer::Playing);
    // 0.25 of 200 seconds is 50, and 1.0 cut to 0.99 gives 198. The 0.5 asked for during the first
    // seek never reached the backend.
    EXPECT_EQ(fake->seeks, (QList<double>{50.0, 198.0}));

    player->pause();
    player->seekToProgress(0.5);
    player->setCustomState(LCAudioPlayer::Loading);
    player->seekToProgress(0.5);
    EXPECT_EQ(fake->seeks.size(), 2);

    // A stream of no known length cannot be sought.
    startPlaying(0);
    player->seekToProgress(0.5);
    EXPECT_EQ(fake->seeks.size(), 2);
}

// A completed seek puts the player back to Playing, so a seek given up by stop() must not take
// that same path.
TEST_F(AudioPlayerTest, AStopDuringASeekIsNotUndoneByTheSeeksCompletion)
{
    startPlaying();
    player->seekToProgress(0.5);
    ASSERT_TRUE(fake->seekPending());
    recorder.states.clear();
    player->stop(); // the backend gives the seek up
    EXPECT_FALSE(fake->seekPending());
    // Never "playing" on the way: the controller would save a record and announce a track.
    EXPECT_EQ(recorder.states, (QList<int>{5, 0}));
}

TEST_F(AudioPlayerTest, AnItemThePlatformCannotPlayFails)
{
    fake->available = false;
    player->replaceCurrentItemWithPlayerItem(QUrl(QStringLiteral("http://127.0.0.1:1/t/1")));
    // Handing over the item is enough to fail: Failed is already set when the call returns,
    // without any play().
    EXPECT_EQ(player->customState(), LCAudioPlayer::Failed);
}

} // namespace
