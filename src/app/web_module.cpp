/*
 * Installs a fetcher and a screen factory that cost nothing until one of them is first used.
 * Either then goes through the same one-time load of the plugin, whose outcome and fetcher are
 * kept in function statics. After that, page requests are passed on to the plugin's fetcher, and
 * the screen is created by the factory the plugin registered.
 */
#include "app/web_module.h"

#include "app/web_plugin.h"
#include "engine/network/WebViewFetcher.h"
#include "platform/kit/navigation/registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPluginLoader>

Q_LOGGING_CATEGORY(lcWebModule, "quorvel.webmodule")

namespace {

const QString kWebScreen = QStringLiteral("WebViewController_WK");

// The module's fetcher once the module is loaded.
std::shared_ptr<WebViewFetcher> &moduleFetcher()
{
    static std::shared_ptr<WebViewFetcher> fetcher;
    return fetcher;
}

// Loads the module once; false when it cannot be loaded (then and later).
bool load()
{
    enum class State { NotTried, Loaded, Failed };
    static State state = State::NotTried;
    if (state != State::NotTried) return state == State::Loaded;
    // Set before the attempt, so every way out below except success leaves the failure final, and
    // a call made during loading gets false.
    state = State::Failed;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &path : {dir + QStringLiteral("/" QUORVEL_WEB_MODULE),
                                dir + QStringLiteral("/../lib/quorvel/" QUORVEL_WEB_MODULE)}) {
        if (!QFileInfo::exists(path)) continue;
        // A plugin loader never unloads its library on its own: the module stays loaded.
        auto *loader = new QPluginLoader(path, QCoreApplication::instance());
        auto *plugin = qobject_cast<webmodule::WebPlugin *>(loader->instance());
        // A file that exists but does not load ends the search; the second path is tried only when
        // the first is missing.
        if (!plugin) {
            qCWarning(lcWebModule) << "cannot load" << path << loader->errorString();
            return false;
        }
        moduleFetcher() = plugin->start();
        state = State::Loaded;
        return true;
    }
    qCWarning(lcWebModule) << "no web module beside" << dir;
    return false;
}

class LazyFetcher final : public WebViewFetcher
{
public:
    void requestWithUrl(const QString &url, const fnd::Dict &requestInfo, const fnd::Dict &config,
                        const fnd::Dict &userInfo, Completion done) override
    {
        // The second test covers a plugin that started but gave no fetcher.
        if (load() && moduleFetcher()) {
            moduleFetcher()->requestWithUrl(url, requestInfo, config, userInfo, std::move(done));
            return;
        }
        done(std::nullopt, UrlResponse{});
    }
    void cleanTask() override
    {
        // Does not load the module: without a fetcher no task was passed on.
        if (moduleFetcher()) moduleFetcher()->cleanTask();
    }
};

} // namespace

namespace webmodule {

void install()
{
    WebViewFetcher::setShared(std::make_shared<LazyFetcher>());
    kit::Registry::shared().registerController(kWebScreen, []() -> kit::ViewController * {
        // Loading registers the module's own factory under the same name.
        static bool creating = false;
        // If the name still led here after loading, create() would call this factory again without
        // end; the flag makes that inner call give null.
        if (creating || !load()) return nullptr;
        creating = true;
        kit::ViewController *screen = kit::Registry::shared().create(kWebScreen);
        creating = false;
        return screen;
    });
}

} // namespace webmodule
