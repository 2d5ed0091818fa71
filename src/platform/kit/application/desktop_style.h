#pragma once
// Private to the kit: what watches the desktop's colour scheme for Application.

#include <QObject>

#include <optional>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusVariant>
#endif

namespace kit::detail {

class DesktopStyleWatcher final : public QObject
{
    Q_OBJECT

public:
    DesktopStyleWatcher();
    // The scheme the desktop asks for now: the portal's preference when it states one,
    // else the palette's.
    bool dark() const;
    // The portal's "color-scheme" value: 1 prefers dark, 2 light, 0 (or none) no preference.
    static std::optional<bool> schemeIsDark(uint value);
    // Asks the desktop portal over the session bus and watches its setting (once; nothing
    // without the bus).
    void listenToPortal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
#ifdef QUORVEL_HAVE_DBUS
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
#endif

private:
    void apply();
    std::optional<bool> m_portal;
    bool m_listening = false;
};

} // namespace kit::detail
