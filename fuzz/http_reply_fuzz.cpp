// Replies as a site, or anything between it and the app, may send them, byte for byte, through
// the real client: status lines, header fields in any bytes, Set-Cookie fields into the jar,
// content encodings, bodies cut short, and redirects. The input holds the replies in the order
// the hops are answered, separated by "\xff\x00" (the last one answers every later hop); its
// first byte picks the method and the cookie handling. Every address a Location may name
// goes to this target's loopback server, which the client takes for its proxy. A request ends
// with a reply or an error, never a hang.
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class RawServer
{
public:
    RawServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            std::abort();
        m_port = ntohs(addr.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return m_port; }

    void answerWith(std::vector<QByteArray> replies)
    {
        std::lock_guard lock(m_mutex);
        m_replies = std::move(replies);
        m_next = 0;
    }

private:
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0) continue;
            timeval wait{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            readRequest(fd);
            QByteArray reply;
            {
                std::lock_guard lock(m_mutex);
                if (!m_replies.empty()) reply = m_replies[std::min(m_next++, m_replies.size() - 1)];
            }
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t n =
                    ::send(fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    // The request head and, for a POST, the few bytes of its body.
    static void readRequest(int fd)
    {
        QByteArray head;
        char buffer[4096];
        while (!head.contains("\r\n\r\n") && head.size() < (1 << 16)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, n);
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<QByteArray> m_replies;
    size_t m_next = 0;
};

RawServer &server()
{
    static RawServer *s = [] {
        auto *made = new RawServer;
        const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(made->port());
        for (const char *name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            ::setenv(name, proxy.constData(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        return made;
    }();
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    RawServer &site = server();
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    std::vector<QByteArray> replies;
    for (qsizetype from = 0;;) {
        const qsizetype at = input.indexOf(QByteArray("\xff\x00", 2), from);
        replies.push_back(input.mid(from, at < 0 ? -1 : at - from));
        if (at < 0) break;
        from = at + 2;
    }
    site.answerWith(std::move(replies));

    // A client and a jar of the input's own: one kept for the run would carry state from one
    // input to the next, which libFuzzer takes for a leak and searches the whole heap for.
    net::CookieJar jar;
    std::promise<net::Response> done;
    {
        net::HttpClient client(jar);
        net::Request request;
        request.url = (data[0] & 4) ? QStringLiteral("https://site.test/start")
                                    : QStringLiteral("http://site.test/start");
        if (data[0] & 1) {
            request.method = net::Method::Post;
            request.body = "a=1";
            request.headers.set(QStringLiteral("Content-Type"),
                                QStringLiteral("application/x-www-form-urlencoded"));
        }
        request.headers.set(QStringLiteral("Cookie"), QStringLiteral("mine=1"));
        request.forbidCookie = data[0] & 2;
        // The server speaks no TLS, so no handshake gets as far as a certificate; checking one
        // cost each https input a reading of the whole store of trusted certificates.
        request.tls = net::TlsMode::AcceptAny;
        request.timeout = 2;
        request.deadline = 5;
        // The client's own tests hold the limit at its real value; here a gzip bomb meets it
        // after 64 KiB rather than after 32 MiB, which took a third of a second an input.
        request.maxBodyBytes = qsizetype(64) << 10;
        client.send(request, [&done](const net::Response &r) { done.set_value(r); });
        std::future<net::Response> reply = done.get_future();
        if (reply.wait_for(std::chrono::seconds(8)) != std::future_status::ready) __builtin_trap();
        const net::Response r = reply.get();
        // What a reply set must not leak into what the app sends next.
        for (const QString &url : {r.url(), QStringLiteral("http://site.test/")}) {
            const QString header = jar.cookieHeader(request.partition, url);
            if (header.contains(u'\r') || header.contains(u'\n')) __builtin_trap();
        }
        (void)r.headers.toDict();
    }
    return 0;
}
