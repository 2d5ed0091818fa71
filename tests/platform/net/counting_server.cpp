/*
 * Runs a poll loop on one thread that accepts connections on several loopback ports, counts
 * request heads as they come in and queues the same short answer for each once the round rule
 * allows it. The constructor opens the listeners before it starts the thread; the destructor wakes
 * the loop through an eventfd and joins it before closing the descriptors. Connections and current
 * counts belong to the loop's thread, so just the peaks take the mutex, and the answered total is
 * atomic.
 */
#include "counting_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;
// A full round is answered once no request has come for this long; a smaller one after
// kLastRound.
constexpr auto kQuiet = std::chrono::milliseconds(200);
constexpr auto kLastRound = std::chrono::seconds(2);
const std::string kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";

} // namespace

struct CountingServer::Connection
{
    int fd = -1;
    int port = 0;
    std::string in;
    std::string out;
    // Requests read and not yet answered.
    int held = 0;
};

CountingServer::CountingServer(int ports, int holdFor)
    : m_holdFor(holdFor), m_held(size_t(ports)), m_mostHeld(size_t(ports))
{
    for (int i = 0; i < ports && m_listening; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        auto *any = reinterpret_cast<sockaddr *>(&addr);
        // The port in addr is 0, so the kernel picks a free one and getsockname writes its number
        // back for url(). A failure here ends the loop with m_listening false.
        m_listening = fd >= 0 && ::bind(fd, any, length) == 0 && ::listen(fd, SOMAXCONN) == 0 &&
                      ::getsockname(fd, any, &length) == 0;
        if (fd >= 0) m_listeners.push_back(fd);
        m_ports.push_back(ntohs(addr.sin_port));
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since run() reads the listeners and the stop descriptor without a lock.
    m_thread = std::thread([this] { run(); });
}

CountingServer::~CountingServer()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    for (const Connection &c : m_connections)
        ::close(c.fd);
    for (int fd : m_listeners)
        ::close(fd);
    ::close(m_stopFd);
}

QString CountingServer::url(int port, const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_ports.at(size_t(port))).arg(path);
}

int CountingServer::mostAtOnce(int port) const
{
    std::lock_guard lock(m_mutex);
    return m_mostHeld.at(size_t(port));
}

int CountingServer::mostAtOnce() const
{
    std::lock_guard lock(m_mutex);
    return m_mostHeldTotal;
}

void CountingServer::run()
{
    auto lastArrival = Clock::now();
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        // Slot 0 is the stop descriptor, then come the listeners, then the connections in the
        // order of m_connections; the index sums below rely on this.
        polled.push_back({m_stopFd, POLLIN, 0});
        for (int fd : m_listeners)
            polled.push_back({fd, POLLIN, 0});
        for (const Connection &c : m_connections)
            polled.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        ::poll(polled.data(), polled.size(), m_heldTotal > 0 ? 50 : -1);
        if (polled[0].revents) return;
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            if (polled[1 + i].revents & POLLIN) acceptOn(int(i));
        }
        const int heldBefore = m_heldTotal;
        // Connections accepted just now come after the ones polled; going backwards keeps the
        // indices of those still to visit.
        const size_t first = 1 + m_listeners.size();
        for (size_t i = polled.size() - first; i-- > 0;) {
            Connection &c = m_connections[i];
            const short events = polled[first + i].revents;
            bool alive = true;
            if (events & (POLLIN | POLLHUP | POLLERR)) alive = readFrom(c);
            if (alive && (events & POLLOUT)) alive = flush(c);
            if (alive) continue;
            // Requests that go with their connection leave the current counts, or later rounds
            // would look fuller than they are. The peaks stay as they were.
            m_held[size_t(c.port)] -= c.held;
            m_heldTotal -= c.held;
            ::close(c.fd);
            m_connections.erase(m_connections.begin() + std::ptrdiff_t(i));
        }
        const auto now = Clock::now();
        if (m_heldTotal > heldBefore) lastArrival = now;
        if (m_heldTotal == 0) continue;
        // A quiet spell brings no socket event, so poll wakes every 50 ms while requests are held.
        // With m_holdFor 12, twelve held are answered on the first wake at least 200 ms after the
        // last arrival, but five only after two seconds.
        const bool full = m_heldTotal >= m_holdFor && now - lastArrival >= kQuiet;
        if (full || now - lastArrival >= kLastRound) {
            for (Connection &c : m_connections)
                answer(c);
        }
    }
}

void CountingServer::acceptOn(int port)
{
    for (;;) {
        const int fd =
            ::accept4(m_listeners[size_t(port)], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        m_connections.push_back({fd, port, {}, {}, 0});
    }
}

bool CountingServer::readFrom(Connection &c)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
        c.in.append(buffer, size_t(n));
    }
    // Each request is a GET: its head ends it.
    for (size_t end; (end = c.in.find("\r\n\r\n")) != std::string::npos;) {
        // One read may bring several heads or just part of one: each complete head is cut off and
        // counted, and the remainder stays in c.in for the next read.
        c.in.erase(0, end + 4);
        ++c.held;
        ++m_held[size_t(c.port)];
        ++m_heldTotal;
        std::lock_guard lock(m_mutex);
        m_mostHeld[size_t(c.port)] = std::max(m_mostHeld[size_t(c.port)], m_held[size_t(c.port)]);
        m_mostHeldTotal = std::max(m_mostHeldTotal, m_heldTotal);
    }
    if (m_holdFor == 0) answer(c);
    return true;
}

void CountingServer::answer(Connection &c)
{
    for (; c.held > 0; --c.held) {
        c.out += kAnswer;
        --m_held[size_t(c.port)];
        --m_heldTotal;
        ++m_answered;
    }
    // A failed write shows on the next poll as the connection's end.
    flush(c);
}

bool CountingServer::flush(Connection &c)
{
    while (!c.out.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer an error instead of a SIGPIPE that would end
        // the test process. A full socket buffer still counts as alive: what is left in c.out
        // makes run() ask for POLLOUT.
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        c.out.erase(0, size_t(n));
    }
    return true;
}

} // namespace nettest
