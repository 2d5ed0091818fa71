#pragma once
// What a usable catalogue ("chapterList" reply) tells about the queried source's entry of
// the book: when it was last checked ("_qCTime"), its length ("_cpCount"), its last title,
// the site's update time ("updateTime"), and whether the book has new chapters
// ("_newUpdate", when the source in use grew).
//
// The news is gathered from the reply on the query's worker; it is written into the book
// record on the main thread, which owns book records.

#include "platform/foundation/value.h"

#include <QList>

#include <optional>

namespace fnd {
class CharacterSet;
}

struct CatalogueNews
{
    QString lastTitle;         // the last entry's title, without HTML, trimmed
    qint64 count = 0;          // entries in the catalogue
    QString updateText;        // the reply's "updateTime" as text, trimmed
    QList<double> updateDates; // dates found in updateText, in text order
    bool fromCache = false;    // the reply came from the cache

    // Nothing when the last entry has no title. reply: a usable catalogue, {"list": [...]}.
    static std::optional<CatalogueNews> fromReply(const fnd::Dict &reply, const fnd::Dict &userInfo,
                                                  const fnd::CharacterSet &bookInfoCharSet,
                                                  double now);
    // Writes the news into the source's entry of the book (nothing when the book has none).
    void recordInto(fnd::Dict book, const QString &sourceName) const;
};
