// One instance per home: a second start's arguments reach the running one whole and it says
// it took them; a start with nobody listening, or whose instance ends without taking them,
// keeps its arguments. Starts at the same instant on one home, as the program runs them: one
// runs, and every other hands its files to it.

#include "app/single_instance.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <vector>

#include <csignal>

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

// A start that finds the home's lock held while its holder is still coming up tries again
// until the holder listens, and hands its arguments over; once the holder has ended, its lock
// is free and the next start holds it itself.
TEST(SingleInstance, AStartWaitsForTheHolderToListenAndRunsOnceItHasEnded)
{
    auto holder = std::make_unique<SingleInstance>();
    ASSERT_EQ(holder->start({}), SingleInstance::Start::Run);
    const QStringList arguments{QStringLiteral("/home/u/书.txt")};
    // Each start is a process of its own: here, a thread of its own.
    const auto anotherStart = [&arguments] {
        return std::async(std::launch::async, [arguments] {
            SingleInstance start;
            return start.start(arguments);
        });
    };
    std::future<SingleInstance::Start> second = anotherStart();
    // The holder is not listening yet: the second start finds nobody and waits.
    EXPECT_NE(second.wait_for(std::chrono::milliseconds(300)), std::future_status::ready);
    QList<QStringList> received;
    ASSERT_TRUE(holder->listen([&](const QStringList &given) { received.append(given); }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        90000));
    EXPECT_EQ(second.get(), SingleInstance::Start::HandedOver);
    EXPECT_EQ(received, QList<QStringList>{arguments});

    holder.reset();
    std::future<SingleInstance::Start> third = anotherStart();
    ASSERT_EQ(third.wait_for(std::chrono::seconds(90)), std::future_status::ready);
    EXPECT_EQ(third.get(), SingleInstance::Start::Run);
}

// Five starts of the program at the same instant on a fresh home, each handed a text of its
// own, twenty times over: one runs, the other four hand their files to it and end, and every
// file reaches it (its copy waits in the inbox for its question). Two that ran side by side
// would each empty the inbox under the other and stay running.
TEST(SingleInstance, OfStartsAtTheSameInstantOneRunsAndTakesEveryFile)
{
    constexpr int kStarts = 5;
    constexpr int kTrials = 20;
    QElapsedTimer took;
    took.start();
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        QTemporaryDir home;
        QTemporaryDir user;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
        QStringList names;
        for (int i = 1; i <= kStarts; ++i) {
            names << QStringLiteral("第%1本.txt").arg(i);
            QFile text(user.filePath(names.back()));
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write(QStringLiteral("第一章\n正文%1\n").arg(i).toUtf8());
        }
        std::vector<std::unique_ptr<QProcess>> starts;
        for (const QString &name : names) {
            auto &start = starts.emplace_back(std::make_unique<QProcess>());
            start->setProcessEnvironment(env);
            start->setWorkingDirectory(user.path());
            start->setProcessChannelMode(QProcess::MergedChannels);
            start->start(QStringLiteral(QUORVEL_APP_BINARY), {name});
        }
        const auto logs = [&] {
            std::string all;
            for (const auto &start : starts)
                all += start->readAll().toStdString();
            return all;
        };
        const QString inbox = home.path() + QStringLiteral("/Caches/Inbox");
        const auto copied = [&] {
            QStringList found;
            QDirIterator it(inbox, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << QFileInfo(it.next()).fileName();
            found.sort();
            return found;
        };
        const auto ended = [&] {
            int count = 0;
            for (const auto &start : starts)
                count += start->state() == QProcess::NotRunning ? 1 : 0;
            return count;
        };
        EXPECT_TRUE(testsupport::waitUntil([&] { return copied() == names; }, 60000))
            << "arrived: " << copied().join(' ').toStdString() << "\n"
            << logs();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ended() >= kStarts - 1; }, 60000))
            << ended() << " ended\n"
            << logs();
        std::unique_ptr<QProcess> *running = nullptr;
        for (auto &start : starts) {
            if (start->state() != QProcess::NotRunning) {
                running = &start;
                continue;
            }
            EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(start->exitCode(), 0) << "a start's files were not taken";
        }
        ASSERT_NE(running, nullptr) << "none runs";
        ::kill(pid_t((*running)->processId()), SIGTERM);
        ASSERT_TRUE((*running)->waitForFinished(60000));
        EXPECT_EQ((*running)->exitCode(), 0) << logs();
    }
    std::cout << kTrials << " times " << kStarts << " starts at once: " << took.elapsed() << " ms"
              << std::endl;
}
