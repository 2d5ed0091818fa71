#pragma once
// The desktop's speech engine: flite's English and espeak-ng's Chinese voices through
// MemorySpeechEngine (no daemon needed), and every other Qt TextToSpeech engine plugin (speechd,
// which needs the speech dispatcher), one QTextToSpeech per plugin, made when first needed. Qt's
// flite plugin is never opened. On Qt's engines an utterance has ended when the synthesizer went
// from speaking back to ready and we did not ask it to stop.
//
// Main thread only; the signals arrive there.

#include "platform/av/speech_engine.h"

#include <QHash>

class QTextToSpeech;

namespace av {

class MemorySpeechEngine;

class QtSpeechEngine final : public SpeechEngine
{
    Q_OBJECT
public:
    explicit QtSpeechEngine(QObject *parent = nullptr);
    ~QtSpeechEngine() override;

    bool isAvailable() const override;
    QList<SystemVoice> voices() const override;
    QString defaultVoiceId() const override;
    quint64 speak(const QString &text, const QString &voiceId, std::optional<double> rate) override;
    void stop() override;
    void pause() override;
    void resume() override;
    State state() const override;

private:
    // The synthesizer of an engine plugin, or nullptr when it would not open.
    QTextToSpeech *synthesizer(const QString &engine) const;
    void onStateChanged(QTextToSpeech *from, int state);

    MemorySpeechEngine *m_own;
    // The utterance in use is the own engine's: its number there, and here.
    bool m_onOwn = false;
    quint64 m_ownUtterance = 0;
    quint64 m_ownSerial = 0;
    mutable QHash<QString, QTextToSpeech *> m_synthesizers;
    mutable std::optional<QList<SystemVoice>> m_voices;
    QTextToSpeech *m_current = nullptr;
    // The utterance asked for, and the one heard speaking (0: none, or stopped).
    quint64 m_serial = 0;
    quint64 m_asked = 0;
    quint64 m_speaking = 0;
    QString m_text;
    double m_rate = 0;
    bool m_retried = false;
};

} // namespace av
