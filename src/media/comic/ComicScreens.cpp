/*
 * A controller opened by name must be in the shared registry first.
 */
#include "media/comic/ComicScreens.h"

#include "media/comic/ComicReadVC.h"
#include "platform/kit/navigation/registry.h"

void registerComicScreens()
{
    kit::Registry::shared().registerController<ComicReadVC>(QStringLiteral("ComicReadVC"));
}
