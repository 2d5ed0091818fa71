/*
 * Holds the process's one set of services, default-made until install replaces it.
 */
#include "discovery/DiscoveryServices.h"

namespace discovery {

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
    // Assigned in place: references from current() see the new set.
    installed() = services;
}

} // namespace discovery
