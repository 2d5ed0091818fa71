#pragma once
// flite's own English voices, spoken to memory. The voices are libraries of their own, opened
// the first time the voice list is asked for (together they are some 20 MB the first screen
// never needs); a voice whose library is missing is not offered. flite is not known to be
// safe on several threads, so every call into it runs on one thread of its own.

#include "platform/av/spoken_wave.h"

#include <QStringList>

#include <functional>

namespace av::flite {

// The names of the voices whose library opens ("kal16"), in a fixed order. Any thread; the
// first call opens the libraries and waits for it.
QStringList installedVoices();

// The speech rate as flite takes it, a stretch of every sound's length (1 normal), for a
// rate from -1 (slowest) to 1 (fastest).
double durationStretch(double rate);

// Speaks text with the voice on flite's thread and hands the wave to done there. A task that
// finds wanted() false when its turn comes is dropped without a word.
void synthesize(const QString &voice, const QString &text, double stretch,
                std::function<bool()> wanted, std::function<void(Wave)> done);

} // namespace av::flite
