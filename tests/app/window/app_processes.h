#pragma once
// The programs of a road test: the fixture sites' loopback server and the app itself, each
// in a process of its own, as scripts/demo.sh starts them.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace xtest {

// quorvel_fixture_server serving one site, with the site's book sources put into an app home.
class FixtureServerProcess
{
public:
    ~FixtureServerProcess();
    // An error text when the server did not come up.
    QString start(const QString &site, const QString &sourcesFile, const QString &home,
                  int timeoutMs);
    QString url() const { return m_url; }
    // How many GET requests of the path the server has answered with the status so far.
    int hits(const QString &path, int status = 200);
    bool waitForHits(const QString &path, int count, int timeoutMs, int status = 200);
    // Makes the site answer the path with the status (0: answer it again as usual).
    bool setFailing(const QString &path, int status);
    // The site goes down: nothing listens on its port, so a connection to it is refused.
    void stop();
    // The site comes back at the same address (its sources in the app's home are not written
    // again); an error text when it could not.
    QString restart(int timeoutMs);

private:
    void readLines();
    // An error text when the server did not come up.
    QString run(const QStringList &arguments, int timeoutMs);

    QString m_site;
    QProcess m_process;
    QByteArray m_pending;
    QString m_url;
    QStringList m_requests;
};

// The app binary on an X display with its own home.
class AppProcess
{
public:
    ~AppProcess();
    // Extra environment as "NAME=value" entries; "NAME=" leaves the variable out.
    bool start(const QString &display, const QString &home, const QStringList &environment = {});
    // Quits through the app's normal path (SIGTERM, handled by its event loop); true when it
    // ended by itself with status 0.
    bool quit(int timeoutMs);
    // Waits for the app to end by itself (a quit from its own keys); true when it ended with
    // status 0.
    bool waitForExit(int timeoutMs);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // What the app wrote to its error output so far (its log).
    QString log();

private:
    QProcess m_process;
    QString m_log;
};

} // namespace xtest
