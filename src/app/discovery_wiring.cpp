#include "app/discovery_wiring.h"

#include "core/constants/AppConfig.h"
#include "discovery/DiscoveryScreens.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/search/SearchScreens.h"
#include "discovery/store/StoreScreens.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

void wireDiscovery(discovery::ReaderOpener *readers)
{
    discovery::registerScreens();
    discovery::registerSearchScreens();
    discovery::registerStoreScreens();
    discovery::DiscoveryServices::install({.app = &AppConfig::sharedInstance(),
                                           .shelf = &BookShelfManager::sharedInstance(),
                                           .store = &BookSourceModelManager::sharedInstance(),
                                           .engine = &BookQueryManager::sharedInstance(),
                                           .merger = &BookSourceManager::sharedInstance(),
                                           .records = &LCRecordManagerV2::sharedInstance(),
                                           .bookDb = &BookDbManager::sharedInstance(),
                                           .defaults = &fnd::UserDefaults::standard(),
                                           .search = &BookSourceManager::sharedInstance(),
                                           .reader = readers});
}
