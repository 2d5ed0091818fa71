/*
 * Keeps one process-wide set of services, which install() overwrites in place.
 */
#include "shelf/ShelfServices.h"

ShelfServices &ShelfServices::current()
{
    static ShelfServices services;
    return services;
}

void ShelfServices::install(const ShelfServices &services)
{
    current() = services;
}
