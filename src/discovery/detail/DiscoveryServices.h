#pragma once
// What the discovery screens use of the app around them: the shelf, the book-source store,
// the query engine, the multi-source search, book keys and folders, and the way into a
// reader. The app installs the real ones at start; tests install their own.
//
// Opening a reader is the app's business (it picks the reader by the source's kind, shelves
// the book as a trial book when it is absent and reuses a reader already on the stack), so
// the screens here only ask for it through ReaderOpener.
//
// Main thread only.
#include "platform/foundation/value.h"

class AppConfig;
class BookDbManager;
class BookQueryManager;
class BookShelfManager;
class BookSourceManager;
class BookSourceModelManager;

namespace discovery {

class ReaderOpener
{
public:
    virtual ~ReaderOpener() = default;
    // Opens the reader of the book at the record (nil: the book's own reading record) on
    // the source (empty: the source in use).
    virtual void openReader(fnd::Dict book, const QString &sourceName,
                            const fnd::Value &record) = 0;
    // The book of the audio reader that owns the player, or nil.
    virtual fnd::Value activeAudioBook() const = 0;
    // Drops the audio reader that owns the player (its book is leaving the shelf).
    virtual void clearActiveAudioReader() = 0;
};

struct DiscoveryServices
{
    AppConfig *app = nullptr;
    BookShelfManager *shelf = nullptr;
    BookSourceModelManager *store = nullptr;
    BookQueryManager *engine = nullptr;
    BookSourceManager *search = nullptr;
    BookDbManager *books = nullptr; // chapter-cache tables
    ReaderOpener *reader = nullptr;

    // The services in use; all null until install().
    static const DiscoveryServices &current();
    static void install(const DiscoveryServices &services);
};

} // namespace discovery
