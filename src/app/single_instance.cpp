#include "app/single_instance.h"

#include "platform/foundation/paths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 3000;
// How long a start waits for the running instance to take its arguments, and for an instance
// that holds the lock to listen or end.
constexpr int kAnswerMs = 60000;
// The pause between two tries while the instance comes up or ends.
constexpr int kRetryMs = 20;
// The running instance's answer once it has taken the arguments.
constexpr char kTaken = 1;
// An argument list larger than this is not from a start of ours.
constexpr qint64 kMaxMessage = 1 << 20;

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0) ::close(m_lock);
}

QString SingleInstance::serverName()
{
    const QByteArray home = fnd::paths::root(fnd::paths::Library).toUtf8();
    const QByteArray user = qgetenv("USER");
    return QStringLiteral("quorvel-") +
           QString::fromLatin1(
               QCryptographicHash::hash(user + '\0' + home, QCryptographicHash::Sha1)
                   .toHex()
                   .left(16));
}

QString SingleInstance::lockPath()
{
    return fnd::paths::file(fnd::paths::Library, QStringLiteral("instance.lock"));
}

bool SingleInstance::isLink(const QString &argument)
{
    return argument.contains(QLatin1String("://")) &&
           !argument.startsWith(QLatin1String("file://"));
}

QStringList SingleInstance::wholeArguments(const QStringList &arguments)
{
    QStringList whole;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || isLink(argument)) {
            whole << argument;
            continue;
        }
        const QString path =
            argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
        // Against this process's own folder.
        whole << QFileInfo(path).absoluteFilePath();
    }
    return whole;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kWaitMs)) return HandOver::NobodyListens;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    QByteArray framed;
    QDataStream(&framed, QIODevice::WriteOnly) << qint64(message.size());
    framed += message;
    socket.write(framed);
    QDeadlineTimer deadline(kAnswerMs);
    while (socket.bytesAvailable() < 1) {
        if (socket.state() != QLocalSocket::ConnectedState) {
            // Closed unanswered: by an instance that has ended (nobody listens any more), or
            // refused by one that still runs.
            QLocalSocket probe;
            probe.connectToServer(serverName());
            return probe.waitForConnected(kWaitMs) ? HandOver::NoAnswer : HandOver::NobodyListens;
        }
        if (deadline.hasExpired()) return HandOver::NoAnswer;
        // A write not flushed yet is flushed by the wait.
        socket.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == kTaken ? HandOver::Taken : HandOver::NoAnswer;
}

SingleInstance::Start SingleInstance::start(const QStringList &arguments)
{
    QDeadlineTimer deadline(kAnswerMs);
    for (;;) {
        if (m_lock < 0) {
            // Never removed: a start that opened the file before a removal would lock another
            // file than the next start.
            m_lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                            0600);
            if (m_lock < 0) return Start::NoLock;
        }
        // The kernel lets go of the lock when its holder ends, however it ends.
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) return Start::Run;
        if (errno != EWOULDBLOCK && errno != EINTR) return Start::NoLock;
        switch (handOver(arguments)) {
        case HandOver::Taken:
            return Start::HandedOver;
        case HandOver::NoAnswer:
            return Start::NotTaken;
        case HandOver::NobodyListens:
            // The instance is coming up and listens soon, or it has ended and its lock is
            // free by the next try.
            break;
        }
        if (deadline.hasExpired()) return Start::NotTaken;
        QThread::msleep(kRetryMs);
    }
}

bool SingleInstance::listen(std::function<void(const QStringList &)> handler)
{
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // A name left behind by a crashed instance (the home's lock is this one's): take it
        // over.
        QLocalServer::removeServer(serverName());
        if (!m_server->listen(serverName())) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        }
    });
    return true;
}

void SingleInstance::readClient(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < qint64(sizeof(qint64))) return;
    qint64 size = 0;
    QDataStream(socket->peek(sizeof(qint64))) >> size;
    if (size < 0 || size > kMaxMessage) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(qint64)) + size) return;
    socket->read(sizeof(qint64));
    QStringList arguments;
    QDataStream in(socket->read(size));
    in >> arguments;
    if (in.status() != QDataStream::Ok || !m_handler) return;
    m_handler(arguments);
    socket->putChar(kTaken);
    socket->flush();
}
