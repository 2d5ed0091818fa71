// The interface style and the desktop's colour scheme. Qt 6.4 has no colour-scheme hint of
// its own, so the desktop portal's setting is read and watched over the session bus (every
// call asynchronous), and the palette's window colour stands in where no portal states a
// preference (desktops whose platform theme paints dark palettes).

#include "platform/kit/application/desktop_style.h"

#include "platform/kit/application/application.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/application/window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace kit {

namespace {

#ifdef QUORVEL_HAVE_DBUS
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps its value in one or two variants.
std::optional<uint> unwrap(QVariant value)
{
    // Peels at most three layers and stops at the first value that is not a QDBusVariant; a bare
    // number passes straight through.
    for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() &&
                    value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++i)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint n = value.toUInt(&ok);
    return ok ? std::optional<uint>(n) : std::nullopt;
}
#endif

} // namespace

namespace detail {

DesktopStyleWatcher::DesktopStyleWatcher()
{
    // A filter on the application object sees the events of the main thread's objects, hence the
    // check of watched in eventFilter().
    qApp->installEventFilter(this);
}

void DesktopStyleWatcher::listenToPortal()
{
    if (m_listening) return;
    // Set before the bus is tried, so a failed connection is not tried again by a later call.
    m_listening = true;
#ifdef QUORVEL_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the current value is asked for, so a change made in between is not missed.
    // The slot is looked up by this text at run time, so it must match the declaration of
    // settingChanged().
    bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QVariant> reply = *w;
        // An error or an unreadable value leaves m_portal as it was, and dark() goes on using the
        // palette if it is empty.
        if (!reply.isError())
            if (const std::optional<uint> value = unwrap(reply.value()))
                m_portal = schemeIsDark(*value);
        w->deleteLater();
        apply();
    });
#endif
}

std::optional<bool> DesktopStyleWatcher::schemeIsDark(uint value)
{
    if (value == 1) return true;
    if (value == 2) return false;
    return std::nullopt;
}

bool DesktopStyleWatcher::dark() const
{
    if (m_portal) return *m_portal;
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark, white
    // has 255 and counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool DesktopStyleWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the event go on to its receiver. While the portal states a preference,
    // a palette change alters nothing, as dark() does not reach the palette.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply();
    return false;
}

#ifdef QUORVEL_HAVE_DBUS
void DesktopStyleWatcher::settingChanged(const QString &nameSpace, const QString &key,
                                         const QDBusVariant &value)
{
    // The signal reports changes to other settings too.
    if (nameSpace != kAppearance || key != kColorScheme) return;
    const std::optional<uint> n = unwrap(value.variant());
    // Unlike the first answer, an unreadable value here clears the earlier preference and hands
    // the choice back to the palette.
    m_portal = n ? schemeIsDark(*n) : std::nullopt;
    apply();
}
#endif

void DesktopStyleWatcher::apply()
{
    Application::shared().setDarkStyle(dark());
}

} // namespace detail

bool Application::darkStyle() const
{
    return DeviceProfile::current().dark;
}

void Application::setDarkStyle(bool dark)
{
    // Makes repeated calls from apply() cheap: windows are told only when the style really
    // changes.
    if (DeviceProfile::current().dark == dark) return;
    DeviceProfile profile = DeviceProfile::current();
    profile.dark = dark;
    // Stored before the windows are told, so darkStyle() already gives the new value while they
    // update.
    DeviceProfile::setCurrent(profile);
    for (Window *w : m_windows)
        w->setDarkStyle(dark);
}

namespace {
detail::DesktopStyleWatcher *g_styleWatcher = nullptr;
}

void Application::followDesktopStyle()
{
    if (g_styleWatcher) return;
    g_styleWatcher = new detail::DesktopStyleWatcher;
    // The portal has not been asked yet, so this first answer comes from the palette and replaces
    // the dark setting the profile started with.
    setDarkStyle(g_styleWatcher->dark());
}

void Application::askDesktopPortal()
{
    // Does nothing unless followDesktopStyle() has run first, so an app that does not follow the
    // desktop never joins the bus here.
    if (g_styleWatcher) g_styleWatcher->listenToPortal();
}

} // namespace kit
