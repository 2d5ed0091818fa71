#include "platform/net/reachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QTimer>

namespace net {

namespace {

constexpr int kBackendDelayMs = 1000;

Reachability::Status fromSystem(const QNetworkInformation &info)
{
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::Status::NotReachable;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return info.transportMedium() == QNetworkInformation::TransportMedium::Cellular
            ? Reachability::Status::ViaWWAN
            : Reachability::Status::ViaWiFi;
    default:
        return Reachability::Status::Unknown;
    }
}

} // namespace

Reachability &Reachability::shared()
{
    static Reachability *r = [] {
        auto *made = new Reachability;
        made->m_followsSystem = true;
        return made;
    }();
    return *r;
}

void Reachability::startMonitoring()
{
    {
        std::lock_guard lock(m_mutex);
        // Without an application object there is no event loop to load the backend from or to
        // hear its reports on (a tool or a fuzz target): the status stays unknown.
        if (m_started || !m_followsSystem || !QCoreApplication::instance())
            return;
        m_started = true;
    }
    // Loading the backend loads its plugins and their libraries, tens of milliseconds on the
    // main thread: it waits until the app's first screen is up. Until then the status is
    // unknown, which counts as reachable.
    QTimer::singleShot(kBackendDelayMs, &m_context, [this] { followSystem(); });
}

void Reachability::followSystem()
{
    if (!QNetworkInformation::loadDefaultBackend())
        return; // no backend: the status stays unknown, which counts as reachable
    QNetworkInformation *info = QNetworkInformation::instance();
    auto update = [this, info] { setStatus(fromSystem(*info)); };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, &m_context, update);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, &m_context, update);
    // A status set meanwhile (setStatus) stands until the system reports a change.
    if (status() == Status::Unknown)
        update();
}

Reachability::Status Reachability::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void Reachability::setStatus(Status status)
{
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(m_mutex);
        if (m_status == status)
            return;
        m_status = status;
        handlers = m_handlers;
    }
    for (const Handler &h : handlers)
        h(status);
}

void Reachability::addChangeHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers.push_back(std::move(handler));
}

} // namespace net
