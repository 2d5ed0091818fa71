/*
 * Compiles typed text into a pattern and walks a chapter's matches one at a time, turning each
 * into a hit. findHits passes each match position to makeHit, which cuts the excerpt and restates
 * the position relative to it. Nothing is kept between calls; the chapter index is only copied
 * into the hits.
 */
#include "readerui/tools/BookTextSearch.h"

#include <algorithm>

namespace readerui {

namespace {

// Counted in UTF-16 units, so a surrogate pair uses up two of the 20.
constexpr qsizetype kExcerptReach = 20;

} // namespace

QString trimmedSearchText(const QString &typed)
{
    return typed.trimmed();
}

QRegularExpression searchPattern(const QString &typed)
{
    QRegularExpression pattern(trimmedSearchText(typed), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

SearchHit makeHit(const QString &text, qsizetype location, qsizetype length)
{
    const qsizetype n = text.size();
    qsizetype start = location;
    if (location >= kExcerptReach) {
        start = location - kExcerptReach;
        for (qsizetype i = location - 1; i >= location - kExcerptReach; --i)
            if (text.at(i) == QLatin1Char('\n')) {
                // The excerpt starts on the line break itself; the trimming below drops it and
                // lead moves start past it.
                start = i;
                break;
            }
    }
    qsizetype end = location + length;
    if (end < n - 1) {
        const qsizetype limit = std::min(end + kExcerptReach, n - 1);
        qsizetype i = end;
        while (i < limit && text.at(i) != QLatin1Char('\n'))
            ++i;
        end = i;
    }
    // Never cut a character in two.
    if (start > 0 && text.at(start).isLowSurrogate()) --start;
    if (end > 0 && end < n && text.at(end).isLowSurrogate()) ++end;

    const QString raw = text.mid(start, end - start);
    qsizetype lead = 0;
    while (lead < raw.size() && raw.at(lead).isSpace())
        ++lead;
    SearchHit hit;
    hit.excerpt = raw.trimmed();
    // start must follow the trimmed excerpt or the highlight shifts: match at 50, start 30, two
    // leading spaces give start 32 and highlightStart 18.
    start += lead;
    // A match that begins or ends in trimmed white space keeps only its visible part.
    const qsizetype from = std::clamp<qsizetype>(location - start, 0, hit.excerpt.size());
    const qsizetype to = std::clamp<qsizetype>(location + length - start, from, hit.excerpt.size());
    hit.highlightStart = int(from);
    hit.highlightLength = int(to - from);
    // A match at 50 of length 4 in 200 units gives 52 / 200 = 0.26.
    hit.progress = n > 0 ? (double(location) + double(length) * 0.5) / double(n) : 0;
    return hit;
}

std::vector<SearchHit> findHits(const QString &text, const QRegularExpression &pattern,
                                qint64 cpIndex, const std::function<bool()> &stop, bool *stopped)
{
    std::vector<SearchHit> hits;
    if (stopped) *stopped = false;
    // An empty pattern would match at every position, so it ends here, as does an invalid one.
    if (text.isEmpty() || !pattern.isValid() || pattern.pattern().isEmpty()) return hits;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        // Hits found before the stop are still returned.
        if (stop && stop()) {
            if (stopped) *stopped = true;
            break;
        }
        const QRegularExpressionMatch match = it.next();
        // An empty match has nothing to show or highlight.
        if (match.capturedLength() == 0) continue;
        SearchHit hit = makeHit(text, match.capturedStart(), match.capturedLength());
        hit.cpIndex = cpIndex;
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace readerui
