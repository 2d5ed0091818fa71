#pragma once
// The keys the app adds to a book record (the multi-source "fatBook" the shelf, the detail
// screen, the search and the readers share), in one place. They start with "_" so they never
// meet a key a site's rules fill. Every layer from storage up names them through these;
// screens read them through the typed view of engine/records (BookRecord.h).

#include <QString>

namespace bookkey {

// The name of the source in use.
inline const QString kUseSName = QStringLiteral("_useSName");
// The name of the source that gave the book's cover: its picture is fetched as that source's.
inline const QString kCoverSName = QStringLiteral("_coverSName");
// Source name -> that source's entry for the book ("bookId", "detailUrl", "lastChapterTitle"
// and the catalogue bookkeeping below).
inline const QString kSourceIL = QStringLiteral("_sourceIL");
// Source name -> the entry of a source whose query failed ("_aCount" failures so far).
inline const QString kSourceILF = QStringLiteral("_sourceILF");
// Source name -> the entry of a source that was asked and does not have the book.
inline const QString kSourceILE = QStringLiteral("_sourceILE");
// When the book was first shelved (seconds since 1970), set once.
inline const QString kABsTime = QStringLiteral("_aBsTime");
// A screen's order mark, kept when a record is converted to a multi-source book.
inline const QString kSIndex = QStringLiteral("_sIndex");
// Author -> the type emojis of the sources that listed a book of this name by that author.
inline const QString kDifAuthor = QStringLiteral("_difAuthor");
// Failures counted on an entry of "_sourceILF".
inline const QString kACount = QStringLiteral("_aCount");
// The reading record ({"cpIndex", "progress", "cpTitle", "time" ...}).
inline const QString kLRecord = QStringLiteral("_lRecord");
// In a source entry: when the book was last read with that source.
inline const QString kLRTime = QStringLiteral("_lRTime");
// In a source entry: when its catalogue was last checked and its length.
inline const QString kQCTime = QStringLiteral("_qCTime");
inline const QString kCpCount = QStringLiteral("_cpCount");
// Set when the source in use grew since the book was last read.
inline const QString kNewUpdate = QStringLiteral("_newUpdate");
// Set when the user turned the book's update checks off.
inline const QString kStopUpdate = QStringLiteral("_stopUpdate");
// Set (a time stamp) while the book is pinned to the top of the shelf.
inline const QString kToTop = QStringLiteral("_toTop");

} // namespace bookkey
