/*
 * Keeps one process-wide set of services, created on first use and replaced whole by install().
 */
#include "workshop/WorkshopServices.h"

namespace workshop {

WorkshopServices &WorkshopServices::current()
{
    static WorkshopServices services;
    return services;
}

void WorkshopServices::install(const WorkshopServices &services)
{
    current() = services;
}

} // namespace workshop
