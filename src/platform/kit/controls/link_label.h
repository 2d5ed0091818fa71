#pragma once
// A label of attributed text whose ranges can be links: the text wraps to the width with a
// line spacing, ranges carry their own character formats, links are drawn in the link
// colour (underlined or not) and a tap on one calls back with its address.
//
// Addresses are texts, handed back exactly as given: the app's own links carry words where
// a URL's host would be, and a URL parser would lowercase them and re-encode non-ASCII ones.

#include "platform/kit/views/view.h"

#include <QFont>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class LinkLabel : public View
{
public:
    explicit LinkLabel(View *parent = nullptr);
    LinkLabel(const QRectF &frame, View *parent = nullptr);
    ~LinkLabel() override;

    QString text() const { return m_text; }
    // Plain text: formats and links go.
    void setText(const QString &text);
    // Attributed text: character formats over ranges of the text (UTF-16 units).
    void setAttributedText(const QString &text, const QList<QTextLayout::FormatRange> &formats);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setLineSpacing(double spacing);
    // 0 = as many lines as the text needs.
    void setNumberOfLines(int lines);

    struct Link
    {
        QString address;
        int start = 0;
        int length = 0;
    };
    void addLink(const QString &address, int start, int length);
    const std::vector<Link> &links() const { return m_links; }
    QColor linkColor = QColor(0, 122, 255);
    bool linkUnderlined = true;
    std::function<void(const QString &address)> onLinkTapped;

    // The address of the link at a point of the label, or an empty text.
    QString linkAt(const QPointF &point) const;
    QSizeF sizeThatFits(const QSizeF &size) const;

protected:
    void draw(QPainter &p, const QRectF &rect) override;

private:
    // The layout for the label's width, or for a given one.
    void relayout() const;
    void layoutFor(double width) const;

    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
    QFont m_font;
    QColor m_color = Qt::black;
    double m_spacing = 0;
    int m_lines = 0;
    std::vector<Link> m_links;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable double m_layoutWidth = -1;
};

} // namespace kit
