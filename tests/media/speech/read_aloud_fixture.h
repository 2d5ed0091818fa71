#pragma once
// The text reader (TextReadVC3) over the real page-turn container and real typesetting,
// reading aloud with the real speaker and bar, through a speech manager whose synthesizer is
// the test's (it speaks at once and ends a sentence when told).

#include "reader/controllers/text_reader_fixture.h"

#include "media/speech/TextReadSpeakBar.h"
#include "media/speech/TextReadSpeaker.h"
#include "media/speech/speech_fixture.h"
#include "platform/av/mpris_service.h"
#include "support/audio_services.h"

#include <QDir>

class ReadAloudTest : public TextReaderTest
{
protected:
    void SetUp() override
    {
        TextReaderTest::SetUp();
        SpeechServices s;
        s.makeSystemEngine = [this] {
            auto e = std::make_unique<FakeSpeechEngine>();
            e->installed = voices;
            synth = e.get();
            return e;
        };
        s.makePlayer = [] { return std::make_unique<testsupport::FakeMediaBackend>(); };
        s.config = [this](const QString &key) { return speechConfig.value(key); };
        s.keyValue = [this](const QString &key) { return keyValues.value(key); };
        s.setKeyValue = [this](const QString &key, const QString &value) {
            if (value.isEmpty())
                keyValues.remove(key);
            else
                keyValues[key] = value;
        };
        s.defaults = services->defaults.get();
        s.defaults->remove(QStringLiteral("lcVoiceInfo"));
        s.defaults->remove(QStringLiteral("lcVoiceRate"));
        s.hud = [this](const QString &title, const QString &detail, double) {
            huds << title + QLatin1Char('|') + detail;
        };
        s.networkUp = [] { return true; };
        s.nowPlaying = [this] { return &nowPlaying; };
        manager = std::make_unique<LCSpeakManager>(s);
        ReaderServices installed = ReaderServices::current();
        installed.makeSpeaker = [this] { return std::make_unique<TextReadSpeaker>(manager.get()); };
        installed.makeSpeakBar = [this](ReadVCBase2 *reader) -> kit::View * {
            return TextReadSpeakBar::initWithReaderVC(reader, manager.get());
        };
        ReaderServices::install(installed);
        setSetting("tr_speakType", fnd::Value());
    }
    void TearDown() override
    {
        window.reset();
        manager.reset();
        setSetting("tr_speakType", fnd::Value());
        TextReaderTest::TearDown();
    }

    // The sentence being spoken ends after two seconds of the clock.
    void finishSentence()
    {
        clock.advance(2);
        synth->finish();
        settle();
    }
    static QString withoutBlanks(const QString &text)
    {
        QString out;
        for (QChar c : text)
            if (!c.isSpace()) out += c;
        return out;
    }
    void saveShot(const QString &name)
    {
        const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        ASSERT_TRUE(driver.saveScreenshot(dir + QLatin1Char('/') + name));
    }

    QList<av::SystemVoice> voices{{"flite|en_US|kal", "en_US", "kal"},
                                  {"flite|en_US|slt", "en_US", "slt"}};
    FakeSpeechEngine *synth = nullptr;
    fnd::Dict speechConfig;
    QHash<QString, QString> keyValues;
    QStringList huds;
    // The desktop's entry, not put on a bus: what it would show is read back.
    av::MprisService nowPlaying{QStringLiteral("quorvel.test"), QStringLiteral("Quorvel")};
    std::unique_ptr<LCSpeakManager> manager;
};
