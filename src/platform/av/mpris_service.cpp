/*
 * Holds the player's current track, position and status, and tells the session bus when track or
 * status changes. The setters store the new state first and then pass the changed property to
 * announce(), which sends nothing until registerOnBus() has succeeded. State set before that is
 * kept for the getters but is not announced later.
 */
#include "platform/av/mpris_service.h"

#include "platform/av/mpris_adaptors.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace av {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(const QString &busName, const QString &identity, QObject *parent)
    : QObject(parent), m_busName(QStringLiteral("org.mpris.MediaPlayer2.") + busName),
      m_identity(identity)
{
    // Owned through the parent pointer, so no delete is needed; ExportAdaptors in registerOnBus()
    // exposes such child adaptors.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kObjectPath);
        bus.unregisterService(m_busName);
    }
}

bool MprisService::registerOnBus()
{
    if (m_registered) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object goes up before the name, so whoever sees the name appear can already call it. If
    // the name fails, the object is withdrawn and a later call can start afresh.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus.registerService(m_busName)) {
        bus.unregisterObject(kObjectPath);
        return false;
    }
    m_registered = true;
    return true;
}

QString MprisService::statusText() const
{
    switch (m_status) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

void MprisService::setNowPlaying(const QString &title, const QString &album, double durationSeconds,
                                 double elapsedSeconds)
{
    // Built from empty, so a track without a length doesn't inherit the last one's.
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/Track/current"))));
    m.insert(QStringLiteral("xesam:title"), title);
    m.insert(QStringLiteral("xesam:album"), album);
    // Seconds become whole microseconds: 2.5 gives 2500000. Zero or negative leaves the key out.
    if (durationSeconds > 0)
        m.insert(QStringLiteral("mpris:length"), qlonglong(durationSeconds * 1e6));
    m_metadata = m;
    m_positionMicros = elapsedSeconds > 0 ? qlonglong(elapsedSeconds * 1e6) : 0;
    announce(kPlayerInterface, {{QStringLiteral("Metadata"), m_metadata}});
}

void MprisService::clearNowPlaying()
{
    m_metadata.clear();
    m_positionMicros = 0;
    announce(kPlayerInterface, {{QStringLiteral("Metadata"), m_metadata}});
}

void MprisService::setStatus(Status status)
{
    // Repeating the current status sends no signal.
    if (status == m_status) return;
    m_status = status;
    announce(kPlayerInterface, {{QStringLiteral("PlaybackStatus"), statusText()}});
}

void MprisService::announce(const QString &interface, const QVariantMap &changed)
{
    if (!m_registered) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments must keep this order; the empty list says no property was invalidated without
    // its new value.
    signal << interface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace av
