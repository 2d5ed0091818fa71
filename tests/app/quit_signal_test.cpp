// The app ends through its normal quit on SIGTERM and SIGINT: it exits with status 0
// instead of being killed, so its quit-time saves run.

#include "app/single_instance.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>

namespace {

// The app listens for hand-overs only after it has installed its signal handling.
bool appIsListening()
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::serverName());
    const bool connected = probe.waitForConnected(200);
    probe.abort();
    return connected;
}

} // namespace

TEST(QuitSignals, TerminationSignalsQuitTheAppNormally)
{
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(QUORVEL_APP_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitUntil(appIsListening, 60000)) << "the app never started";
        // An app that has already ended has no id: kill(0) would end the whole process group.
        if (const qint64 pid = app.processId(); pid > 0) ::kill(pid_t(pid), signal);
        ASSERT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(app.exitCode(), 0) << "signal " << signal;
    }
}
