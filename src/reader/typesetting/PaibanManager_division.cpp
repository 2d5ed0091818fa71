// Pagination of chapter text: prepare the text, set it with the record, cut it into columns
// that fill the text area, pair the columns into pages.

#include "reader/typesetting/PaibanManager.h"

#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/text/framesetter.h"
#include "reader/typesetting/LCFontManager.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Blank lines, the spaces around a break and any indentation the text had become one
// paragraph opening.
const QString kParagraphPattern = QStringLiteral("\\s*[\\r\\n]+\\s*");
// Floor for both sides of the text area, so a zero or negative size still gives a frame to fill.
constexpr double kMinSide = 100;

// The range of the line starting at p, for a frame that showed nothing (a line taller than
// the frame): taken whole, so pagination always moves on. At worst one grapheme.
text::Range forcedRange(text::Framesetter &setter, qsizetype p, double width)
{
    // The height is practically unlimited, so only the width still decides where the line ends.
    const text::Frame tall = setter.createFrame(p, QRectF(0, 0, width, 1e9));
    if (!tall.lines().empty() && tall.lines().front().range().length > 0)
        return tall.lines().front().range();
    // Reached when even the tall frame shows no line. Cutting at a grapheme boundary keeps
    // surrogate pairs and combined characters whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme,
                                  setter.attributedString().string());
    graphemes.setPosition(int(p));
    const qsizetype next = graphemes.toNextBoundary();
    // Without a further boundary the rest of the string is taken. Since p lies before the end, the
    // length is above zero either way.
    return {p, (next > p ? next : setter.attributedString().length()) - p};
}

} // namespace

QString PaibanManager::headIndentString(qint64 count)
{
    // Workers share this cache, and a QHash must not be read while another thread inserts. The
    // string is returned by value, so it stays valid after the lock is released.
    std::lock_guard lock(m_indentMutex);
    auto it = m_dicHeadIndent.constFind(count);
    if (it != m_dicHeadIndent.constEnd()) return *it;
    // A negative count gives the bare line break; 2 gives the break and two ideographic spaces.
    const QString indent =
        QStringLiteral("\n") + QString(qsizetype(std::max<qint64>(count, 0)), QChar(0x3000));
    m_dicHeadIndent.insert(count, indent);
    return indent;
}

QString PaibanManager::preparedBody(const QString &text, const fnd::Dict &paibanInfo)
{
    // The cast cuts fractions, so an indent of 2.9 opens paragraphs with two spaces.
    const QString indent =
        headIndentString(qint64(paibanValue(paibanInfo, QStringLiteral("headIndent"))));
    // With an indent of 2, "A \r\n\r\n B" becomes "A", a single break, two ideographic spaces and
    // "B". If the replacement yields nothing, the text is used as it was. Trimming afterwards
    // removes an opening made from leading breaks, so the one put in front is not doubled.
    const QString joined = LCCommonTool::sharedInstance()
                               .replaceString(text, indent, kParagraphPattern, true)
                               .value_or(text);
    // QString::trimmed() takes every Unicode space, the ideographic one included.
    return indent + joined.trimmed();
}

text::Attributes PaibanManager::contentAttributes(bool title, const fnd::Dict &paibanInfo)
{
    // Title and body read separate keys; a missing title value does not fall back to the body's.
    auto value = [&](const char *bodyKey, const char *titleKey) {
        return paibanValue(paibanInfo, QLatin1String(title ? titleKey : bodyKey));
    };
    double size = m_settings.floatForKey(QStringLiteral("tr_fontSize"));
    if (title) size += paibanValue(paibanInfo, QStringLiteral("titleFontSizeOffset"));
    // A negative title offset could bring the size to zero or below: 12 with an offset of -20 is
    // set at 1.
    size = std::max(size, 1.0);

    text::Attributes a;
    a.font = m_fonts.fontBySize(size);
    text::ParagraphStyle style;
    style.alignment = text::Alignment::Justified;
    style.lineSpacing = value("lineSpacing", "titleLineSpacing");
    style.paragraphSpacing = value("paraSpacing", "titleParaSpacing");
    a.paragraphStyle = style;
    // Zero leaves the attribute unset instead of storing a kern of 0.
    if (const double kern = value("wordSpacing", "titleWordSpacing"); kern != 0) a.kern = kern;
    // The weight is cut to a whole number and its sign turned: 3 gives a stroke width of -3, and
    // 0.9 sets none.
    if (const qint64 weight = qint64(value("fontWeight", "titleFontWeight")); weight != 0)
        a.strokeWidth = double(-weight);
    return a;
}

fnd::Dict PaibanManager::fontInForce()
{
    return {{"size", m_settings.floatForKey(QStringLiteral("tr_fontSize"))},
            {"font", m_fonts.curFontInfo()}};
}

