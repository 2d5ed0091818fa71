#pragma once
// Plain-socket HTTP for the stream proxy's tests: a loopback site whose handlers write their
// replies byte by byte as they like (ignoring Range, lying about lengths, stalling), and a
// player that reads a reply without keeping it, checking each byte against the stream it
// should be.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rawhttp {

// Byte `i` of test stream `seed`: every byte says where it lies.
inline char streamByte(qint64 i, int seed = 0)
{
    return char((i * 7 + i / 251 + seed) & 0xff);
}

// Writes bytes [from, from + n) of stream `seed` to a socket; false once the reader is gone.
// sent, when given, counts the bytes the socket took.
inline bool sendStream(int fd, qint64 from, qint64 n, int seed = 0,
                       std::atomic<qint64> *sent = nullptr)
{
    std::vector<char> piece(64 * 1024);
    while (n > 0) {
        const qint64 k = std::min<qint64>(n, qint64(piece.size()));
        for (qint64 i = 0; i < k; ++i)
            piece[size_t(i)] = streamByte(from + i, seed);
        for (qint64 done = 0; done < k;) {
            const ssize_t w = ::send(fd, piece.data() + done, size_t(k - done), MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += w;
            if (sent) *sent += w;
        }
        from += k;
        n -= k;
    }
    return true;
}

inline bool sendText(int fd, const std::string &text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// "bytes=a-b" of a request: a and b (-1 when absent or not given).
struct Range
{
    qint64 from = -1;
    qint64 to = -1;
};

// The head of a 206 reply of bytes [from, to] of a stream of `total` bytes.
inline std::string rangeHead(qint64 from, qint64 to, qint64 total, bool withLength = true)
{
    std::string head = "HTTP/1.1 206 Partial Content\r\nContent-Type: audio/x-test\r\n"
                       "Content-Range: bytes " +
                       std::to_string(from) + "-" + std::to_string(to) + "/" +
                       std::to_string(total) + "\r\n";
    if (withLength) head += "Content-Length: " + std::to_string(to - from + 1) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

// The head of a 200 reply (length -1: none given).
inline std::string wholeHead(qint64 length)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-test\r\n";
    if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

// Answers a request for stream `seed` of `length` bytes as an honest server does.
inline void serveRange(int fd, Range range, qint64 length, int seed = 0)
{
    if (range.from >= length) {
        sendText(fd, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                         std::to_string(length) +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (range.from < 0) {
        sendText(fd, wholeHead(length));
        sendStream(fd, 0, length, seed);
        return;
    }
    const qint64 to = range.to < 0 ? length - 1 : std::min(range.to, length - 1);
    sendText(fd, rangeHead(range.from, to, length));
    sendStream(fd, range.from, to - range.from + 1, seed);
}

// Blocks until done() holds or a minute has passed.
inline bool waitFor(const std::function<bool()> &done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A site on 127.0.0.1 that hands each request (its path and Range) and its socket to the
// handler, one thread per connection; the connection closes when the handler returns.
class Site
{
public:
    using Handler = std::function<void(const std::string &path, Range range, int fd)>;

    explicit Site(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
            ::listen(m_listen, 64) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~Site()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_acceptor.joinable()) m_acceptor.join();
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        // No thread is added once the acceptor has ended.
        for (std::thread &t : m_threads)
            t.join();
    }

    int port() const { return m_port; }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }
    int requests() const { return m_requests.load(); }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_open.push_back(fd);
            m_threads.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 &&
               ::recv(fd, &c, 1, 0) == 1)
            head += c;
        const size_t sp1 = head.find(' ');
        const size_t sp2 = head.find(' ', sp1 + 1);
        Range range;
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t r = lower.find("\r\nrange: bytes=");
        if (r != std::string::npos) {
            const size_t at = r + 15;
            const size_t dash = head.find('-', at);
            const size_t end = head.find("\r\n", at);
            if (dash != std::string::npos && dash > at) range.from = std::stoll(head.substr(at));
            if (dash != std::string::npos && dash + 1 < end)
                range.to = std::stoll(head.substr(dash + 1));
        }
        if (sp1 != std::string::npos && sp2 != std::string::npos) {
            ++m_requests;
            m_handler(head.substr(sp1 + 1, sp2 - sp1 - 1), range, fd);
        }
        std::lock_guard lock(m_mutex);
        m_open.erase(std::find(m_open.begin(), m_open.end(), fd));
        ::close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_threads;
};

// What a player read of one reply.
struct Reply
{
    int status = 0;
    std::map<std::string, std::string> fields; // names in lower case
    qint64 bodyBytes = 0;
    // Every body byte was the stream's byte at its place.
    bool bodyMatches = true;
    // The connection ended without the bytes its head promised.
    bool cut = false;
    bool timedOut = false;

    std::string field(const std::string &name) const
    {
        const auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// GETs `url` (an address on 127.0.0.1) as a player does and reads the reply without keeping
// its body: each byte is checked against stream `seed` from where the reply says it starts.
// beforeBody runs once the head is in; onBody after each piece with the body bytes so far.
// receiveBuffer: the socket's receive buffer, fixed before it connects (0: the system's, which
// grows as the reply is read). A read that waits 30 s gives up (timedOut).
inline Reply play(const QString &url, const std::string &range = {}, int seed = 0,
                  const std::function<void(const Reply &)> &beforeBody = {},
                  const std::function<void(qint64)> &onBody = {}, int receiveBuffer = 0)
{
    Reply reply;
    const QString rest = url.mid(url.indexOf(QStringLiteral("://")) + 3);
    const int slash = int(rest.indexOf(QLatin1Char('/')));
    const int port = rest.left(slash).section(QLatin1Char(':'), 1).toInt();
    const std::string target = rest.mid(slash).toStdString();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return reply;
    }
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!range.empty()) request += "Range: " + range + "\r\n";
    sendText(fd, request + "\r\n");

    std::string head;
    std::vector<char> buffer(256 * 1024);
    std::string early; // body bytes that came with the head
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            reply.timedOut = n < 0;
            ::close(fd);
            return reply;
        }
        head.append(buffer.data(), size_t(n));
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        early = head.substr(end + 4);
        head.resize(end + 2);
        break;
    }
    reply.status = std::atoi(head.c_str() + head.find(' ') + 1);
    for (size_t at = head.find("\r\n") + 2; at < head.size();) {
        const size_t eol = head.find("\r\n", at);
        const std::string line = head.substr(at, eol - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            reply.fields[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = eol + 2;
    }
    qint64 first = 0;
    const std::string contentRange = reply.field("content-range");
    if (contentRange.rfind("bytes ", 0) == 0) first = std::stoll(contentRange.substr(6));
    const std::string length = reply.field("content-length");
    const qint64 promised = length.empty() ? -1 : std::stoll(length);
    if (beforeBody) beforeBody(reply);
    const auto take = [&](const char *data, qint64 n) {
        for (qint64 i = 0; i < n && reply.bodyMatches; ++i)
            reply.bodyMatches = data[i] == streamByte(first + reply.bodyBytes + i, seed);
        reply.bodyBytes += n;
        if (onBody) onBody(reply.bodyBytes);
    };
    if (!early.empty()) take(early.data(), qint64(early.size()));
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) reply.timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
        if (n <= 0) break;
        take(buffer.data(), n);
    }
    ::close(fd);
    reply.cut = promised >= 0 ? reply.bodyBytes != promised : reply.timedOut;
    return reply;
}

} // namespace rawhttp
