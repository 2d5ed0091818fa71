#pragma once
// Lays out an attributed string into frames: rectangles filled with whole lines from a
// given index on. The layout rules (see README.md) are fixed here once:
// - paragraphs end at "\n"; the "\n" belongs to the paragraph it ends and to its last line;
// - a paragraph's style is that of its first character; one text layout per paragraph;
// - lines break by Unicode rules (CJK between any two ideographs, punctuation kept where
//   it must), at any grapheme when a word is longer than the line;
// - a line advances by ascent + descent + leading + line spacing; paragraph spacing comes
//   after a paragraph's last line;
// - a line fits when its glyph box (top to descent) ends inside the frame;
// - justified paragraphs justify every line but the last.
//
// Coordinates follow the drawing convention the selection geometry is written against:
// line origins are baseline starts relative to the frame's rectangle with y growing
// upwards from its bottom edge.
//
// A Framesetter and its frames belong to one thread at a time; framesetters on different
// threads are independent. The same string and width give the same lines every time.

#include "platform/text/attributed_string.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTextCharFormat>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace text {

struct ParagraphLayout;

class Line
{
public:
    // String range in the framesetter's string; a paragraph's last line includes its "\n".
    Range range() const { return m_range; }
    QPointF origin() const { return m_origin; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double leading() const { return m_leading; }
    // Typographic width of the line's glyphs (justification included).
    double width() const { return m_width; }
    // x of the caret before the index, relative to the origin.
    double offsetForIndex(qsizetype index) const;
    // The string index of the caret nearest to x (relative to the origin).
    qsizetype indexForPosition(double x) const;
    // Draws the line with its baseline start at baselineOrigin (painter coordinates, y down).
    void draw(QPainter &painter, const QPointF &baselineOrigin) const;

private:
    friend class Framesetter;
    friend class Frame;
    std::shared_ptr<const ParagraphLayout> m_layout;
    int m_lineNumber = 0;
    Range m_range;
    QPointF m_origin;
    double m_ascent = 0, m_descent = 0, m_leading = 0, m_width = 0;
    double m_top = 0; // from the frame's top edge
};

class Frame
{
public:
    Range visibleRange() const { return m_visible; }
    const std::vector<Line> &lines() const { return m_lines; }
    // The rectangle the frame was made in.
    QRectF rect() const { return m_rect; }
    // Draws every line; topLeft is where the rectangle's top-left corner lands.
    void draw(QPainter &painter, const QPointF &topLeft) const;

private:
    friend class Framesetter;
    Range m_visible;
    std::vector<Line> m_lines;
    QRectF m_rect;
};

class Framesetter
{
public:
    explicit Framesetter(AttributedString string);
    ~Framesetter();
    Framesetter(const Framesetter &) = delete;
    Framesetter &operator=(const Framesetter &) = delete;

    const AttributedString &attributedString() const { return m_string; }
    // Frames that are drawn keep their lines' glyphs, so that drawing does not shape the
    // text again. Off by default: pagination makes many frames and draws none.
    void setKeepsGlyphs(bool keep) { m_keepsGlyphs = keep; }

    // The lines that fit the rectangle, from start on (start is moved back to a line start
    // when it falls inside a line). An empty frame when start is at or past the end, or
    // when the first line does not fit.
    Frame createFrame(qsizetype start, const QRectF &rect);
    // Width and height that the range needs within the constraints (a width of 0 or less
    // means unlimited); fitRange tells what of the range fitted in the height.
    QSizeF suggestFrameSize(Range range, const QSizeF &constraints, Range *fitRange = nullptr);

private:
    struct Paragraph
    {
        qsizetype start = 0;
        qsizetype length = 0; // the "\n" included
        bool endsWithBreak = false;
    };

    qsizetype paragraphIndexAt(qsizetype index) const;
    std::shared_ptr<const ParagraphLayout> layoutFor(size_t paragraph, double width);
    std::shared_ptr<const ParagraphLayout> makeLayout(qsizetype start, qsizetype textEnd,
                                                      bool endsWithBreak, bool firstLine,
                                                      double width) const;
    std::vector<Line> linesIn(qsizetype start, double width, double height);

    struct RunStyle
    {
        QFont font;
        QTextCharFormat format;
        bool needsFormat = false;
    };

    AttributedString m_string;
    std::vector<Paragraph> m_paragraphs;
    mutable std::vector<std::optional<RunStyle>> m_runStyles;
    double m_cachedWidth = -1;
    bool m_keepsGlyphs = false;
    std::vector<std::shared_ptr<const ParagraphLayout>> m_cache;
};

} // namespace text
