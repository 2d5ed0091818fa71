#include "support/loopback_server.h"

#include <QDir>

#include <chrono>

namespace testsupport {

QString LoopbackServer::fixturesDir()
{
    return QStringLiteral(QUORVEL_FIXTURES_DIR);
}

QString LoopbackServer::generatedDir()
{
    return QStringLiteral(QUORVEL_GENERATED_FIXTURES_DIR);
}

LoopbackServer::LoopbackServer(const QString &site)
{
    // The library's default shares a port with any socket that asks for the same (port
    // reuse): a preferred port must be refused while another server listens on it.
    m_server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (!site.isEmpty()) {
        const QString dir = fixturesDir() + QStringLiteral("/sites/") + site;
        m_server.set_mount_point("/", QDir(dir).absolutePath().toStdString());
        // Files the build makes for the site (video clips) are served beside its own.
        const QString made = generatedDir() + QStringLiteral("/sites/") + site;
        if (QDir(made).exists()) m_server.set_mount_point("/", made.toStdString());
    }
    // Counted before the request is routed: a client may see the reply, and a test ask for
    // the count, before the server's logger would have run.
    m_server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(m_mutex);
            ++m_hits[req.path];
            m_cookies.emplace_back(req.path, req.get_header_value("Cookie"));
        }
        ++m_total;
        return m_preRouting ? m_preRouting(req, res) : httplib::Server::HandlerResponse::Unhandled;
    });
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

bool LoopbackServer::start(int preferredPort)
{
    m_stopping = false;
    m_port =
        preferredPort > 0 && m_server.bind_to_port("127.0.0.1", preferredPort) ? preferredPort : -1;
    if (m_port <= 0) m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) return false;
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() before the listening loop has started would be missed and leave it running.
    for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server.is_running();
}

void LoopbackServer::stop()
{
    m_stopping = true;
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

void LoopbackServer::addHangingPage(const std::string &path)
{
    m_server.Get(path, [this](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink &sink) {
            if (!m_hangStarted.exchange(true)) sink.write("<html><body>", 12);
            for (int i = 0; i < 20 && !m_stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return !m_stopping.load() && sink.is_writable();
        });
    });
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString LoopbackServer::url(const QString &path) const
{
    return baseUrl() + (path.startsWith(u'/') ? path : u'/' + path);
}

int LoopbackServer::hits(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
}

std::vector<std::pair<std::string, std::string>> LoopbackServer::cookies() const
{
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

void LoopbackServer::forgetCookies()
{
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

} // namespace testsupport
