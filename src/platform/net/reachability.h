#pragma once
// Whether the network can be reached, from the system's network information (Qt's
// QNetworkInformation). When the system cannot tell, the network counts as reachable:
// a missing backend must never block a request.
//
// Tests drive it with setStatus(). Change handlers run on the thread that reports the
// change (the main thread for the system's reports).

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

    // Loads the system backend and follows its reports; later calls do nothing. Main thread.
    void startMonitoring();
    Status status() const;
    // Everything but NotReachable.
    bool isReachable() const { return status() != Status::NotReachable; }
    // Takes a new status (from the system, or from a test) and tells the handlers when
    // it differs from the old one.
    void setStatus(Status status);
    void addChangeHandler(Handler handler);

private:
    Reachability() = default;
    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    bool m_started = false;
    std::vector<Handler> m_handlers;
    QObject m_context;
};

} // namespace net
