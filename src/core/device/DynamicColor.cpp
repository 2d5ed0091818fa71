/*
 * Turns 0-255 components into clamped unit colours and picks the light or dark variant by the
 * device's style when asked.
 */
#include "core/device/DynamicColor.h"

#include "core/device/DeviceTraits.h"

#include <algorithm>

QColor DynamicColor::fromComponents(float r, float g, float b, float alpha)
{
    auto unit = [](float v) { return std::clamp(v * 0.003922f, 0.0f, 1.0f); };
    return QColor::fromRgbF(unit(r), unit(g), unit(b), std::clamp(alpha, 0.0f, 1.0f));
}

QColor DynamicColor::current() const
{
    return resolved(DeviceTraits::current().dark);
}
