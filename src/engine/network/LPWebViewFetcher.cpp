/*
 * Holds one process-wide fetcher under a mutex; shared() hands out its own reference, so replacing
 * the fetcher leaves current users unaffected.
 */
#include "engine/network/LPWebViewFetcher.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<LPWebViewFetcher> g_shared;

} // namespace

std::shared_ptr<LPWebViewFetcher> LPWebViewFetcher::shared()
{
    std::lock_guard lock(g_mutex);
    return g_shared;
}

void LPWebViewFetcher::setShared(std::shared_ptr<LPWebViewFetcher> fetcher)
{
    std::lock_guard lock(g_mutex);
    g_shared = std::move(fetcher);
}
