#pragma once
// An HTTP server on 127.0.0.1 with a free port, inside the test process. It serves the
// files of one folder under tests/fixtures/sites/ (and what the build made for that site)
// and any handlers a test adds.

#include <QString>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackServer
{
public:
    // site: a folder name under tests/fixtures/sites/ served at "/" (empty: no files).
    explicit LoopbackServer(const QString &site = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Add handlers before start(). A handler runs on the server's threads until stop(): its
    // owner stops the server before anything the handler uses is gone (declare the server after
    // that state, or stop it in the owner's destructor). A test's own pre-routing handler goes
    // through setPreRouting(), which runs it after the request has been counted.
    httplib::Server &server() { return m_server; }
    using PreRouting = std::function<httplib::Server::HandlerResponse(const httplib::Request &,
                                                                      httplib::Response &)>;
    void setPreRouting(PreRouting handler) { m_preRouting = std::move(handler); }
    // Binds a free port and serves on a thread of its own; false when no port could be had.
    // A preferred port is tried first and given up for any free one when it is taken.
    bool start(int preferredPort = 0);
    void stop();

    int port() const { return m_port; }
    QString baseUrl() const;
    QString url(const QString &path) const;
    // Requests seen so far for a path (any method), and in all.
    int hits(const std::string &path) const;
    int totalHits() const { return m_total.load(); }
    // The path and Cookie field of every request since the start or the last forgetCookies(),
    // in the order they arrived.
    std::vector<std::pair<std::string, std::string>> cookies() const;
    void forgetCookies();

    // A page at `path` that sends its first bytes and then never ends while the server runs.
    void addHangingPage(const std::string &path);
    // The hanging page has begun to answer.
    bool hangingPageStarted() const { return m_hangStarted.load(); }

    static QString fixturesDir();
    // Where the build puts the files it makes for the sites (the same layout).
    static QString generatedDir();

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<int> m_total{0};
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    std::vector<std::pair<std::string, std::string>> m_cookies;
    PreRouting m_preRouting;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_hangStarted{false};
};

} // namespace testsupport
