#pragma once
// Whether anybody opens a fifo for reading: a writer waits in its open until a reader comes,
// however briefly the reader keeps it open (a check that a fifo is refused by its status and
// never opened). The watch is made once its writer waits in that open; it ends by
// interrupting that open with a signal, so its own end is never taken for a reader.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class FifoWatch
{
public:
    explicit FifoWatch(const QString &path) : m_path(QFile::encodeName(path))
    {
        // The open is interrupted, not restarted.
        static const bool installed = [] {
            struct sigaction action = {};
            action.sa_handler = [](int) {};
            sigemptyset(&action.sa_mask);
            return ::sigaction(kSignal, &action, nullptr) == 0;
        }();
        (void)installed;
        m_writer = std::thread([this] {
            m_tid = ::gettid();
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
            m_opened = fd >= 0;
            if (fd >= 0) ::close(fd);
            m_returned = true;
        });
        // A reader that came before the writer waits would go unseen.
        QElapsedTimer waited;
        waited.start();
        while (!waiting() && !m_returned && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whether anybody opened it for reading so far; the watch ends.
    bool opened()
    {
        if (m_writer.joinable()) {
            while (!m_returned) {
                ::pthread_kill(m_writer.native_handle(), kSignal);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_writer.join();
        }
        return m_opened;
    }
    ~FifoWatch() { opened(); }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

private:
    static inline const int kSignal = SIGRTMIN + 3;

    // Whether the writer is in its open (the thread's system call is openat).
    bool waiting() const
    {
        const pid_t tid = m_tid;
        if (tid == 0) return false;
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
        return call.open(QIODevice::ReadOnly) &&
               call.readLine().startsWith(QByteArray::number(SYS_openat) + ' ');
    }

    QByteArray m_path;
    std::thread m_writer;
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_returned{false};
};

} // namespace testsupport
