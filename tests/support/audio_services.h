#pragma once
// What the media tests need of the desktop, started by the test process itself: a PulseAudio
// server with a null sink (sound goes nowhere) and a private D-Bus session bus. Each is
// started once per process, pointed to by the environment (PULSE_SERVER,
// DBUS_SESSION_BUS_ADDRESS) and stopped when the process ends.

#include <QByteArray>
#include <QString>

namespace testsupport {

// Starts PulseAudio with a null sink as the default output; false with the reason when
// no server could be started (no pulseaudio program, or it would not open).
bool startNullAudioSink(QString *why);
// Starts a private session bus; false with the reason when none could be started. Must run
// before the process first touches the session bus.
bool startSessionBus(QString *why);

// A PCM WAV file (16-bit mono) of a quiet tone lasting `seconds`.
QByteArray makeWav(double seconds, int sampleRate = 8000);

} // namespace testsupport
