/*
 * Puts the controller type into the shared registry under the exact text a lookup must use.
 */
#include "ui/web/WebScreens.h"

#include "platform/kit/navigation/registry.h"
#include "ui/web/WebViewController_WK.h"

namespace ui {

void registerWebScreens()
{
    kit::Registry::shared().registerController<WebViewController_WK>(
        QStringLiteral("WebViewController_WK"));
}

} // namespace ui
