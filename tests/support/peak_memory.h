#pragma once
// The process's resident memory as the kernel counts it, for tests of memory bounds: the peak
// (VmHWM) is reset to the memory in use now through /proc/self/clear_refs, so what a case
// measures is its own rise, not what the process held before it.

#include <QFile>
#include <QList>

#include <chrono>
#include <cstring>

namespace testsupport {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; -1 when it cannot be read.
inline double memoryMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toDouble() /
                   1024;
    return -1;
}

// How far the process's resident memory rose above where it stood when the watch began, and
// the seconds since then.
class PeakWatch
{
public:
    PeakWatch()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        m_reset = refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
        m_base = memoryMiB("VmRSS:");
    }
    bool canMeasure() const { return m_reset && m_base > 0; }
    double growthMiB() const { return memoryMiB("VmHWM:") - m_base; }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    bool m_reset = false;
    double m_base = 0;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace testsupport
