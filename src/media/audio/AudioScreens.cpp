/*
 * Makes the audio reader creatable by class name and its rate sheet callable by method name.
 */
#include "media/audio/AudioScreens.h"

#include "media/audio/AudioReadVC.h"
#include "platform/kit/navigation/registry.h"

void registerAudioScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<AudioReadVC>(QStringLiteral("AudioReadVC"));
    registry.registerMethod(QStringLiteral("AudioReadVC"), QStringLiteral("showRateList"));
}
