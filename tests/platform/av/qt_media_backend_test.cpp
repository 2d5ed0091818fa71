/*
 * Drives the Qt media backend with real playback of short generated WAVs, audio held in memory,
 * junk bytes and a video clip, and checks what it reports through signals, getters and seek
 * completions. The fixture gives each test a fresh backend; a test sets a source, calls play and
 * then waits with waitUntil, because state changes and completions arrive through the event loop.
 * Handlers count or list what was signalled, so states already passed can still be checked. Where
 * something must not happen, or not twice, drainEvents runs first so that a late signal would be
 * counted.
 */
#include "av_fixture.h"

#include "platform/av/qt_media_backend.h"
#include "support/loopback_server.h"

#include <QFile>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <optional>

using av::MediaBackend;
using testsupport::waitUntil;

namespace {

class QtMediaBackendTest : public AvFixture
{
protected:
    void SetUp() override
    {
        AvFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check a
        // backend would still be built for a skipped test.
        if (IsSkipped()) return;
        m_backend = std::make_unique<av::QtMediaBackend>();
        if (!m_backend->isAvailable())
            GTEST_SKIP() << "no audio output: the media player has no backend";
        m_backend->setVolume(0.1f);
    }

    // Stays null when the base SetUp skips; test bodies then do not run, so they use it unchecked.
    std::unique_ptr<av::QtMediaBackend> m_backend;
};

TEST_F(QtMediaBackendTest, PlaysAnItemToItsEndAndReportsTheEndOnce)
{
    int ended = 0;
    QObject::connect(m_backend.get(), &MediaBackend::itemEnded, [&] { ++ended; });
    // Keeps the whole sequence: by the time the end is reported the control is back to Paused, and
    // Playing can be found only in this list.
    QList<MediaBackend::TimeControl> controls;
    QObject::connect(m_backend.get(), &MediaBackend::timeControlChanged,
                     [&](MediaBackend::TimeControl c) { controls << c; });
    m_backend->setSource(wavFile(QStringLiteral("a.wav"), 0.6));
    m_backend->play();
    ASSERT_TRUE(waitUntil(
        [&] { return m_backend->itemStatus() == MediaBackend::ItemStatus::ReadyToPlay; }));
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }, 20000));
    EXPECT_TRUE(controls.contains(MediaBackend::TimeControl::Playing));
    EXPECT_EQ(m_backend->timeControl(), MediaBackend::TimeControl::Paused);
    EXPECT_NEAR(m_backend->durationSeconds(), 0.6, 0.05);
    // Lets a second end report that is still queued arrive before the count is checked.
    testsupport::drainEvents();
    EXPECT_EQ(ended, 1);
}

TEST_F(QtMediaBackendTest, SeeksWithACompletionAndKeepsTheRateWhilePlaying)
{
    m_backend->setSource(wavFile(QStringLiteral("long.wav"), 4.0));
    // Set before play, so the check below shows that starting playback does not reset it to 1.
    m_backend->setRate(2.0);
    m_backend->play();
    ASSERT_TRUE(
        waitUntil([&] { return m_backend->timeControl() == MediaBackend::TimeControl::Playing; }));
    EXPECT_DOUBLE_EQ(m_backend->rate(), 2.0);

    // A seek given up for a newer one completes unfinished; the newer one finishes.
    QList<bool> results;
    m_backend->seek(1.0, [&](bool finished) { results << finished; });
    m_backend->seek(3.0, [&](bool finished) { results << finished; });
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    // Order matters: the replaced seek reports false before the newer one reports true, and
    // neither completion is lost.
    EXPECT_EQ(results, (QList<bool>{false, true}));
    // Only a lower bound, with 0.1 s of slack for where the seek lands, since time moves on from
    // 3.0 while playing.
    EXPECT_GE(m_backend->currentSeconds(), 2.9);
}

