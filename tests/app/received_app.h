#pragma once
// The app shell as the program starts it, afresh for each case (app_under_test.h), for the
// tests of files handed to it; the inbox its received files are copied into; and the app as a
// process of its own (the program itself, in the test's home), with the second starts that
// hand it files.

#include "app_under_test.h"
#include "app/single_instance.h"
#include "support/event_loop.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>

#include <csignal>

inline AppDelegate &launched()
{
    return testapp::launched();
}

inline QString inboxPath()
{
    return testapp::inboxPath();
}

// Whether an app takes hand-overs in this home: it listens once it quits on signals.
inline bool appIsListening()
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::serverName());
    const bool connected = probe.waitForConnected(200);
    probe.abort();
    return connected;
}

// The program, off screen, in this test's home, started in a folder of its own.
class AppProcess
{
public:
    // Starts the program with arguments in folder; with wait, until it takes hand-overs.
    bool start(const QString &folder, const QStringList &arguments = {}, bool wait = true)
    {
        m_process.setProcessEnvironment(environment());
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(QUORVEL_APP_BINARY), arguments);
        if (!m_process.waitForStarted(10000)) return false;
        return !wait || testsupport::waitUntil(appIsListening, 60000);
    }
    // Sends sig; true once the app has ended normally with status 0.
    bool endBySignal(int sig = SIGTERM)
    {
        // An app that has already ended has no id: kill(0) would end the whole process group.
        if (const qint64 pid = m_process.processId(); pid > 0) ::kill(pid_t(pid), sig);
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // A second start in folder that hands its arguments to the running app; true when it
    // ended with status 0.
    static bool handOver(const QString &folder, const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.setWorkingDirectory(folder);
        second.start(QStringLiteral(QUORVEL_APP_BINARY), arguments);
        return second.waitForFinished(60000) && second.exitStatus() == QProcess::NormalExit &&
               second.exitCode() == 0;
    }

    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

private:
    QProcess m_process;
};
