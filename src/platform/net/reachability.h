#pragma once
// Whether the network can be reached, from the system's network information (Qt's
// QNetworkInformation). When the system cannot tell, the network counts as reachable:
// a missing backend must never block a request.
//
// The shared instance follows the system once startMonitoring() and followSystem() have both
// been called (the app calls the latter a second after its first frame: loading the backend
// takes tens of milliseconds); an instance a test makes follows nothing and is driven with
// setStatus(). Change handlers run on the
// thread that reports the change (the main thread for the system's reports).

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

namespace net {

class Reachability
{
public:
    enum class Status { Unknown = -1, NotReachable = 0, ViaWWAN = 1, ViaWiFi = 2 };
    using Handler = std::function<void(Status)>;

    static Reachability &shared();
    // An instance that only setStatus() moves (tests).
    Reachability() = default;
    Reachability(const Reachability &) = delete;
    Reachability &operator=(const Reachability &) = delete;

    // Starts monitoring: the shared instance follows the system's reports once followSystem()
    // has been called too, in either order. Later calls, and calls on other instances, do
    // nothing. Main thread.
    void startMonitoring();
    // Loads the system's backend for the shared instance when monitoring has started, or
    // as soon as it starts. Main thread.
    void followSystem();
    Status status() const;
    // Everything but NotReachable.
    bool isReachable() const { return status() != Status::NotReachable; }
    // Takes a new status (from the system, or from a test) and tells the handlers when
    // it differs from the old one.
    void setStatus(Status status);
    void addChangeHandler(Handler handler);

private:
    void loadBackend();

    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    bool m_followsSystem = false;
    bool m_started = false;
    bool m_backendAllowed = false;
    std::vector<Handler> m_handlers;
    QObject m_context;
};

} // namespace net
