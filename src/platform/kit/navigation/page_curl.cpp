#include "platform/kit/navigation/page_curl.h"

#include "platform/foundation/dispatch.h"
#include "platform/kit/views/image.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

namespace {

constexpr double kPi = 3.14159265358979323846;

double curlRadius(const QRectF &page, bool vertical)
{
    const double length = vertical ? page.height() : page.width();
    return std::max(6.0, length * 0.08);
}

} // namespace

CurlFold curlFold(const QRectF &page, double progress, double tilt, bool vertical)
{
    CurlFold f;
    const QPointF axis = vertical ? QPointF(0, 1) : QPointF(1, 0);
    const QPointF cross = vertical ? QPointF(1, 0) : QPointF(0, 1);
    const double length = vertical ? page.height() : page.width();
    const double breadth = vertical ? page.width() : page.height();
    f.radius = curlRadius(page, vertical);
    f.normal = axis * std::cos(tilt) + cross * std::sin(tilt);
    const double slope = breadth / 2 * std::abs(std::tan(tilt));
    const double start = length + slope;
    const double end = -f.radius / std::cos(tilt) - slope;
    const double at = start + std::clamp(progress, 0.0, 1.0) * (end - start);
    f.point = page.topLeft() + cross * (breadth / 2) + axis * at;
    return f;
}

