/*
 * Answers how full the battery is from one process-wide cache, so a caller on the main thread does
 * not wait for the bus. The first status() fills the cache from the kernel's files; later calls
 * return what is cached and, once it has aged, start one background read that tries UPower before
 * those files. The mutex covers the cache, while a reading installed through override() bypasses
 * it entirely.
 */
#include "platform/kit/application/battery.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"

#include <QDir>
#include <QFile>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusMetaType>
#endif

#include <algorithm>
#include <mutex>

namespace kit {

namespace {

constexpr double kRefreshAfter = 60;

struct Cache
{
    std::mutex mutex;
    bool read = false;
    // Set under the lock before the worker is queued and cleared when it stores its result, so at
    // most one refresh is under way.
    bool refreshing = false;
    double readAt = 0;
    BatteryStatus status;
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

std::function<BatteryStatus()> &Battery::override()
{
    static std::function<BatteryStatus()> reading;
    return reading;
}

BatteryStatus Battery::status()
{
    if (override()) return override()();
    Cache &c = cache();
    const double now = fnd::Clock::current().now();
    std::unique_lock lock(c.mutex);
    if (!c.read) {
        // Set even when no battery is found: the -1 is then cached like any other reading until it
        // ages.
        c.read = true;
        c.readAt = now;
        c.status = fromPowerSupply();
    }
    // With a reading taken at 100, a call at 159 only returns it; a call at 160 starts the worker
    // and still returns the old value.
    if (!c.refreshing && now - c.readAt >= kRefreshAfter) {
        c.refreshing = true;
        fnd::dispatch::global([] {
            // Read before the lock is taken, so a slow bus does not hold up status().
            const BatteryStatus fresh = read();
            Cache &c = cache();
            std::lock_guard lock(c.mutex);
            c.status = fresh;
            c.readAt = fnd::Clock::current().now();
            c.refreshing = false;
        });
    }
    return c.status;
}

BatteryStatus Battery::read()
{
    BatteryStatus status;
    if (fromUPower(&status)) return status;
    return fromPowerSupply();
}

BatteryStatus Battery::fromPowerSupply(const QString &powerSupplyDir)
{
    const QDir dir(powerSupplyDir);
    // Sorted by name, so the same supply is chosen each time, BAT0 before BAT1.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        auto read = [&](const char *file) {
            QFile f(dir.filePath(name + QLatin1Char('/') + QLatin1String(file)));
            // A file that cannot be opened gives an empty string, which fails both the type test
            // and toInt(), so that supply is passed over.
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(64)).trimmed()
                                               : QString();
        };
        if (read("type") != QLatin1String("Battery")) continue;
        bool ok = false;
        const int capacity = read("capacity").toInt(&ok);
        // "87" gives 0.87 and "104" is clamped to 1.0.
        if (ok)
            return {std::clamp(capacity, 0, 100) / 100.0,
                    read("status") == QLatin1String("Charging")};
    }
    return {};
}

bool Battery::fromUPower(BatteryStatus *status)
{
#ifdef QUORVEL_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UPower"),
        QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.UPower.Device");
    // Blocks for up to two seconds; a timeout comes back as an error message and fails the next
    // test.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // A property missing from the map reads as false or 0, so an incomplete answer counts as no
    // battery.
    const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // Type 2 is a battery; a desktop's display device is of type 0 and not present.
    if (!props.value(QStringLiteral("IsPresent")).toBool() ||
        props.value(QStringLiteral("Type")).toUInt() != 2)
        return false;
    const double percent = props.value(QStringLiteral("Percentage")).toDouble();
    // State 1 is charging (2 discharging, 4 fully charged).
    *status = {std::clamp(percent, 0.0, 100.0) / 100.0,
               props.value(QStringLiteral("State")).toUInt() == 1};
    return true;
#else
    Q_UNUSED(status);
    return false;
#endif
}

} // namespace kit
