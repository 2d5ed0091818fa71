/*
 * Stores the text beside a sorted list of runs that cover it end to end. An edit clips its range
 * to the text, splits the runs at both ends so that it can work on whole runs, and then coalesces
 * neighbours with equal attributes. The sorted order is what the binary search in runIndexAt
 * needs, and the coalescing lets operator== compare run by run, since the same text with the same
 * attributes ends up with the same runs however it was put together.
 */
#include "platform/text/attributed_string.h"

#include <QFontDatabase>

#include <algorithm>

namespace text {

QFont Font::toQFont() const
{
    QFont font =
        family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    if (!family.isEmpty()) font.setFamilies({family});
    font.setPointSizeF(size > 0 ? size : 12);
    font.setBold(bold);
    // Hinting would move glyphs to the pixel grid of one resolution; pages are laid out once
    // and drawn at several scales.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

void Attributes::merge(const Attributes &other)
{
    if (other.font) font = other.font;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.kern) kern = other.kern;
    if (other.strokeWidth) strokeWidth = other.strokeWidth;
    if (other.color) color = other.color;
}

AttributedString::AttributedString(QString text, const Attributes &attributes)
    : m_text(std::move(text))
{
    if (!m_text.isEmpty()) m_runs.push_back({{0, m_text.size()}, attributes});
}

qsizetype AttributedString::runIndexAt(qsizetype index) const
{
    // Finds the first run starting after the index and steps back one: with runs starting at 0, 5
    // and 9, index 6 finds the run at 9 and answers 1.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                               [](qsizetype i, const Run &r) { return i < r.range.location; });
    return qsizetype(it - m_runs.begin()) - 1;
}

qsizetype AttributedString::splitAt(qsizetype index)
{
    // No run begins at the end of the text, so the answer is the position past the last run, which
    // callers use as an exclusive bound.
    if (index >= m_text.size()) return qsizetype(m_runs.size());
    const qsizetype i = runIndexAt(index);
    Run &run = m_runs[size_t(i)];
    if (run.range.location == index) return i;
    // Splitting {0, 10} at 4 leaves {0, 4} and {4, 6}. The tail is built first because end() reads
    // the length that the next line shortens, and the insertion comes last because it can
    // invalidate the reference run.
    Run tail{{index, run.range.end() - index}, run.attributes};
    run.range.length = index - run.range.location;
    m_runs.insert(m_runs.begin() + i + 1, tail);
    return i + 1;
}

void AttributedString::coalesce()
{
    std::vector<Run> out;
    out.reserve(m_runs.size());
    for (Run &r : m_runs) {
        if (r.range.length <= 0) continue;
        if (!out.empty() && out.back().attributes == r.attributes)
            out.back().range.length += r.range.length;
        else
            out.push_back(std::move(r));
    }
    m_runs = std::move(out);
}

static Range clipped(Range r, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(r.location, 0, length);
    // The end is taken from the unclipped location, so what lies before the text is cut off, not
    // shifted: {-2, 5} over ten units becomes {0, 3}.
    const qsizetype end =
        std::clamp<qsizetype>(r.location + std::max<qsizetype>(r.length, 0), start, length);
    return {start, end - start};
}

void AttributedString::setAttributes(Range range, const Attributes &attributes)
{
    range = clipped(range, length());
    if (range.length == 0) return;
    // The start must be split first: the second split inserts only behind that position, so first
    // stays correct, while the opposite order could shift last.
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    m_runs.insert(m_runs.begin() + first, Run{range, attributes});
    coalesce();
}

void AttributedString::addAttributes(Range range, const Attributes &attributes)
{
    range = clipped(range, length());
    if (range.length == 0) return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    for (qsizetype i = first; i < last; ++i)
        m_runs[size_t(i)].attributes.merge(attributes);
    coalesce();
}

Attributes AttributedString::attributesAt(qsizetype index, Range *effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange) *effectiveRange = {index, 0};
        return {};
    }
    const Run &run = m_runs[size_t(runIndexAt(index))];
    if (effectiveRange) *effectiveRange = run.range;
    return run.attributes;
}

void AttributedString::append(const QString &text, const Attributes &attributes)
{
    if (text.isEmpty()) return;
    // The run goes in before the text grows, since its location is the old length.
    m_runs.push_back({{m_text.size(), text.size()}, attributes});
    m_text += text;
    coalesce();
}

void AttributedString::append(const AttributedString &other)
{
    const qsizetype base = m_text.size();
    m_text += other.m_text;
    for (const Run &r : other.m_runs)
        m_runs.push_back({{r.range.location + base, r.range.length}, r.attributes});
    coalesce();
}

AttributedString AttributedString::substring(Range range) const
{
    range = clipped(range, length());
    AttributedString out;
    out.m_text = m_text.mid(range.location, range.length);
    if (range.length == 0) return out;
    // Each run is cut to the range and moved to the new start: {3, 5} taken from runs {0, 5} and
    // {5, 5} gives {0, 2} and {2, 3}.
    for (qsizetype i = runIndexAt(range.location); i < qsizetype(m_runs.size()); ++i) {
        const Run &r = m_runs[size_t(i)];
        if (r.range.location >= range.end()) break;
        const qsizetype s = std::max(r.range.location, range.location);
        const qsizetype e = std::min(r.range.end(), range.end());
        out.m_runs.push_back({{s - range.location, e - s}, r.attributes});
    }
    return out;
}

bool AttributedString::operator==(const AttributedString &o) const
{
    if (m_text != o.m_text || m_runs.size() != o.m_runs.size()) return false;
    for (size_t i = 0; i < m_runs.size(); ++i)
        if (!(m_runs[i].range == o.m_runs[i].range) ||
            !(m_runs[i].attributes == o.m_runs[i].attributes))
            return false;
    return true;
}

} // namespace text