namespace {

// Black laid over a premultiplied pixel with alpha a (0..255).
Q_ALWAYS_INLINE quint32 darken(quint32 c, uint a)
{
    const uint keep = 255 - a;
    quint32 rb = (c & 0xff00ff) * keep;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((c >> 8) & 0xff00ff) * keep;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return (rb | ag) + (a << 24);
}

// a x + b y for premultiplied pixels, a + b = 256.
Q_ALWAYS_INLINE quint32 mix(quint32 x, uint a, quint32 y, uint b)
{
    const quint32 rb = (((x & 0xff00ff) * a + (y & 0xff00ff) * b) >> 8) & 0xff00ff;
    const quint32 ag = (((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b) & 0xff00ff00;
    return rb | ag;
}

// Pixel coordinates in 16.16 fixed point, a pixel's centre at i + 0.5.
constexpr qint64 kOne = 1 << 16;
Q_ALWAYS_INLINE qint64 fixed(double v)
{
    return qint64(v * kOne);
}

// Reads 32-bit pixels at fixed-point coordinates; positions outside read the nearest edge
// pixel.
class Sampler
{
public:
    explicit Sampler(const QImage &image)
        : m_bits(image.constBits()), m_stride(image.bytesPerLine()), m_w(image.width()),
          m_h(image.height())
    {
    }
    const quint32 *row(int y) const
    {
        return reinterpret_cast<const quint32 *>(m_bits + qsizetype(y) * m_stride);
    }
    bool contains(qint64 x, qint64 y) const
    {
        return x >= 0 && y >= 0 && (x >> 16) < m_w && (y >> 16) < m_h;
    }
    template <bool Smooth> Q_ALWAYS_INLINE quint32 at(qint64 x, qint64 y) const
    {
        if constexpr (Smooth) {
            x -= kOne / 2;
            y -= kOne / 2;
            const int x0 = int(x >> 16), y0 = int(y >> 16);
            const uint wx = uint(x >> 8) & 0xff, wy = uint(y >> 8) & 0xff;
            const int xa = clampX(x0), xb = clampX(x0 + 1);
            const quint32 *r0 = row(clampY(y0)), *r1 = row(clampY(y0 + 1));
            return mix(mix(r0[xa], 256 - wx, r0[xb], wx), 256 - wy,
                       mix(r1[xa], 256 - wx, r1[xb], wx), wy);
        } else {
            return row(clampY(int(y >> 16)))[clampX(int(x >> 16))];
        }
    }
    // As at(), for a position that contains() holds.
    template <bool Smooth> Q_ALWAYS_INLINE quint32 inside(qint64 x, qint64 y) const
    {
        if constexpr (Smooth)
            return at<true>(x, y);
        else
            return row(int(y >> 16))[int(x >> 16)];
    }

private:
    int clampX(int x) const { return std::clamp(x, 0, m_w - 1); }
    int clampY(int y) const { return std::clamp(y, 0, m_h - 1); }
    const uchar *m_bits;
    qsizetype m_stride;
    int m_w, m_h;
};

// The pixels x of [0, width) where a + b x lies in [lo, hi). Adjacent ranges that share a
// limit meet without a gap or an overlap.
std::pair<int, int> run(double a, double b, double lo, double hi, int width)
{
    if (std::abs(b) < 1e-12) return a >= lo && a < hi ? std::pair(0, width) : std::pair(0, 0);
    const auto at = [width](double x) { return int(std::clamp(x, 0.0, double(width))); };
    if (b > 0) return {at(std::ceil((lo - a) / b)), at(std::ceil((hi - a) / b))};
    return {at(std::floor((hi - a) / b) + 1), at(std::floor((lo - a) / b) + 1)};
}

std::pair<int, int> intersect(std::pair<int, int> a, std::pair<int, int> b)
{
    const int from = std::max(a.first, b.first);
    return {from, std::max(from, std::min(a.second, b.second))};
}

// The bend across the fold, by distance from the fold on screen (kSteps steps over the
// radius): where the leaf's front and back points lie from the screen point (fixed-point
// pixels), and the shade of each side; then the shadow beyond the bend.
constexpr int kSteps = 256;
constexpr double kShadowWidth = 1.5; // radii beyond the bend
constexpr int kBandRows = 32;

struct Bend
{
    qint32 frontX[kSteps], frontY[kSteps], backX[kSteps], backY[kSteps];
    // The shade on the back, and where no back lies over a pixel the shade of the front
    // with that of the back laid over it.
    uchar backShade[kSteps], underBack[kSteps], shadow[kSteps];

    Bend(double radius, const QPointF &normal)
    {
        for (int i = 0; i < kSteps; ++i) {
            const double x = (i + 0.5) / kSteps;
            const double angle = std::asin(x);
            const double front = radius * (angle - x), back = radius * (kPi - angle - x);
            frontX[i] = qint32(fixed(front * normal.x()));
            frontY[i] = qint32(fixed(front * normal.y()));
            backX[i] = qint32(fixed(back * normal.x()));
            backY[i] = qint32(fixed(back * normal.y()));
            // Rising, the front turns away from the light; turning over, the back faces it.
            const double lift = angle / (kPi / 2);
            const double frontDark = 100 * lift * lift / 255, backDark = 70 * lift / 255;
            backShade[i] = uchar(255 * backDark);
            underBack[i] = uchar(std::lround(255 * (1 - (1 - frontDark) * (1 - backDark))));
            shadow[i] = uchar(90 * (1 - x) * (1 - x));
        }
    }
};

// Runs work(0) .. work(count - 1) on the calling thread and the global pool, and returns
// once all have run. Items are taken in turn from a shared counter, so a pool thread that
// starts late (the pool busy elsewhere) finds nothing left and the caller has done the work.
template <class Work> void forEachInParallel(int count, const Work &work)
{
    struct Shared
    {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::mutex mutex;
        std::condition_variable finished;
    };
    const auto shared = std::make_shared<Shared>();
    // Only a helper that took an item touches `work`, and the caller waits for every item.
    const auto take = [shared, count, &work] {
        for (int i = shared->next++; i < count; i = shared->next++) {
            work(i);
            if (++shared->done == count) {
                const std::lock_guard lock(shared->mutex);
                shared->finished.notify_all();
            }
        }
    };
    const int helpers = std::min(count, QThread::idealThreadCount()) - 1;
    for (int k = 0; k < helpers; ++k)
        fnd::dispatch::global(take);
    take();
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == count; });
}

// One frame in canvas pixels: the fold, the images and the mirror of the back.
struct Composer
{
    // The canvas's pixels, written row by row (bands of rows may be composed on several
    // threads at once).
    uchar *bits;
    qsizetype stride;
    int w, h;
    Sampler leaf, under, back;
    QPointF fold;  // a point of the fold line
    QPointF n;     // the fold's normal, towards the leaf's free edge
    double radius; // of the bend
    bool mirrorX, mirrorY;
    const Bend &bend;
    // The back already turned over for this fold's tilt (or null), and where pixel (x, y)
    // lies in it: (x, y) + turnedShift.
    const QImage *turned;
    QPointF turnedShift;

