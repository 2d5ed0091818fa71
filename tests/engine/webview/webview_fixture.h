#pragma once
// The web-view fetcher on the real web engine against the loopback site "webview". One
// fetcher (with its web profiles) serves the whole test binary, as in the app.

#include "engine/network/network_fixture.h"
#include "engine/webview/LPWebView.h"
#include "engine/webview/LPWebViewManager.h"
#include "platform/web/profile.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace webtest {

using namespace nettest;

// What one task's completion received.
struct Fetched
{
    std::atomic<bool> done{false};
    std::optional<QByteArray> data;
    UrlResponse response;
};

inline std::shared_ptr<LPWebViewManager> sharedFetcher()
{
    static auto manager = std::make_shared<LPWebViewManager>(QSize(390, 844));
    return manager;
}

class WebViewTest : public NetworkTest
{
protected:
    WebViewTest() : NetworkTest(QStringLiteral("webview"))
    {
        // The web engine opens connections ahead and reuses idle ones, as browsers do; a
        // server that closes them at once fails its loads. Stopping waits this long at most.
        server.server().set_keep_alive_timeout(1);
        server.addHangingPage("/hang");
    }
    void SetUp() override
    {
        NetworkTest::SetUp();
        WebViewFetcher::setShared(fetcher);
    }
    void TearDown() override
    {
        server.stop(); // ends the hanging page
        WebViewFetcher::setShared(nullptr);
        NetworkTest::TearDown();
    }

    // Starts one task on a fetcher; the result lands in the answer.
    std::shared_ptr<Fetched> fetch(LPWebViewManager &manager, const QString &path,
                                   const Dict &requestInfo, const Dict &userInfo = Dict())
    {
        auto out = std::make_shared<Fetched>();
        manager.requestWithUrl(server.url(path), requestInfo, Dict(), userInfo,
                               [out](const std::optional<QByteArray> &data, const UrlResponse &r) {
                                   out->data = data;
                                   out->response = r;
                                   out->done = true;
                               });
        return out;
    }
    std::shared_ptr<Fetched> fetch(const QString &path, const Dict &requestInfo,
                                   const Dict &userInfo = Dict())
    {
        return fetch(*fetcher, path, requestInfo, userInfo);
    }
    bool hangStarted() const { return server.hangingPageStarted(); }
    // Waits until every view of the fetcher is back in its pool.
    static bool allIdle(const LPWebViewManager &manager)
    {
        return testsupport::waitUntil([&] {
            auto idle = [](const auto &v) { return v->idleTime() > 0; };
            return std::all_of(manager.arrWebViewBase().begin(), manager.arrWebViewBase().end(),
                               idle) &&
                   std::all_of(manager.arrWebViewSniff().begin(), manager.arrWebViewSniff().end(),
                               idle);
        });
    }
    static bool wait(const std::shared_ptr<Fetched> &f, int timeoutMs = 30000)
    {
        return testsupport::waitUntil([&] { return f->done.load(); }, timeoutMs);
    }

    std::shared_ptr<LPWebViewManager> fetcher = sharedFetcher();
};

} // namespace webtest
