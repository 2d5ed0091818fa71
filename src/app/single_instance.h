#pragma once
// One running instance per user. The first start listens on a local socket named for the
// user and the app's home; a later start hands its arguments to it and exits, and the
// running instance opens them as if they had been given to it.
//
// Main thread only.

#include <functional>
#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject
{
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name: one per user and per app home (QUORVEL_HOME gives a separate one).
    static QString serverName();

    // True when another instance took the arguments (this one should then exit). Waits at
    // most a few seconds for the other side.
    static bool handOver(const QStringList &arguments);
    // Starts listening; received argument lists go to the handler. False when the name
    // could not be taken.
    bool listen(std::function<void(const QStringList &)> handler);

private:
    void readClient(class QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    std::function<void(const QStringList &)> m_handler;
};
