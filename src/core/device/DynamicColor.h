#pragma once
// A colour with a light and a dark variant. Whoever draws resolves it by the interface
// style in force, so a switch between light and dark needs no new colour objects.

#include <QColor>

struct DynamicColor
{
    QColor light;
    QColor dark;

    QColor resolved(bool darkStyle) const { return darkStyle ? dark : light; }
    // The variant of the device's style (DeviceTraits).
    QColor current() const;
    bool operator==(const DynamicColor &o) const { return light == o.light && dark == o.dark; }

    // Components on a 0-255 scale, multiplied by 0.003922 as the app always has (so 255
    // lands a hair above 1, clamped here), alpha on 0-1.
    static QColor fromComponents(float r, float g, float b, float alpha = 1);
    // Both variants the same.
    static DynamicColor fixed(const QColor &c) { return {c, c}; }
};
