#include "discovery/DiscoveryServices.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

namespace discovery {

namespace shared {
AppConfig &app() { return AppConfig::sharedInstance(); }
BookShelfManager &shelf() { return BookShelfManager::sharedInstance(); }
BookSourceModelManager &store() { return BookSourceModelManager::sharedInstance(); }
BookQueryManager &engine() { return BookQueryManager::sharedInstance(); }
BookSourceManagerBase &merger() { return BookSourceManager::sharedInstance(); }
LCRecordManagerV2 &records() { return LCRecordManagerV2::sharedInstance(); }
BookDbManager &bookDb() { return BookDbManager::sharedInstance(); }
fnd::UserDefaults &defaults() { return fnd::UserDefaults::standard(); }
} // namespace shared

namespace {
DiscoveryServices &installed()
{
    static DiscoveryServices services;
    return services;
}
} // namespace

const DiscoveryServices &DiscoveryServices::current()
{
    return installed();
}

void DiscoveryServices::install(const DiscoveryServices &services)
{
    installed() = services;
}

} // namespace discovery
