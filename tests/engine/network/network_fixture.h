#pragma once
// Queries against the loopback server, with a recording delegate and a recording HUD.

#include "engine/network/LPNetWork2.h"
#include "engine/network/NetworkHud.h"
#include "engine/parser/DomModelParser.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/http_types.h"
#include "platform/net/reachability.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace nettest {

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// One delivery as the delegate saw it.
struct Delivery
{
    Value response;
    Dict config;
    Dict userInfo;
    bool onMainThread = false;
};

class RecordingDelegate final : public LPNetWorkDelegate
{
public:
    void lpNetWorkDelegateQueryFinish(const Value &response, const Dict &config,
                                      const Dict &userInfo) override
    {
        std::lock_guard lock(m_mutex);
        m_deliveries.push_back({response, config, userInfo, fnd::dispatch::isMainThread()});
    }
    // Waits for the n-th delivery (1-based) and answers it.
    Delivery wait(size_t n = 1, int timeoutMs = 60000)
    {
        const bool arrived = testsupport::waitUntil([&] { return count() >= n; }, timeoutMs);
        EXPECT_TRUE(arrived) << "no delivery " << n;
        std::lock_guard lock(m_mutex);
        return arrived ? m_deliveries[n - 1] : Delivery{};
    }
    size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_deliveries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;
};

// The HUD calls in the order they arrived, as text.
class RecordingHud final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &title, bool dimBackground) override
    {
        calls.append(QStringLiteral("show:%1:%2").arg(title).arg(dimBackground));
        return fnd::ObjectPtr(std::make_shared<Token>());
    }
    void hideLoading(const fnd::ObjectPtr &) override { calls.append(QStringLiteral("hide")); }
    void showTip(const QString &title, const QString &detail) override
    {
        calls.append(QStringLiteral("tip:%1:%2").arg(title, detail));
    }
    void showNotice(const QString &title, const QString &detail) override
    {
        calls.append(QStringLiteral("notice:%1:%2").arg(title, detail));
    }
    void showAlert(const QString &title, const QString &message) override
    {
        calls.append(QStringLiteral("alert:%1:%2").arg(title, message));
    }
    QStringList calls; // main thread only

private:
    struct Token final : fnd::Object
    {
        QString typeName() const override { return QStringLiteral("Token"); }
    };
};

// The engine as the app's shared one sets it up: the DOM parser for rule configs, a cache
// time per action, and a check that can be told to reject.
class TestEngine final : public LPNetWork2
{
public:
    LPNetWorkParser *getParser(const QString &) override
    {
        return &DomModelParser::sharedInstance();
    }
    qint64 getCacheTime(const QString &) override { return cacheTime; }
    bool checkCallBackResponse(const Value &response, const Dict &config, Dict userInfo) override
    {
        return !reject && LPNetWork2::checkCallBackResponse(response, config, userInfo);
    }
    std::atomic<qint64> cacheTime{0};
    std::atomic<bool> reject{false};
};

// A loopback site, an engine with a recording HUD, and a delegate.
class NetworkTest : public ::testing::Test
{
protected:
    explicit NetworkTest(const QString &site = {}) : server(site)
    {
        // One request per connection, announced with "Connection: close": stopping the server
        // does not wait on idle connections, and the client never reuses one the server is
        // closing (a closed-under-foot reuse fails the request as an interrupted connection).
        server.server().set_keep_alive_max_count(1);
    }

    void SetUp() override
    {
        engine->setHud(hud);
        net::Reachability::shared().setStatus(net::Reachability::Status::Unknown);
        LCJSTool::sharedInstance().setDebug(true);
    }
    void TearDown() override
    {
        // Cache writes and late replies land before the next test starts.
        testsupport::drainEvents();
        fnd::dispatch::waitForGlobal();
        // The handlers of a derived fixture use its members, which go before this server.
        server.stop();
        net::Reachability::shared().setStatus(net::Reachability::Status::Unknown);
        LCJSTool::sharedInstance().setDebug(false);
    }
    bool start() { return server.start(); }

    // A user info that reports to the delegate.
    Dict userInfo(const Dict &extra = Dict())
    {
        Dict info{{"callback_target", LPNetWorkDelegate::targetValue(&delegate)}};
        info.merge(extra);
        return info;
    }
    // Runs one query to its delivery.
    Delivery run(const Dict &config, const Dict &extra = Dict(), int timeoutMs = 60000)
    {
        // Counted first: a target called on the worker may hear before this call returns.
        const size_t next = delegate.count() + 1;
        engine->queryConfig(config, userInfo(extra));
        return delegate.wait(next, timeoutMs);
    }

    // A script config whose request function returns the address of one page of
    // pathTemplate ("{page}" stands for the page index), fetched as JSON and used as the
    // page itself.
    Dict jsonPages(const QString &pathTemplate) const
    {
        const QString body = QStringLiteral("function req(config, params) { return '") +
                             pathTemplate +
                             QStringLiteral("'.replace('{page}', params.pageIndex); }");
        return Dict{
            {"actionID", "searchBook"},    {"parserID", "JS"},         {"validConfig", 1},
            {"host", server.baseUrl()},    {"requestFunction", "req"}, {"requestJavascript", body},
            {"responseFormatType", "json"}};
    }

    // The log lines of the script bridge under a key.
    static QStringList logLines(const QString &key)
    {
        QStringList out;
        for (const Value &e : LCJSTool::sharedInstance().arrLog().array())
            if (e["key"].toString() == key) out.append(e["value"].toString());
        return out;
    }

    testsupport::LoopbackServer server;
    std::shared_ptr<TestEngine> engine = std::make_shared<TestEngine>();
    std::shared_ptr<RecordingHud> hud = std::make_shared<RecordingHud>();
    RecordingDelegate delegate;
};

inline QStringList texts(const Value &list, const QString &key)
{
    QStringList out;
    for (const Value &item : list.array())
        out.append(item[key].toString());
    return out;
}

} // namespace nettest
