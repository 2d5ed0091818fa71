#pragma once
// The device the app pretends to run on: phone or pad, its size in points, scale, safe
// area, notch and dark style. Chosen by QUORVEL_DEVICE ("phone", "pad", optionally with
// "-dark") or the user default "kit_device"; tests fix it with setCurrent().

#include "platform/kit/views/geometry.h"

#include <QSizeF>
#include <QString>

namespace kit {

enum class Idiom { Phone, Pad };

struct DeviceProfile
{
    Idiom idiom = Idiom::Phone;
    QSizeF size{390, 844};
    double scale = 3;
    EdgeInsets safeArea{47, 0, 34, 0};
    bool notch = true;
    bool dark = false;
    // A phone shows its status bar above the app; the desktop window has none.
    bool statusBar = true;

    bool isPad() const { return idiom == Idiom::Pad; }
    static DeviceProfile phone();
    static DeviceProfile pad();
    // "phone", "pad", "phone-dark", "pad-dark"; anything else gives the phone.
    static DeviceProfile fromName(const QString &name);

    static const DeviceProfile &current();
    static void setCurrent(const DeviceProfile &profile);
};

} // namespace kit
