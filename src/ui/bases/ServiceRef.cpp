/*
 * Gives each service a plain function that asks for the shared instance at every call and keeps
 * nothing itself. ServiceRef takes such a function as a template argument and calls it only when
 * no instance was installed, so the signature must stay a reference return without parameters.
 */
#include "ui/bases/ServiceRef.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

namespace ui::shared {

LCLocalConfigBase &config()
{
    return LCLocalConfigBase::sharedInstance();
}
LCSettingManager &settings()
{
    return LCSettingManager::sharedInstance();
}
LCDeviceInfoManager &device()
{
    return LCDeviceInfoManager::sharedInstance();
}
LCQuorvelConfig &actions()
{
    return LCQuorvelConfig::sharedInstance();
}
AppConfig &app()
{
    return AppConfig::sharedInstance();
}
fnd::UserDefaults &defaults()
{
    return fnd::UserDefaults::standard();
}
BookShelfManager &shelf()
{
    return BookShelfManager::sharedInstance();
}
BookDbManager &bookDb()
{
    return BookDbManager::sharedInstance();
}
LCRecordManagerV2 &records()
{
    return LCRecordManagerV2::sharedInstance();
}
BookSourceModelManager &store()
{
    return BookSourceModelManager::sharedInstance();
}
BookQueryManager &engine()
{
    return BookQueryManager::sharedInstance();
}
BookSourceManager &search()
{
    return BookSourceManager::sharedInstance();
}
// Comes from the same sharedInstance() call as search(), seen through its base class. The
// conversion needs the full class definition, hence the include above.
BookSourceManagerBase &merger()
{
    return BookSourceManager::sharedInstance();
}

} // namespace ui::shared
