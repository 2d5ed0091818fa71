#pragma once
// What the readers use of the layers below them and of neighbours built elsewhere: the
// catalogue query, the bookshelf, the history table, book keys, user defaults, the record
// files, the query engine, the book sources, the multi-source search, the tool-bar factory,
// the text reader's chrome, read-aloud (its bar and its speaker), the audio reader and its
// mini bar. The shared instances serve unless the app or a test installs others; the
// neighbours' hooks (bars, chrome, read-aloud, audio reader) are the app's to install.
//
// Main thread only.

#include "platform/foundation/value.h"

#include <functional>
#include <memory>
#include <QString>

class QObject;
class AppConfig;
class BookDbManager;
class BookQueryManager;
class BookShelfManager;
class LCRecordManagerV2;
class LPNetWorkDelegate;
class ReadVCBase2;
class ReaderSpeaker;
class TextReaderChrome;
class ToolBarCreator;
namespace fnd {
class UserDefaults;
}
namespace kit {
class View;
}

// The chapter-list query of a book on its source in use.
class ReaderCatalogQuery
{
public:
    virtual ~ReaderCatalogQuery() = default;
    // Sends the query with the cache policy (0 fresh cache, 1 no cache, 2 any cache); the
    // reply reaches target on the main thread while guard lives. Empty when the query was
    // sent, else the reason for the user.
    virtual QString queryCatalog(fnd::Dict book, LPNetWorkDelegate *target, QObject *guard,
                                 int cachePolicy) = 0;
    // The error text of a finished query (nil when there is none).
    virtual QString errorByUserInfo(const fnd::Dict &userInfo) = 0;
};

// The engine's catalogue query (the shared engine unless one is given).
class EngineCatalogQuery final : public ReaderCatalogQuery
{
public:
    explicit EngineCatalogQuery(BookQueryManager *engine = nullptr) : m_engine(engine) {}
    QString queryCatalog(fnd::Dict book, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override;
    QString errorByUserInfo(const fnd::Dict &userInfo) override;

private:
    BookQueryManager &engine() const;
    BookQueryManager *m_engine;
};

struct ReaderServices
{
    ReaderCatalogQuery *catalog = nullptr;
    BookShelfManager *shelf = nullptr;
    BookDbManager *books = nullptr;
    AppConfig *app = nullptr;
    fnd::UserDefaults *defaults = nullptr;
    LCRecordManagerV2 *records = nullptr;
    BookQueryManager *engine = nullptr;
    // The book source of a name (its "loginUrl", "httpHeaders", "password"); nil when none.
    std::function<fnd::Value(const QString &sourceName)> sourceModel;
    // Ends every running multi-source search.
    std::function<void()> stopSearch;
    ToolBarCreator *bars = nullptr;
    // The read-aloud bar of a reader; unset: none is made.
    std::function<kit::View *(ReadVCBase2 *)> makeSpeakBar;
    // Shows or hides the audio player's floating mini bar; unset: nothing.
    std::function<void(bool)> showAudioMiniBar;
    // The text reader's panel, lists, tutorial and automatic night mode; unset: none.
    TextReaderChrome *textChrome = nullptr;
    // A new read-aloud speaker; unset: no read-aloud.
    std::function<std::unique_ptr<ReaderSpeaker>()> makeSpeaker;
    // The book of the active audio-book reader (nil: none) and the release of that reader;
    // unset: there is no audio reader.
    std::function<fnd::Value()> activeAudioBook;
    std::function<void()> clearActiveAudioReader;

    static ReaderServices &current();
    static void install(const ReaderServices &services);

    // The installed services, else the shared instances (made on first use).
    ReaderCatalogQuery &catalogQuery() const;
    BookShelfManager &bookShelf() const;
    BookDbManager &bookDb() const;
    AppConfig &appConfig() const;
    fnd::UserDefaults &userDefaults() const;
    LCRecordManagerV2 &recordStore() const;
    BookQueryManager &queryEngine() const;
    fnd::Value sourceModelNamed(const QString &sourceName) const;
    void stopSourceSearch() const;
};
