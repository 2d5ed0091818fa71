#include "platform/av/memory_speech_engine.h"

#include "platform/av/espeak_voices.h"
#include "platform/av/flite_voices.h"
#include "platform/foundation/dispatch.h"

#include <algorithm>
#include <cstdlib>

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>

namespace av {

namespace {

const QString kFlite = QStringLiteral("flite");
const QString kEspeak = QStringLiteral("espeak");

QString fliteId(const QString &name)
{
    return kFlite + QStringLiteral("|en_US|") + name;
}

// Whether 16-bit samples hold nothing louder than 1% of full scale: no speech at all.
bool isSilent(const QByteArray &samples)
{
    const auto *from = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype count = samples.size() / 2;
    return std::all_of(from, from + count, [](qint16 s) { return std::abs(int(s)) < 328; });
}

} // namespace

// What the tasks on flite's thread share with the engine. `wanted` is the utterance being
// spoken or synthesized (0: none), read there to drop a sentence nobody waits for any more;
// `engine` is read and cleared on the main thread only, so a wave that arrives after the
// engine is gone finds nobody.
struct MemorySpeechEngine::Channel
{
    std::atomic<quint64> wanted{0};
    MemorySpeechEngine *engine = nullptr;
};

MemorySpeechEngine::MemorySpeechEngine(QObject *parent)
    : SpeechEngine(parent), m_channel(std::make_shared<Channel>())
{
    m_channel->engine = this;
}

MemorySpeechEngine::~MemorySpeechEngine()
{
    m_channel->engine = nullptr;
    m_channel->wanted = 0;
    dropSink();
}

bool MemorySpeechEngine::isOwnVoice(const QString &voiceId)
{
    const QString engine = voiceId.section(QLatin1Char('|'), 0, 0);
    return engine == kFlite || engine == kEspeak;
}

bool MemorySpeechEngine::isAvailable() const
{
    return !voices().isEmpty();
}

QList<SystemVoice> MemorySpeechEngine::voices() const
{
    QList<SystemVoice> list;
    for (const QString &name : flite::installedVoices())
        list.append({fliteId(name), QStringLiteral("en_US"), name});
    list.append(espeak::installedVoices());
    return list;
}

QString MemorySpeechEngine::defaultVoiceId() const
{
    const QList<SystemVoice> all = voices();
    return all.isEmpty() ? QString() : all.first().id;
}

quint64 MemorySpeechEngine::speak(const QString &text, const QString &voiceId,
                                  std::optional<double> rate)
{
    stop();
    const quint64 utterance = ++m_serial;
    QString id = voiceId.isEmpty() ? m_voice : voiceId;
    const QList<SystemVoice> installed = voices();
    if (id.isEmpty() && !installed.isEmpty()) id = installed.first().id;
    if (std::none_of(installed.begin(), installed.end(),
                     [&](const SystemVoice &v) { return v.id == id; })) {
        QMetaObject::invokeMethod(
            this, [this, utterance] { Q_EMIT failed(utterance, QStringLiteral("没有可用的语音")); },
            Qt::QueuedConnection);
        return utterance;
    }
    m_voice = id;
    m_channel->wanted = utterance;
    std::shared_ptr<Channel> channel = m_channel;
    auto wanted = [channel, utterance] { return channel->wanted == utterance; };
    auto done = [channel, utterance](Wave wave) {
        fnd::dispatch::main([channel, utterance, wave = std::move(wave)] {
            if (channel->engine) channel->engine->play(utterance, wave);
        });
    };
    const QString name = id.section(QLatin1Char('|'), 2);
    if (id.startsWith(kFlite))
        flite::synthesize(name, text, flite::durationStretch(rate.value_or(0.0)), wanted, done);
    else
        espeak::synthesize(name, text, espeak::wordsPerMinute(rate.value_or(0.0)), wanted, done);
    return utterance;
}

void MemorySpeechEngine::play(quint64 utterance, const Wave &wave)
{
    if (m_channel->wanted != utterance) return;
    if (!wave.error.isEmpty()) {
        end(utterance, wave.error);
        return;
    }
    // Text the voice has no sounds for (Chinese with an English voice) makes only pauses: it
    // fails, so read-aloud skips it and stops after a few, rather than scrolling on in silence.
    if (isSilent(wave.samples)) {
        end(utterance, QStringLiteral("这个语音读不出这段文字"));
        return;
    }
    // The sink goes idle once it has handed its last bytes to the sound server, which still
    // holds up to a buffer of them (some 150 ms with the sink's own size): with a tail of
    // silence longer than that, the end report comes when the last word has been heard.
    const qsizetype bytesPerTenth = qsizetype(wave.sampleRate) * 2 / 10;
    m_samples = wave.samples + QByteArray(3 * bytesPerTenth, '\0');
    m_sampleRate = wave.sampleRate;
    if (!m_paused) startSink();
}

void MemorySpeechEngine::startSink()
{
    QAudioFormat format;
    format.setSampleRate(m_sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_sink = std::make_unique<QAudioSink>(format);
    // A child of the sink, so that it outlives the sink's reading.
    m_buffer = new QBuffer(&m_samples, m_sink.get());
    m_buffer->open(QIODevice::ReadOnly);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &MemorySpeechEngine::onSinkState);
    // A sink that cannot open says so with a stopped state and an error, from start() itself.
    m_sink->start(m_buffer);
}

void MemorySpeechEngine::onSinkState(QAudio::State state)
{
    const quint64 utterance = m_channel->wanted;
    if (!utterance || !m_sink) return;
    // The end is handled outside the sink's signal, where the sink may be destroyed.
    if (state == QAudio::IdleState && m_buffer->atEnd())
        QMetaObject::invokeMethod(
            this, [this, utterance] { end(utterance, QString()); }, Qt::QueuedConnection);
    else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        QMetaObject::invokeMethod(
            this, [this, utterance] { end(utterance, QStringLiteral("声音无法播放")); },
            Qt::QueuedConnection);
}

void MemorySpeechEngine::end(quint64 utterance, const QString &error)
{
    if (m_channel->wanted != utterance) return;
    stop();
    if (error.isEmpty())
        Q_EMIT finished(utterance);
    else
        Q_EMIT failed(utterance, error);
}

void MemorySpeechEngine::stop()
{
    m_channel->wanted = 0;
    m_paused = false;
    dropSink();
    m_samples.clear();
}

void MemorySpeechEngine::pause()
{
    if (state() != State::Speaking) return;
    m_paused = true;
    if (m_sink) m_sink->suspend();
}

void MemorySpeechEngine::resume()
{
    if (state() != State::Paused) return;
    m_paused = false;
    if (m_sink)
        m_sink->resume();
    else if (!m_samples.isEmpty())
        startSink();
}

SpeechEngine::State MemorySpeechEngine::state() const
{
    if (!m_channel->wanted) return State::Ready;
    return m_paused ? State::Paused : State::Speaking;
}

void MemorySpeechEngine::dropSink()
{
    if (!m_sink) return;
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
    m_buffer = nullptr;
}

} // namespace av
