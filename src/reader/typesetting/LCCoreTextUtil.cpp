/*
 * Turns points into string indexes and string ranges into rectangles for one laid-out text frame.
 * A point is first matched to a line by lineIndexAt(), which works with y down, and the line then
 * gives the character index; rectangles are built by selectionRect() with y up. The public calls
 * read the line spacing once and pass it down, so hit boxes and rectangles within a call use the
 * same value. The selection itself belongs to the caller and is changed through a reference when a
 * call succeeds.
 */
#include "reader/typesetting/LCCoreTextUtil.h"

#include "reader/typesetting/PaibanManager.h"

#include <algorithm>
#include <cmath>

LCCoreTextUtil &LCCoreTextUtil::sharedInstance()
{
    static auto *util = new LCCoreTextUtil(PaibanManager::sharedInstance());
    return *util;
}

LCCoreTextUtil::LCCoreTextUtil(PaibanManager &paiban) : m_paiban(paiban) {}

double LCCoreTextUtil::lineSpace()
{
    return m_paiban.paibanValue(m_paiban.curPaiban(), QStringLiteral("lineSpacing"));
}

// Flips the baseline into y-down coordinates and starts the box half a line space above the
// ascent. In a frame 800 high, a baseline at 700 with ascent 16, descent 4, no leading and ls 8
// gives a top of 800 - 700 - 16 - 4 = 80 and a height of 28. Where boxes meet or overlap, the
// earlier line wins.
int LCCoreTextUtil::lineIndexAt(const QPointF &point, const text::Frame &frame, double ls) const
{
    const double frameHeight = frame.rect().height();
    const auto &lines = frame.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const text::Line &line = lines[i];
        const QRectF hit(line.origin().x(),
                         frameHeight - line.origin().y() - line.ascent() - ls / 2, line.width(),
                         line.ascent() + line.descent() + line.leading() + ls);
        if (hit.contains(point)) return int(i);
    }
    return -1;
}

// The y-up counterpart of the hit box: with the same numbers it runs from 700 - 4 - 4 = 692 up to
// 720.
QRectF LCCoreTextUtil::selectionRect(const text::Line &line, double x, double width, double ls)
{
    return {x, line.origin().y() - line.descent() - ls / 2, width,
            line.ascent() + line.descent() + line.leading() + ls};
}

qsizetype LCCoreTextUtil::indexByTouchPoint(const QPointF &point, const text::Frame &frame)
{
    const int i = lineIndexAt(point, frame, lineSpace());
    if (i < 0) return -1;
    const text::Line &line = frame.lines()[size_t(i)];
    // Positions within a line count from its origin, so the line's x offset is taken off first.
    return line.indexForPosition(point.x() - line.origin().x());
}

// Despite the name this is an intersection: {5, 10} and {12, 8} give {12, 3}. Ranges that merely
// touch count as not overlapping.
text::Range LCCoreTextUtil::unionSelectedRange(text::Range a, text::Range b)
{
    const qsizetype start = std::max(a.location, b.location);
    const qsizetype end = std::min(a.end(), b.end());
    if (end <= start) return {kNotFound, 0};
    return {start, end - start};
}

LCCoreTextUtil::Rects LCCoreTextUtil::rectsOf(text::Range range, const text::Frame &frame,
                                              double ls) const
{
    std::vector<QRectF> rects;
    for (const text::Line &line : frame.lines()) {
        const text::Range overlap = unionSelectedRange(range, line.range());
        if (overlap.location == kNotFound) continue;
        const double x1 = line.offsetForIndex(overlap.location);
        const double x2 = line.offsetForIndex(overlap.end());
        // A zero-width or zero-height piece would be an invisible rectangle. The min and abs below
        // cope with offsets that decrease along the string, as in right-to-left text.
        if (x1 == x2 || line.ascent() + line.descent() + line.leading() + ls == 0) continue;
        rects.push_back(
            selectionRect(line, line.origin().x() + std::min(x1, x2), std::abs(x2 - x1), ls));
    }
    return rects;
}

