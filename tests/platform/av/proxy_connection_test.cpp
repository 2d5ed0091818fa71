// One player connection to the stream proxy, run on the test's own thread so that what its
// socket still holds can be looked at: a play that fails while its head and first block wait
// on the socket for a player that is slow to read.

#include "raw_http.h"

#include "platform/av/proxy_connection.h"
#include "platform/net/http_client.h"
#include "support/event_loop.h"

#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using testsupport::waitUntil;

namespace {

constexpr qint64 B = av::BlockCache::kBlockBytes;
// Both ends' socket buffers, fixed: the kernel holds some tens of KiB of a reply that the
// player does not read, and the rest waits on the proxy's socket.
constexpr int kSocketBuffer = 16 * 1024;

// Where the connection's tasks run (the client's completions come back through it): this
// thread while the test lasts; a completion that comes after is dropped.
struct Relay
{
    QMutex mutex;
    QObject *target = nullptr;
};

// The head and the first block are queued on the socket, the player reading none of it, when
// the later blocks come as another stream and the play fails: the player still gets all that
// was queued, and then the connection closes short of the length the head promised.
TEST(ProxyConnectionTest, APlayThatFailsAfterItsHeadStillDeliversWhatWasQueued)
{
    constexpr qint64 kLength = 4 * B + 99;
    std::atomic<bool> release{false};
    rawhttp::Site site([&](const std::string &, rawhttp::Range range, int fd) {
        if (range.from == 0) return rawhttp::serveRange(fd, range, kLength);
        // Every later block waits until the test lets it go.
        rawhttp::waitFor([&] { return release.load(); });
        rawhttp::sendText(fd, rawhttp::wholeHead(2 * kLength));
        rawhttp::sendStream(fd, 0, 2 * kLength);
    });
    const auto letGo = qScopeGuard([&] { release = true; });

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::atomic<qint64> firstBytes{0};
    std::atomic<bool> readOn{false};
    std::atomic<bool> played{false};
    rawhttp::Reply reply;
    std::thread player([&] {
        const auto stopAfterFirstBytes = [&](qint64 got) {
            if (firstBytes.exchange(got) == 0) rawhttp::waitFor([&] { return readOn.load(); });
        };
        reply = rawhttp::play(QStringLiteral("http://127.0.0.1:%1/play").arg(server.serverPort()),
                              {}, 0, {}, stopAfterFirstBytes, kSocketBuffer);
        played = true;
    });
    const auto endPlayer = qScopeGuard([&] {
        readOn = true;
        player.join();
    });
    ASSERT_TRUE(server.waitForNewConnection(30000));
    QTcpSocket *socket = server.nextPendingConnection();
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSocketBuffer);
    const QPointer<QTcpSocket> watched(socket);

    QTemporaryDir spool;
    net::CookieJar jar;
    net::HttpClient client(jar);
    QObject target;
    auto relay = std::make_shared<Relay>();
    relay->target = &target;
    const av::ProxyEntry entry{site.url("/a.bin"), {}, false};
    const QPointer<av::ProxyConnection> connection = new av::ProxyConnection(
        socket, client, av::BlockCache({}), spool.path(),
        [entry](const QString &) { return std::optional<av::ProxyEntry>(entry); },
        [relay](std::function<void()> task) {
            QMutexLocker lock(&relay->mutex);
            if (relay->target)
                QMetaObject::invokeMethod(relay->target, std::move(task), Qt::QueuedConnection);
        },
        std::make_shared<av::BlockBuffers>());
    const auto endConnection = qScopeGuard([&] {
        {
            QMutexLocker lock(&relay->mutex);
            relay->target = nullptr;
        }
        delete connection.data();
    });

    ASSERT_TRUE(waitUntil(
        [&] { return firstBytes > 0 && watched && watched->bytesToWrite() >= B / 2; }, 30000));
    const qint64 queued = firstBytes + watched->bytesToWrite();
    release = true;
    ASSERT_TRUE(waitUntil(
        [&] { return !watched || watched->state() != QAbstractSocket::ConnectedState; }, 30000));
    readOn = true;
    ASSERT_TRUE(waitUntil([&] { return played.load(); }, 60000));

    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.field("content-length"), std::to_string(kLength));
    EXPECT_TRUE(reply.cut);
    EXPECT_FALSE(reply.timedOut);
    EXPECT_TRUE(reply.bodyMatches);
    EXPECT_GE(reply.bodyBytes, queued);
}

} // namespace
