#pragma once
// A private D-Bus session for tests of the desktop secret store: a bus of its own (no
// service activation, so nothing of the machine's session is reached) and, when asked, a
// keyring daemon on it with an unlocked login collection in a home folder of the test's
// own. Both stop with the object.

#include "support/event_loop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testsupport {

class SecretService
{
public:
    ~SecretService()
    {
        for (QProcess *p : {&m_keyring, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }

    static bool keyringInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }

    // The bus alone; false when it did not come up.
    bool startBus()
    {
        const QString config = m_dir.path() + QStringLiteral("/bus.conf");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/"
            "busconfig.dtd\">\n<busconfig><type>session</type>"
            "<listen>unix:tmpdir=" +
            m_dir.path().toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
            "send_destination=\"*\" "
            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
            "own=\"*\"/></policy></busconfig>\n");
        f.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QByteArray out;
        waitUntil(
            [&] {
                out += m_bus.readAllStandardOutput();
                return out.contains('\n') || m_bus.state() == QProcess::NotRunning;
            },
            20000);
        m_address = QString::fromUtf8(out).trimmed();
        return !m_address.isEmpty();
    }

    // A keyring on the bus, its login collection unlocked; false when it did not come up.
    bool startKeyring()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(10000)) return false;
        m_keyring.write("test-keyring-password");
        m_keyring.closeWriteChannel();
        const QString name = QStringLiteral("quorvel-test-watch");
        QDBusConnection::connectToBus(m_address, name);
        const bool up = waitUntil(
            [&] {
                const QDBusConnection bus(name);
                return bus.interface() && bus.interface()->isServiceRegistered(
                                              QStringLiteral("org.freedesktop.secrets"));
            },
            20000);
        QDBusConnection::disconnectFromBus(name);
        return up;
    }

    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

} // namespace testsupport
