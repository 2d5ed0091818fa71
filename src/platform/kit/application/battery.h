#pragma once
// The machine's battery: level 0 to 1 (-1 when there is none or it cannot be read) and
// whether it is charging. Read from UPower's display device over the system bus, else from
// the kernel's power-supply class (the first supply of type "Battery" with a capacity),
// else none.
//
// Threads: status() and current() are for the main thread and never wait on the bus: they
// answer the last reading and, when it is a minute old, read again on a worker. The very
// first answer comes from the power-supply files, which the kernel keeps in memory.
// read() does the whole blocking read (workers, and a test that reads the real source).

#include <QString>

#include <functional>

namespace kit {

struct BatteryStatus
{
    BatteryStatus(double level = -1, bool charging = false) : level(level), charging(charging) {}
    double level;
    bool charging;
};

class Battery
{
public:
    static BatteryStatus status();
    static double current() { return status().level; }
    // Replaces the reading (tests); unset: the machine's.
    static std::function<BatteryStatus()> & override();

    static BatteryStatus read();
    static BatteryStatus
    fromPowerSupply(const QString &dir = QStringLiteral("/sys/class/power_supply"));
    static double level(const QString &dir) { return fromPowerSupply(dir).level; }
    // UPower's display device; false when the bus, the service or a battery is missing.
    static bool fromUPower(BatteryStatus *status);
};

} // namespace kit
