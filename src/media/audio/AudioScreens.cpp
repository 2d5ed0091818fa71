#include "media/audio/AudioScreens.h"

#include "media/audio/AudioReadVC.h"
#include "platform/kit/registry.h"

void registerAudioScreens()
{
    kit::Registry::shared().registerController<AudioReadVC>(QStringLiteral("AudioReadVC"));
}
