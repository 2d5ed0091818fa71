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
        if (flite.isEmpty()) GTEST_SKIP() << "no speech engine loads here (no flite voice opens)";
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

TEST_F(SpeechEngineTest, SpeaksAShortSentenceToItsEnd)
{
    record();
    // The normal rate, one at which Qt's flite plugin failed to stream, and both ends.
    for (const double rate : {0.0, 0.1, -1.0, 1.0}) {
        finished.clear();
        const quint64 utterance = engine->speak(QStringLiteral("Hello there."), flite, rate);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); },
                                           60000));
        ASSERT_TRUE(failed.isEmpty()) << failed.first().toStdString();
        EXPECT_EQ(finished, QList<quint64>{utterance}) << rate;
        EXPECT_EQ(engine->state(), av::SpeechEngine::State::Ready);
    }
}

// Text an English voice has no sounds for fails rather than passing as spoken silence.
TEST_F(SpeechEngineTest, TextTheVoiceCannotSayFails)
{
    record();
    const quint64 utterance = engine->speak(QStringLiteral("山风吹过竹林。"), flite, 0.0);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 60000));
    EXPECT_TRUE(finished.isEmpty()) << utterance;
    EXPECT_EQ(failed, QStringList{QStringLiteral("这个语音读不出这段文字")});
    EXPECT_EQ(engine->state(), av::SpeechEngine::State::Ready);
}

// Read-aloud speaks sentence after sentence, switching voices (flite's are 8 and 16 kHz).
TEST_F(SpeechEngineTest, SpeaksSentencesOneAfterAnotherWithEveryVoice)
{
    record();
    QStringList ids;
    for (const av::SystemVoice &v : engine->voices())
        if (v.id.startsWith(QStringLiteral("flite|"))) ids.append(v.id);
    QList<quint64> spoken;
    for (const QString &id : ids) {
        spoken.append(engine->speak(QStringLiteral("One."), id, 0.5));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return finished.size() == spoken.size() || !failed.isEmpty(); }, 60000))
            << id.toStdString();
        ASSERT_TRUE(failed.isEmpty()) << failed.first().toStdString();
    }
    EXPECT_EQ(finished, spoken);
}

TEST_F(SpeechEngineTest, APausedUtteranceResumesToItsEnd)
{
    record();
    const quint64 utterance = engine->speak(
        QStringLiteral("This sentence is paused and then heard to its end."), flite, std::nullopt);
    engine->pause();
    EXPECT_EQ(engine->state(), av::SpeechEngine::State::Paused);
    // Paused before its sound was ready, and again while it plays.
    testsupport::drainEvents();
    engine->resume();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return engine->state() == av::SpeechEngine::State::Speaking; }, 60000));
    engine->pause();
    EXPECT_EQ(engine->state(), av::SpeechEngine::State::Paused);
    testsupport::drainEvents();
    EXPECT_TRUE(finished.isEmpty());
    engine->resume();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 60000));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().toStdString();
    EXPECT_EQ(finished, QList<quint64>{utterance});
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

// Chinese books are read aloud out of the box: espeak-ng's Mandarin and Cantonese voices are
// listed, and a Chinese sentence is spoken to its end with each.
TEST_F(SpeechEngineTest, SpeaksAChineseSentenceWithTheChineseVoices)
{
    record();
    QStringList chinese;
    for (const av::SystemVoice &v : engine->voices())
        if (v.language.startsWith(QStringLiteral("zh"))) chinese.append(v.id);
    ASSERT_EQ(chinese, (QStringList{"espeak|zh_CN|cmn", "espeak|zh_HK|yue"}));
    QList<quint64> spoken;
    for (const QString &id : chinese) {
        spoken.append(engine->speak(QStringLiteral("山风吹过竹林，夜色渐深。"), id, 0.0));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return finished.size() == spoken.size() || !failed.isEmpty(); }, 60000))
            << id.toStdString();
        ASSERT_TRUE(failed.isEmpty()) << failed.first().toStdString();
        EXPECT_EQ(engine->state(), av::SpeechEngine::State::Ready);
    }
    EXPECT_EQ(finished, spoken);
}

} // namespace