TEST_F(QtMediaBackendTest, WithoutAnItemTimesAreZeroAndASeekIsGivenUp)
{
    EXPECT_FALSE(m_backend->hasItem());
    EXPECT_EQ(m_backend->currentSeconds(), 0.0);
    EXPECT_EQ(m_backend->durationSeconds(), 0.0);
    // Empty until the completion runs, which tells "never called" apart from "called with false".
    std::optional<bool> result;
    m_backend->seek(1.0, [&](bool finished) { result = finished; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    m_backend->play();
    EXPECT_EQ(m_backend->timeControl(), MediaBackend::TimeControl::Paused);
}

TEST_F(QtMediaBackendTest, AnItemThatIsNotSoundFails)
{
    QFile f(m_dir.filePath(QStringLiteral("junk.mp3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    m_backend->setSource(QUrl::fromLocalFile(f.fileName()));
    m_backend->play();
    ASSERT_TRUE(
        waitUntil([&] { return m_backend->itemStatus() == MediaBackend::ItemStatus::Failed; }));
    EXPECT_NE(m_backend->timeControl(), MediaBackend::TimeControl::Playing);
}

TEST_F(QtMediaBackendTest, AnotherPlayersItemEndingDoesNotEndThisOne)
{
    av::QtMediaBackend other;
    other.setVolume(0.1f);
    int otherEnded = 0;
    int ended = 0;
    QObject::connect(&other, &MediaBackend::itemEnded, [&] { ++otherEnded; });
    QObject::connect(m_backend.get(), &MediaBackend::itemEnded, [&] { ++ended; });
    // Long enough at 5 s to be still playing when the other player's 0.3 s item ends.
    m_backend->setSource(wavFile(QStringLiteral("long.wav"), 5.0));
    m_backend->play();
    other.setSource(wavFile(QStringLiteral("short.wav"), 0.3));
    other.play();
    ASSERT_TRUE(waitUntil([&] { return otherEnded > 0; }, 20000));
    testsupport::drainEvents();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(m_backend->timeControl(), MediaBackend::TimeControl::Playing);
}

} // namespace

namespace {

// Web voices' sentences are played from memory: nothing is written to disk for them.
TEST_F(QtMediaBackendTest, PlaysAudioHeldInMemoryAndFailsOnBytesItCannotRead)
{
    int ended = 0;
    QObject::connect(m_backend.get(), &MediaBackend::itemEnded, [&] { ++ended; });
    ASSERT_TRUE(m_backend->setSourceData(testsupport::makeWav(0.4)));
    EXPECT_TRUE(m_backend->hasItem());
    m_backend->play();
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }, 20000));
    EXPECT_NEAR(m_backend->durationSeconds(), 0.4, 0.05);

    // Accepting the bytes is not a verdict on them: the call returns true here too, and the
    // failure shows later in the item's status.
    ASSERT_TRUE(m_backend->setSourceData(QByteArray(3000, 'x')));
    m_backend->play();
    ASSERT_TRUE(waitUntil(
        [&] { return m_backend->itemStatus() == MediaBackend::ItemStatus::Failed; }, 20000));
    testsupport::drainEvents();
    // Still the first item's end: a failed item does not count as ended.
    EXPECT_EQ(ended, 1);
}

// The platform's video sink stops the stream with an error when a picture is not taken within
// 0.3 s (on a busy machine, a main thread descheduled while it takes one; here a handler that
// holds the 50th picture, 2 s in, for 0.4 s). The item is opened again where it stood and plays
// on to its end, and nobody is told it failed.
TEST_F(QtMediaBackendTest, APictureTakenLateDoesNotFailTheItem)
{
    const QString clip = testsupport::LoopbackServer::generatedDir() +
                         QStringLiteral("/sites/demo_video/clips/ep1.avi");
    if (!QFile::exists(clip))
        GTEST_SKIP() << "no clips were made (gst-launch-1.0 missing at build time)";
    QVideoSink sink;
    m_backend->setVideoSink(&sink);
    int pictures = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
        // Validity is tested first so that empty frames are not counted. The count equals 50 just
        // once, so a single picture is held, for 400 ms against the 300 ms limit.
        if (frame.isValid() && ++pictures == 50) QThread::msleep(400);
    });
    QList<MediaBackend::ItemStatus> statuses;
    QObject::connect(m_backend.get(), &MediaBackend::itemStatusChanged,
                     [&](MediaBackend::ItemStatus s) { statuses << s; });
    int ended = 0;
    QObject::connect(m_backend.get(), &MediaBackend::itemEnded, [&] { ++ended; });
    m_backend->setSource(QUrl::fromLocalFile(clip));
    m_backend->play();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The count passes 50 only when another picture arrives after the held one; failure
            // also ends the wait, so that the assertion below reports it at once.
            return pictures > 50 || m_backend->itemStatus() == MediaBackend::ItemStatus::Failed;
        },
        20000));
    ASSERT_GT(pictures, 50) << "the item failed";
    EXPECT_TRUE(
        waitUntil([&] { return m_backend->timeControl() == MediaBackend::TimeControl::Playing; }));
    // The held picture is 2 s in; 1.5 leaves half a second of slack, while a restart from 0 would
    // fall short.
    EXPECT_GT(m_backend->currentSeconds(), 1.5)
        << "went on from where it stood, not from the start";
    // The clip lasts 8 s.
    ASSERT_TRUE(waitUntil([&] { return ended > 0; }, 30000));
    // More than ten pictures must come after the held one, so the picture goes on too, not just
    // the clock; an 8 s clip at 25 a second has about 200, which leaves room for dropped ones.
    EXPECT_GT(pictures, 60);
    EXPECT_FALSE(statuses.contains(MediaBackend::ItemStatus::Failed));
}

} // namespace
