#pragma once
// One running instance per user. The first start listens on a local socket named for the
// user and the app's home; a later start hands its arguments to it and exits once the running
// instance answers that it took them, and the running instance opens them as if they had been
// given to it. An instance that ends without answering (it was quitting) took nothing.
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

    enum class HandOver {
        Taken,         // another instance took the arguments: this one exits
        NobodyListens, // no other instance, or it ended without taking them: this one runs
        NoAnswer,      // another instance runs but did not take them (in time)
    };
    // Hands the arguments to a running instance and waits for its answer (a busy instance
    // answers once its event loop turns; a minute at most).
    static HandOver handOver(const QStringList &arguments);
    // Starts listening; received argument lists go to the handler. False when the name
    // could not be taken.
    bool listen(std::function<void(const QStringList &)> handler);

private:
    void readClient(class QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
    std::function<void(const QStringList &)> m_handler;
};
