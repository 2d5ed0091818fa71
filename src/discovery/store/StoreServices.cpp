/*
 * Holds one process-wide set of service pointers, replaced whole by install() and completed by
 * current().
 */
#include "discovery/store/StoreServices.h"

#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"

namespace discovery {

namespace {
StoreServices &installed()
{
    static StoreServices services;
    return services;
}
} // namespace

StoreServices &StoreServices::current()
{
    StoreServices &s = installed();
    // Gaps are filled at each call, so installing a null store or defaults restores the shared
    // instance.
    if (!s.store)
        s.store = &BookSourceModelManager::sharedInstance();
    if (!s.defaults)
        s.defaults = &fnd::UserDefaults::standard();
    return s;
}

void StoreServices::install(const StoreServices &services)
{
    installed() = services;
}

} // namespace discovery
