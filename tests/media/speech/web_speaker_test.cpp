/*
 * Runs web voices from the text to the player: the manager sends its requests through the network
 * engine to a loopback server, and the bytes that come back end up in the fake player. The
 * server's handler runs on threads of its own, so it shares its log and the release flag with the
 * test under a mutex. Two gates make timing exact: one holds a reply inside the server, the other
 * holds it in the client just before delivery. Both must be opened before anything waits for
 * background work.
 */
#include "media/speech/speech_fixture.h"

#include "engine/network/LPNetWork2.h"
#include "engine/network/NetworkHud.h"
#include "media/speech/LCCustomSpeaker.h"
#include "support/audio_services.h"
#include "support/loopback_server.h"

#include <QUrlQuery>

#include <condition_variable>

namespace {

// Loading views and tips of the engine, counted.
class QuietHud final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &, bool) override
    {
        ++loadings;
        // The caller gets a real handle to give back, but hideLoading ignores it, so the counter
        // tells how often loading was shown, not whether it still is.
        return fnd::ObjectPtr(std::make_shared<Token>());
    }
    void hideLoading(const fnd::ObjectPtr &) override {}
    void showTip(const QString &, const QString &) override {}
    void showNotice(const QString &, const QString &) override {}
    void showAlert(const QString &, const QString &) override {}
    std::atomic<int> loadings{0};

private:
    struct Token final : fnd::Object
    {
        QString typeName() const override { return QStringLiteral("Token"); }
    };
};

// The engine with its last step before a delivery held while the test asks: the speaker that
// will hear the reply has been looked up and is about to be told.
class HeldDelivery final : public LPNetWork2
{
public:
    fnd::Value formatCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                      fnd::Dict userInfo) override
    {
        {
            // The lock covers just the gate and is let go before the base class formats the reply.
            // The count goes up before the wait, which is how waitHeld() learns that a delivery
            // has arrived. After 30 seconds the delivery goes on by itself, so a failed test
            // cannot hang here.
            std::unique_lock lock(m_mutex);
            if (m_holding) {
                ++m_held;
                m_changed.notify_all();
                m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_holding; });
            }
        }
        return LPNetWork2::formatCallBackResponse(response, config, userInfo);
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
        // Starts each round from zero; otherwise waitHeld() would return at once on the count left
        // by the round before.
        m_held = 0;
    }
    bool waitHeld()
    {
        std::unique_lock lock(m_mutex);
        // Blocks the calling thread without running its events, so the delivery has to arrive on
        // another thread. False means none came within 30 seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_held > 0; });
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    int m_held = 0;
};

// A JSON error reply of exactly `size` bytes.
QByteArray jsonOfSize(qsizetype size)
{
    QByteArray json = R"({"error":"quota exceeded","pad":""})";
    // The unpadded text is 35 bytes, and size - 2 is the place between the last two quotes, so the
    // padding lands inside "pad" and the JSON stays valid. For 999 that is 964 letters. A size
    // below 35 adds nothing and gives the 35 bytes back.
    json.insert(json.size() - 2, QByteArray(size - json.size(), 'x'));
    return json;
}

// A text-to-audio service on loopback: it logs the texts asked for and answers a WAV, except
// for texts naming an error ("bad": a 999-byte JSON error; "big": 1000 bytes of JSON) or
// "slow", which waits until the test lets it go.
class WebSpeaker : public SpeechTest
{
protected:
    void SetUp() override
    {
        // The base makes a manager without a network engine; startWith() replaces it with one that
        // has it.
        SpeechTest::SetUp();
        net->setHud(hud);
        // One request per connection: stopping the server waits on no idle connection.
        server.server().set_keep_alive_max_count(1);
        server.server().Get("/tts", [this](const httplib::Request &req, httplib::Response &res) {
            const QString text = QString::fromStdString(req.get_param_value("text"));
            {
                // The wait gives the mutex up while it sleeps, so asked() can already see a slow
                // text in the log and release() can set the flag.
                std::unique_lock lock(mutex);
                log << text;
                if (text.contains(QLatin1String("slow")))
                    released.wait_for(lock, std::chrono::seconds(30), [this] { return letGo; });
            }
            QByteArray body = testsupport::makeWav(0.2);
            if (text.contains(QLatin1String("bad"))) body = jsonOfSize(999);
            if (text.contains(QLatin1String("big"))) body = jsonOfSize(1000);
            // Audio and errors go out with the same content type, so the receiver can tell them
            // apart by the bytes alone.
            res.set_content(body.toStdString(), "application/octet-stream");
            answered = answered + 1;
        });
        ASSERT_TRUE(server.start());
        // Filled in once the server runs, because it holds the server's address. "requestFunction"
        // has to name the function the script defines. The script returns a path and "host"
        // supplies the rest: "Alpha one" is asked as /tts?text=Alpha%20one.
        voice =
            fnd::Dict{{"title", "Web"},
                      {"actionID", "speakText"},
                      {"parserID", "JS"},
                      {"validConfig", ""},
                      {"host", server.baseUrl()},
                      {"requestFunction", "req"},
                      {"requestJavascript", "function req(config, params) { return {url: "
                                            "'/tts?text=' + encodeURIComponent(params.text)}; }"},
                      {"responseFormatType", "data"}};
    }
    void TearDown() override
    {
        // Both gates open first, or the waits below could last until the 30-second limits run out.
        // The manager goes next, then background work and queued events run out while the server
        // still exists, and the server stops last.
        net->release();
        release();
        // The manager is a member of the base class and would outlive net, which it was handed as
        // a plain pointer, so it is destroyed here by hand.
        manager.reset();
        fnd::dispatch::waitForGlobal();
        testsupport::drainEvents();
        server.stop();
    }

