/*
 * Enters VideoReadVC and its rate sheet method in the shared registry; the method's text must
 * match cf_selectorname in defaultMoreItems().
 */
#include "media/video/VideoScreens.h"

#include "media/video/VideoReadVC.h"
#include "platform/kit/navigation/registry.h"

void registerVideoScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<VideoReadVC>(QStringLiteral("VideoReadVC"));
    registry.registerMethod(QStringLiteral("VideoReadVC"), QStringLiteral("showRateList"));
}
