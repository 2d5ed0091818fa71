#include "app/discovery_wiring.h"

#include "discovery/DiscoveryScreens.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/search/SearchScreens.h"
#include "discovery/store/StoreScreens.h"
#include "engine/search/BookSourceManager.h"
#include "workshop/picker/BookSourceSwitchVC2.h"

void wireDiscovery()
{
    discovery::registerScreens();
    discovery::registerSearchScreens();
    discovery::registerStoreScreens();
    // The services with a shared instance stay empty: the screens look each one up when they
    // first use it, so the shelf, the database and the engine are not made for the wiring.
    // The store homes pick their source with the workshop's picker.
    static workshop::SourcePickerScreen picker;
    discovery::DiscoveryServices::install(
        {.search = &BookSourceManager::sharedInstance(), .picker = &picker});
}
