/*
 * Holds one shared set of services that callers reach through current(). The set is filled from
 * the application's singletons on first use, unless install() has put in another one with an
 * engine.
 */
#include "discovery/lists/DiscoveryServices.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"

namespace discovery {

namespace {
DiscoveryServices &installed()
{
    static DiscoveryServices services;
    return services;
}
} // namespace

DiscoveryServices &DiscoveryServices::current()
{
    DiscoveryServices &s = installed();
    // The engine alone decides: while it is null, the fields below are overwritten, even installed
    // ones.
    if (!s.engine) {
        s.engine = &BookQueryManager::sharedInstance();
        s.store = &BookSourceModelManager::sharedInstance();
        s.search = &BookSourceManager::sharedInstance();
        s.books = s.search;
        s.app = &AppConfig::sharedInstance();
    }
    return s;
}

void DiscoveryServices::install(const DiscoveryServices &services)
{
    installed() = services;
}

} // namespace discovery
