/*
 * Holds the registered fetcher under a mutex; shared() returns null until setShared() supplies
 * one, and callers keep their own reference.
 */
#include "engine/network/WebViewFetcher.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<WebViewFetcher> g_shared;

} // namespace

std::shared_ptr<WebViewFetcher> WebViewFetcher::shared()
{
    std::lock_guard lock(g_mutex);
    return g_shared;
}

void WebViewFetcher::setShared(std::shared_ptr<WebViewFetcher> fetcher)
{
    std::lock_guard lock(g_mutex);
    g_shared = std::move(fetcher);
}
