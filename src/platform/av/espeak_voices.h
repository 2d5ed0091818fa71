#pragma once
// espeak-ng's Chinese voices, spoken to memory: Mandarin ("cmn") and Cantonese ("yue"), the
// languages the app's books are written in that flite's English voices cannot say. espeak-ng
// keeps its state in globals, so every call into it runs on one thread of its own; it is
// initialised there the first time the voice list is asked for, and a voice whose data is not
// installed is not offered.

#include "platform/av/speech_engine.h"
#include "platform/av/spoken_wave.h"

#include <functional>

namespace av::espeak {

// The installed voices: id "espeak|<locale>|<voice>", the locale and a name to show. Any
// thread; the first call opens espeak-ng and waits for it.
QList<SystemVoice> installedVoices();

// The speed as espeak-ng takes it, in words a minute, for a rate from -1 (slowest) to 1
// (fastest); 0 is its normal speed.
int wordsPerMinute(double rate);

// Speaks text with the voice ("cmn") on espeak-ng's thread and hands the wave to done there.
// A task that finds wanted() false when its turn comes is dropped without a word, and one
// whose wanted() turns false while it speaks stops there.
void synthesize(const QString &voice, const QString &text, int wordsPerMinute,
                std::function<bool()> wanted, std::function<void(Wave)> done);

} // namespace av::espeak
