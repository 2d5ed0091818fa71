#pragma once
// What the bookshelf screens use of the layers below, and the small interface through which
// they reach the application above them: opening a book in its reader, the audio reader
// that owns the player, its floating mini bar and the automatic backups. The shared
// instances serve unless the app or a test installs others. Until the app installs a host,
// nothing opens and the audio hooks do nothing.
//
// Main thread only.

#include "platform/foundation/value.h"

class AppConfig;
class BookQueryManager;
class BookDbManager;
class BookShelfManager;
class BookSourceManager;
class BookSourceManagerBase;
class BookSourceModelManager;
class LCDeviceInfoManager;
class LCLocalConfigBase;
class LCQuorvelConfig;
class LCRecordManagerV2;
class LCSettingManager;
namespace fnd {
class UserDefaults;
}

// The application's side of the shelf (implemented by the app shell).
class ShelfHost
{
public:
    virtual ~ShelfHost() = default;
    // Opens the book in the reader of its kind; an empty source name keeps the book's
    // current source, a nil record opens at the book's last reading position.
    virtual void openReader(fnd::Dict fatBook, const QString &sourceName, const fnd::Value &record) = 0;
    // The book of the audio reader that owns the player, or nil.
    virtual fnd::Value activeAudioBook() const = 0;
    // Drops the audio reader that owns the player (its book left the shelf).
    virtual void clearActiveAudioReader() = 0;
    // Shows or hides the floating mini bar of the playing audio book.
    virtual void showAudioMiniBar(bool show) = 0;
    // Starts the automatic backups of the shelf, the book sources and the reading history.
    virtual void startAutoBackups() = 0;
};

struct ShelfServices
{
    LCLocalConfigBase *config = nullptr;
    LCSettingManager *settings = nullptr;
    LCDeviceInfoManager *device = nullptr;
    fnd::UserDefaults *defaults = nullptr;
    AppConfig *app = nullptr;
    BookShelfManager *shelf = nullptr;
    // The reading history table; the record store of the bookmark files.
    BookDbManager *db = nullptr;
    LCRecordManagerV2 *records = nullptr;
    BookSourceModelManager *store = nullptr;
    BookQueryManager *engine = nullptr;
    // The multi-source search, stopped when the shelf appears; may be null.
    BookSourceManager *search = nullptr;
    // The rules of the multi-source book record (the local source of imported books).
    BookSourceManagerBase *sources = nullptr;
    LCQuorvelConfig *actions = nullptr;
    ShelfHost *host = nullptr;

    static ShelfServices &current();
    static void install(const ShelfServices &services);
};
