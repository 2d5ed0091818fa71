// The entry of the web module (web_module.h), built into the module only.

#include "engine/webview/LPWebViewManager.h"
#include "ui/web/WebScreens.h"

extern "C" __attribute__((visibility("default"))) void
quorvel_web_start(std::shared_ptr<WebViewFetcher> *fetcher)
{
    ui::registerWebScreens();
    *fetcher = LPWebViewManager::sharedInstance();
}
