#include "platform/net/reachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace net {

namespace {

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
        if (m_started || !m_followsSystem) return;
        m_started = true;
        if (!m_backendAllowed) return;
    }
    loadBackend();
}

void Reachability::followSystem()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_backendAllowed || !m_followsSystem) return;
        m_backendAllowed = true;
        if (!m_started) return;
    }
    loadBackend();
}

void Reachability::loadBackend()
{
    // Without an application object there is no event loop to hear the reports on (a tool
    // or a fuzz target): the status stays unknown, which counts as reachable.
    if (!QCoreApplication::instance()) return;
    if (!QNetworkInformation::loadDefaultBackend())
        return; // no backend: the status stays unknown, which counts as reachable
    QNetworkInformation *info = QNetworkInformation::instance();
    auto update = [this, info] { setStatus(fromSystem(*info)); };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, &m_context, update);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, &m_context, update);
    // A status set meanwhile (setStatus) stands until the system reports a change.
    if (status() == Status::Unknown) update();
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
        if (m_status == status) return;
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
