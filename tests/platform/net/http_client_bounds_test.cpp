#include "counting_server.h"
#include "fetch.h"
#include "support/loopback_server.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using nettest::CountingServer;

namespace {

constexpr int kPerHost = net::HttpClient::kMaxTransfersPerHost;
constexpr int kInAll = net::HttpClient::kMaxTransfers;

// Sends every request at once and waits for all their completions (bounded, so a lost one
// fails the test).
std::vector<net::Response> fetchAll(net::HttpClient &client, const QStringList &urls)
{
    struct Shared
    {
        std::mutex m;
        std::condition_variable cv;
        std::vector<net::Response> got;
    };
    auto shared = std::make_shared<Shared>();
    for (const QString &url : urls) {
        client.send(nettest::get(url), [shared](const net::Response &r) {
            std::lock_guard lock(shared->m);
            shared->got.push_back(r);
            shared->cv.notify_all();
        });
    }
    std::unique_lock lock(shared->m);
    const bool all = shared->cv.wait_for(lock, std::chrono::seconds(120),
                                         [&] { return shared->got.size() == size_t(urls.size()); });
    EXPECT_TRUE(all) << shared->got.size() << " of " << urls.size() << " completed";
    return shared->got;
}

} // namespace

// Requests sent all at once wait for room: the server never holds more of them than the
// bounds allow, per host and in all, and the bound that applies is reached. Each port of the
// server is a host of its own; the server answers a round once it holds as many as the bound
// and no more have come for a while, so any sent beyond the bound would be seen.
TEST(HttpClientBounds, RequestsAtOnceStayWithinTheBoundsPerHostAndInAll)
{
    struct Case
    {
        int hosts;
        int requestsPerHost;
        int mostInAll;
    };
    const Case cases[] = {
        {1, 3 * kPerHost, kPerHost},
        // The bound is per host: two hosts have twice as many in flight.
        {2, 3 * kPerHost, 2 * kPerHost},
        // More hosts than the bound in all leaves room for.
        {12, 16, kInAll},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.hosts) + " hosts");
        CountingServer server(c.hosts, c.mostInAll);
        ASSERT_TRUE(server.listening());
        QStringList urls;
        for (int i = 0; i < c.hosts * c.requestsPerHost; ++i)
            urls.append(server.url(i % c.hosts, QStringLiteral("/n%1").arg(i)));
        net::CookieJar jar;
        net::HttpClient client(jar);
        for (const net::Response &r : fetchAll(client, urls))
            EXPECT_EQ(r.body, "ok") << r.error.toStdString();
        EXPECT_EQ(server.mostAtOnce(), c.mostInAll);
        for (int port = 0; port < c.hosts; ++port)
            EXPECT_LE(server.mostAtOnce(port), kPerHost) << "host " << port;
    }
}

// A request waiting behind a busy host has not begun: its inactivity limit and deadline
// run from when it goes out, not from when it was sent.
TEST(HttpClientBounds, ARequestWaitingForRoomKeepsItsTimeLimits)
{
    struct Gate
    {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    testsupport::LoopbackServer server;
    server.server().Get("/busy", [gate](const httplib::Request &, httplib::Response &res) {
        std::unique_lock lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->open; });
        res.set_content("busy", "text/plain");
    });
    server.server().Get("/quick", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("quick", "text/plain");
    });
    ASSERT_TRUE(server.start());
    net::CookieJar jar;
    net::HttpClient client(jar);

    std::vector<std::future<nettest::Fetched>> busy;
    for (int i = 0; i < kPerHost; ++i)
        busy.push_back(std::async(std::launch::async, [&] {
            return nettest::fetch(client, nettest::get(server.url("/busy")));
        }));
    for (int i = 0; i < 100 && server.hits("/busy") < kPerHost; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(server.hits("/busy"), kPerHost);

    net::Request quick = nettest::get(server.url("/quick"));
    quick.timeout = 0.3;
    quick.deadline = 0.5;
    auto waiting = std::async(std::launch::async, [&] { return nettest::fetch(client, quick); });
    // Well past both of its limits, it is still waiting for the host.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(server.hits("/quick"), 0);
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    const net::Response answered = waiting.get().response;
    EXPECT_TRUE(answered.ok()) << answered.error.toStdString();
    EXPECT_EQ(answered.body, "quick");
    for (auto &f : busy)
        EXPECT_EQ(f.get().response.body, "busy");
}

// A process of its own, its open files limited to a desktop's usual 1,024, sends 1,500
// requests at once through one client: every one succeeds and the process ends normally.
TEST(HttpClientBounds, ThousandsOfRequestsAtOnceFitUnderTheOpenFileLimit)
{
    constexpr int kCount = 1500;
    CountingServer server(1, 0);
    ASSERT_TRUE(server.listening());
    QProcess helper;
    helper.start(QStringLiteral(QUORVEL_NET_FD_LIMIT_HELPER),
                 {server.url(0, QStringLiteral("/page")), QString::number(kCount)});
    ASSERT_TRUE(helper.waitForFinished(180000)) << "the helper did not end";
    const QByteArray errors = helper.readAllStandardError();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(helper.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), QByteArray("1500 of 1500 succeeded"));
    EXPECT_EQ(server.answered(), kCount);
}
