#pragma once
// The rules of the multi-source book ("fatBook"): one book merged over the sites that
// have it, with the book's own fields (the first site to give a field wins, a longer
// description may replace a short one), one entry per site ("_sourceIL": "bookId",
// "detailUrl", "lastChapterTitle"), failure and absence marks ("_sourceILF",
// "_sourceILE") and the site in use ("_useSName"). A site's own view of the book
// ("fullBook") is merged in when the site is found to have it, and made back from the
// fatBook when a query needs it. The same record is the bookshelf's book.
//
// Threading: the operations change the record they are given in place and take no lock;
// run them on the thread that owns that record (the main thread for shelved books, whose
// edits workers hand over with BookShelfManager::editBook). They read book sources
// through the store's snapshot, which is safe from any thread.

#include "platform/foundation/value.h"

#include <QStringList>

class AppConfig;
class BookSourceModelManager;

class BookSourceManagerBase
{
public:
    BookSourceManagerBase(BookSourceModelManager &store, AppConfig &app);
    virtual ~BookSourceManagerBase() = default;
    BookSourceManagerBase(const BookSourceManagerBase &) = delete;
    BookSourceManagerBase &operator=(const BookSourceManagerBase &) = delete;

    // Limits in UTF-16 units.
    int maxKeyLenCover() const { return 200; }
    int maxKeyLenOther() const { return 20; }
    int maxKeyLenDesc() const { return 500; }
    // The book fields merged from sites.
    static const QStringList &dicBookInfoNeedCheck();
    // Keys that survive turning a site's book into a fatBook.
    static const QStringList &dicBookInfoNoCheck();
    static const QStringList &arrSourceInfoRequired();
    static const QStringList &arrSourceInfoOptional();

    // Records that the source has the book and merges its fields (fullBook may be nil);
    // nothing for an empty name. A record without "_sourceIL" is turned into a fatBook first.
    void addSuccessSource(const QString &sourceName, const fnd::Value &fullBook, fnd::Dict fatBook);
    // Fills the source's entry from the fullBook (creating it only for a "bookId" or
    // "detailUrl"), clears the source's failure and absence marks and chooses the source in use.
    void fillSourceInfoToFatBook(const QString &sourceName, fnd::Dict fatBook,
                                 const fnd::Value &fullBook);
    // Turns a site's book into a fatBook in place.
    void parseNoFatBookToFatBook(const QString &sourceName, fnd::Dict record);
    // The book as one source (nil: the source in use) sees it: a copy with that source's entry
    // laid over it and the multi-source keys removed. Nil without a book key; the record
    // itself when it names no source.
    fnd::Value getFullBook(const fnd::Value &fatBook, const QString &sourceName = {});
    // Gives a local book its pseudo-source with the last chapter title.
    void addLocalSource(fnd::Dict fatBook, const QString &sourceName, const QString &lastCpTitle);

    // Hooks: the source's entry, made when missing; then the choice of the source in use
    // (a book keeps a local pseudo-source; it leaves a source without a usable chapter list
    // for one with).
    virtual fnd::Dict onAddSuccessSourceBegin(const QString &sourceName, fnd::Dict fatBook);
    virtual void onAddSuccessSourceEnd(const QString &sourceName, fnd::Dict fatBook);

protected:
    BookSourceModelManager &store() const { return m_store; }
    AppConfig &app() const { return m_app; }

private:
    // A field value as text, trimmed of the book-information characters; "" for nil.
    QString normalised(const fnd::Value &value) const;
    // A cover at most maxKeyLenCover long, made absolute against the source's home page.
    QString limitedCover(const QString &sourceName, const QString &cover) const;
    bool hasUsableChapterList(const QString &sourceName) const;

    BookSourceModelManager &m_store;
    AppConfig &m_app;
};
