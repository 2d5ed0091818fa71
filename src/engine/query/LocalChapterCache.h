#pragma once
// Local books' chapter files, decoded and tidied, kept for the next read. The in-book
// search reads every chapter of the book each time it runs, and a user searches one book
// again and again (a word, then another, then the same on reopening the search); decoding
// and tidying the files costs several times more than searching the text. A text is used
// again only while its file still has the size and modification time it was read with and
// it is asked for in the format it was tidied with (a changed setting or content filter
// reads the file again). Bounded by the UTF-16 units held: the texts read first go first.
//
// Threads: any; one lock guards the table (reading and decoding happen outside it).

#include "engine/query/ChapterFormat.h"

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>
#include <optional>

class LocalChapterCache
{
public:
    // About two long books (a 5 MB text is some 1.7 million units).
    static constexpr qsizetype kDefaultUnits = 8 * 1024 * 1024;

    explicit LocalChapterCache(qsizetype maxUnits = kDefaultUnits) : m_maxUnits(maxUnits) {}

    // The file's text (UTF-8) tidied by format; nullopt when it cannot be read.
    std::optional<QString> text(const QString &path, const ChapterFormat &format = {});

    qsizetype unitsHeld() const;

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Entry
    {
        QString text;
        Stamp stamp;
        ChapterFormat format;
    };
    static std::optional<Stamp> stampOf(const QString &path);

    const qsizetype m_maxUnits;
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    std::deque<QString> m_order; // paths in the order they were read
    qsizetype m_units = 0;
};
