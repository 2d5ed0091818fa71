// One instance per user: a second start's arguments reach the running one whole, and a
// start with nobody listening keeps its arguments.

#include "app/single_instance.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QLocalSocket>

TEST(SingleInstance, ASecondStartHandsItsArgumentsOver)
{
    EXPECT_FALSE(SingleInstance::handOver({QStringLiteral("/nobody/listens.qbs")}));
    SingleInstance running;
    QList<QStringList> received;
    ASSERT_TRUE(running.listen([&](const QStringList &arguments) { received.append(arguments); }));
    const QStringList arguments{QStringLiteral("/home/u/书源.qbs"),
                                QStringLiteral("locallinkSearchBook://剑来"),
                                QString(QLatin1String(""))};
    EXPECT_TRUE(SingleInstance::handOver(arguments));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), arguments);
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
    // A well-formed hand-over still works afterwards.
    EXPECT_TRUE(SingleInstance::handOver({QStringLiteral("a")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
}
