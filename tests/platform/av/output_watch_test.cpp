// The sound output in use going away (a headset pulled) is told; other outputs coming and
// going are not. The outputs are PulseAudio null sinks that the test adds and removes.

#include "av_fixture.h"

#include "platform/av/output_watch.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>

using testsupport::waitUntil;

namespace {

class OutputWatchTest : public AvFixture
{
protected:
    // Runs pactl against the test's server; its output.
    static QString pactl(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        EXPECT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static QString addSink(const QString &name)
    {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=") + name});
    }
    static bool listed(const QByteArray &id)
    {
        for (const QAudioDevice &device : QMediaDevices::audioOutputs())
            if (device.id() == id) return true;
        return false;
    }
};

TEST_F(OutputWatchTest, OnlyTheOutputInUseGoingAwayIsTold)
{
    const QString headset = addSink(QStringLiteral("quorvel_headset"));
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("quorvel_headset")});
    ASSERT_TRUE(waitUntil(
        [] { return QMediaDevices::defaultAudioOutput().id() == QByteArray("quorvel_headset"); }));
    av::OutputWatch watch;
    int gone = 0;
    QObject::connect(&watch, &av::OutputWatch::outputGone, [&] { ++gone; });

    // Another output comes and goes: nothing to tell.
    const QString other = addSink(QStringLiteral("quorvel_other"));
    ASSERT_TRUE(waitUntil([] { return listed("quorvel_other"); }));
    pactl({QStringLiteral("unload-module"), other});
    ASSERT_TRUE(waitUntil([] { return !listed("quorvel_other"); }));
    EXPECT_EQ(gone, 0);

    // The headset is pulled.
    pactl({QStringLiteral("unload-module"), headset});
    EXPECT_TRUE(waitUntil([&] { return gone == 1; }));
    EXPECT_EQ(gone, 1);
}

} // namespace
