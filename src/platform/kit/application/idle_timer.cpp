// The idle timer: a desktop has no idle timer of the app's own, so disabling it asks the
// session's screensaver service for an inhibition and enabling it gives that back. The
// calls are asynchronous (the main thread never waits on the bus); an answer that comes
// after the inhibition was no longer wanted is given back at once.

#include "platform/kit/application/application.h"

#include <QtGlobal>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace kit {

#ifdef QUORVEL_HAVE_DBUS
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

struct Inhibition
{
    bool wanted = false;
    bool pending = false;
    quint32 cookie = 0; // 0: none held
};

Inhibition &inhibition()
{
    static Inhibition state;
    return state;
}

void release()
{
    Inhibition &state = inhibition();
    if (!state.cookie) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << state.cookie;
    state.cookie = 0;
    QDBusConnection::sessionBus().asyncCall(call);
}

void request()
{
    Inhibition &state = inhibition();
    if (state.pending || state.cookie) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvel") << QStringLiteral("reading");
    state.pending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        Inhibition &state = inhibition();
        state.pending = false;
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) return; // no screensaver service: nothing to inhibit
        state.cookie = reply.value();
        if (!state.wanted) release();
    });
}

} // namespace
#endif

void Application::setIdleTimerDisabled(bool disabled)
{
    if (m_idleTimerDisabled == disabled) return;
    m_idleTimerDisabled = disabled;
#ifdef QUORVEL_HAVE_DBUS
    inhibition().wanted = disabled;
    if (disabled)
        request();
    else
        release();
#endif
}

} // namespace kit
