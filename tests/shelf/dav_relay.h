#pragma once
// A relay on 127.0.0.1 in front of a real WebDAV server, for the backups' failure cases: it
// passes every exchange through unchanged, except those a test picks by method and path,
// which it answers itself with a server error, a refusal or a reply cut short. It keeps the
// first line of every request it saw, and tells a test of each as it comes (to change the
// share under the exchange, as another machine would). One exchange a connection: the relay asks
// the server to close after each reply, so that it sees every request's first line. Main thread: it
// works while the test's waits run the event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <utility>

namespace testsupport {

class DavRelay
{
public:
    enum class Fault {
        // "500 Internal Server Error", no body.
        ServerError,
        // "200 OK" announcing more bytes than come before the connection closes.
        CutShort,
        // Refusals, no body: "401 Unauthorized", "403 Forbidden", "409 Conflict", and the
        // "412 Precondition Failed" of a write that asked for a file not there yet.
        Unauthorized,
        Forbidden,
        Conflict,
        PreconditionFailed
    };

    DavRelay(QString upstreamHost, quint16 upstreamPort)
        : m_host(std::move(upstreamHost)), m_port(upstreamPort)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }

    // Requests of the method whose path ends with the suffix get the fault.
    void setFault(const QByteArray &method, const QByteArray &pathSuffix, Fault fault)
    {
        m_faults[{method, pathSuffix}] = fault;
    }
    void clearFaults() { m_faults.clear(); }
    // Called with "METHOD /path" of each request once its head has come, before it is
    // answered or passed on.
    void setOnRequest(std::function<void(const QByteArray &)> onRequest)
    {
        m_onRequest = std::move(onRequest);
    }

    // "METHOD /path" of every request seen, in order.
    const QList<QByteArray> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Requests seen that write: PUT, MOVE, MKCOL, DELETE.
    int writes() const
    {
        int n = 0;
        for (const QByteArray &r : m_requests) {
            for (const char *m : {"PUT ", "MOVE ", "MKCOL ", "DELETE "})
                n += r.startsWith(m) ? 1 : 0;
        }
        return n;
    }

private:
    void serve(QTcpSocket *client)
    {
        auto *head = new QByteArray;
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, head] {
            delete head;
            client->deleteLater();
        });
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            head->append(client->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
            const QByteArray rest = head->mid(end + 4);
            QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            const QByteArray method = first.value(0), path = first.value(1);
            const QByteArray request = method + ' ' + path;
            m_requests << request;
            if (m_onRequest) m_onRequest(request);
            for (const auto &[key, fault] : m_faults) {
                if (key.first == method && path.endsWith(key.second)) {
                    answer(client, fault);
                    return;
                }
            }
            // The same request, asking the server to close once it has answered.
            QByteArray out = lines.takeFirst().trimmed() + "\r\n";
            for (const QByteArray &line : lines) {
                if (!line.trimmed().toLower().startsWith("connection:"))
                    out += line.trimmed() + "\r\n";
            }
            out += "Connection: close\r\n\r\n" + rest;
            pipe(client, out);
        });
    }

    static void answer(QTcpSocket *client, Fault fault)
    {
        const auto empty = [client](const char *status) {
            client->write(QByteArray("HTTP/1.1 ") + status +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
        switch (fault) {
        case Fault::ServerError:
            empty("500 Internal Server Error");
            break;
        case Fault::CutShort:
            client->write("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\nConnection: close\r\n\r\n" +
                          QByteArray(100, '['));
            break;
        case Fault::Unauthorized:
            empty("401 Unauthorized");
            break;
        case Fault::Forbidden:
            empty("403 Forbidden");
            break;
        case Fault::Conflict:
            empty("409 Conflict");
            break;
        case Fault::PreconditionFailed:
            empty("412 Precondition Failed");
            break;
        }
        client->disconnectFromHost();
    }

    void pipe(QTcpSocket *client, const QByteArray &request)
    {
        auto *server = new QTcpSocket(client);
        QPointer<QTcpSocket> to(client);
        QObject::connect(server, &QTcpSocket::connected, server,
                         [server, request] { server->write(request); });
        QObject::connect(client, &QTcpSocket::readyRead, server,
                         [server, client] { server->write(client->readAll()); });
        QObject::connect(server, &QTcpSocket::readyRead, client,
                         [server, client] { client->write(server->readAll()); });
        // The server closed (or could not be reached): what it sent goes on, then the client's
        // connection closes too.
        auto finish = [server, to] {
            if (!to) return;
            to->write(server->readAll());
            to->disconnectFromHost();
        };
        QObject::connect(server, &QTcpSocket::disconnected, client, finish);
        QObject::connect(server, &QTcpSocket::errorOccurred, client, finish);
        server->connectToHost(m_host, m_port);
    }

    QTcpServer m_server;
    QString m_host;
    quint16 m_port;
    std::map<std::pair<QByteArray, QByteArray>, Fault> m_faults;
    QList<QByteArray> m_requests;
    std::function<void(const QByteArray &)> m_onRequest;
};

} // namespace testsupport
