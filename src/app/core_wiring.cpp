#include "app/core_wiring.h"

#include "core/actions/LCQuorvelConfig.h"
#include "core/analytics/LCUmengManager.h"
#include "platform/kit/registry.h"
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
    engine.setHooks(hooks);
    engine.installConfigHooks();
    kit::Registry::shared().setUnknownKeyHandler([](QObject *target, const QString &key) {
        LCUmengManager::sharedInstance().reportKvoError(QString::fromLatin1(target->metaObject()->className()), key);
    });
}
