#include "app/web_module.h"

#include "engine/network/WebViewFetcher.h"
#include "platform/kit/registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcWebModule, "quorvel.webmodule")

namespace {

const QString kWebScreen = QStringLiteral("WebViewController_WK");

// The module's entry: registers the web screen and gives its fetcher.
using Start = void (*)(std::shared_ptr<WebViewFetcher> *fetcher);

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
    state = State::Failed;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &path : {dir + QStringLiteral("/" QUORVEL_WEB_MODULE),
                                dir + QStringLiteral("/../lib/quorvel/" QUORVEL_WEB_MODULE)}) {
        if (!QFileInfo::exists(path)) continue;
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        const auto start =
            handle ? reinterpret_cast<Start>(dlsym(handle, "quorvel_web_start")) : nullptr;
        if (!start) {
            qCWarning(lcWebModule) << "cannot load" << path << dlerror();
            return false;
        }
        start(&moduleFetcher());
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
        if (load() && moduleFetcher()) {
            moduleFetcher()->requestWithUrl(url, requestInfo, config, userInfo, std::move(done));
            return;
        }
        done(std::nullopt, UrlResponse{});
    }
    void cleanTask() override
    {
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
        if (creating || !load()) return nullptr;
        creating = true;
        kit::ViewController *screen = kit::Registry::shared().create(kWebScreen);
        creating = false;
        return screen;
    });
}

} // namespace webmodule
