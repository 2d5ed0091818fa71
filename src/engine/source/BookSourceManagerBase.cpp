/*
 * Keeps one record for each book that gathers what several sources know about it. addSuccessSource
 * converts a plain record first if needed, stores the source's own fields in that source's entry
 * under kSourceIL, and then fills the general fields still empty. getFullBook goes the other way
 * and flattens the record for one source. Records are shared dictionaries, so a method changes the
 * caller's record although it takes it by value.
 */
#include "engine/source/BookSourceManagerBase.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/records/QueryRecords.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/shelf/BookKeys.h"

namespace {

const QString kCover = QStringLiteral("cover");
const QString kDesc = QStringLiteral("desc");

// At most n UTF-16 units, one fewer when the cut would split a surrogate pair.
QString leftUnits(const QString &text, int n)
{
    if (text.size() <= n) return text;
    return text.left(text.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

} // namespace

BookSourceManagerBase::BookSourceManagerBase(BookSourceModelManager &store, AppConfig &app)
    : m_store(store), m_app(app)
{
}

const QStringList &BookSourceManagerBase::dicBookInfoNeedCheck()
{
    static const QStringList keys{"bookName", "author", "cover",    "desc",
                                  "cat",      "status", "wordCount"};
    return keys;
}

const QStringList &BookSourceManagerBase::dicBookInfoNoCheck()
{
    // Bookkeeping keys that the conversion of a plain record leaves as they are. A key in neither
    // this list nor the checked one is removed there.
    static const QStringList keys{bookkey::kUseSName,  bookkey::kSourceIL, bookkey::kSourceILF,
                                  bookkey::kSourceILE, bookkey::kABsTime,  bookkey::kSIndex};
    return keys;
}

const QStringList &BookSourceManagerBase::arrSourceInfoRequired()
{
    static const QStringList keys{"bookId", "detailUrl"};
    return keys;
}

const QStringList &BookSourceManagerBase::arrSourceInfoOptional()
{
    static const QStringList keys{"lastChapterTitle"};
    return keys;
}

QString BookSourceManagerBase::normalised(const fnd::Value &value) const
{
    // A value that gives no string becomes empty text, which the callers treat as not supplied.
    return LCCommonTool::parseObjectToString(value, &m_app.bookInfoCharSet()).value_or(QString());
}

QString BookSourceManagerBase::limitedCover(const QString &sourceName, const QString &cover) const
{
    // An address that is too long is dropped, not cut, since a shortened one would point
    // elsewhere. The length is checked before a relative address is completed with the source's
    // host.
    if (cover.size() > maxKeyLenCover()) return QString();
    if (cover.isEmpty() || cover.startsWith(u"http")) return cover;
    return LPNetWork1::getFullUrlByHost(booksource::sourceUrl(m_store.modelByName(sourceName)),
                                        cover);
}

bool BookSourceManagerBase::hasUsableChapterList(const QString &sourceName) const
{
    const fnd::Value model = m_store.modelByName(sourceName);
    return QueryConfig::existConfig(
        booksource::config(model, QString::fromLatin1(booksource::kChapterList)));
}

void BookSourceManagerBase::addSuccessSource(const QString &sourceName, const fnd::Value &fullBook,
                                             fnd::Dict fatBook)
{
    if (sourceName.isEmpty()) return;
    // The presence of kSourceIL marks a record as converted already.
    if (!fatBook.contains(bookkey::kSourceIL)) parseNoFatBookToFatBook(sourceName, fatBook);
    // When the book and the record are the same dictionary there is nothing to merge, and the loop
    // below would change the dictionary it walks over.
    if (fullBook.isDict() && fullBook.dict().same(fatBook)) return;
    fillSourceInfoToFatBook(sourceName, fatBook, fullBook);

    for (const auto &[key, value] : fullBook.dict()) {
        if (!dicBookInfoNeedCheck().contains(key)) continue;
        const QString old = normalised(fatBook.value(key));
        QString fresh = normalised(value);
        if (key == kCover)
            fresh = limitedCover(sourceName, fresh);
        else if (key != kDesc)
            fresh = leftUnits(fresh, maxKeyLenOther());

        if (!old.isEmpty()) {
            // The first source to give a field keeps it; only a short description grows.
            if (key == kDesc && fresh.size() > old.size() && old.size() < maxKeyLenDesc())
                fatBook.set(key, leftUnits(fresh, maxKeyLenDesc()));
            continue;
        }
        fatBook.set(key, fresh.isEmpty() ? fnd::Value() : fnd::Value(fresh));
        // Remembers which source the cover came from, and only when this source supplied it.
        if (key == kCover && !fresh.isEmpty()) fatBook.set(bookkey::kCoverSName, sourceName);
    }
}

void BookSourceManagerBase::fillSourceInfoToFatBook(const QString &sourceName, fnd::Dict fatBook,
                                                    const fnd::Value &fullBook)
{
    fnd::Value entry = fatBook.value(bookkey::kSourceIL)[sourceName];
    // An entry is created only when the source gives a bookId or a detailUrl. A reply with nothing
    // but lastChapterTitle adds no source, though it updates an entry that exists.
    for (const QString &key : arrSourceInfoRequired()) {
        const QString value = normalised(fullBook[key]);
        if (value.isEmpty()) continue;
        if (!entry.isDict()) entry = onAddSuccessSourceBegin(sourceName, fatBook);
        entry.dict().set(key, value);
    }
    if (!entry.isDict()) return;
    for (const QString &key : arrSourceInfoOptional()) {
        const QString value = normalised(fullBook[key]);
        if (!value.isEmpty()) entry.dict().set(key, value);
    }
    // A source that has the book must not also be listed as failed or lacking it.
    fatBook.value(bookkey::kSourceILF).dict().remove(sourceName);
    fatBook.value(bookkey::kSourceILE).dict().remove(sourceName);
    onAddSuccessSourceEnd(sourceName, fatBook);
}

void BookSourceManagerBase::parseNoFatBookToFatBook(const QString &sourceName, fnd::Dict record)
{
    // Must run before the loop, which removes bookId, detailUrl and lastChapterTitle from the top
    // level. The record serves as both the book read from and the record filled.
    fillSourceInfoToFatBook(sourceName, record, record);
    for (const QString &key : record.keys()) {
        if (dicBookInfoNoCheck().contains(key)) continue;
        if (!dicBookInfoNeedCheck().contains(key)) {
            record.remove(key);
            continue;
        }
        QString value = normalised(record.value(key));
        if (key == kCover)
            value = limitedCover(sourceName, value);
        else
            value = leftUnits(value, key == kDesc ? maxKeyLenDesc() : maxKeyLenOther());
        record.set(key, value.isEmpty() ? fnd::Value() : fnd::Value(value));
    }
    // Set after the loop, which drops a value a site's reply put under the key.
    if (record.value(kCover).isNonEmptyText()) record.set(bookkey::kCoverSName, sourceName);
}

// Gives one flat dictionary for a query to a single source, by default the one in use. A record
// without a book key gives an empty Value.
fnd::Value BookSourceManagerBase::getFullBook(const fnd::Value &fatBook, const QString &sourceName)
{
    if (m_app.getBookKey(fatBook).isNil()) return {};
    const QString name = sourceName.isEmpty() ? fatBook[bookkey::kUseSName].toString() : sourceName;
    // With no source to flatten for, the record itself is returned, not a copy, so changes to it
    // reach the original.
    if (name.isEmpty()) return fatBook;
    // A copy of its own, so a query may take it to a worker thread.
    fnd::Dict full = fatBook.dict().deepCopy();
    // Lifts the source's own fields to the top level: an entry with a bookId of 7 gives a book
    // with that bookId next to its name and author.
    full.merge(fatBook[bookkey::kSourceIL][name].dict().deepCopy());
    for (const QString &key :
         {bookkey::kUseSName, bookkey::kSourceIL, bookkey::kSourceILF, bookkey::kSourceILE})
        full.remove(key);
    return full;
}

// Makes the entry directly, because a local source needs no bookId or detailUrl, without which
// fillSourceInfoToFatBook would create none.
void BookSourceManagerBase::addLocalSource(fnd::Dict fatBook, const QString &sourceName,
                                           const QString &lastCpTitle)
{
    fnd::Dict entry = onAddSuccessSourceBegin(sourceName, fatBook);
    entry.set(QStringLiteral("lastChapterTitle"), lastCpTitle);
    onAddSuccessSourceEnd(sourceName, fatBook);
}

// Returns the source's entry, making the table and the entry when missing. Both are stored before
// the return, so the caller's writes go into the record, and a known source keeps its earlier
// fields.
fnd::Dict BookSourceManagerBase::onAddSuccessSourceBegin(const QString &sourceName,
                                                         fnd::Dict fatBook)
{
    fnd::Value sources = fatBook.value(bookkey::kSourceIL);
    if (!sources.isDict()) {
        sources = fnd::Dict();
        fatBook.set(bookkey::kSourceIL, sources);
    }
    fnd::Value entry = sources[sourceName];
    if (!entry.isDict()) {
        entry = fnd::Dict();
        sources.dict().set(sourceName, entry);
    }
    return entry.dict();
}

void BookSourceManagerBase::onAddSuccessSourceEnd(const QString &sourceName, fnd::Dict fatBook)
{
    // The first source added becomes the one in use.
    const QString current = fatBook.value(bookkey::kUseSName).toString();
    if (current.isEmpty()) {
        fatBook.set(bookkey::kUseSName, sourceName);
        return;
    }
    // A later source takes over only from a non-local one that cannot list chapters, and only if
    // it can do so itself. If A cannot and B can, B replaces A, and a later C that can leaves B in
    // place.
    if (!booksource::isLocalSourceName(current) && !hasUsableChapterList(current) &&
        hasUsableChapterList(sourceName))
        fatBook.set(bookkey::kUseSName, sourceName);
}
