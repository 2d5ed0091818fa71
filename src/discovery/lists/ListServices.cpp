/*
 * Keeps one shared set of services for callers of current(), filled from the application's
 * singletons when first needed. install() replaces the whole set, and references handed out
 * earlier then show the new values.
 */
#include "discovery/lists/ListServices.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"

namespace discovery {

namespace {
ListServices &installed()
{
    static ListServices services;
    return services;
}
} // namespace

ListServices &ListServices::current()
{
    ListServices &s = installed();
    if (!s.engine) {
        s.engine = &BookQueryManager::sharedInstance();
        s.store = &BookSourceModelManager::sharedInstance();
        s.search = &BookSourceManager::sharedInstance();
        // Both fields point to the same manager object.
        s.books = s.search;
        s.app = &AppConfig::sharedInstance();
    }
    return s;
}

void ListServices::install(const ListServices &services)
{
    installed() = services;
}

} // namespace discovery
