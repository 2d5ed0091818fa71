#pragma once
// One running instance per app home. A start first takes the home's lock (a file in the
// Library folder, held with flock for as long as the process lives, so a crashed instance
// leaves no lock behind); the start that holds it is the instance: it alone empties the inbox
// and clears what a killed import left, and it listens on a local socket named for the user
// and the home. A start that finds the lock held hands its arguments to the instance and exits
// once it answers that it took them; the instance opens them as if they had been given to it.
// While the instance is still coming up (not listening yet) the start tries again, and when
// the instance ended without answering (it was quitting) the lock comes free and the start
// becomes the instance itself. The paths handed over are made whole against the handing
// start's own folder.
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
    // The lock file of the home.
    static QString lockPath();

    // Whether an argument is a link (anything with "://" but a file address) rather than a
    // file.
    static bool isLink(const QString &argument);
    // The arguments with every file path made whole against this process's folder (a file
    // address made a path); links stay as they are. A start hands these over.
    static QStringList wholeArguments(const QStringList &arguments);

    enum class HandOver {
        Taken,         // another instance took the arguments: this one exits
        NobodyListens, // no other instance, or it ended without taking them
        NoAnswer,      // another instance runs but did not take them (in time)
    };
    // Hands the arguments to a running instance and waits for its answer (a busy instance
    // answers once its event loop turns; a minute at most).
    static HandOver handOver(const QStringList &arguments);

    enum class Start {
        Run,        // this start holds the home's lock: it is the instance
        HandedOver, // the instance took the arguments: this start exits
        NotTaken,   // the instance did not take them (in time): this start exits, saying so
        NoLock,     // the home's lock file cannot be opened: this start exits, saying so
    };
    // Takes the home's lock, or hands the arguments to the instance that holds it, trying
    // again while that one comes up or ends (a minute at most).
    Start start(const QStringList &arguments);
    // Starts listening (the lock held); received argument lists go to the handler. False when
    // the name could not be taken.
    bool listen(std::function<void(const QStringList &)> handler);

private:
    bool lock();
    void readClient(class QLocalSocket *socket);

    int m_lock = -1;
    QLocalServer *m_server = nullptr;
    std::function<void(const QStringList &)> m_handler;
};