PaibanPages PaibanManager::divisionText(const QString &text, const QString &cpTitle, qint64 cpIndex,
                                        QSizeF tvSize, bool doubleCol,
                                        std::vector<double> *backHeights)
{
    // One copy serves the whole chapter, so a change of the record on the main thread cannot mix
    // two settings in its pages.
    return divisionText(text, cpTitle, cpIndex, tvSize, doubleCol, backHeights, curPaibanCopy());
}

PaibanPages PaibanManager::divisionText(const QString &text, const QString &cpTitle,
                                        qint64 /*cpIndex*/, QSizeF tvSize, bool doubleCol,
                                        std::vector<double> *backHeights,
                                        const fnd::Dict &paibanInfo)
{
    // An empty chapter shows a message, so it still has a page.
    const QString content = text.isEmpty() ? QStringLiteral("当前章节无内容") : text;
    const QString body = preparedBody(content, paibanInfo);
    // When heights are asked for, the title begins after two line breaks, and these belong to the
    // first column's text.
    const QString titleString = backHeights ? QStringLiteral("\n\n") + cpTitle : cpTitle;

    text::AttributedString string(titleString, contentAttributes(true, paibanInfo));
    // No separator is needed: the prepared body opens with its own line break, which ends the
    // title's paragraph.
    string.append(body, contentAttributes(false, paibanInfo));
    text::Framesetter setter(string);
    const qsizetype length = string.length();
    const double width = std::max(tvSize.width(), kMinSide);
    const double height = std::max(tvSize.height(), kMinSide);
    const double lineSpacing = paibanValue(paibanInfo, QStringLiteral("lineSpacing"));
    const double paraSpacing = paibanValue(paibanInfo, QStringLiteral("paraSpacing"));

    std::vector<text::AttributedString> columns;
    // p is the start of the next column. Each pass must take at least one character, or the loop
    // would not end.
    for (qsizetype p = 0; p < length;) {
        const text::Frame frame = setter.createFrame(p, QRectF(0, 0, width, height));
        text::Range range = frame.visibleRange();
        if (range.length == 0) range = forcedRange(setter, p, width);
        columns.push_back(string.substring(range));
        if (backHeights) {
            // The column set alone gives the same lines as in the frame, so the frame's own
            // lines tell its height.
            double used = 0;
            if (!frame.lines().empty()) {
                const text::Line &last = frame.lines().back();
                // Line origins count up from the bottom of the frame: with height 800, a last
                // origin at 200 and a descent of 5, 605 is used.
                used = height - last.origin().y() + last.descent();
            }
            // Room below the last line: line spacing 8 adds 10. A column ending at a paragraph
            // break takes the paragraph spacing instead, so 20 adds 33, unless that spacing is
            // zero.
            double extra = lineSpacing * 1.25;
            if (columns.back().string().endsWith(u'\n') && paraSpacing * 1.65 != 0)
                extra = paraSpacing * 1.65;
            // A nearly empty column still gets 30% of the height, 240 of 800. Heights are appended
            // one per column, so a two-column page has two of them, and the caller's vector is not
            // cleared first.
            backHeights->push_back(std::max(used + extra, 0.3 * height));
        }
        p = range.end();
    }

    PaibanPages pages;
    if (!doubleCol) {
        pages.reserve(columns.size());
        for (auto &column : columns)
            pages.push_back({std::move(column)});
        return pages;
    }
    // Five columns give three pages, the last with a single column.
    for (size_t i = 0; i < columns.size(); i += 2) {
        PaibanPage page{std::move(columns[i])};
        if (i + 1 < columns.size()) page.push_back(std::move(columns[i + 1]));
        pages.push_back(std::move(page));
    }
    return pages;
}

float PaibanManager::pageProgressByPageCount(qint64 pageCount, qint64 pageIndex, float progress,
                                             bool usePageIndex)
{
    float result = progress;
    if (pageCount >= 1 && usePageIndex) {
        // Tested before the last page, so a chapter of one page reports 0, not 1.
        if (pageIndex < 1)
            result = 0;
        else if (pageIndex >= pageCount - 1)
            result = 1;
        else
            result = float((double(pageIndex) + 0.5) / double(pageCount));
    }
    if (!(result >= 0)) // NaN too
        return 0;
    return std::min(result, 1.0f);
}

qint64 PaibanManager::pageIndexByPageCount(qint64 pageCount, qint64 pageIndex, float progress,
                                           bool usePageIndex)
{
    qint64 index = pageIndex;
    if (!usePageIndex) {
        // Progress 1 means the last page, since the product would give an index one past it. For
        // zero, negative or NaN progress the index passed in is kept.
        if (progress >= 1)
            index = pageCount - 1;
        else if (progress > 0)
            index = qint64(double(pageCount) * double(progress));
    }
    // The upper bound is held at 0 or more because std::clamp needs ordered bounds; with no pages
    // the index is 0.
    return std::clamp<qint64>(index, 0, std::max<qint64>(pageCount - 1, 0));
}
