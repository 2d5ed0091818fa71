#pragma once
// A loopback HTTP server listening on several ports of 127.0.0.1 at once, on one thread of its
// own, that answers every GET with "ok" over kept-alive connections and counts the requests
// it holds unanswered: per port and in all, with the most seen at once. Each port stands for
// a host of its own to the client.
//
// Held rounds: with holdFor > 0 the server answers nothing until holdFor requests wait and
// then none more has come for a fifth of a second, so that any the client sends beyond that
// are seen before the round is answered; a smaller round (the last) is answered once no
// request has come for two seconds. With holdFor 0 every request is answered as it comes.

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace nettest {

class CountingServer
{
public:
    CountingServer(int ports, int holdFor);
    ~CountingServer();
    CountingServer(const CountingServer &) = delete;
    CountingServer &operator=(const CountingServer &) = delete;

    // False when a port could not be had.
    bool listening() const { return m_listening; }
    QString url(int port, const QString &path) const;
    int ports() const { return int(m_ports.size()); }
    // The most requests waiting for their answer at once, on one port and on all together.
    int mostAtOnce(int port) const;
    int mostAtOnce() const;
    int answered() const { return m_answered.load(); }

private:
    struct Connection;
    void run();
    void acceptOn(int port);
    // Reads what came; false when the peer closed or failed.
    bool readFrom(Connection &c);
    void answer(Connection &c);
    bool flush(Connection &c);

    const int m_holdFor;
    bool m_listening = true;
    std::vector<int> m_listeners;
    std::vector<int> m_ports;
    int m_stopFd = -1;
    std::vector<Connection> m_connections;
    // Held per port and in all, and the most of each seen.
    std::vector<int> m_held;
    int m_heldTotal = 0;
    mutable std::mutex m_mutex;
    std::vector<int> m_mostHeld;
    int m_mostHeldTotal = 0;
    std::atomic<int> m_answered = 0;
    std::thread m_thread;
};

} // namespace nettest