    // A row of the canvas: the distance from the fold of pixel x is a + b x; the parts of
    // the row by that distance, and where the turned-over back lies (its point for pixel x
    // is p0 + x step, back pixels).
    struct Line
    {
        int y;
        double a, b;
        std::pair<int, int> flat, bend, shadow, under, over;
        QPointF p0, step;
    };

    Line line(int y) const
    {
        Line l;
        l.y = y;
        l.a = (0.5 - fold.x()) * n.x() + (y + 0.5 - fold.y()) * n.y();
        l.b = n.x();
        const double r = radius;
        l.flat = run(l.a, l.b, -1e30, 0, w);
        l.bend = run(l.a, l.b, 0, r, w);
        l.shadow = run(l.a, l.b, r, r * (1 + kShadowWidth), w);
        l.under = run(l.a, l.b, r * (1 + kShadowWidth), 1e30, w);
        // Before the fold, the leaf point of pixel x is (x, y) + (pi r - 2 (a + b x)) n:
        // the reflection across the line pi r / 2 before the fold.
        const double c = kPi * r - 2 * l.a;
        l.p0 = QPointF(0.5 + c * n.x(), y + 0.5 + c * n.y());
        l.step = QPointF(1 - 2 * l.b * n.x(), -2 * l.b * n.y());
        if (mirrorX) {
            l.p0.rx() = w - l.p0.x();
            l.step.rx() = -l.step.x();
        }
        if (mirrorY) {
            l.p0.ry() = h - l.p0.y();
            l.step.ry() = -l.step.y();
        }
        l.over = intersect(l.flat, run(l.p0.x(), l.step.x(), 0, w, w));
        l.over = intersect(l.over, run(l.p0.y(), l.step.y(), 0, h, h));
        if (l.over.first == l.over.second) l.over = {l.flat.second, l.flat.second};
        return l;
    }

    // Composes pixels [from, to) of a row.
    template <bool Smooth> void compose(const Line &l, int from, int to) const
    {
        quint32 *out = reinterpret_cast<quint32 *>(bits + qsizetype(l.y) * stride);
        const auto within = [from, to](std::pair<int, int> part) {
            return intersect(part, {from, to});
        };
        flat<Smooth>(out, l, within(l.flat), within(l.over));
        bent<Smooth>(out, l, within(l.bend));
        const quint32 *below = under.row(l.y);
        const auto [s0, s1] = within(l.shadow);
        const double toStep = kSteps / (radius * kShadowWidth);
        for (int x = s0; x < s1; ++x) {
            const int i = std::clamp(int((l.a + l.b * x - radius) * toStep), 0, kSteps - 1);
            out[x] = darken(below[x], bend.shadow[i]);
        }
        const auto [u0, u1] = within(l.under);
        std::copy(below + u0, below + u1, out + u0);
    }

    // Before the fold the leaf lies flat; over it lies the part that has turned over.
    template <bool Smooth>
    void flat(quint32 *out, const Line &l, std::pair<int, int> span, std::pair<int, int> over) const
    {
        if (over.first == over.second) over = {span.second, span.second};
        const quint32 *front = leaf.row(l.y);
        std::copy(front + span.first, front + over.first, out + span.first);
        std::copy(front + over.second, front + span.second, out + over.second);
        const auto direct = [&](int from, int to) {
            qint64 u = fixed(l.p0.x() + l.step.x() * from), v = fixed(l.p0.y() + l.step.y() * from);
            const qint64 du = fixed(l.step.x()), dv = fixed(l.step.y());
            for (int x = from; x < to; ++x, u += du, v += dv)
                out[x] = back.at<Smooth>(u, v);
        };
        if (std::abs(l.step.y()) < 1e-9 && std::abs(l.step.x() - 1) < 1e-9) {
            // Upright: a straight copy of part of a row of the back.
            const int shift = std::clamp(int(std::floor(l.p0.x())), -over.first, w - over.second);
            const quint32 *src = back.row(std::clamp(int(std::floor(l.p0.y())), 0, h - 1));
            std::copy(src + over.first + shift, src + over.second + shift, out + over.first);
        } else if (turned) {
            // Tilted, with the back turned over for this tilt: a copy of part of its row.
            const int shift = int(std::floor(0.5 + turnedShift.x()));
            const int j =
                std::clamp(int(std::floor(l.y + 0.5 + turnedShift.y())), 0, turned->height() - 1);
            const int lo = std::clamp(-shift, over.first, over.second);
            const int hi = std::clamp(turned->width() - shift, lo, over.second);
            const auto *src = reinterpret_cast<const quint32 *>(turned->constScanLine(j));
            std::copy(src + lo + shift, src + hi + shift, out + lo);
            direct(over.first, lo);
            direct(hi, over.second);
        } else {
            direct(over.first, over.second);
        }
    }

