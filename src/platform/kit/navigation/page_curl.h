#pragma once
// Painting of one frame of a page turn from snapshots: a slide (two pages side by side,
// moved along the turn's axis) or a curl (the leaf bent round a cylinder along a fold line,
// its front flat before the fold, its back seen mirrored once it has turned over, a shadow
// on the page below). Pure painting: no widgets, so the same code draws on screen, in
// screenshots and in the benchmark.

#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kit {

struct TurnFrame
{
    // The leaf that turns (its front), what its back shows (as seen from behind, i.e.
    // mirrored along the turn's axis; make it once per turn with paperBack(); null: the
    // front's print as is) and the page that lies under it.
    QImage leaf;
    QImage leafBack;
    QImage under;
    // 0: the leaf lies flat over the page below; 1: it has turned over completely.
    double progress = 0;
    // The fold's tilt in radians (positive: the far corner away from the spine's start
    // lifts first).
    double tilt = 0;
    bool vertical = false;
};

// Where a curl's fold lies in the page (points): a point of the fold line halfway across
// the page, the line's normal pointing to the leaf's free edge, and the radius of the
// cylinder the leaf bends round.
struct CurlFold
{
    QPointF point;
    QPointF normal;
    double radius = 0;
};
CurlFold curlFold(const QRectF &page, double progress, double tilt, bool vertical);

// Paints the frames of a curl turn in the page rectangle (points), spine at its left (top
// when vertical) edge. Each frame is composed row by row in a canvas of the leaf's pixels:
// along a row, the flat leaf, the turned-over back, the bend and the shadow are runs
// between the points where the row crosses lines parallel to the fold, so a tilted fold
// costs what an upright one does (no clip paths, no transformed image draws). The canvas
// and the frame's images in canvas pixels are kept from one frame to the next: keep one
// painter for a turn. With the painter's SmoothPixmapTransform hint the bend and the back
// are sampled bilinearly, else from the nearest pixel.
class CurlPainter
{
public:
    void paint(QPainter &p, const QRectF &page, const TurnFrame &frame);

private:
    struct Source
    {
        qint64 key = 0;
        QImage image;
    };
    // The back turned over at a tilted fold, and where its pixel (0, 0) lies in canvas
    // pixels; made for one back image and one tilt.
    struct Turned
    {
        qint64 backKey = 0;
        double tilt = 0;
        bool vertical = false;
        QImage image;
        QPointF origin;
    };
    const QImage &prepare(Source &source, const QImage &image, const QSize &size);
    void turnBack(const QImage &back, const QPointF &normal, bool mirrorX, bool mirrorY);

    QImage m_canvas;
    Source m_leaf, m_under, m_back;
    Turned m_turned;
};

// The back of a leaf as the curl shows it: washed towards white, strongly when it is the
// leaf's own print showing through the paper (the image is the leaf's front, and is
// mirrored here), lightly when it is a back of its own (already mirrored by its maker).
QImage paperBack(const QImage &image, bool ownPrint, bool vertical = false);

// A slide: `from` moves out towards the start of the axis as `to` comes in behind it
// (reverse: both move the other way). The gap is the spacing between pages in points.
void paintSlide(QPainter &p, const QRectF &page, const QImage &from, const QImage &to,
                double progress, bool vertical, bool reverse, double gap);

// The tilt and progress of a curl whose free edge follows a finger: `grab` is where the
// drag started and `finger` where it is now (page coordinates).
struct CurlPose
{
    double progress = 0;
    double tilt = 0;
};
CurlPose curlPoseForDrag(const QRectF &page, const QPointF &grab, const QPointF &finger,
                         bool vertical, bool reverse);

} // namespace kit
