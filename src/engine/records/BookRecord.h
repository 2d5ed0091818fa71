#pragma once
// The book record as the screens read it: the multi-source "fatBook" the shelf, the detail
// screen, the search and the readers share. A view over the caller's own value (handles
// alias, nothing is copied); a value that is no dictionary reads as an empty book. The keys
// are those of storage/shelf/BookKeys.h; writers set them through those names.

#include "platform/foundation/value.h"
#include "storage/shelf/BookKeys.h"

struct BookRecord
{
    fnd::Value v;

    // The name of the source in use ("" when none).
    QString useSName() const { return v[bookkey::kUseSName].toString(); }
    // The source whose cover the book shows, whose cookie partition fetches it: the one that
    // gave it, else (a record kept before this was noted, or a bare result row) the source
    // in use.
    QString coverSName() const
    {
        const QString giver = v[bookkey::kCoverSName].toString();
        return giver.isEmpty() ? useSName() : giver;
    }
    // Whether the record lists its sources (a multi-source book, not a bare result row).
    bool hasSources() const { return v[bookkey::kSourceIL].isDict(); }
    // Source name -> that source's entry, in the record's order (empty when none).
    fnd::Dict sources() const { return v[bookkey::kSourceIL].dict(); }
    // The entry of a source (empty when the book has none for it).
    fnd::Dict sourceEntry(const QString &name) const { return v[bookkey::kSourceIL][name].dict(); }
    // The entry of the source in use.
    fnd::Dict currentEntry() const { return sourceEntry(useSName()); }
    // The reading record ({"cpIndex", "progress", "cpTitle" ...}; nil when never read).
    fnd::Value readingRecord() const { return v[bookkey::kLRecord]; }
    // When the book was first shelved.
    double addedTime() const { return v[bookkey::kABsTime].toDouble(); }
    bool updatesStopped() const { return has(bookkey::kStopUpdate); }
    bool hasNewChapters() const { return has(bookkey::kNewUpdate); }
    bool isPinned() const { return has(bookkey::kToTop); }

    bool has(const QString &key) const { return !v[key].isNil(); }
};
