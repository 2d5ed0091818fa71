#pragma once
// The action-item engine over a configuration that holds a given dictionary, device facts
// of a phone or a pad, a real key-value database for the use counters, and a phone window
// with a navigation stack. Routable test screens record what is set on them and called.

#include "core/config/config_fixture.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/analytics/LCUmengManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "storage/database/LCCommonDb.h"
#include "support/screen_window.h"

#include <memory>

class ActionScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString searchTextOutSide MEMBER searchTextOutSide)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString message MEMBER message)

public:
    static ActionScreen *create() { return new ActionScreen; }
    QString searchTextOutSide;
    QString url;
    QString message;
    QStringList calls;

    Q_INVOKABLE void savePaiban() { calls << QStringLiteral("savePaiban"); }
    Q_INVOKABLE void mark(const fnd::Value &a, const fnd::Value &b)
    {
        calls << QStringLiteral("mark:%1,%2")
                     .arg(a.isNil() ? QStringLiteral("nil") : a.description(),
                          b.isNil() ? QStringLiteral("nil") : b.description());
    }
    // Not registered: remote data must not reach it.
    Q_INVOKABLE void wipe() { calls << QStringLiteral("wipe"); }
};

// A service reached by a call chain: its class answers the shared instance, whose steps
// answer further objects.
class ChainStep : public QObject
{
    Q_OBJECT

public:
    QStringList calls;
    Q_INVOKABLE ChainStep *next(const fnd::Value &a, const fnd::Value &b)
    {
        calls << QStringLiteral("next:%1,%2")
                     .arg(a.description(), b.isNil() ? QStringLiteral("nil") : b.description());
        return this;
    }
    Q_INVOKABLE void finish(const fnd::Value &a)
    {
        calls << QStringLiteral("finish:") + a.description();
    }
    Q_INVOKABLE void hidden() { calls << QStringLiteral("hidden"); }
};

class ActionsTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        kit::Registry &registry = kit::Registry::shared();
        for (const char *name : {"ActionScreen", "BookSearchController", "WebViewController_WK",
                                 "LCFeedbackController"})
            registry.registerController<ActionScreen>(QString::fromLatin1(name));
        registry.registerMethod(QStringLiteral("ActionScreen"), QStringLiteral("savePaiban"));
        registry.registerMethod(QStringLiteral("ActionScreen"), QStringLiteral("mark"));
        root = new ActionScreen;
        nav = testsupport::showInWindow(window, root);
        LCUmengManager::sharedInstance().setSink(
            [this](const QString &event, const fnd::Dict &attributes) {
                events << event + QLatin1Char(' ') +
                              attributes.value(QStringLiteral("label")).toString();
            });
        start(fnd::Dict());
    }
    void TearDown() override
    {
        LCUmengManager::sharedInstance().setSink({});
        window.reset();
        driver.waitForAnimations();
        engine.reset();
        db.reset();
    }

    // A new process: the configuration holds d, the database and the engine are opened
    // again (the in-memory counters are gone).
    void start(const fnd::Dict &d, bool pad = false, bool freshInstall = false)
    {
        if (freshInstall) {
            for (const char *key : {"versioninfo", "firstusetime", "firstuseversion"})
                defaults.remove(QString::fromLatin1(key));
        }
        engine.reset();
        db.reset();
        writeCache(packed(d));
        LCDeviceInfoManager::Environment env;
        env.bundleVersion = QStringLiteral("2.56.0");
        env.pad = pad;
        device = std::make_unique<LCDeviceInfoManager>(env, defaults, reachability);
        config = std::make_unique<LCLocalConfigBase>(client, *device);
        config->updateConfig(QString(), true);
        // The database remembers tables it has seen by name, process-wide.
        LCCommonTool::sharedInstance().clearCacheByType(QStringLiteral("AppConfig"), 0);
        db = std::make_unique<LCCommonDb>(dir.filePath(QStringLiteral("lcdatabase.sqlite")));
        engine = std::make_unique<LCQuorvelConfig>(*config, *device, defaults);
        LCQuorvelConfig::Hooks hooks;
        hooks.readCounter = [this](const QString &key) { return db->stringForKey(key); };
        hooks.writeCounter = [this](const QString &key, const QString &value) {
            db->setString(value, key);
        };
        engine->setHooks(hooks);
        LCCommonTool::sharedInstance().clearCacheByType(QString(), 0);
    }

    kit::ViewController *top() const
    {
        return LCInterfaceTool::sharedInstance().topViewController();
    }
    kit::AlertController *alert() const { return dynamic_cast<kit::AlertController *>(top()); }
    ActionScreen *pushed() const
    {
        return nav->viewControllers().size() > 1
                   ? dynamic_cast<ActionScreen *>(nav->topViewController())
                   : nullptr;
    }
    // The texts of the HUDs over the top screen.
    QStringList hudTexts() const
    {
        QStringList out;
        for (kit::View *v : top()->view()->subviews()) {
            if (auto *h = dynamic_cast<kit::Hud *>(v); h && h->isShowing())
                out << h->labelText() + QLatin1Char('/') + h->detailsText();
        }
        return out;
    }

    std::unique_ptr<kit::Window> window;
    ActionScreen *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
    QStringList events;
    std::unique_ptr<LCCommonDb> db;
    std::unique_ptr<LCQuorvelConfig> engine;
};
