#pragma once
// Whether the real player can play in this process: a private session bus, PulseAudio with a
// null sink and a media backend that opens. False with the reason when one is missing, for
// the test to skip with it. Kept apart from audio_services.h, which the fixture server builds
// without the media library.

#include "platform/av/qt_media_backend.h"
#include "support/audio_services.h"

namespace testsupport {

inline bool startAudioOutput(QString *why)
{
    QString reason;
    if (!startSessionBus(&reason)) {
        *why = QStringLiteral("no session bus: ") + reason;
        return false;
    }
    if (!startNullAudioSink(&reason)) {
        *why = QStringLiteral("no audio output: ") + reason;
        return false;
    }
    if (!av::QtMediaBackend().isAvailable()) {
        *why = QStringLiteral("no audio output: the media player has no backend");
        return false;
    }
    return true;
}

} // namespace testsupport
