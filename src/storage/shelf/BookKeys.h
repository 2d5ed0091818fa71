#pragma once
// The keys the app adds to a book record (the multi-source "fatBook" the shelf, the detail
// screen, the search and the readers share), in one place. They start with "_" so they never
// meet a key a site's rules fill. Every layer from storage up names them through these;
// screens read them through the typed view of engine/records (BookRecord.h).

#include <QString>

namespace bookkey {

// The name of the source in use.
inline const QString kUseSName = QStringLiteral("_useSName");
// Source name -> that source's entry for the book ("bookId", "detailUrl", "lastChapterTitle"
// and the catalogue bookkeeping below).
inline const QString kSourceIL = QStringLiteral("_sourceIL");
// Source name -> the entry of a source whose reply failed ("_aCount" failures so far).
inline const QString kSourceILF = QStringLiteral("_sourceILF");
// Source name -> the entry of a source that had an error.
inline const QString kSourceILE = QStringLiteral("_sourceILE");
// When the last source was added (a time stamp).
inline const QString kABsTime = QStringLiteral("_aBsTime");
// The search's order of the book among its results.
inline const QString kSIndex = QStringLiteral("_sIndex");
// Author name -> the sources that name that author, when they differ.
inline const QString kDifAuthor = QStringLiteral("_difAuthor");
// Failures counted on an entry of "_sourceILF".
inline const QString kACount = QStringLiteral("_aCount");
// The reading record ({"cpIndex", "progress", "cpTitle" ...}) and when it was written.
inline const QString kLRecord = QStringLiteral("_lRecord");
inline const QString kLRTime = QStringLiteral("_lRTime");
// Catalogue bookkeeping of a source entry: when it was last checked and its length.
inline const QString kQCTime = QStringLiteral("_qCTime");
inline const QString kCpCount = QStringLiteral("_cpCount");
// Set when the source in use grew since the book was last read.
inline const QString kNewUpdate = QStringLiteral("_newUpdate");
// Set when the user turned the book's update checks off.
inline const QString kStopUpdate = QStringLiteral("_stopUpdate");
// Set (a time stamp) while the book is pinned to the top of the shelf.
inline const QString kToTop = QStringLiteral("_toTop");

} // namespace bookkey
