#pragma once
// What the app presents itself as: pad or phone, the screen's size and scale, the dark or
// light style. The interface layer owns the device profile and installs it as the source
// at start-up (ui::installInterfaceHooks); until a source is installed the traits are the
// profile's own default, a phone of 390 x 844 points at scale 3 in the light style.
//
// Safe from any thread; the source runs on the caller's thread.

#include <QSizeF>

#include <functional>

struct DeviceTraits
{
    bool pad = false;
    QSizeF screenSize{390, 844}; // points
    double screenScale = 3;
    bool dark = false;

    static DeviceTraits current();
    // An empty source puts the default back.
    static void installSource(std::function<DeviceTraits()> source);
};
