/*
 * Wraps an attributed string into lines with QTextLayout and stacks them into frames. The
 * constructor cuts the text into paragraphs at each line feed; layoutFor lays a paragraph out when
 * it is first needed and keeps the result for the current width; linesIn collects lines from an
 * index until the height is used up, and createFrame and suggestFrameSize build on it. A Line
 * shares ownership of its paragraph's layout, so it still works after the cache is emptied. Laying
 * out fills the caches without a lock, so one Framesetter must not be used from two threads at
 * once.
 */
#include "platform/text/framesetter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>

namespace text {

namespace {

// Line tops are sums of fractions, so a line that fits exactly could come out a hair too tall;
// this tolerance keeps it in the frame.
constexpr double kFitSlack = 1e-6;

Qt::Alignment qtAlignment(Alignment a)
{
    switch (a) {
    case Alignment::Right:
        return Qt::AlignRight;
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Justified:
        return Qt::AlignJustify;
    case Alignment::Natural:
    case Alignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

// The resolution Qt makes a font without a device at: the pixel size of a 72 pt font.
double deviceLessDpi()
{
    static const double dpi = [] {
        QFont font;
        font.setPointSizeF(72);
        const int pixels = QFontInfo(font).pixelSize();
        return pixels > 0 ? double(pixels) : 96.0;
    }();
    return dpi;
}

// The layout font of a run: family, size, weight and kern. A point of size is a unit of
// layout, whatever the screen: the font's pixel size is its size in points. It is made at
// Qt's default resolution rather than at 72 dpi because Qt scales an absolute letter spacing
// by the font's dpi over the default one, divided as integers (72 / 96 makes any spacing 0).
QFont layoutFont(const Attributes &attributes)
{
    Font f = attributes.font.value_or(Font{});
    // Cancels the resolution Qt will apply: at 96 dpi a size of 16 is requested as 12 points,
    // which Qt makes 16 pixels high.
    f.size = (f.size > 0 ? f.size : 12) * 72.0 / deviceLessDpi();
    QFont font = f.toQFont();
    if (attributes.kern && *attributes.kern != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *attributes.kern);
    return font;
}

// Tells whether a run needs more than its font. It has to agree with charFormat: a paragraph in a
// single run that answers false here is laid out without its format, so anything new that
// charFormat sets must be tested here too.
bool drawsWithFormat(const Attributes &attributes)
{
    return attributes.color || (attributes.strokeWidth && *attributes.strokeWidth != 0);
}

QTextCharFormat charFormat(const Attributes &attributes, const QFont &font)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    const QColor color = attributes.color.value_or(QColor(Qt::black));
    if (attributes.color) format.setForeground(color);
    if (attributes.strokeWidth && *attributes.strokeWidth != 0) {
        const double size = attributes.font.value_or(Font{}).size;
        // The sign only chooses between outline and fill, so the width uses the absolute value: -3
        // at size 20 gives a pen 0.6 wide.
        const double width = std::abs(*attributes.strokeWidth) * size / 100.0;
        format.setTextOutline(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (*attributes.strokeWidth > 0) format.setForeground(Qt::NoBrush);
    }
    return format;
}

} // namespace

// One laid-out paragraph, or the rest of one from an index inside it. The entries of lines follow
// the layout's own line numbers, which is how a Line finds its QTextLine again.
struct ParagraphLayout
{
    struct LineInfo
    {
        // Counted in the whole string, unlike the positions inside the layout, which start at 0.
        Range range;
        double x = 0, ascent = 0, descent = 0, leading = 0, width = 0;
    };

    mutable QTextLayout layout;
    qsizetype textStart = 0;
    ParagraphStyle style;
    std::vector<LineInfo> lines;
};

// ---- Line and frame

double Line::offsetForIndex(qsizetype index) const
{
    const QTextLine line = m_layout->layout.lineAt(m_lineNumber);
    const qsizetype textLength = m_layout->layout.text().size();
    // In a layout of 20 units starting at 100, index 107 becomes cursor 7. The paragraph's line
    // break at 120 is not part of the layout's text, and the clamp keeps it, and anything later,
    // at cursor 20.
    const int cursor = int(std::clamp<qsizetype>(index - m_layout->textStart, 0, textLength));
    return line.cursorToX(cursor) - line.x();
}

qsizetype Line::indexForPosition(double x) const
{
    const QTextLine line = m_layout->layout.lineAt(m_lineNumber);
    // Qt expects x to include the line's indent, so the indent that offsetForIndex takes off is
    // added back here.
    const int cursor = line.xToCursor(x + line.x(), QTextLine::CursorBetweenCharacters);
    return m_layout->textStart + cursor;
}

void Line::draw(QPainter &painter, const QPointF &baselineOrigin) const
{
    const QTextLine line = m_layout->layout.lineAt(m_lineNumber);
    // Qt draws from the layout's origin, so the indent and ascent are taken off to put the
    // baseline on the given point: (30, 50) with indent 24 and ascent 12 becomes (6, 38).
    line.draw(&painter, baselineOrigin - QPointF(line.x(), line.ascent()));
}

void Frame::draw(QPainter &painter, const QPointF &topLeft) const
{
    // Uses m_top, which grows downwards as the painter's y does; the y of origin() is measured up
    // from the bottom of the frame.
    for (const Line &line : m_lines)
        line.draw(painter, topLeft + QPointF(line.origin().x(), line.m_top + line.ascent()));
}

// ---- Framesetter

Framesetter::Framesetter(AttributedString string) : m_string(std::move(string))
{
    const QString &s = m_string.string();
    qsizetype start = 0;
    while (start < s.size()) {
        // A line feed belongs to the paragraph it ends: "abc\n\nde" gives starts 0, 4 and 5 with
        // lengths 4, 1 and 2. One at the very end of the text opens no further paragraph.
        const qsizetype brk = s.indexOf(u'\n', start);
        const qsizetype end = brk < 0 ? s.size() : brk + 1;
        m_paragraphs.push_back({start, end - start, brk >= 0});
        start = end;
    }
}

Framesetter::~Framesetter() = default;

qsizetype Framesetter::paragraphIndexAt(qsizetype index) const
{
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), index,
                               [](qsizetype i, const Paragraph &p) { return i < p.start; });
    return qsizetype(it - m_paragraphs.begin()) - 1;
}

std::shared_ptr<const ParagraphLayout> Framesetter::makeLayout(qsizetype start, qsizetype textEnd,
                                                               bool endsWithBreak, bool firstLine,
                                                               double width) const
{
    auto pl = std::make_shared<ParagraphLayout>();
    pl->textStart = start;
    // The style and the base font come from the paragraph's first character (the "\n" of
    // an empty paragraph).
    const Attributes first = m_string.attributesAt(start);
    pl->style = first.paragraphStyle.value_or(ParagraphStyle{});
    const QString text = m_string.string().mid(start, textEnd - start);
    pl->layout.setText(text);
    // Fonts and formats are made once per run. A paragraph in one run that only needs a
    // font is laid out without formats, which spares Qt a format look-up per item.
    const auto &runs = m_string.runs();
    if (m_runStyles.size() != runs.size()) m_runStyles.assign(runs.size(), std::nullopt);
    auto styleOf = [&](size_t i) -> const RunStyle & {
        if (!m_runStyles[i]) {
            RunStyle style;
            style.font = layoutFont(runs[i].attributes);
            style.format = charFormat(runs[i].attributes, style.font);
            style.needsFormat = drawsWithFormat(runs[i].attributes);
            m_runStyles[i] = std::move(style);
        }
        return *m_runStyles[i];
    };
    const size_t firstRun = size_t(m_string.runIndexAt(start));
    pl->layout.setFont(styleOf(firstRun).font);
    QList<QTextLayout::FormatRange> formats;
    bool needsFormats = false;
    // In an empty paragraph textEnd equals start, so the bound of start + 1 lets the loop still
    // visit the run holding the line break; the e > s test then adds no format range for it.
    for (size_t i = firstRun;
         i < runs.size() && runs[i].range.location < std::max(textEnd, start + 1); ++i) {
        const qsizetype s = std::max(runs[i].range.location, start);
        const qsizetype e = std::min(runs[i].range.end(), textEnd);
        const RunStyle &style = styleOf(i);
        // The layout's base font is that of the first run, so a second run needs formats even when
        // it differs only in font.
        needsFormats = needsFormats || style.needsFormat || i != firstRun;
        if (e > s) formats.append({int(s - start), int(e - s), style.format});
    }
    if (needsFormats) pl->layout.setFormats(formats);

    QTextOption option(qtAlignment(pl->style.alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    pl->layout.setTextOption(option);
    pl->layout.setCacheEnabled(m_keepsGlyphs);

    pl->layout.beginLayout();
    for (bool firstOfLayout = true;; firstOfLayout = false) {
        QTextLine line = pl->layout.createLine();
        if (!line.isValid()) break;
        const double indent =
            (firstOfLayout && firstLine) ? pl->style.firstLineHeadIndent : pl->style.headIndent;
        // An indent of 50 in a column of 40 would give a width of -10; the floor keeps it at 1.
        line.setLineWidth(std::max(width - indent, 1.0));
        // All lines sit at y 0 in the layout, because linesIn does the stacking and the draw calls
        // supply the height.
        line.setPosition(QPointF(indent, 0));
        ParagraphLayout::LineInfo info;
        info.range = {start + line.textStart(), line.textLength()};
        info.x = indent;
        info.ascent = line.ascent();
        info.descent = line.descent();
        info.leading = line.leading();
        info.width = line.naturalTextWidth();
        pl->lines.push_back(info);
    }
    pl->layout.endLayout();

    if (pl->lines.empty()) {
        // An empty paragraph still takes one line of its font.
        const QFontMetricsF metrics(pl->layout.font());
        pl->lines.push_back(
            {{start, 0}, 0, metrics.ascent(), metrics.descent(), metrics.leading(), 0});
    }
    // Justified lines before the last are stretched to the column's edge, so they report that
    // width: a natural width of 262 at indent 20 in a column of 300 becomes 280. The last line
    // keeps its natural width.
    const bool justified = pl->style.alignment == Alignment::Justified;
    for (size_t i = 0; i + 1 < pl->lines.size(); ++i) {
        if (justified) pl->lines[i].width = std::max(pl->lines[i].width, width - pl->lines[i].x);
    }
    // The layout's text leaves out the line break, so it is counted here; the ranges of
    // consecutive lines then meet without a gap across paragraphs.
    if (endsWithBreak) pl->lines.back().range.length += 1;
    return pl;
}

std::shared_ptr<const ParagraphLayout> Framesetter::layoutFor(size_t paragraph, double width)
{
    // Only one width is cached at a time, so switching between two widths lays the paragraphs out
    // again at each switch.
    if (width != m_cachedWidth) {
        m_cache.assign(m_paragraphs.size(), nullptr);
        m_cachedWidth = width;
    }
    auto &slot = m_cache[paragraph];
    if (!slot) {
        const Paragraph &p = m_paragraphs[paragraph];
        slot = makeLayout(p.start, p.start + p.length - (p.endsWithBreak ? 1 : 0), p.endsWithBreak,
                          true, width);
    }
    return slot;
}

std::vector<Line> Framesetter::linesIn(qsizetype start, double width, double height)
{
    std::vector<Line> out;
    if (start < 0 || start >= m_string.length()) return out;
    double top = 0;
    for (auto pi = size_t(paragraphIndexAt(start)); pi < m_paragraphs.size(); ++pi) {
        std::shared_ptr<const ParagraphLayout> pl = layoutFor(pi, width);
        size_t firstLine = 0;
        if (start > m_paragraphs[pi].start) {
            // Starting inside the paragraph: at one of its lines, or afresh from the index.
            while (firstLine < pl->lines.size() && pl->lines[firstLine].range.end() <= start)
                ++firstLine;
            // With lines covering 0 to 10 and 10 to 20, a start of 10 reuses the second line,
            // while 13 falls inside it and needs a new layout from there. That layout is not
            // cached, and its first line takes headIndent because it continues a paragraph.
            if (firstLine < pl->lines.size() && pl->lines[firstLine].range.location != start) {
                const Paragraph &p = m_paragraphs[pi];
                pl = makeLayout(start, p.start + p.length - (p.endsWithBreak ? 1 : 0),
                                p.endsWithBreak, false, width);
                firstLine = 0;
            }
        }
        // Later paragraphs are taken from their first line; -1 lies below every paragraph start,
        // so the branch above is not entered again.
        start = -1;
        for (size_t li = firstLine; li < pl->lines.size(); ++li) {
            const ParagraphLayout::LineInfo &info = pl->lines[li];
            // Leading and spacing after a line are left out of the test, so the last line needs no
            // room below it: two lines of height 16 with spacing 4 fit a height of 36.
            if (top + info.ascent + info.descent > height + kFitSlack) return out;
            Line line;
            line.m_layout = pl;
            line.m_lineNumber = int(li);
            line.m_range = info.range;
            line.m_origin = QPointF(info.x, 0);
            line.m_ascent = info.ascent;
            line.m_descent = info.descent;
            line.m_leading = info.leading;
            line.m_width = info.width;
            line.m_top = top;
            out.push_back(std::move(line));
            top += info.ascent + info.descent + info.leading + pl->style.lineSpacing;
        }
        top += pl->style.paragraphSpacing;
    }
    return out;
}

Frame Framesetter::createFrame(qsizetype start, const QRectF &rect)
{
    Frame frame;
    frame.m_rect = rect;
    frame.m_lines = linesIn(start, rect.width(), rect.height());
    // Turns the distance from the top into a baseline height above the bottom edge: in a frame 100
    // high, top 20 and ascent 12 give 68.
    for (Line &line : frame.m_lines)
        line.m_origin.setY(rect.height() - line.m_top - line.m_ascent);
    if (!frame.m_lines.empty()) {
        const qsizetype from = frame.m_lines.front().m_range.location;
        frame.m_visible = {from, frame.m_lines.back().m_range.end() - from};
    } else {
        // Nothing fitted or start lies outside the text, so the range is empty and its location is
        // kept within the text.
        frame.m_visible = {std::clamp<qsizetype>(start, 0, m_string.length()), 0};
    }
    return frame;
}

QSizeF Framesetter::suggestFrameSize(Range range, const QSizeF &constraints, Range *fitRange)
{
    // A constraint of zero or less stands for no limit in that direction.
    const double width = constraints.width() > 0 ? constraints.width() : 1e7;
    const double height =
        constraints.height() > 0 ? constraints.height() : std::numeric_limits<double>::max();
    std::vector<Line> lines = linesIn(range.location, width, height);
    double usedWidth = 0, usedHeight = 0;
    qsizetype end = range.location;
    for (const Line &line : lines) {
        if (line.m_range.location >= range.end()) break;
        usedWidth = std::max(usedWidth, line.m_origin.x() + line.m_width);
        usedHeight = line.m_top + line.m_ascent + line.m_descent;
        // The last line may run on past the range, so the fitted end is cut there, although the
        // line's full width and height still count in the size.
        end = std::min(line.m_range.end(), range.end());
    }
    if (fitRange) *fitRange = {range.location, end - range.location};
    return {usedWidth, usedHeight};
}

} // namespace text
