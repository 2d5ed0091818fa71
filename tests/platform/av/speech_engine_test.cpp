#include "av_fixture.h"

#include "platform/av/qt_speech_engine.h"

namespace {

// The desktop's synthesizer speaking into the null sink.
class SpeechEngineTest : public AvFixture
{
protected:
    void SetUp() override
    {
        AvFixture::SetUp();
        if (IsSkipped()) return;
        engine = std::make_unique<av::QtSpeechEngine>();
        for (const av::SystemVoice &v : engine->voices())
            if (v.id.startsWith(QStringLiteral("flite|"))) flite = v.id;
        if (flite.isEmpty()) GTEST_SKIP() << "no speech engine loads here (flite plugin missing)";
    }

    // The engine's end reports, in order.
    void record()
    {
        QObject::connect(engine.get(), &av::SpeechEngine::finished,
                         [this](quint64 u) { finished.append(u); });
        QObject::connect(engine.get(), &av::SpeechEngine::failed,
                         [this](quint64, const QString &e) { failed.append(e); });
    }

    std::unique_ptr<av::QtSpeechEngine> engine;
    QString flite;
    QList<quint64> finished;
    QStringList failed;
};

// Disabled: Qt 6.4's flite plugin now and then destroys its audio output on its own thread at
// the end of an utterance and crashes the process (about one run in ten here), and at the
// sanitizer's speed it never reports the end of an utterance it said again after a streaming
// error. Read-aloud needs a way round both before this runs again.
TEST_F(SpeechEngineTest, DISABLED_SpeaksAShortSentenceToItsEnd)
{
    record();
    // The normal rate, and one at which the platform's plugin may fail to stream (and the
    // sentence is said again at the normal rate).
    for (const double rate : {0.0, 0.1}) {
        finished.clear();
        const quint64 utterance = engine->speak(QStringLiteral("Hello there."), flite, rate);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); },
                                           60000));
        ASSERT_TRUE(failed.isEmpty()) << failed.first().toStdString();
        EXPECT_EQ(finished, QList<quint64>{utterance}) << rate;
        EXPECT_EQ(engine->state(), av::SpeechEngine::State::Ready);
    }
}

TEST_F(SpeechEngineTest, AStoppedUtteranceReportsNothing)
{
    record();
    engine->speak(QStringLiteral("This is a much longer sentence, spoken slowly, so that there is "
                                 "plenty of time to stop it before it comes to its end."),
                  flite, std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return engine->state() == av::SpeechEngine::State::Speaking; }, 60000));
    engine->stop();
    // The synthesizer is back to ready, and whatever it reported on the way was heard.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return engine->state() == av::SpeechEngine::State::Ready; }, 60000));
    testsupport::drainEvents();
    EXPECT_TRUE(finished.isEmpty());
}

} // namespace
