#pragma once
// Finding a typed pattern in a chapter's text: the pattern is the typed text, trimmed, as a
// case-insensitive regular expression; each match becomes a hit with a short excerpt around
// it (up to 20 characters either side, never past a line break) and the hit's place in the
// chapter as a fraction.
//
// Threads: pure functions, called on the chapter query's worker thread. A search can be
// stopped between two matches (the user searched again or left, or it ran out of time);
// the regular-expression engine's own step limit ends a single runaway match.

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <vector>

namespace readerui {

struct SearchHit
{
    QString excerpt;
    // The match inside the excerpt (UTF-16 units).
    int highlightStart = 0;
    int highlightLength = 0;
    // Middle of the match in the chapter, 0 to 1.
    double progress = 0;
    qint64 cpIndex = 0;
};

// The typed text trimmed of white space and newlines.
QString trimmedSearchText(const QString &typed);
// The pattern of a typed text; invalid when it does not compile.
QRegularExpression searchPattern(const QString &typed);

// Every non-empty match of the pattern in the text, in order. stop is asked between
// matches; when it answers true the search ends and *stopped is set.
std::vector<SearchHit> findHits(const QString &text, const QRegularExpression &pattern,
                                qint64 cpIndex, const std::function<bool()> &stop = {},
                                bool *stopped = nullptr);

// The excerpt of a match at location with length in the text.
SearchHit makeHit(const QString &text, qsizetype location, qsizetype length);

} // namespace readerui
