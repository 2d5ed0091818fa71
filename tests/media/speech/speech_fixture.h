/*
 * Puts an LCSpeakManager under a test's control. services() builds the callbacks the manager works
 * through; they read and write the fixture's own members and note which engine and player were
 * made last. A test speaks a text, ends or fails the sentence through the engine, runs the queued
 * events, then checks what the engine, delegate and HUD list recorded. The callbacks capture the
 * fixture, so the manager has to go before the members they use.
 */
#pragma once
// The speech manager with a synthesizer that does only what the test says (it speaks at once,
// and finishes or fails a sentence when told), a fake player for web voices, a manual clock,
// its own user defaults file, configuration and key-value table, and a record of the HUDs.

#include "media/speech/LCSpeakManager.h"
#include "platform/av/speech_engine.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "support/event_loop.h"
#include "support/fake_media_backend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class FakeSpeechEngine : public av::SpeechEngine
{
public:
    bool isAvailable() const override { return true; }
    QList<av::SystemVoice> voices() const override { return installed; }
    // With no voices installed, value(0) yields a default voice, whose id is returned instead of
    // reading past the end.
    QString defaultVoiceId() const override { return installed.value(0).id; }
    quint64 speak(const QString &text, const QString &voiceId, std::optional<double> rate) override
    {
        spoken << text;
        voicesUsed << voiceId;
        // -99 records that no rate was passed, which keeps that case apart from a rate of 0.
        rates << rate.value_or(-99);
        offMainThread = offMainThread || !fnd::dispatch::isMainThread();
        m_state = State::Speaking;
        // Counting up before returning makes the first id 1, which leaves 0 free to mean that
        // nothing is being spoken.
        return current = ++m_serial;
    }
    void stop() override
    {
        // With no current id, a finish() or fail() after a stop emits nothing.
        current = 0;
        m_state = State::Ready;
    }
    void pause() override { m_state = State::Paused; }
    void resume() override { m_state = State::Speaking; }
    State state() const override { return m_state; }

    // The test's hands: the utterance being spoken ends, or fails.
    void finish()
    {
        // The id is cleared before the signal goes out: a slot that speaks the next sentence at
        // once sets a new current, which must not be wiped afterwards.
        const quint64 done = std::exchange(current, 0);
        m_state = State::Ready;
        if (done) Q_EMIT finished(done);
    }
    void fail(const QString &error)
    {
        const quint64 lost = std::exchange(current, 0);
        m_state = State::Ready;
        if (lost) Q_EMIT failed(lost, error);
    }

    QList<av::SystemVoice> installed{{"flite|en_US|kal", "en_US", "kal"},
                                     {"flite|en_US|slt", "en_US", "slt"}};
    QStringList spoken;
    QStringList voicesUsed;
    QList<double> rates;
    quint64 current = 0;
    bool offMainThread = false;

private:
    quint64 m_serial = 0;
    State m_state = State::Ready;
};

struct RecordingSpeakDelegate : LCSpeakDelegate
{
    void speakDelegateComplete() override { log << QStringLiteral("complete"); }
    void speakDelegateTimerUpdate(const QString &text) override
    {
        // A null text and an empty one are told apart: null logs "timer off", empty logs "timer ".
        log << (text.isNull() ? QStringLiteral("timer off") : QStringLiteral("timer ") + text);
    }
    void speakDelegateTimerStop() override { log << QStringLiteral("timer stop"); }
    QStringList log;
};

class SpeechTest : public ::testing::Test
{
protected:
    SpeechTest() : defaults(dir.filePath(QStringLiteral("defaults.plist"))) {}

    // services() is not virtual, so a derived fixture with its own version must build the manager
    // again.
    void SetUp() override { manager = std::make_unique<LCSpeakManager>(services()); }
    void TearDown() override
    {
        manager.reset();
        testsupport::drainEvents();
    }

    SpeechServices services()
    {
        SpeechServices s;
        s.makeSystemEngine = [this] {
            auto e = std::make_unique<FakeSpeechEngine>();
            // A borrowed pointer: the manager's side owns the engine, and a later engine replaces
            // this one.
            engine = e.get();
            return e;
        };
        s.makePlayer = [this] {
            auto p = std::make_unique<testsupport::FakeMediaBackend>();
            player = p.get();
            return p;
        };
        s.config = [this](const QString &key) { return config.value(key); };
        s.keyValue = [this](const QString &key) { return keyValues.value(key); };
        s.setKeyValue = [this](const QString &key, const QString &value) {
            if (value.isEmpty())
                keyValues.remove(key);
            else
                keyValues[key] = value;
        };
        s.defaults = &defaults;
        s.hud = [this](const QString &title, const QString &detail, double seconds) {
            // A duration of 3.0 is written as "3", so an entry ends in "|3".
            huds << QStringLiteral("%1|%2|%3").arg(title, detail).arg(seconds);
        };
        s.networkUp = [] { return true; };
        return s;
    }

    // Runs the main-queue hand-overs and reports queued so far.
    static void settle() { testsupport::drainEvents(); }
    // The sentence being spoken ends after `seconds` of the clock.
    void finishAfter(double seconds)
    {
        // The clock moves first, so whatever reacts to the end already sees the time as passed.
        clock.advance(seconds);
        engine->finish();
        settle();
    }
    void speak(const QString &text)
    {
        manager->setDelegate(&delegate);
        manager->speakStr(text, nullptr);
        settle();
    }

    QTemporaryDir dir;
    fnd::ManualClock clock;
    // Declared after the clock it points to, so it is destroyed before it.
    fnd::ScopedClock installed{&clock};
    fnd::UserDefaults defaults;
    fnd::Dict config;
    QHash<QString, QString> keyValues;
    QStringList huds;
    FakeSpeechEngine *engine = nullptr;
    testsupport::FakeMediaBackend *player = nullptr;
    RecordingSpeakDelegate delegate;
    std::unique_ptr<LCSpeakManager> manager;
};