    // The bend, seen from above: the rising front, shaded, then the back turning over it.
    template <bool Smooth> void bent(quint32 *out, const Line &l, std::pair<int, int> span) const
    {
        const quint32 *below = under.row(l.y);
        const double toStep = kSteps / radius;
        const qint64 py = l.y * kOne + kOne / 2;
        const qint64 right = w * kOne, bottom = h * kOne;
        for (int x = span.first; x < span.second; ++x) {
            const int i = std::clamp(int((l.a + l.b * x) * toStep), 0, kSteps - 1);
            const qint64 px = x * kOne + kOne / 2;
            qint64 bx = px + bend.backX[i], by = py + bend.backY[i];
            if (mirrorX) bx = right - bx;
            if (mirrorY) by = bottom - by;
            if (back.contains(bx, by)) {
                out[x] = darken(back.inside<Smooth>(bx, by), bend.backShade[i]);
                continue;
            }
            const qint64 fx = px + bend.frontX[i], fy = py + bend.frontY[i];
            const quint32 c = leaf.contains(fx, fy) ? leaf.inside<Smooth>(fx, fy) : below[x];
            out[x] = darken(c, bend.underBack[i]);
        }
    }
};

} // namespace

const QImage &CurlPainter::prepare(Source &source, const QImage &image, const QSize &size)
{
    if (source.key == image.cacheKey() && !source.image.isNull()) return source.image;
    QImage out = image;
    if (out.isNull()) {
        out = QImage(size, QImage::Format_RGB32);
        out.fill(Qt::white);
    } else if (out.size() != size) {
        out = out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (out.format() != QImage::Format_RGB32 && out.format() != QImage::Format_ARGB32_Premultiplied)
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.key = image.cacheKey();
    source.image = out;
    return source.image;
}

namespace {

// The linear part of the map from a canvas pixel to the back pixel that lies on it once
// turned over (reflected across a fold line of this normal, then mirrored by the back's
// maker), and its inverse.
struct TurnMap
{
    QPointF n;
    bool mirrorX, mirrorY;
    QPointF reflect(const QPointF &p) const { return p - 2 * (p.x() * n.x() + p.y() * n.y()) * n; }
    QPointF mirror(QPointF p) const
    {
        if (mirrorX) p.rx() = -p.x();
        if (mirrorY) p.ry() = -p.y();
        return p;
    }
    QPointF forward(const QPointF &p) const { return mirror(reflect(p)); }
    QPointF inverse(const QPointF &p) const { return reflect(mirror(p)); }
};

} // namespace

void CurlPainter::turnBack(const QImage &back, const QPointF &normal, bool mirrorX, bool mirrorY)
{
    const TurnMap map{normal, mirrorX, mirrorY};
    QRectF bounds;
    for (const QPointF &corner :
         {QPointF(0, 0), QPointF(back.width(), 0), QPointF(0, back.height()),
          QPointF(back.width(), back.height())}) {
        const QPointF q = map.inverse(corner);
        bounds = bounds.isNull() ? QRectF(q, QSizeF(0, 0)) : bounds.united(QRectF(q, QSizeF(0, 0)));
    }
    const QRect whole = bounds.toAlignedRect();
    QImage turned(whole.size(), back.format());
    const Sampler from(back);
    const QPointF ex = map.forward(QPointF(1, 0));
    const qint64 du = fixed(ex.x()), dv = fixed(ex.y());
    for (int j = 0; j < turned.height(); ++j) {
        const QPointF start = map.forward(QPointF(whole.left() + 0.5, whole.top() + j + 0.5));
        qint64 u = fixed(start.x()), v = fixed(start.y());
        auto *out = reinterpret_cast<quint32 *>(turned.scanLine(j));
        for (int i = 0; i < turned.width(); ++i, u += du, v += dv)
            out[i] = from.at<true>(u, v);
    }
    m_turned.image = turned;
    m_turned.origin = whole.topLeft();
}

void CurlPainter::paint(QPainter &p, const QRectF &page, const TurnFrame &frame)
{
    if (frame.progress <= 0 || frame.progress >= 1 || frame.leaf.isNull() || page.isEmpty()) {
        p.drawImage(page, frame.progress >= 1 ? frame.under : frame.leaf);
        return;
    }
    const QSize size = frame.leaf.size();
    const double scale = frame.leaf.devicePixelRatio();
    const bool ownBack = !frame.leafBack.isNull();
    const QImage &leaf = prepare(m_leaf, frame.leaf, size);
    const QImage &under = prepare(m_under, frame.under, size);
    const QImage &back = ownBack ? prepare(m_back, frame.leafBack, size) : leaf;
    const bool opaque = leaf.format() == QImage::Format_RGB32 &&
                        under.format() == QImage::Format_RGB32 &&
                        back.format() == QImage::Format_RGB32;
    const QImage::Format format =
        opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (m_canvas.size() != size || m_canvas.format() != format) m_canvas = QImage(size, format);
    m_canvas.setDevicePixelRatio(scale);

    const CurlFold f = curlFold(page, frame.progress, frame.tilt, frame.vertical);
    const Bend bend(f.radius * scale, f.normal);
    // The back was mirrored along the turn's axis by its maker; the leaf's own print is not.
    const bool mirrorX = ownBack && !frame.vertical, mirrorY = ownBack && frame.vertical;
    const QPointF fold = (f.point - page.topLeft()) * scale;
    const double radius = f.radius * scale;
    // A tilted fold turns the back over at an angle. Drawing it turned costs a pass over
    // it, paid once the tilt holds for a second frame (a turn animating, not a finger
    // still moving the corner); then each frame copies rows of it.
    const qint64 backKey = back.cacheKey();
    const bool tilted = frame.tilt != 0;
    const bool sameTurn = m_turned.backKey == backKey && m_turned.tilt == frame.tilt &&
                          m_turned.vertical == frame.vertical;
    if (tilted && sameTurn && m_turned.image.isNull()) turnBack(back, f.normal, mirrorX, mirrorY);
    if (!sameTurn) {
        m_turned = Turned{backKey, frame.tilt, frame.vertical, QImage(), QPointF()};
    }
    const QImage *turned = tilted && !m_turned.image.isNull() ? &m_turned.image : nullptr;
    QPointF turnedShift;
    if (turned) {
        // Pixel p shows back pixel forward(p) + t; the turned back holds back(forward(q)) at
        // q - origin, so p lies at p + inverse(t) - origin in it.
        const TurnMap map{f.normal, mirrorX, mirrorY};
        const double reach = kPi * radius + 2 * (fold.x() * f.normal.x() + fold.y() * f.normal.y());
        const QPointF t = map.mirror(reach * f.normal) +
                          QPointF(mirrorX ? size.width() : 0, mirrorY ? size.height() : 0);
        turnedShift = map.inverse(t) - m_turned.origin;
    }
    const int w = size.width(), h = size.height();
    const Composer c{m_canvas.bits(),
                     m_canvas.bytesPerLine(),
                     w,
                     h,
                     Sampler(leaf),
                     Sampler(under),
                     Sampler(back),
                     fold,
                     f.normal,
                     radius,
                     mirrorX,
                     mirrorY,
                     bend,
                     turned,
                     turnedShift};
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);

    // The frame is composed whole, in bands of rows on the calling thread and the pool,
    // then drawn with one image draw: a copy of rows when it meets device pixels one to one.
    const int bands = (h + kBandRows - 1) / kBandRows;
    forEachInParallel(bands, [&](int band) {
        const int top = band * kBandRows, bottom = std::min(h, top + kBandRows);
        for (int y = top; y < bottom; ++y) {
            if (smooth)
                c.compose<true>(c.line(y), 0, w);
            else
                c.compose<false>(c.line(y), 0, w);
        }
    });
    if (!drawPixelForPixel(p, page, m_canvas)) p.drawImage(page, m_canvas);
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
    if (reverse) pose.tilt = -pose.tilt;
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
