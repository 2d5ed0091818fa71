#include "app/discovery_wiring.h"

#include "core/constants/AppConfig.h"
#include "discovery/detail/DiscoveryServices.h"
#include "discovery/DiscoveryScreens.h"
#include "discovery/search/SearchScreens.h"
#include "discovery/store/StoreScreens.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/database/BookDbManager.h"
#include "storage/shelf/BookShelfManager.h"

void wireDiscovery(discovery::ReaderOpener *readers)
{
    discovery::registerScreens();
    discovery::registerSearchScreens();
    discovery::registerStoreScreens();
    discovery::DiscoveryServices::install(
        {&AppConfig::sharedInstance(), &BookShelfManager::sharedInstance(),
         &BookSourceModelManager::sharedInstance(), &BookQueryManager::sharedInstance(),
         &BookSourceManager::sharedInstance(), &BookDbManager::sharedInstance(), readers});
}
