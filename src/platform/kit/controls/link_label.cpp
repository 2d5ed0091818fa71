/*
 * Draws wrapped text with tappable ranges, using one cached QTextLayout for measuring, drawing and
 * hit testing. Setters that affect line breaks or formats mark that layout stale, and the next
 * measure, draw or tap rebuilds it. A finished tap goes through the same layout to find the
 * character under it, then the link covering that character, whose address goes to the callback.
 * Links belong to the current text, so they are added after it is set.
 */
#include "platform/kit/controls/link_label.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"

#include <QPainter>
#include <QTextLine>

namespace kit {

namespace {

// QTextLayout breaks lines only at line separators: "\n" becomes one (same length, so the
// ranges of formats and links still hold).
QString layoutText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

} // namespace

LinkLabel::LinkLabel(View *parent) : LinkLabel(QRectF(), parent) {}

LinkLabel::LinkLabel(const QRectF &frame, View *parent)
    : View(frame, parent), m_font(systemFont(17))
{
    addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer *g) {
        if (g->state() != GestureRecognizer::Ended) return;
        const QString address = linkAt(g->locationInView(this));
        if (!address.isEmpty() && onLinkTapped) onLinkTapped(address);
    }));
}

LinkLabel::~LinkLabel() = default;

void LinkLabel::setText(const QString &text)
{
    setAttributedText(text, {});
}

void LinkLabel::setAttributedText(const QString &text,
                                  const QList<QTextLayout::FormatRange> &formats)
{
    m_text = text;
    m_formats = formats;
    // Link ranges index the old text, so they go with it; -1 marks the cached layout stale.
    m_links.clear();
    m_layoutWidth = -1;
    update();
}

void LinkLabel::setFont(const QFont &font)
{
    m_font = font;
    m_layoutWidth = -1;
    update();
}

void LinkLabel::setTextColor(const QColor &color)
{
    // The layout stays valid, since this colour is only the pen used when drawing.
    m_color = color;
    update();
}

void LinkLabel::setLineSpacing(double spacing)
{
    m_spacing = spacing;
    m_layoutWidth = -1;
    update();
}

void LinkLabel::setNumberOfLines(int lines)
{
    m_lines = lines;
    m_layoutWidth = -1;
    update();
}

void LinkLabel::addLink(const QString &address, int start, int length)
{
    // A range outside the text is ignored: with 5 characters, start 3 and length 2 fits, length 3
    // does not.
    if (start < 0 || length <= 0 || start + length > m_text.size()) return;
    m_links.push_back({address, start, length});
    m_layoutWidth = -1;
    update();
}

void LinkLabel::relayout() const
{
    layoutFor(bounds().width());
}

void LinkLabel::layoutFor(double width) const
{
    // Kept for the width it was made for: a row measures its label and then draws it at
    // that width, with one layout.
    if (m_layout && m_layoutWidth == width) return;
    m_layoutWidth = width;
    m_layout = std::make_unique<QTextLayout>(layoutText(m_text), m_font);
    QList<QTextLayout::FormatRange> formats = m_formats;
    for (const Link &link : m_links) {
        QTextLayout::FormatRange r;
        r.start = link.start;
        r.length = link.length;
        // Link colour and underline are read as the layout is built, so a later change shows only
        // after a rebuild.
        r.format.setForeground(linkColor);
        r.format.setFontUnderline(linkUnderlined);
        formats << r;
    }
    m_layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    int count = 0;
    for (;;) {
        // Text past the line limit gets no line, so it is not measured, drawn or tappable.
        if (m_lines > 0 && count == m_lines) break;
        QTextLine line = m_layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + m_spacing;
        ++count;
    }
    m_layout->endLayout();
}

QSizeF LinkLabel::sizeThatFits(const QSizeF &size) const
{
    layoutFor(size.width());
    double y = 0, widest = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // Spacing counts only between lines: three lines of 20 with spacing 4 give 20 + 24 + 24 =
        // 68.
        y += line.height() + (i > 0 ? m_spacing : 0);
        widest = std::max(widest, line.naturalTextWidth());
    }
    return QSizeF(std::ceil(widest), std::ceil(y));
}

QString LinkLabel::linkAt(const QPointF &point) const
{
    relayout();
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const QRectF box = line.naturalTextRect();
        // Half the spacing below a line still counts as that line; right of its text is a miss, or
        // the cursor lookup would settle on the line's end.
        if (point.y() < box.top() || point.y() > box.bottom() + m_spacing / 2 ||
            point.x() > box.right())
            continue;
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        for (const Link &link : m_links) {
            // The end is exclusive, and where links overlap the first added wins.
            if (at >= link.start && at < link.start + link.length) return link.address;
        }
    }
    return {};
}

void LinkLabel::draw(QPainter &p, const QRectF &)
{
    // Measuring may have left a layout for another width.
    relayout();
    p.setPen(m_color);
    m_layout->draw(&p, QPointF(0, 0));
}

} // namespace kit
