#pragma once
// The hidden web-view fetcher, as the query engine sees it: a page whose request info asks
// for a web view ("webView") is handed over with a completion that carries the engine that
// sent it, so every reply returns to its own engine whichever engine sent first.
//
// The app registers its fetcher at start (setShared()); without one, web-view pages fail as
// a network failure.

#include "engine/network/LPNetWork1.h"

#include <functional>
#include <memory>
#include <optional>

class WebViewFetcher
{
public:
    // The page's bytes, or nil when the load gave nothing; runs once, on any thread.
    using Completion =
        std::function<void(const std::optional<QByteArray> &data, const UrlResponse &response)>;

    virtual ~WebViewFetcher() = default;
    // Main thread. Loads url as requestInfo says (its "httpHeaders" are the query's
    // headers); config and userInfo are the query's, for the fetcher's own keys and logs.
    virtual void requestWithUrl(const QString &url, const fnd::Dict &requestInfo,
                                const fnd::Dict &config, const fnd::Dict &userInfo,
                                Completion done) = 0;
    // Main thread. Drops the loads still waiting for a view; each completes at once with
    // no data.
    virtual void cleanTask() {}

    static std::shared_ptr<WebViewFetcher> shared();
    static void setShared(std::shared_ptr<WebViewFetcher> fetcher);
};
