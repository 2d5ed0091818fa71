#pragma once
// The system speaker: sentences spoken by the desktop's synthesizer (av::SpeechEngine). The
// voice in use is kept between sentences; a voice that is not installed falls back to the
// one for the desktop's language. A sentence in Chinese is spoken with a Chinese voice when
// the voice in use is not one, since no other voice can say it. A sentence stopped half-way
// reports nothing.
//
// Main thread only.

#include "media/speech/LCSpeakItem.h"
#include "media/speech/LCSpeaker.h"

#include <QObject>

#include <functional>
#include <memory>

namespace av {
class SpeechEngine;
}

class LCDefaultSpeaker final : public QObject, public LCSpeaker
{
    Q_OBJECT
public:
    // finish: a sentence ended (error empty) or failed (error set).
    using Finish = std::function<void(const LCSpeakItemPtr &item, const QString &error)>;
    LCDefaultSpeaker(std::unique_ptr<av::SpeechEngine> engine, Finish finish);
    ~LCDefaultSpeaker() override;

    // rate 0..1 over the synthesizer's range; voice: voice information ({"id"}) or nil.
    void speakItem(const LCSpeakItemPtr &item, const fnd::Value &voice, float rate);
    // One utterance of text at rate 0.5 with the voice in use; its item's id is 0.
    void speakStr(const QString &text);
    // The system voice to speak with, given voice information.
    QString voice(const fnd::Value &voiceInfo);
    QString defaultVoiceId() const;
    // The voice that speaks text: voiceId, or a Chinese voice for Chinese text when voiceId is
    // not one and one is installed.
    QString voiceForText(const QString &voiceId, const QString &text) const;
    // The voice the last sentence was handed to (a Chinese one for Chinese text whatever was
    // chosen); empty before the first.
    QString spokenVoice() const { return m_spoken; }
    av::SpeechEngine *engine() const { return m_engine.get(); }

    void stop() override;
    void pause() override;
    void pauseOrContinue() override;
    bool isSpeaking() const override;
    bool isPaused() const override;

private:
    void onFinished(quint64 utterance, const QString &error);

    std::unique_ptr<av::SpeechEngine> m_engine;
    Finish m_finish;
    QString m_voice;
    QString m_spoken;
    mutable QString m_defaultVoiceId;
    quint64 m_utterance = 0;
    LCSpeakItemPtr m_item;
};