    // Hides the base version rather than overriding it; a manager gets the network engine just
    // when it is built from here.
    SpeechServices services()
    {
        SpeechServices s = SpeechTest::services();
        s.net = net.get();
        return s;
    }
    void startWith(const QString &text)
    {
        manager = std::make_unique<LCSpeakManager>(services());
        // The voice is set before the text is spoken, so the first sentence already goes to the
        // web service.
        manager->setDicCurVoiceInfo(voice);
        speak(text);
    }
    // The texts asked for, in order of text: a sentence and the one fetched ahead are asked
    // at once, and either may reach the server first.
    QStringList asked()
    {
        std::lock_guard lock(mutex);
        QStringList sorted = log;
        sorted.sort();
        return sorted;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            letGo = true;
        }
        released.notify_all();
    }
    bool waitForAudioOf(size_t index)
    {
        return testsupport::waitUntil([&] {
            // The index is checked first, as the list may still be shorter than the sentence
            // waited for.
            return index < manager->arrSpeakItem().size() &&
                   !manager->arrSpeakItem()[index]->data.isEmpty();
        });
    }
    bool waitForPlaying(const QByteArray &bytes)
    {
        // The player is null until the manager makes one. Ordinary sentences all get the same WAV,
        // so to see a second playback a test must clear the player's data before it.
        return testsupport::waitUntil([&] { return player && player->data == bytes; });
    }

    testsupport::LoopbackServer server;
    std::shared_ptr<HeldDelivery> net = std::make_shared<HeldDelivery>();
    std::shared_ptr<QuietHud> hud = std::make_shared<QuietHud>();
    fnd::Dict voice;
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    QStringList log;
    std::atomic<int> answered{0};
};

TEST_F(WebSpeaker, FetchesTheNextSentenceWhileOnePlays)
{
    startWith(QStringLiteral("Alpha one. Beta two. Gamma three."));
    const QByteArray wav = testsupport::makeWav(0.2);
    ASSERT_TRUE(waitForPlaying(wav));
    ASSERT_TRUE(waitForAudioOf(1)) << "the next sentence's audio is fetched ahead";
    // The third sentence is not asked for yet: fetching runs one sentence ahead, not through the
    // whole text.
    EXPECT_EQ(asked(), (QStringList{"Alpha one", "Beta two"}));
    EXPECT_EQ(hud->loadings.load(), 1) << "only the first request of a text shows loading";
    EXPECT_TRUE(manager->isSpeaking());

    // Without this the first sentence's bytes would satisfy the wait below before the second one
    // plays.
    player->data.clear();
    player->reachEnd();
    settle();
    ASSERT_TRUE(waitForPlaying(wav)) << "the prefetched audio plays at once";
    EXPECT_TRUE(manager->arrSpeakItem()[0]->data.isEmpty()) << "played audio is let go";
    ASSERT_TRUE(waitForAudioOf(2));
    EXPECT_EQ(asked(), (QStringList{"Alpha one", "Beta two", "Gamma three"}));
    EXPECT_DOUBLE_EQ(player->rate(), 1.0);
    EXPECT_EQ(manager->systemSpeaker(), nullptr) << "one speaker at a time";
}

