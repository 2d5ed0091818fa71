#include "engine/query/ChapterFormat.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/character_set.h"

#include <iterator>

namespace {

bool isRunSpace(QChar c)
{
    return c == u' ' || c == u'\u3000' || c == u'\u00A0';
}

// Finds, left to right, where runs of two or more ideographic, plain and no-break spaces
// begin. Each kind of space is looked for with Qt's vectorised search for one character,
// which passes over the text far faster than a test of each character; a kind's next place
// is kept, so the text is gone through once for each kind.
class SpaceRunFinder
{
public:
    explicit SpaceRunFinder(QStringView text) : m_text(text) {}

    // Where the first run at or after from begins; the text's size when none does.
    qsizetype next(qsizetype from)
    {
        const qsizetype n = m_text.size();
        qsizetype first = n;
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            qsizetype &at = m_at[k];
            if (at < from) at = find(k, from);
            while (at < first) {
                if (at + 1 < n && isRunSpace(m_text[at + 1])) {
                    first = at;
                    break;
                }
                at = find(k, at + 1);
            }
        }
        return first;
    }

private:
    static constexpr char16_t kKinds[] = {u' ', u'\u3000', u'\u00A0'};
    qsizetype find(size_t kind, qsizetype from) const
    {
        const qsizetype at = m_text.indexOf(QChar(kKinds[kind]), from);
        return at < 0 ? m_text.size() : at;
    }

    QStringView m_text;
    qsizetype m_at[3] = {-1, -1, -1}; // each kind's next place; -1 before the first search
};

// Each run of two or more ideographic, plain and no-break spaces becomes one plain space.
// Not a regular expression: every chapter read or searched passes here, and the expression
// cost more than searching the chapter; a text without a run is handed back as it is.
QString collapseSpaceRuns(const QString &text)
{
    const qsizetype n = text.size();
    SpaceRunFinder runs(text);
    qsizetype i = runs.next(0);
    if (i == n) return text;
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    while (i < n) {
        out.append(QStringView(text).mid(copied, i - copied));
        out.append(u' ');
        while (i < n && isRunSpace(text[i]))
            ++i;
        copied = i;
        i = runs.next(i);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

// "fanjianZi": 1 shows simplified characters, 2 traditional, anything else the text as sent.
enum FanJian { kToSimplified = 1, kToTraditional = 2 };

} // namespace

QString ChapterFormat::apply(const QString &text) const
{
    switch (kind) {
    case Kind::AsRead:
        return text;
    case Kind::Trimmed:
        return fnd::CharacterSet::whitespaceAndNewlines().trimmed(text);
    case Kind::Cleaned:
        break;
    }
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    QString cleaned = collapseSpaceRuns(text);
    if (fanJian == kToSimplified)
        cleaned = tool.parseStringToSimplified(cleaned);
    else if (fanJian == kToTraditional)
        cleaned = tool.parseStringToTraditional(cleaned);
    // After the conversion, so the user's filter texts meet the characters shown.
    if (filter) cleaned = filter->apply(cleaned);
    return cleaned;
}
