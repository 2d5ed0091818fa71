#pragma once
// The speech engine on the synthesizers the app calls itself: flite's own English voices
// (without Qt's flite plugin, which ends the process now and then at the end of an
// utterance, and after an audio streaming error at some rates never reports the end) and
// espeak-ng's Chinese ones. A sentence is spoken to memory on the synthesizer's thread, then
// played from memory here with an audio sink: it has ended when the sink has read every byte
// and gone idle without our stopping it. Pause and resume suspend and resume the sink; stop
// drops the sink and any speaking still under way, and reports nothing.
//
// Voice ids are "flite|en_US|<voice>" and "espeak|<locale>|<voice>". Main thread only; the
// signals arrive there.

#include "platform/av/speech_engine.h"

#include <QAudio>
#include <QByteArray>

#include <atomic>
#include <memory>

class QAudioSink;
class QBuffer;

namespace av {

struct Wave;

class MemorySpeechEngine final : public SpeechEngine
{
    Q_OBJECT
public:
    explicit MemorySpeechEngine(QObject *parent = nullptr);
    ~MemorySpeechEngine() override;

    bool isAvailable() const override;
    QList<SystemVoice> voices() const override;
    // The first voice.
    QString defaultVoiceId() const override;
    quint64 speak(const QString &text, const QString &voiceId, std::optional<double> rate) override;
    void stop() override;
    void pause() override;
    void resume() override;
    State state() const override;

    static bool isOwnVoice(const QString &voiceId);

private:
    struct Channel;

    void play(quint64 utterance, const Wave &wave);
    void startSink();
    void onSinkState(QAudio::State state);
    void end(quint64 utterance, const QString &error);
    void dropSink();

    std::shared_ptr<Channel> m_channel;
    quint64 m_serial = 0;
    // The voice in use, by id.
    QString m_voice;
    bool m_paused = false;
    QByteArray m_samples;
    int m_sampleRate = 0;
    QBuffer *m_buffer = nullptr;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace av
