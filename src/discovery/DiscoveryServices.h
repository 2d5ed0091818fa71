#pragma once
// What the discovery screens use of the app around them: the query engine, the book-source
// store, the book merger and the multi-source search, the shelf, book keys and folders, the
// record files, the book tables, the user defaults, the way into a reader and the source
// picker. The app installs them at start (wireDiscovery); a test installs its own.
//
// One rule for what is left empty: a service that has a shared instance is that instance,
// looked up when a screen first uses it (so an empty install costs nothing it does not use).
// The three others may stay empty, and the screens then do without them:
// - `search` empty: there is no search to start or stop;
// - `reader` empty: nothing opens a reader;
// - `picker` empty: "切换" tells that no picker exists.
//
// Opening a reader is the app's business (it picks the reader by the source's kind, shelves
// the book as a trial book when it is absent and reuses a reader already on the stack), and
// the source picker is the workshop's screen, above this layer: the screens here only ask
// for them through ReaderOpener and SourcePicker.
//
// Main thread only.
#include "platform/foundation/value.h"

#include <QString>

#include <functional>

class AppConfig;
class BookDbManager;
class BookQueryManager;
class BookShelfManager;
class BookSourceManager;
class BookSourceManagerBase;
class BookSourceModelManager;
class LCRecordManagerV2;
namespace fnd { class UserDefaults; }
namespace kit { class ViewController; }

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

class SourcePicker
{
public:
    virtual ~SourcePicker() = default;
    // Lets the user pick a usable source offering the action, starting at the current one;
    // `chosen` is called with the confirmed name (never on cancel).
    virtual void pickSource(kit::ViewController *from, const QString &actionType, const QString &current,
                            std::function<void(const QString &name)> chosen) = 0;
};

// The shared instances behind the services left empty.
namespace shared {
AppConfig &app();
BookShelfManager &shelf();
BookSourceModelManager &store();
BookQueryManager &engine();
BookSourceManagerBase &merger();
LCRecordManagerV2 &records();
BookDbManager &bookDb();
fnd::UserDefaults &defaults();
} // namespace shared

// An installed service, or the shared instance when none was installed.
template <class T, T &(*Shared)()>
class ServiceRef
{
public:
    ServiceRef(T *installed = nullptr) : m_installed(installed) {}
    T *get() const { return m_installed ? m_installed : &Shared(); }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    operator T *() const { return get(); }

private:
    T *m_installed;
};

struct DiscoveryServices
{
    ServiceRef<AppConfig, shared::app> app;
    ServiceRef<BookShelfManager, shared::shelf> shelf;
    ServiceRef<BookSourceModelManager, shared::store> store;
    ServiceRef<BookQueryManager, shared::engine> engine;
    // Turns a row into a multi-source book (addSuccessSource, getFullBook).
    ServiceRef<BookSourceManagerBase, shared::merger> merger;
    ServiceRef<LCRecordManagerV2, shared::records> records;
    ServiceRef<BookDbManager, shared::bookDb> bookDb; // chapter-cache tables
    ServiceRef<fnd::UserDefaults, shared::defaults> defaults;
    BookSourceManager *search = nullptr; // the multi-source search
    ReaderOpener *reader = nullptr;
    SourcePicker *picker = nullptr;

    static const DiscoveryServices &current();
    static void install(const DiscoveryServices &services);
};

} // namespace discovery
