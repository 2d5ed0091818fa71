#include "platform/av/espeak_voices.h"

#include "platform/foundation/dispatch.h"

#include <algorithm>
#include <mutex>

#include <espeak-ng/speak_lib.h>

namespace av::espeak {

namespace {

struct Voice
{
    const char *name;
    const char *locale;
    const char *title;
};

// The Chinese voices, in the order the voice list shows them.
constexpr Voice kVoices[] = {
    {"cmn", "zh_CN", "普通话"},
    {"yue", "zh_HK", "粤语"},
};

fnd::dispatch::SerialQueue &espeakThread()
{
    static fnd::dispatch::SerialQueue queue(QStringLiteral("espeak"));
    return queue;
}

// What the synthesis callback fills, on espeak-ng's thread only.
struct Collect
{
    QByteArray samples;
    std::function<bool()> wanted;
    bool dropped = false;
};
Collect *collecting = nullptr;

int onSamples(short *wav, int count, espeak_EVENT *)
{
    if (!collecting) return 1;
    if (collecting->wanted && !collecting->wanted()) {
        collecting->dropped = true;
        return 1;
    }
    if (wav && count > 0)
        collecting->samples.append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
    return 0;
}

// espeak-ng's sample rate once it is open on its thread, 0 when it would not open; and the
// voices whose language data loads.
struct State
{
    int sampleRate = 0;
    QList<SystemVoice> voices;
};

const State &state()
{
    static State s;
    static std::once_flag opened;
    std::call_once(opened, [] {
        espeakThread().sync([] {
            const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
            if (rate <= 0) return;
            s.sampleRate = rate;
            espeak_SetSynthCallback(onSamples);
            for (const Voice &v : kVoices)
                if (espeak_SetVoiceByName(v.name) == EE_OK)
                    s.voices.append({QStringLiteral("espeak|%1|%2")
                                         .arg(QLatin1String(v.locale), QLatin1String(v.name)),
                                     QLatin1String(v.locale), QString::fromUtf8(v.title)});
        });
    });
    return s;
}

// On espeak-ng's thread, once it is open.
Wave speakNow(int sampleRate, const QString &name, const QString &text, int wpm,
              std::function<bool()> wanted)
{
    if (espeak_SetVoiceByName(name.toUtf8().constData()) != EE_OK)
        return {0, {}, QStringLiteral("没有这个语音: ") + name};
    espeak_SetParameter(espeakRATE, wpm, 0);
    const QByteArray utf8 = speakableText(text).toUtf8();
    Collect collect;
    collect.wanted = std::move(wanted);
    collecting = &collect;
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    collecting = nullptr;
    if (collect.dropped) return {};
    if (result != EE_OK) return {0, {}, QStringLiteral("语音合成失败")};
    return {sampleRate, std::move(collect.samples), {}};
}

} // namespace

QList<SystemVoice> installedVoices()
{
    return state().voices;
}

int wordsPerMinute(double rate)
{
    rate = std::clamp(rate, -1.0, 1.0);
    // Half the normal speed at the slowest; a little over twice it at the fastest.
    return rate < 0 ? int(espeakRATE_NORMAL + rate * (espeakRATE_NORMAL - espeakRATE_MINIMUM))
                    : int(espeakRATE_NORMAL + rate * (400 - espeakRATE_NORMAL));
}

void synthesize(const QString &voice, const QString &text, int wpm, std::function<bool()> wanted,
                std::function<void(Wave)> done)
{
    // Opened here, not on its own thread, where waiting for itself would never end.
    const int sampleRate = state().sampleRate;
    espeakThread().async([=, wanted = std::move(wanted), done = std::move(done)] {
        if (!wanted()) return;
        Wave wave = sampleRate ? speakNow(sampleRate, voice, text, wpm, wanted)
                               : Wave{0, {}, QStringLiteral("语音无法加载: ") + voice};
        if (wanted()) done(std::move(wave));
    });
}

} // namespace av::espeak
