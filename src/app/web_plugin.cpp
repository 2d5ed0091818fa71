// The web module's plugin object (web_plugin.h), built into the module only.

#include "app/web_plugin.h"

#include "engine/webview/LPWebViewManager.h"
#include "ui/web/WebScreens.h"

#include <QObject>

namespace webmodule {

class WebPluginEntry final : public QObject, public WebPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_WEB_PLUGIN_IID)
    Q_INTERFACES(webmodule::WebPlugin)

public:
    std::shared_ptr<WebViewFetcher> start() override
    {
        ui::registerWebScreens();
        return LPWebViewManager::sharedInstance();
    }
};

} // namespace webmodule

#include "web_plugin.moc"
