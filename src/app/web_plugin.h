#pragma once
// What the program asks of the web module (web_module.h), a Qt plugin it loads with
// QPluginLoader. The module holds no copy of the app's code: it uses the program's, which
// exports its symbols, so both see the same registry, shared instances and statics.

#include <QtPlugin>

#include <memory>

class WebViewFetcher;

namespace webmodule {

class WebPlugin
{
public:
    virtual ~WebPlugin() = default;
    // Registers the web screen's class name ("WebViewController_WK") with the program's
    // registry and gives the web-view fetcher.
    virtual std::shared_ptr<WebViewFetcher> start() = 0;
};

} // namespace webmodule

#define QUORVEL_WEB_PLUGIN_IID "org.quorvel.WebPlugin/1"
Q_DECLARE_INTERFACE(webmodule::WebPlugin, QUORVEL_WEB_PLUGIN_IID)
