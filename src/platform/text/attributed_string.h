#pragma once
// Text with attributes over ranges of its UTF-16 units: the unit the typesetter, the page
// views and the selection geometry pass around.
//
// An attribute set names a font (family, size in points, bold), a paragraph style, a kern,
// a stroke width and a colour; each part is optional and unset parts fall back to the
// defaults of the layout. Runs never overlap: setting attributes over a range splits the
// runs it meets. Values are plain data: an AttributedString may be copied to and used on
// any thread, one thread at a time.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace text {

struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const Range &o) const { return location == o.location && length == o.length; }
};

// A font by family; an empty family is the platform's general font.
struct Font
{
    QString family;
    double size = 12;
    bool bold = false;

    bool operator==(const Font &o) const
    {
        return family == o.family && size == o.size && bold == o.bold;
    }
    // The QFont of this family, size in points, weight (without hinting, kerning on).
    QFont toQFont() const;
};

enum class Alignment { Natural, Left, Right, Center, Justified };

struct ParagraphStyle
{
    Alignment alignment = Alignment::Natural;
    double lineSpacing = 0;      // added after every line
    double paragraphSpacing = 0; // added after the paragraph's last line
    double firstLineHeadIndent = 0;
    double headIndent = 0; // lines after the first

    bool operator==(const ParagraphStyle &o) const
    {
        return alignment == o.alignment && lineSpacing == o.lineSpacing &&
               paragraphSpacing == o.paragraphSpacing &&
               firstLineHeadIndent == o.firstLineHeadIndent && headIndent == o.headIndent;
    }
};

struct Attributes
{
    std::optional<Font> font;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<double> kern; // points added after each character
    // Percent of the font size: positive strokes the outline only, negative strokes and
    // fills (thicker glyphs).
    std::optional<double> strokeWidth;
    std::optional<QColor> color;

    // The parts set in other replace ours.
    void merge(const Attributes &other);
    bool operator==(const Attributes &o) const
    {
        return font == o.font && paragraphStyle == o.paragraphStyle && kern == o.kern &&
               strokeWidth == o.strokeWidth && color == o.color;
    }
};

class AttributedString
{
public:
    struct Run
    {
        Range range;
        Attributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(QString text, const Attributes &attributes = {});

    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Replaces the attributes over the range (clipped to the text).
    void setAttributes(Range range, const Attributes &attributes);
    // Merges the set parts into the attributes over the range.
    void addAttributes(Range range, const Attributes &attributes);
    // The attributes at an index, and the run's range through effectiveRange.
    Attributes attributesAt(qsizetype index, Range *effectiveRange = nullptr) const;
    // Appends text with its own attributes.
    void append(const AttributedString &other);
    void append(const QString &text, const Attributes &attributes);
    // A copy of the range (clipped to the text).
    AttributedString substring(Range range) const;

    // Runs in order, covering the text without gaps.
    const std::vector<Run> &runs() const { return m_runs; }
    bool operator==(const AttributedString &o) const;

    // The run holding an index (the last run for an index at or past the end), or -1 when
    // the string is empty.
    qsizetype runIndexAt(qsizetype index) const;

private:
    // Splits so that a run begins at index; returns that run's position.
    qsizetype splitAt(qsizetype index);
    void coalesce();

    QString m_text;
    std::vector<Run> m_runs;
};

} // namespace text
