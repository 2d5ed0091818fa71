#include "platform/kit/page_curl.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr int kStrips = 14; // strips of the bent part; fewer show facets, more cost time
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

void drawPiece(QPainter &p, const QRectF &page, const QImage &image, const QTransform &map,
               const QPolygonF &region, const QColor &wash)
{
    if (region.size() < 3)
        return;
    p.save();
    p.setTransform(map, true);
    QPainterPath clip;
    clip.addPolygon(region);
    p.setClipPath(clip);
    p.drawImage(page, image);
    if (wash.isValid() && wash.alpha() > 0)
        p.fillRect(region.boundingRect(), wash);
    p.restore();
}

void drawShadow(QPainter &p, const QRectF &page, const Fold &f)
{
    const double width = f.radius * 1.5;
    const QPointF from = f.point + f.normal * f.radius;
    QLinearGradient g(from, from + f.normal * width);
    g.setColorAt(0, QColor(0, 0, 0, 90));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    const QPolygonF region = band(page, f, f.radius, f.radius + width);
    if (region.size() < 3)
        return;
    QPainterPath path;
    path.addPolygon(region);
    p.fillPath(path, g);
}

} // namespace

void paintCurl(QPainter &p, const QRectF &page, const TurnFrame &frame)
{
    p.save();
    p.setClipRect(page);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (frame.progress <= 0) {
        p.drawImage(page, frame.leaf);
        p.restore();
        return;
    }
    p.drawImage(page, frame.under);
    if (frame.progress >= 1) {
        p.restore();
        return;
    }
    const Fold f = foldFor(page, frame.progress, frame.tilt, frame.vertical);
    const double r = f.radius;
    const QTransform mirror = mirrorMap(page, frame.vertical);
    // Without a back of its own the leaf shows its own print from behind: the front seen
    // through the fold's reflection alone. A given back is already mirrored.
    const bool ownBack = frame.leafBack.isNull();
    const QImage &back = ownBack ? frame.leaf : frame.leafBack;
    const QTransform backMirror = ownBack ? QTransform() : mirror;
    // Thin paper: the print of the other side shows through, faint.
    const QColor wash(255, 255, 255, ownBack ? 170 : 60);

    drawShadow(p, page, f);
    drawPiece(p, page, frame.leaf, QTransform(), band(page, f, -1e9, 0), QColor());
    // The bend, in order of height above the page: the rising front, then the back.
    for (int i = 0; i < kStrips; ++i) {
        const double a0 = kPi * i / kStrips, a1 = kPi * (i + 1) / kStrips;
        const double s0 = r * a0, s1 = r * a1;
        const double p0 = r * std::sin(a0), p1 = r * std::sin(a1);
        const double k = (p1 - p0) / (s1 - s0);
        const QTransform bend = bendMap(f, s0, p0, k);
        const QPolygonF region = band(page, f, s0, s1);
        const double mid = (a0 + a1) / 2;
        if (mid < kPi / 2) {
            const int shade = int(100 * std::pow(mid / (kPi / 2), 2));
            drawPiece(p, page, frame.leaf, bend, region, QColor(0, 0, 0, shade));
        } else {
            const int shade = int(70 * (1 - (mid - kPi / 2) / (kPi / 2)));
            const QColor tint = wash;
            drawPiece(p, page, back, backMirror * bend, backMirror.map(region), tint);
            if (shade > 0) {
                p.save();
                p.setTransform(bend, true);
                QPainterPath clip;
                clip.addPolygon(region);
                p.fillPath(clip, QColor(0, 0, 0, shade));
                p.restore();
            }
        }
    }
    // The part that has turned over lies flat on top, its back up.
    const QPolygonF flat = band(page, f, kPi * r, 1e9);
    drawPiece(p, page, back, backMirror * bendMap(f, kPi * r, 0, -1), backMirror.map(flat),
              wash);
    p.restore();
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