LCCoreTextUtil::Rects LCCoreTextUtil::contentRectsByRange(text::Range range,
                                                          const text::Frame &frame)
{
    if (range.length == 0 || frame.lines().empty()) return std::nullopt;
    return rectsOf(range, frame, lineSpace());
}

// The handle not being dragged stays fixed: from {10, 5}, moving the left one to 7 gives {7, 8},
// and moving the right one to 18 gives {10, 8}. A point that would empty or invert the range
// returns nullopt and leaves selectedRange as it was.
LCCoreTextUtil::Rects LCCoreTextUtil::contentRectsByPoint(const QPointF &point,
                                                          text::Range &selectedRange,
                                                          const text::Frame &frame, bool rightDot)
{
    if (frame.lines().empty()) return std::nullopt;
    const double ls = lineSpace();
    const int i = lineIndexAt(point, frame, ls);
    if (i < 0) return std::nullopt;
    const text::Line &line = frame.lines()[size_t(i)];
    const qsizetype idx = line.indexForPosition(point.x() - line.origin().x());
    const qsizetype end = selectedRange.end();
    if (idx < 0 || idx == end) return std::nullopt;
    if (!rightDot) {
        if (idx > end) return std::nullopt;
        selectedRange = {idx, end - idx};
    } else {
        if (idx <= selectedRange.location) return std::nullopt;
        selectedRange.length = idx - selectedRange.location;
    }
    return rectsOf(selectedRange, frame, ls);
}

LCCoreTextUtil::Rects LCCoreTextUtil::paragraphRectsByTouchPoint(const QPointF &point,
                                                                 text::Range &selectedRange,
                                                                 const text::Frame &frame,
                                                                 const QString &sourceStr)
{
    const auto &lines = frame.lines();
    if (lines.empty()) return std::nullopt;
    const double ls = lineSpace();
    const int p = lineIndexAt(point, frame, ls);
    if (p < 0) return std::nullopt;
    auto lineText = [&](int i) {
        const text::Range r = lines[size_t(i)].range();
        return sourceStr.mid(r.location, r.length);
    };
    // A press on a blank line selects nothing.
    if (lineText(p).trimmed().isEmpty()) return std::nullopt;

    int startLine = 0;
    qsizetype startIndex = lines.front().range().location;
    // Starts above the pressed line, because a newline in that line ends its own paragraph.
    // Without a newline above, the paragraph is taken from the first line of the frame.
    for (int j = p - 1; j >= 0; --j) {
        if (lineText(j).contains(u'\n')) {
            startLine = j + 1;
            startIndex = lines[size_t(j)].range().end();
            break;
        }
    }
    int endLine = int(lines.size()) - 1;
    qsizetype endIndex = lines.back().range().end();
    // Starts at the pressed line itself, which may already be the paragraph's last; otherwise the
    // selection stops at the frame's last line.
    for (int k = p; k < int(lines.size()); ++k) {
        if (lineText(k).contains(u'\n')) {
            endLine = k;
            endIndex = lines[size_t(k)].range().end();
            break;
        }
    }
    endIndex = std::min(endIndex, sourceStr.size());
    if (startLine > endLine || startIndex > endIndex) return std::nullopt;

    std::vector<QRectF> rects;
    for (int i = startLine; i <= endLine; ++i) {
        const text::Line &line = lines[size_t(i)];
        double x = line.origin().x();
        double width = line.width();
        if (i == startLine) {
            // Step over the paragraph's indent when text follows it on this line.
            qsizetype skip = startIndex;
            const qsizetype lineEnd = std::min(line.range().end(), sourceStr.size());
            while (skip < lineEnd && sourceStr.at(skip).isSpace())
                ++skip;
            // A line of nothing but spaces keeps its full rectangle. With a paragraph starting at
            // 40 and two indent characters, skip becomes 42, and both the range and the first
            // rectangle begin there.
            if (skip > startIndex && skip < lineEnd) {
                const double offset = line.offsetForIndex(skip);
                startIndex = skip;
                x += offset;
                width -= offset;
            }
        }
        rects.push_back(selectionRect(line, x, width, ls));
    }
    if (!rects.empty()) selectedRange = {startIndex, endIndex - startIndex};
    return rects;
}
