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

// A curl in the page rectangle (points), spine at its left (top when vertical) edge.
void paintCurl(QPainter &p, const QRectF &page, const TurnFrame &frame);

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
