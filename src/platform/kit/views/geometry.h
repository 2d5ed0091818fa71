#pragma once
// Geometry helpers shared by the kit: insets and rectangle arithmetic in points.

#include <QRectF>

namespace kit {

struct EdgeInsets
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets &) const = default;
};

inline QRectF insetRect(const QRectF &r, const EdgeInsets &in)
{
    return r.adjusted(in.left, in.top, -in.right, -in.bottom);
}

// Rounds a frame in points to the integer geometry of a widget.
inline QRect pixelRect(const QRectF &r)
{
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.right()) - qRound(r.x()),
                 qRound(r.bottom()) - qRound(r.y()));
}

} // namespace kit
