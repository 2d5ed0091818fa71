#pragma once
// Selection geometry on a page drawn as one text frame: the character under a point, the
// rectangles covering a range, a selection dragged by one of its handles, and the
// paragraph under a long press. Each line is widened by the current line spacing, so the
// gaps between lines count as hits for the nearer line.
//
// Rectangles come back in frame coordinates (y up from the bottom of the frame's
// rectangle), in line order; nullopt stands for "no result". Main thread only.

#include "platform/text/framesetter.h"

#include <QPointF>
#include <QRectF>

#include <limits>
#include <optional>
#include <vector>

class PaibanManager;

class LCCoreTextUtil
{
public:
    static constexpr qsizetype kNotFound = std::numeric_limits<qint64>::max();
    using Rects = std::optional<std::vector<QRectF>>;

    static LCCoreTextUtil &sharedInstance();
    explicit LCCoreTextUtil(PaibanManager &paiban);

    // "lineSpacing" of the current typesetting record.
    double lineSpace();
    // The string index under a point (view coordinates, y down), or -1.
    qsizetype indexByTouchPoint(const QPointF &point, const text::Frame &frame);
    // The overlap of two ranges; {kNotFound, 0} when they do not overlap.
    static text::Range unionSelectedRange(text::Range selectedRange, text::Range lineRange);
    Rects contentRectsByRange(text::Range range, const text::Frame &frame);
    // Moves the left (rightDot false) or right handle of selectedRange to the point.
    Rects contentRectsByPoint(const QPointF &point, text::Range &selectedRange,
                              const text::Frame &frame, bool rightDot);
    // Selects the paragraph under the point, without its indent and with its closing "\n".
    Rects paragraphRectsByTouchPoint(const QPointF &point, text::Range &selectedRange,
                                     const text::Frame &frame, const QString &sourceStr);

private:
    // The index of the line whose widened box holds the point, or -1.
    int lineIndexAt(const QPointF &point, const text::Frame &frame, double ls) const;
    static QRectF selectionRect(const text::Line &line, double x, double width, double ls);
    Rects rectsOf(text::Range range, const text::Frame &frame, double ls) const;

    PaibanManager &m_paiban;
};
