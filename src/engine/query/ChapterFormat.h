#pragma once
// How a chapter's text is tidied before it reaches the reader, looked up once for a book
// and its source: white space trimmed (sources other than text), or, for text sources,
// runs of spaces made one, simplified or traditional characters by the "fanjianZi"
// setting and the book's content filter applied. Two formats compare equal when they
// tidy a text alike, so a text tidied once can be used again while its format holds.
//
// Threads: a value; apply() may run on any thread.

#include "engine/query/ContentFilter.h"

#include <QString>

#include <memory>

struct ChapterFormat
{
    enum class Kind { AsRead, Trimmed, Cleaned };
    Kind kind = Kind::AsRead;
    // "fanjianZi" (cleaned texts only): 1 simplified, 2 traditional, else as sent.
    qint64 fanJian = 0;
    // The book's content filter (cleaned texts only); an installed filter never changes.
    std::shared_ptr<const ContentFilter> filter;

    QString apply(const QString &text) const;
    bool operator==(const ChapterFormat &) const = default;
};
