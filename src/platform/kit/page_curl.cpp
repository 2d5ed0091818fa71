#include "platform/kit/page_curl.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <functional>
#include <cmath>

namespace kit {

namespace {

constexpr int kStrips = 14; // strips of the bent part: fewer show facets, more cost time
constexpr double kPi = 3.14159265358979323846;

double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// The fold of one frame: the line where the leaf leaves the page, its normal pointing to
// the leaf's free edge, and the cylinder the leaf bends round.
struct Fold
{
    QPointF point;
    QPointF normal;
    QPointF along;
    QPointF axis;
    double radius = 0;
    double distance(const QPointF &p) const { return dot(p - point, normal); }
};

double curlRadius(const QRectF &page, bool vertical)
{
    const double length = vertical ? page.height() : page.width();
    return std::max(6.0, length * 0.08);
}

Fold foldFor(const QRectF &page, double progress, double tilt, bool vertical)
{
    Fold f;
    f.axis = vertical ? QPointF(0, 1) : QPointF(1, 0);
    const QPointF cross = vertical ? QPointF(1, 0) : QPointF(0, 1);
    const double length = vertical ? page.height() : page.width();
    const double breadth = vertical ? page.width() : page.height();
    f.radius = curlRadius(page, vertical);
    f.normal = f.axis * std::cos(tilt) + cross * std::sin(tilt);
    f.along = QPointF(-f.normal.y(), f.normal.x());
    const double slope = breadth / 2 * std::abs(std::tan(tilt));
    const double start = length + slope;
    const double end = -f.radius / std::cos(tilt) - slope;
    const double at = start + std::clamp(progress, 0.0, 1.0) * (end - start);
    f.point = page.topLeft() + cross * (breadth / 2) + f.axis * at;
    return f;
}

// The part of a polygon on the side of a line where dot(p - origin, normal) <= limit.
QPolygonF clipHalfPlane(const QPolygonF &poly, const Fold &f, double limit, bool keepBelow)
{
    QPolygonF out;
    const auto inside = [&](const QPointF &p) {
        const double s = f.distance(p);
        return keepBelow ? s <= limit : s >= limit;
    };
    for (int i = 0; i < poly.size(); ++i) {
        const QPointF a = poly[i];
        const QPointF b = poly[(i + 1) % poly.size()];
        const bool ina = inside(a), inb = inside(b);
        if (ina)
            out << a;
        if (ina != inb) {
            const double sa = f.distance(a), sb = f.distance(b);
            out << a + (b - a) * ((limit - sa) / (sb - sa));
        }
    }
    return out;
}

QPolygonF band(const QRectF &page, const Fold &f, double from, double to)
{
    QPolygonF poly(page);
    poly.removeLast(); // QPolygonF(rect) closes itself
    poly = clipHalfPlane(poly, f, from, false);
    return clipHalfPlane(poly, f, to, true);
}

// Maps the leaf so that a point at fold distance s lands at
// fold distance p0 + k (s - s0); distances along the fold stay.
QTransform bendMap(const Fold &f, double s0, double p0, double k)
{
    const QPointF d = f.normal, e = f.along;
    const double a11 = k * d.x() * d.x() + e.x() * e.x();
    const double a12 = k * d.x() * d.y() + e.x() * e.y();
    const double a22 = k * d.y() * d.y() + e.y() * e.y();
    const QPointF af(a11 * f.point.x() + a12 * f.point.y(), a12 * f.point.x() + a22 * f.point.y());
    const QPointF t = f.point + d * (p0 - k * s0) - af;
    return QTransform(a11, a12, a12, a22, t.x(), t.y());
}

// The leaf's back as seen through the mirror of the page along the turn's axis.
QTransform mirrorMap(const QRectF &page, bool vertical)
{
    if (vertical)
        return QTransform(1, 0, 0, -1, 0, page.top() + page.bottom());
    return QTransform(-1, 0, 0, 1, page.left() + page.right(), 0);
}

// The part of an image under a rectangle of its page: whole pixels of the image.
QRectF pixelBounds(const QRectF &page, const QImage &image, const QRectF &bounds)
{
    const double scale = image.devicePixelRatio();
    const QRectF cut = bounds.intersected(page);
    const QRectF px((cut.topLeft() - page.topLeft()) * scale, cut.size() * scale);
    const QRect whole = px.toAlignedRect().intersected(image.rect());
    return QRectF(page.topLeft() + QPointF(whole.topLeft()) / scale, QSizeF(whole.size()) / scale);
}

bool isRectangle(const QPolygonF &poly)
{
    const QRectF r = poly.boundingRect();
    for (const QPointF &pt : poly) {
        const bool onX = std::abs(pt.x() - r.left()) < 1e-6 || std::abs(pt.x() - r.right()) < 1e-6;
        const bool onY = std::abs(pt.y() - r.top()) < 1e-6 || std::abs(pt.y() - r.bottom()) < 1e-6;
        if (!onX || !onY)
            return false;
    }
    return true;
}

// Draws the image inside a region (in the image's page coordinates) through a map. A region
// that is a rectangle (an upright fold) needs no clip: only its pixels are drawn. Clipping by
// a path costs a pass over every scan line it spans, so it is kept for tilted folds.
void drawPiece(QPainter &p, const QRectF &page, const QImage &image, const QTransform &map,
               const QPolygonF &region)
{
    if (region.size() < 3)
        return;
    const QRectF target = pixelBounds(page, image, region.boundingRect());
    if (target.isEmpty())
        return;
    p.save();
    p.setTransform(map, true);
    if (!isRectangle(region)) {
        QPainterPath clip;
        clip.addPolygon(region);
        p.setClipPath(clip, Qt::IntersectClip);
    }
    const double scale = image.devicePixelRatio();
    p.drawImage(target, image,
                QRectF((target.topLeft() - page.topLeft()) * scale, target.size() * scale));
    p.restore();
}

// Light and shade across the fold: a strip of colours along the fold's normal, from
// `from` to `to` (distances from the fold line on screen), stretched along the fold over
// the page. Drawn as a scaled image, since a translucent fill costs far more per pixel.
void drawRamp(QPainter &p, const QRectF &page, const Fold &f, double from, double to,
              const std::function<QColor(double)> &colorAt)
{
    constexpr int kSteps = 64;
    QImage ramp(kSteps, 1, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kSteps; ++i)
        ramp.setPixel(i, 0, qPremultiply(colorAt((i + 0.5) / kSteps).rgba()));
    double lo = 1e9, hi = -1e9;
    for (const QPointF &corner : {page.topLeft(), page.topRight(), page.bottomLeft(),
                                  page.bottomRight()}) {
        const double t = dot(corner - f.point, f.along);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    p.save();
    p.setTransform(QTransform(f.normal.x(), f.normal.y(), f.along.x(), f.along.y(),
                              f.point.x(), f.point.y()),
                   true);
    p.drawImage(QRectF(from, lo, to - from, hi - lo), ramp);
    p.restore();
}

} // namespace

void paintCurl(QPainter &p, const QRectF &page, const TurnFrame &frame)
{
    p.save();
    p.setClipRect(page);
    if (frame.progress <= 0 || frame.progress >= 1) {
        p.drawImage(page, frame.progress <= 0 ? frame.leaf : frame.under);
        p.restore();
        return;
    }
    const Fold f = foldFor(page, frame.progress, frame.tilt, frame.vertical);
    const double r = f.radius;
    const QImage &back = frame.leafBack.isNull() ? frame.leaf : frame.leafBack;
    const QTransform mirror = frame.leafBack.isNull() ? QTransform() : mirrorMap(page, frame.vertical);

    // The page below shows beyond the fold; before it the leaf lies flat.
    drawPiece(p, page, frame.under, QTransform(), band(page, f, 0, 1e9));
    drawPiece(p, page, frame.leaf, QTransform(), band(page, f, -1e9, 0));
    drawRamp(p, page, f, r, r * 2.5,
             [](double x) { return QColor(0, 0, 0, int(90 * (1 - x) * (1 - x))); });
    // The bend, in order of height above the page: the rising front, then the back.
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kStrips / 2; ++i) {
            const int j = side * (kStrips / 2) + i;
            const double a0 = kPi * j / kStrips, a1 = kPi * (j + 1) / kStrips;
            const double s0 = r * a0, s1 = r * a1;
            const double p0 = r * std::sin(a0), p1 = r * std::sin(a1);
            const QTransform bend = bendMap(f, s0, p0, (p1 - p0) / (s1 - s0));
            const QPolygonF region = band(page, f, s0, s1);
            if (side)
                drawPiece(p, page, back, mirror * bend, mirror.map(region));
            else
                drawPiece(p, page, frame.leaf, bend, region);
        }
        // Rising, the front turns away from the light; turning over, the back faces it.
        drawRamp(p, page, f, 0, r, [side](double x) {
            const double tilt = std::asin(std::clamp(x, 0.0, 1.0)) / (kPi / 2);
            return QColor(0, 0, 0, side ? int(70 * tilt) : int(100 * tilt * tilt));
        });
    }
    // The part that has turned over lies flat on top, its back up.
    const QPolygonF flat = band(page, f, kPi * r, 1e9);
    drawPiece(p, page, back, mirror * bendMap(f, kPi * r, 0, -1), mirror.map(flat));
    p.restore();
}

