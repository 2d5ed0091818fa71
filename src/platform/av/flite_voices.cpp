#include "platform/av/flite_voices.h"

#include "platform/foundation/dispatch.h"

#include <algorithm>
#include <csetjmp>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <flite.h>

namespace av::flite {

namespace {

using Register = cst_voice *(*)(const char *);

struct Voice
{
    QString name;
    Register registerVoice = nullptr;
    // Made by its library on flite's thread the first time it speaks; kept for the process.
    cst_voice *voice = nullptr;
};

// The English voices flite comes with, by library.
constexpr const char *kVoiceNames[] = {"awb", "kal", "kal16", "rms", "slt"};

std::vector<Voice> &voiceTable()
{
    static std::vector<Voice> table;
    static std::once_flag opened;
    std::call_once(opened, [] {
        for (const char *name : kVoiceNames) {
            const QByteArray library = QByteArray("libflite_cmu_us_") + name + ".so.1";
            // Kept open for the process: the voice made from it lives as long.
            void *handle = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) continue;
            const QByteArray symbol = QByteArray("register_cmu_us_") + name;
            if (auto fn = reinterpret_cast<Register>(dlsym(handle, symbol.constData())))
                table.push_back({QString::fromLatin1(name), fn});
        }
    });
    return table;
}

fnd::dispatch::SerialQueue &fliteThread()
{
    static fnd::dispatch::SerialQueue queue(QStringLiteral("flite"));
    return queue;
}

// flite ends the process on an error it meets deep inside (a lexicon or a tree it cannot
// walk) unless an error jump is set; then it jumps back here and the utterance is lost.
// Nothing with a destructor may live in this frame.
cst_wave *textToWave(const char *text, cst_voice *voice)
{
    std::jmp_buf env;
    std::jmp_buf *const before = cst_errjmp;
    cst_errjmp = &env;
    cst_wave *volatile wave = nullptr;
    if (setjmp(env) == 0) wave = flite_text_to_wave(text, voice);
    cst_errjmp = before;
    return wave;
}

Wave speakNow(const QString &name, const QString &text, double stretch)
{
    static bool initialised = false;
    if (!initialised) {
        flite_init();
        initialised = true;
    }
    std::vector<Voice> &table = voiceTable();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const Voice &v) { return v.name == name; });
    if (it == table.end()) return {0, {}, QStringLiteral("没有这个语音: ") + name};
    if (!it->voice) it->voice = it->registerVoice(nullptr);
    if (!it->voice) return {0, {}, QStringLiteral("语音无法加载: ") + name};
    feat_set_float(it->voice->features, "duration_stretch", float(stretch));
    cst_wave *wave = textToWave(speakableText(text).toUtf8().constData(), it->voice);
    if (!wave) return {0, {}, QStringLiteral("语音合成失败")};
    Wave out;
    out.sampleRate = wave->sample_rate;
    // flite's voices are mono; should one not be, its first channel is what is kept.
    const int channels = std::max(1, wave->num_channels);
    const int frames = wave->num_samples;
    out.samples.resize(qsizetype(frames) * 2);
    auto *to = reinterpret_cast<short *>(out.samples.data());
    for (int i = 0; i < frames; ++i)
        to[i] = wave->samples[qsizetype(i) * channels];
    delete_wave(wave);
    return out;
}

} // namespace

QStringList installedVoices()
{
    QStringList names;
    for (const Voice &v : voiceTable())
        names.append(v.name);
    return names;
}

double durationStretch(double rate)
{
    rate = std::clamp(rate, -1.0, 1.0);
    // Three times as long at the slowest; a little over twice as fast at the fastest.
    return rate < 0 ? 1.0 - rate * 2.0 : 1.0 - rate * (100.0 / 175.0);
}

void synthesize(const QString &voice, const QString &text, double stretch,
                std::function<bool()> wanted, std::function<void(Wave)> done)
{
    fliteThread().async([=, wanted = std::move(wanted), done = std::move(done)] {
        if (wanted()) done(speakNow(voice, text, stretch));
    });
}

} // namespace av::flite
