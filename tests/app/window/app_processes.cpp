/*
 * Runs the fixture server and the app as child processes, so that tests can drive both and look at
 * what they did. The server's standard output is the channel back: its first line is the address,
 * and each later line records a request. Lines are taken in when a method drains the pipe, so the
 * hit counts read it first. A server has to be started before its address can be used for a
 * restart or for making a path fail.
 */
#include "app_processes.h"

#include "support/event_loop.h"

#include <httplib.h>

#include <QUrl>

#include <csignal>

namespace xtest {

namespace {

// Can block for about 35 seconds: 30 for a polite exit, then 5 after the kill, so that the process
// is gone before its QProcess is destroyed.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(30000)) process.kill();
    process.waitForFinished(5000);
}

} // namespace

FixtureServerProcess::~FixtureServerProcess()
{
    stopProcess(m_process);
}

QString FixtureServerProcess::start(const QString &site, const QString &sourcesFile,
                                    const QString &home, int timeoutMs)
{
    m_site = site;
    return run({QStringLiteral("--home"), home, QStringLiteral("--sources"), sourcesFile, site},
               timeoutMs);
}

void FixtureServerProcess::stop()
{
    readLines();
    stopProcess(m_process);
    // Picks up what the server wrote while shutting down, so those requests still count.
    readLines();
}

QString FixtureServerProcess::restart(int timeoutMs)
{
    const QString was = m_url;
    const QString port = QString::number(QUrl(was).port());
    // An empty address makes the next line count as the address; the old one would end the wait in
    // run() at once. Recorded requests stay, so hits add up across restarts.
    m_url.clear();
    m_pending.clear();
    const QString error = run({QStringLiteral("--port"), port, m_site}, timeoutMs);
    if (!error.isEmpty()) return error;
    return m_url == was ? QString() : QStringLiteral("the site came back at ") + m_url;
}

QString FixtureServerProcess::run(const QStringList &arguments, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUORVEL_FIXTURE_SERVER), arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return QStringLiteral("the fixture server did not start: ") + m_process.errorString();
    // Also ends when the process exits, so a server that fails early doesn't use up the timeout.
    testsupport::waitUntil(
        [&] {
            readLines();
            return !m_url.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return m_url.isEmpty() ? QStringLiteral("the fixture server gave no address") : QString();
}

void FixtureServerProcess::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // Only whole lines are decoded: after "GET /a 200\nGET /b", the "GET /b" waits in
        // m_pending for its newline.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (m_url.isEmpty())
            m_url = line;
        else
            m_requests << line;
    }
}

int FixtureServerProcess::hits(const QString &path, int status)
{
    readLines();
    // The whole line must match: "/page" with 200 counts "GET /page 200", but not "GET /page?x=1
    // 200".
    return int(m_requests.count(QStringLiteral("GET %1 %2").arg(path).arg(status)));
}

// The count is a total since the first start, not the number of new hits.
bool FixtureServerProcess::waitForHits(const QString &path, int count, int timeoutMs, int status)
{
    return testsupport::waitUntil([&] { return hits(path, status) >= count; }, timeoutMs);
}

AppProcess::~AppProcess()
{
    stopProcess(m_process);
}

bool AppProcess::start(const QString &display, const QString &home, const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    for (const QString &entry : environment) {
        const qsizetype equals = entry.indexOf(u'=');
        // Entries with no name or no equals sign are skipped. "A=" removes A, and "A=1=2" sets it
        // to "1=2".
        if (equals <= 0) continue;
        if (equals + 1 == entry.size())
            env.remove(entry.left(equals));
        else
            env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(QUORVEL_APP_BINARY), {});
    return m_process.waitForStarted(30000);
}

bool AppProcess::quit(int timeoutMs)
{
    // An app that has already ended has no id: kill(0) would end the whole process group.
    if (const qint64 pid = m_process.processId(); pid > 0) ::kill(pid_t(pid), SIGTERM);
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

bool AppProcess::waitForExit(int timeoutMs)
{
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

QString AppProcess::log()
{
    // Reading empties the pipe, so earlier output is kept in m_log and each call returns the full
    // log.
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log;
}

bool FixtureServerProcess::setFailing(const QString &path, int status)
{
    const QUrl base(m_url);
    httplib::Client client(base.host().toStdString(), base.port());
    // Encoding keeps the path a single parameter: "/a&b" becomes "%2Fa%26b".
    const std::string query = "/_fixture/fail?path=" + QUrl::toPercentEncoding(path).toStdString() +
                              "&status=" + std::to_string(status);
    const auto reply = client.Get(query);
    return reply && reply->status == 200;
}

} // namespace xtest