TEST_F(WebSpeaker, ShortJsonRepliesAreErrorsAndLongOnesAreAudio)
{
    startWith(QStringLiteral("Alpha one. The bad two. The big three."));
    ASSERT_TRUE(waitForPlaying(testsupport::makeWav(0.2)));
    // Two answers are the first sentence and the failed prefetch. Background work and queued
    // events then run, so that a HUD caused by the failure would have shown by the check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load() >= 2; }));
    fnd::dispatch::waitForGlobal();
    settle();
    EXPECT_TRUE(huds.isEmpty()) << "a failed prefetch says nothing";

    player->reachEnd();
    settle();
    // The failed sentence is asked again in its turn; its error is shown and it is skipped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !huds.isEmpty(); }));
    EXPECT_TRUE(huds.first().startsWith(QStringLiteral("朗读失败|")));
    EXPECT_TRUE(huds.first().contains(QStringLiteral("quota exceeded")));
    EXPECT_TRUE(huds.first().endsWith(QStringLiteral("|3")));
    // Once as a prefetch and once in its turn: a failed prefetch is not remembered as the
    // sentence's result.
    EXPECT_EQ(asked().count(QStringLiteral("The bad two")), 2);
    ASSERT_TRUE(waitForPlaying(jsonOfSize(1000))) << "1000 bytes are audio whatever they say";
    // The sentence failed twice, but the silent prefetch is not counted.
    EXPECT_EQ(manager->speakFailCount(), 1);
}

TEST_F(WebSpeaker, AReplyForAStoppedSentenceIsDropped)
{
    startWith(QStringLiteral("The slow one. Next two."));
    // Stops only when the request has reached the server, so the reply is surely under way and,
    // being held there, surely comes after the stop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked().contains("The slow one"); }));
    manager->stop();
    release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered.load() >= 2; }));
    fnd::dispatch::waitForGlobal();
    settle();
    // The player may never have been made, which is as good as one that was given no data.
    EXPECT_TRUE(!player || player->data.isEmpty()) << "nothing plays after a stop";
    EXPECT_TRUE(manager->arrSpeakItem()[0]->data.isEmpty());
    EXPECT_TRUE(huds.isEmpty());
}

TEST_F(WebSpeaker, AReplyReachingASpeakerThatIsGoneIsDropped)
{
    const std::vector<std::pair<const char *, std::function<void()>>> goings{
        {"read-aloud ends", [this] { manager->deleteSpeaker(); }},
        {"the manager goes", [this] { manager.reset(); }},
    };
    for (const auto &[name, go] : goings) {
        SCOPED_TRACE(name);
        // The gate closes before the text is spoken, or the reply could slip through before the
        // speaker goes.
        net->hold();
        startWith(QStringLiteral("Alpha one."));
        // From here the reply is fetched and waits one step before delivery, so go() removes its
        // receiver at the last moment.
        ASSERT_TRUE(net->waitHeld());
        go();
        net->release();
        fnd::dispatch::waitForGlobal();
        settle();
        // Neither round may make a player, so the pointer is still null from the start of the test
        // in the second round too.
        EXPECT_EQ(player, nullptr) << "nothing was played";
        EXPECT_TRUE(huds.isEmpty());
    }
}

TEST_F(WebSpeaker, TheAudioPlaysAtTheManagersRateAndARateChangeReplaysItAtTheNewOne)
{
    // Built by hand instead of through startWith(), because the rate has to be set before the
    // first sentence plays.
    manager = std::make_unique<LCSpeakManager>(services());
    manager->setDicCurVoiceInfo(voice);
    manager->setRate(0.0f);
    speak(QStringLiteral("Alpha one. Beta two."));
    const QByteArray wav = testsupport::makeWav(0.2);
    // Up to 0.5 the expected speed is the rate plus 0.5, above it twice the rate: 0.25 plays at
    // 0.75 and 0.75 at 1.5. Both rules give 1.0 at the middle.
    for (const auto &[r, played] :
         {std::pair{0.0f, 0.5}, std::pair{0.25f, 0.75}, std::pair{0.5f, 1.0}, std::pair{0.75f, 1.5},
          std::pair{1.0f, 2.0}}) {
        SCOPED_TRACE(r);
        // At rate 0 the sentence is already on its way from speak(). Later rounds clear the data
        // first, so the wait passes only if the rate change hands the audio to the player again.
        if (r > 0) {
            player->data.clear();
            manager->setRate(r);
            settle();
        }
        ASSERT_TRUE(waitForPlaying(wav));
        EXPECT_DOUBLE_EQ(player->rate(), played);
        EXPECT_EQ(manager->speakingIndex(), 0) << "the same sentence, again";
    }
}

} // namespace
