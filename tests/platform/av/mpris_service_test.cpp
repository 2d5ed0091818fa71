// The desktop's side of the now-playing service: dbus-send on a private session bus that the
// test starts, as a media key or a panel would call.

#include "platform/av/mpris_service.h"

#include "support/audio_services.h"
#include "support/event_loop.h"

#include <QProcess>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// Checks the now-playing service from outside, with a separate dbus-send process as its client.
// Method calls must come out as the service's command signal, which SetUp gathers in m_commands,
// and values set on the service must show up in the text of a property read. Service and test
// share one thread, so replies go out only while the event loop runs.
class MprisServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!testsupport::startSessionBus(&why))
            GTEST_SKIP() << "no session bus: " << why.toStdString();
        // The bus has to be up before the name is claimed; a failure here is fatal, so the test
        // body does not run.
        ASSERT_TRUE(m_service.registerOnBus());
        QObject::connect(&m_service, &av::MprisService::command,
                         [this](int c) { m_commands << c; });
    }

    // Runs dbus-send while the event loop answers the bus; its printed reply.
    QString dbusSend(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("dbus-send"),
                QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                            QStringLiteral("--dest=org.mpris.MediaPlayer2.quorvel_test"),
                            QStringLiteral("/org/mpris/MediaPlayer2")} +
                    args);
        // Blocking in QProcess::waitForFinished instead would stop this thread from answering the
        // call that dbus-send is waiting on.
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Gives back the whole printed reply, type words and quotes included, so callers search it
    // with contains() rather than compare it.
    QString property(const QString &name)
    {
        return dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                         QStringLiteral("string:") + name});
    }

    // The first argument must match the end of the --dest name in dbusSend; the second is read
    // back as Identity.
    av::MprisService m_service{QStringLiteral("quorvel_test"), QStringLiteral("Player Under Test")};
    QList<int> m_commands;
};

TEST_F(MprisServiceTest, DesktopCommandsArriveAsThePlayersCommands)
{
    const QList<QPair<QString, int>> table = {
        {QStringLiteral("Play"), 100}, {QStringLiteral("Pause"), 101},
        {QStringLiteral("Stop"), 102}, {QStringLiteral("PlayPause"), 103},
        {QStringLiteral("Next"), 104}, {QStringLiteral("Previous"), 105},
    };
    QList<int> expected;
    for (const auto &[method, command] : table) {
        dbusSend({QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
        expected << command;
    }
    // Comparing whole lists also catches a command that came twice or out of order.
    EXPECT_EQ(m_commands, expected);
}

TEST_F(MprisServiceTest, TheDesktopReadsWhatIsPlaying)
{
    EXPECT_TRUE(property(QStringLiteral("PlaybackStatus")).contains(QStringLiteral("\"Stopped\"")));
    m_service.setNowPlaying(QStringLiteral("第三回 月下"), QStringLiteral("听书样本"), 125.5, 10);
    m_service.setStatus(av::MprisService::Status::Playing);

    const QString metadata = property(QStringLiteral("Metadata"));
    EXPECT_TRUE(metadata.contains(QStringLiteral("第三回 月下"))) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QStringLiteral("听书样本")));
    // MPRIS counts time in microseconds: 125.5 s becomes 125500000, and the position of 10 s below
    // becomes 10000000.
    EXPECT_TRUE(metadata.contains(QStringLiteral("125500000")));
    EXPECT_TRUE(property(QStringLiteral("PlaybackStatus")).contains(QStringLiteral("\"Playing\"")));
    EXPECT_TRUE(property(QStringLiteral("Position")).contains(QStringLiteral("10000000")));

    const QString identity = dbusSend({QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                       QStringLiteral("string:org.mpris.MediaPlayer2"),
                                       QStringLiteral("string:Identity")});
    EXPECT_TRUE(identity.contains(QStringLiteral("Player Under Test")));

    m_service.clearNowPlaying();
    // The read itself must still succeed after clearing, since dbusSend expects exit code 0; only
    // the title has to be gone.
    EXPECT_FALSE(property(QStringLiteral("Metadata")).contains(QStringLiteral("xesam:title")));
}

} // namespace
