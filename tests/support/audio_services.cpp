/*
 * Runs pulseaudio and dbus-daemon as child processes and builds WAV data in memory. Both starters
 * follow one path: return at once if the daemon is running, find the program, make a temporary
 * folder, start the process, wait for a sign that it is ready, and only then set the environment
 * variable that points clients to it. The handles live in function-local statics, so the daemons
 * last until the process exits.
 */
#include "support/audio_services.h"

#include "support/event_loop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>

#include <sys/prctl.h>

namespace testsupport {
namespace {

// A program this process started and ends (by its own handle) when the process exits.
struct Started
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> process;
    // Asks first, then kills after 3 seconds; the last wait collects a killed process and returns
    // at once for one already finished. The members go after this body, so the folder with the
    // socket is removed once the daemon has stopped.
    ~Started()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) process->kill();
            process->waitForFinished(3000);
        }
    }
};

// A daemon for the tests: it ends with this process however this process ends (a crash or
// a kill skips the handles' destructors), and it never holds this process's output, which
// the test runner reads to its end before it reports the test.
std::unique_ptr<QProcess> daemonProcess()
{
    auto process = std::make_unique<QProcess>();
    // Runs in the child before the program is loaded, and the setting survives that load. Linux
    // ties the signal to the thread that started the child, so start daemons from a thread that
    // lives as long as the process.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Only the error stream is dropped here; standard output stays a pipe to the handle, which
    // startSessionBus reads.
    process->setStandardErrorFile(QProcess::nullDevice());
    return process;
}

Started &pulse()
{
    static Started s;
    return s;
}

Started &bus()
{
    static Started s;
    return s;
}

} // namespace

bool startNullAudioSink(QString *why)
{
    Started &s = pulse();
    if (s.process && s.process->state() == QProcess::Running) return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        *why = QStringLiteral("no pulseaudio program (scripts/install-deps.sh installs it)");
        return false;
    }
    // Replacing the folder of an earlier daemon that has ended also deletes that folder.
    s.dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-pulse-XXXXXX"));
    const QString socket = s.dir->filePath(QStringLiteral("native"));
    s.process = daemonProcess();
    // PulseAudio keeps its runtime files and settings under these two folders; pointing both at
    // the temporary one keeps it apart from the user's own server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s.dir->path());
    env.insert(QStringLiteral("HOME"), s.dir->path());
    s.process->setProcessEnvironment(env);
    // -n skips the default script, so just the two modules named here load. Staying in the
    // foreground keeps the daemon a direct child that the handle can end, and the idle time of -1
    // keeps it running with no client connected.
    s.process->start(
        program,
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--log-level=error"),
         QStringLiteral("--load=module-null-sink sink_name=quorvel_null"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!s.process->waitForStarted(5000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + s.process->errorString();
        return false;
    }
    // Also stops waiting when the daemon dies, so a failed start need not use up the 10 seconds;
    // the second check of the socket tells the two outcomes apart.
    if (!waitUntil(
            [&] { return QFileInfo::exists(socket) || s.process->state() != QProcess::Running; },
            10000) ||
        !QFileInfo::exists(socket)) {
        *why = QStringLiteral("pulseaudio opened no socket");
        return false;
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
}

bool startSessionBus(QString *why)
{
    Started &s = bus();
    if (s.process && s.process->state() == QProcess::Running) return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *why = QStringLiteral("no dbus-daemon program (scripts/install-deps.sh installs it)");
        return false;
    }
    s.dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-bus-XXXXXX"));
    s.process = daemonProcess();
    const QString address = QStringLiteral("unix:path=") + s.dir->filePath(QStringLiteral("bus"));
    // The address printed on descriptor 1 doubles as the sign that the bus is ready.
    s.process->start(program,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address,
                      QStringLiteral("--print-address=1")});
    if (!s.process->waitForStarted(5000)) {
        *why = QStringLiteral("dbus-daemon did not start: ") + s.process->errorString();
        return false;
    }
    // Output can arrive in pieces, so it is gathered until the newline that ends the address.
    QByteArray printed;
    if (!waitUntil(
            [&] {
                printed += s.process->readAllStandardOutput();
                return printed.contains('\n') || s.process->state() != QProcess::Running;
            },
            10000) ||
        !printed.contains('\n')) {
        *why = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", printed.trimmed());
    // GLib's own session-bus connections (GSettings over dconf, which the media player's
    // network source reaches) end the process when their bus goes away, and this bus goes
    // when the process exits: keep GSettings in memory so nothing of GLib joins it.
    qputenv("GSETTINGS_BACKEND", "memory");
    return true;
}

QByteArray makeWav(double seconds, int sampleRate)
{
    // Rounds down: 0.5 seconds at 8000 gives 4000 samples, or 8000 bytes. Less than one sample
    // gives a header with no data.
    const int samples = int(seconds * sampleRate);
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // A 440 Hz sine with a peak of 1000 out of 32767. At 8000 samples a second, sample 1 is
        // 338, or 0x0152, stored low byte first as 52 01.
        const auto v = qint16(1000 * std::sin(2 * M_PI * 440.0 * i / sampleRate));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        b[0] = char(v & 0xff);
        b[1] = char(v >> 8);
        return b;
    };
    // The RIFF size leaves out its own first 8 bytes, hence 36 plus the data. One second at 8000
    // has 16000 data bytes, a RIFF size of 16036 and a file of 16044 bytes.
    QByteArray wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                     le32(sampleRate) + le32(sampleRate * 2) + le16(2) + le16(16) + "data" +
                     le32(data.size());
    return wav + data;
}

} // namespace testsupport
