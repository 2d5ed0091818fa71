/*
 * Lets a test play both sides of a download. serve() stores the reply that the handler gives out
 * on the server's thread, the configuration fetches it through the real client, and the observer
 * collects each announcement on the way back. The wait helpers run the event loop until the
 * expected state is reached, so tests need no fixed sleeps. The order of the members matters, as
 * later ones are built from earlier ones.
 */
#pragma once
// A configuration over its own HTTP client, device facts and clock, with a loopback
// server that plays the configuration host.

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

class ConfigTest : public ::testing::Test
{
protected:
    struct Reply
    {
        int status = 200;
        QByteArray body;
    };

    static QByteArray packed(const fnd::Value &v)
    {
        return LCViewLayerDraw::pack(fnd::json::write(v), QByteArray("0123456789abcdefghijk"));
    }

    void SetUp() override
    {
        // The cache path comes from the configuration and not from dir, so a file left by an
        // earlier test would otherwise be read as this test's cache.
        QFile::remove(config->localCachePath());
        server.server().Get(LCLocalConfigBase::kConfigPath.toStdString(),
                            [this](const httplib::Request &, httplib::Response &res) {
                                std::lock_guard lock(m_replyMutex);
                                res.status = m_reply.status;
                                res.set_content(m_reply.body.toStdString(),
                                                "application/octet-stream");
                            });
        ASSERT_TRUE(server.start());
        fnd::NotificationCenter::defaultCenter().addObserver(
            "dLocalConfigUpdatedNotify", &context,
            [this](const fnd::Notification &n) { announced.append(n.object); });
    }

    // Applies to requests handled from now on, so a test can change the reply between attempts.
    // The lock keeps the handler from reading a half-written reply.
    void serve(int status, const QByteArray &body)
    {
        std::lock_guard lock(m_replyMutex);
        m_reply = {status, body};
    }
    QString url() const { return server.url(LCLocalConfigBase::kConfigPath); }
    int hits() const { return server.hits(LCLocalConfigBase::kConfigPath.toStdString()); }
    void writeCache(const QByteArray &bytes)
    {
        ASSERT_TRUE(fnd::files::writeAtomically(config->localCachePath(), bytes));
    }
    QByteArray cacheBytes() const { return fnd::files::readAll(config->localCachePath()); }
    // count is the total since SetUp(), not the number of new announcements: a second cycle has to
    // wait for 2.
    bool waitAnnounced(int count = 1)
    {
        return testsupport::waitUntil([&] { return announced.size() >= count; });
    }
    // Waits for the attempt in flight to be settled on the main thread.
    bool waitSettled(int failCount)
    {
        // Not loading is also true before the first request, so the failure count has to match as
        // well.
        return testsupport::waitUntil(
            [&] { return !config->loading() && config->failCount() == failCount; });
    }
    std::unique_ptr<LCDeviceInfoManager> makeDevice()
    {
        LCDeviceInfoManager::Environment env;
        env.bundleVersion = "123";
        return std::make_unique<LCDeviceInfoManager>(env, defaults, reachability);
    }

    // Before the server, whose handler reads them until it stops.
    std::mutex m_replyMutex;
    Reply m_reply;
    fnd::ManualClock clock;
    fnd::ScopedClock scopedClock{&clock};
    QTemporaryDir dir;
    fnd::UserDefaults defaults{dir.filePath("defaults.plist")};
    net::Reachability reachability;
    std::unique_ptr<LCDeviceInfoManager> device = makeDevice();
    testsupport::LoopbackServer server;
    net::CookieJar jar;
    net::HttpClient client{jar};
    // Holds on to the client and device built above. Members are destroyed in reverse order, so
    // the configuration goes before them and before the server and clock.
    std::unique_ptr<LCLocalConfigBase> config =
        std::make_unique<LCLocalConfigBase>(client, *device);
    QObject context;
    QList<fnd::Value> announced;
};
