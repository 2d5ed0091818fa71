#pragma once
// A real WebDAV server on 127.0.0.1 for the cloud store's tests: rclone's WebDAV server
// over a folder of the test's own, with a user name and password, on a port the system
// picks (read back from the server's start-up line). Stops with the object.

#include "support/event_loop.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace testsupport {

class WebDavServer
{
public:
    static constexpr const char *kUser = "reader";
    static constexpr const char *kPassword = "s3cret-pass";

    explicit WebDavServer(const QString &folder) : m_folder(folder) { QDir().mkpath(folder); }
    ~WebDavServer() { stop(); }
    WebDavServer(const WebDavServer &) = delete;
    WebDavServer &operator=(const WebDavServer &) = delete;

    static bool installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty();
    }

    // False when the server did not come up.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("rclone"),
                        {QStringLiteral("serve"), QStringLiteral("webdav"), m_folder,
                         QStringLiteral("--addr"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--user"), QLatin1String(kUser), QStringLiteral("--pass"),
                         QLatin1String(kPassword), QStringLiteral("--config"),
                         QStringLiteral("/dev/null")});
        static const QRegularExpression started(
            QStringLiteral("started on (http://127\\.0\\.0\\.1:\\d+)/"));
        QByteArray seen;
        const bool up = waitUntil(
            [&] {
                seen += m_process.readAll();
                const QRegularExpressionMatch m = started.match(QString::fromUtf8(seen));
                if (m.hasMatch()) m_url = m.captured(1) + QLatin1Char('/');
                return m.hasMatch() || m_process.state() == QProcess::NotRunning;
            },
            30000);
        return up && !m_url.isEmpty();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QString url() const { return m_url; }
    const QString &folder() const { return m_folder; }

private:
    QString m_folder;
    QString m_url;
    QProcess m_process;
};

} // namespace testsupport
