// One instance per user: a second start's arguments reach the running one whole and it says
// it took them; a start with nobody listening, or whose instance ends without taking them,
// keeps its arguments.

#include "app/single_instance.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

#include <chrono>
#include <future>

namespace {

// A second start is a process of its own: it hands over on a thread of its own while this
// thread's event loop lets the running instance read and answer.
SingleInstance::HandOver handOverFromAnotherStart(const QStringList &arguments)
{
    std::future<SingleInstance::HandOver> done =
        std::async(std::launch::async, [arguments] { return SingleInstance::handOver(arguments); });
    testsupport::waitUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 90000);
    return done.get();
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsArgumentsOver)
{
    EXPECT_EQ(handOverFromAnotherStart({QStringLiteral("/nobody/listens.qbs")}),
              SingleInstance::HandOver::NobodyListens);
    SingleInstance running;
    QList<QStringList> received;
    ASSERT_TRUE(running.listen([&](const QStringList &arguments) { received.append(arguments); }));
    const QStringList arguments{QStringLiteral("/home/u/书源.qbs"),
                                QStringLiteral("locallinkSearchBook://剑来"),
                                QString(QLatin1String(""))};
    EXPECT_EQ(handOverFromAnotherStart(arguments), SingleInstance::HandOver::Taken);
    ASSERT_EQ(received.size(), 1) << "answered before it took them";
    EXPECT_EQ(received.front(), arguments);
}

// An instance that is quitting reads nothing more and ends: the start that handed it its
// arguments learns that nobody took them, and runs itself.
TEST(SingleInstance, AnInstanceEndingWithoutTakingThemTookNothing)
{
    auto *quitting = new QLocalServer;
    ASSERT_TRUE(quitting->listen(SingleInstance::serverName()));
    std::future<SingleInstance::HandOver> done = std::async(std::launch::async, [] {
        return SingleInstance::handOver({QStringLiteral("/home/u/书.txt")});
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return quitting->hasPendingConnections(); }));
    delete quitting;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), SingleInstance::HandOver::NobodyListens);
}

TEST(SingleInstance, AnOversizedMessageIsDropped)
{
    SingleInstance running;
    int calls = 0;
    ASSERT_TRUE(running.listen([&](const QStringList &) { ++calls; }));
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverName());
    ASSERT_TRUE(socket.waitForConnected(3000));
    QByteArray header;
    const qint64 huge = qint64(1) << 40;
    QDataStream(&header, QIODevice::WriteOnly) << huge;
    socket.write(header);
    socket.waitForBytesWritten(3000);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    // A start with that many arguments is told the running instance did not take them: it
    // must not run beside it.
    const QStringList many(40000, QStringLiteral("/home/u/很长的名字的文件.txt"));
    EXPECT_EQ(handOverFromAnotherStart(many), SingleInstance::HandOver::NoAnswer);
    EXPECT_EQ(calls, 0);
    // A well-formed hand-over still works afterwards.
    EXPECT_EQ(handOverFromAnotherStart({QStringLiteral("a")}), SingleInstance::HandOver::Taken);
    EXPECT_EQ(calls, 1);
}
