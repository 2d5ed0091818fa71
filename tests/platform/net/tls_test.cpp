/*
 * Runs a real HTTPS exchange over loopback: a server with a freshly made self-signed certificate
 * is asked twice by one client, first with the default certificate check and then with any
 * certificate accepted. The server needs the openssl command, and the test confirms that it is
 * running before it asks for its address.
 */
#include "fetch.h"

#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// An https server on 127.0.0.1 with a key and certificate made for this run.
class SelfSignedServer
{
public:
    // A failed openssl run or bind leaves m_thread unstarted, and that is what running() reports.
    explicit SelfSignedServer(const QString &dir)
    {
        const QString key = dir + "/key.pem";
        const QString cert = dir + "/cert.pem";
        const int rc =
            QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                                          "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        if (rc != 0) return;
        m_server = std::make_unique<httplib::SSLServer>(cert.toUtf8().constData(),
                                                        key.toUtf8().constData());
        m_server->Get("/", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("secure", "text/plain");
        });
        // Binding before the thread starts means m_port is already set when url() is called.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port > 0) m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }
    ~SelfSignedServer()
    {
        // stop() makes the listening call return so that join() can finish; destroying a
        // std::thread that is still joinable would terminate the process.
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }
    bool running() const { return m_thread.joinable(); }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(m_port); }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    int m_port = -1;
    std::thread m_thread;
};

} // namespace

TEST(HttpClientTls, ASelfSignedCertificateIsAcceptedOnlyWhenAskedFor)
{
    QTemporaryDir dir;
    SelfSignedServer server(dir.path());
    ASSERT_TRUE(server.running());
    net::CookieJar jar;
    net::HttpClient client(jar);

    net::Request strict = nettest::get(server.url());
    const net::Response refused = nettest::fetch(client, strict).response;
    EXPECT_EQ(refused.error, "此服务器的证书无效。");
    EXPECT_TRUE(refused.body.isEmpty());

    // Copied from the strict request, so the TLS mode is the only difference between the two
    // fetches.
    net::Request lenient = strict;
    lenient.tls = net::TlsMode::AcceptAny;
    const net::Response taken = nettest::fetch(client, lenient).response;
    ASSERT_TRUE(taken.ok()) << taken.error.toStdString();
    EXPECT_EQ(taken.body, "secure");
}
