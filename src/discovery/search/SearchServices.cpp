/*
 * Holds the one set of services the search uses, filled from the shared instances on first use or
 * replaced as a whole by install().
 */
#include "discovery/search/SearchServices.h"

#include "core/constants/AppConfig.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

namespace discovery {

namespace {

SearchServices &installed()
{
    static SearchServices services;
    return services;
}

} // namespace

SearchServices &SearchServices::current()
{
    SearchServices &s = installed();
    // The engine pointer alone tells whether the set is filled. A set installed without an engine
    // therefore has all its fields overwritten by the shared instances at the next call.
    if (!s.engine) {
        s.engine = &BookQueryManager::sharedInstance();
        s.store = &BookSourceModelManager::sharedInstance();
        s.merger = &BookSourceManager::sharedInstance();
        s.multiSearch = &BookSourceManager::sharedInstance();
        s.shelf = &BookShelfManager::sharedInstance();
        s.app = &AppConfig::sharedInstance();
        s.records = &LCRecordManagerV2::sharedInstance();
    }
    return s;
}

void SearchServices::install(const SearchServices &services)
{
    installed() = services;
}

} // namespace discovery
