#include "app/core_wiring.h"

#include "app/AppDelegate.h"

#include "core/actions/LCQuorvelConfig.h"
#include "core/analytics/LCUmengManager.h"
#include "platform/kit/registry.h"
#include "shelf/ShelfScreens.h"
#include "ui/bases/ScreenRegistry.h"
#include "storage/database/LCCommonDb.h"

#include <QObject>

void wireCoreHooks()
{
    LCQuorvelConfig &engine = LCQuorvelConfig::sharedInstance();
    LCQuorvelConfig::Hooks hooks;
    hooks.readCounter = [](const QString &key) { return LCCommonDb::sharedInstance().stringForKey(key); };
    hooks.writeCounter = [](const QString &key, const QString &value) {
        LCCommonDb::sharedInstance().setString(value, key);
    };
    // The delegate's own link (the search link) is served after the configured ones.
    hooks.appLinks = [](const QString &link) {
        AppDelegate *app = AppDelegate::sharedInstance();
        return app ? app->openLocalLink(link) : LCQuorvelConfig::openSearchBookLink(link);
    };
    engine.setHooks(hooks);
    engine.installConfigHooks();
    kit::Registry::shared().setUnknownKeyHandler([](QObject *target, const QString &key) {
        LCUmengManager::sharedInstance().reportKvoError(QString::fromLatin1(target->metaObject()->className()), key);
    });
}

void wireScreens()
{
    ui::registerScreens();
    registerShelfScreens();
}
