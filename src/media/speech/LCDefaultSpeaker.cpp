/*
 * Speaks one sentence at a time through the speech engine and passes its end back through the
 * finish callback. speakItem() settles the voice, maps the rate and keeps the item with the
 * utterance number the engine returns; onFinished() accepts a report only while that number still
 * matches. stop() forgets both, so a stopped sentence ends silently. Pausing and the state queries
 * go straight to the engine, whose state is not copied here.
 */
#include "media/speech/LCDefaultSpeaker.h"

#include "platform/av/speech_engine.h"

#include <algorithm>

namespace {

// Whether the text holds a Chinese character (the unified ideographs and their first
// extension, where every common one lies).
bool hasChinese(const QString &text)
{
    // One such character is enough: "OK 你好" counts through 你 (U+4F60). Surrogates lie outside both
    // ranges, so an ideograph stored as a pair does not count.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
               (c.unicode() >= 0x3400 && c.unicode() <= 0x4DBF);
    });
}

} // namespace

LCDefaultSpeaker::LCDefaultSpeaker(std::unique_ptr<av::SpeechEngine> engine, Finish finish)
    : m_engine(std::move(engine)), m_finish(std::move(finish))
{
    connect(m_engine.get(), &av::SpeechEngine::finished, this,
            [this](quint64 utterance) { onFinished(utterance, QString()); });
    connect(m_engine.get(), &av::SpeechEngine::failed, this,
            [this](quint64 utterance, const QString &error) {
                // An empty error means success to the finish callback, so a failure without a text
                // is given one.
                onFinished(utterance, error.isEmpty() ? QStringLiteral("未知错误") : error);
            });
}

LCDefaultSpeaker::~LCDefaultSpeaker()
{
    // Disconnected first, so stopping the engine cannot call back into a speaker being destroyed.
    m_engine->disconnect(this);
    m_engine->stop();
}

QString LCDefaultSpeaker::defaultVoiceId() const
{
    // An empty answer is not kept: the engine is asked again next time.
    if (m_defaultVoiceId.isEmpty()) m_defaultVoiceId = m_engine->defaultVoiceId();
    return m_defaultVoiceId;
}

QString LCDefaultSpeaker::voice(const fnd::Value &voiceInfo)
{
    const QString id = voiceInfo["id"].toString();
    // An empty id keeps the voice in use. An id not found leaves m_voice empty, and the default
    // steps in below.
    if (!id.isEmpty() && id != m_voice) {
        m_voice.clear();
        for (const av::SystemVoice &v : m_engine->voices())
            if (v.id == id) {
                m_voice = id;
                break;
            }
    }
    if (m_voice.isEmpty()) m_voice = defaultVoiceId();
    return m_voice;
}

QString LCDefaultSpeaker::voiceForText(const QString &voiceId, const QString &text) const
{
    if (!hasChinese(text)) return voiceId;
    const QList<av::SystemVoice> all = m_engine->voices();
    const auto isChinese = [](const av::SystemVoice &v) { return v.language.startsWith(u"zh"); };
    const auto inUse = std::find_if(all.begin(), all.end(),
                                    [&](const av::SystemVoice &v) { return v.id == voiceId; });
    // A voiceId that is not installed counts as not Chinese.
    if (inUse != all.end() && isChinese(*inUse)) return voiceId;
    const auto chinese = std::find_if(all.begin(), all.end(), isChinese);
    return chinese != all.end() ? chinese->id : voiceId;
}

void LCDefaultSpeaker::speakItem(const LCSpeakItemPtr &item, const fnd::Value &voiceInfo,
                                 float rate)
{
    const QString voiceId = voiceForText(voice(voiceInfo), item->string());
    const double min = m_engine->minimumRate(), max = m_engine->maximumRate();
    const double wanted = min + (max - min) * double(rate);
    // With a range of 0.2 to 1.0, rate 0.5 gives 0.6. A rate outside 0..1 leaves r empty, and the
    // engine is given none.
    std::optional<double> r;
    if (wanted >= min && wanted <= max) r = wanted;
    m_item = item;
    m_spoken = voiceId;
    m_utterance = m_engine->speak(item->string(), voiceId, r);
}

void LCDefaultSpeaker::speakStr(const QString &text)
{
    speakItem(std::make_shared<LCSpeakItem>(text), fnd::Value(), 0.5f);
}

void LCDefaultSpeaker::onFinished(quint64 utterance, const QString &error)
{
    if (utterance != m_utterance || !m_item) return;
    // Item and number are cleared before the callback, so it may start another sentence at once.
    LCSpeakItemPtr item = std::exchange(m_item, nullptr);
    m_utterance = 0;
    if (m_finish) m_finish(item, error);
}

void LCDefaultSpeaker::stop()
{
    m_item.reset();
    m_utterance = 0;
    m_engine->stop();
}

void LCDefaultSpeaker::pause()
{
    if (m_engine->state() == av::SpeechEngine::State::Speaking) m_engine->pause();
}

void LCDefaultSpeaker::pauseOrContinue()
{
    switch (m_engine->state()) {
    case av::SpeechEngine::State::Paused:
        m_engine->resume();
        break;
    case av::SpeechEngine::State::Speaking:
        m_engine->pause();
        break;
    default:
        break;
    }
}

bool LCDefaultSpeaker::isSpeaking() const
{
    return m_engine->state() == av::SpeechEngine::State::Speaking;
}

bool LCDefaultSpeaker::isPaused() const
{
    return m_engine->state() == av::SpeechEngine::State::Paused;
}