QImage paperBack(const QImage &image, bool ownPrint, bool vertical)
{
    // The leaf's own print is seen from behind: mirrored along the turn's axis, so that the
    // turned-over part draws as a plain shift when the fold stands upright.
    QImage out = (ownPrint ? image.mirrored(!vertical, vertical) : image)
                     .convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(image.devicePixelRatio());
    QPainter p(&out);
    p.fillRect(QRectF(QPointF(), out.deviceIndependentSize()),
               QColor(255, 255, 255, ownPrint ? 170 : 60));
    return out;
}

void paintSlide(QPainter &p, const QRectF &page, const QImage &from, const QImage &to,
                double progress, bool vertical, bool reverse, double gap)
{
    const double length = (vertical ? page.height() : page.width()) + gap;
    const double shift = std::clamp(progress, 0.0, 1.0) * length * (reverse ? 1 : -1);
    const QPointF step = vertical ? QPointF(0, 1) : QPointF(1, 0);
    p.save();
    p.setClipRect(page);
    p.drawImage(page.translated(step * shift), from);
    p.drawImage(page.translated(step * (shift + (reverse ? -length : length))), to);
    p.restore();
}

CurlPose curlPoseForDrag(const QRectF &page, const QPointF &grab, const QPointF &finger,
                         bool vertical, bool reverse)
{
    const double length = vertical ? page.height() : page.width();
    const double breadth = vertical ? page.width() : page.height();
    const QPointF rel = finger - page.topLeft();
    const QPointF relGrab = grab - page.topLeft();
    const double along = vertical ? rel.y() : rel.x();
    const double acrossGrab = vertical ? relGrab.x() : relGrab.y();
    const double across = vertical ? rel.x() : rel.y();
    CurlPose pose;
    // Grabbed low, the low corner leads; the finger's drift tilts the fold further.
    pose.tilt = std::clamp(0.5 * (acrossGrab - breadth / 2) / breadth +
                               0.5 * (across - acrossGrab) / breadth,
                           -0.35, 0.35);
    if (reverse)
        pose.tilt = -pose.tilt;
    const double r = curlRadius(page, vertical);
    const double slope = breadth / 2 * std::abs(std::tan(pose.tilt));
    const double start = length + slope;
    const double end = -r / std::cos(pose.tilt) - slope;
    // The free edge of a leaf folded at x lies at 2x + pi r - length: keep it at the finger.
    const double at = (along + length - kPi * r) / 2;
    pose.progress = std::clamp((start - at) / (start - end), 0.0, 1.0);
    return pose;
}

} // namespace kit
