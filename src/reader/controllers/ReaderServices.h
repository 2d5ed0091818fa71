#pragma once
// What the readers use of the layers below them and of neighbours built elsewhere: the
// catalogue query, the bookshelf, the history table, book keys, user defaults, the record
// files, the query engine, the book sources, the multi-source search, the tool-bar factory,
// the text reader's chrome and read-aloud (its bar and its speaker). Services with a shared
// instance are ServiceRefs (ui/bases/ServiceRef.h): the shared instance serves unless the
// app or a test installs another; the neighbours' hooks (bars, chrome, read-aloud) are the
// app's to install. The audio reader and its mini bar are the app host's
// (ui::UiServices::host).
//
// Main thread only.

#include "platform/foundation/value.h"
#include "ui/bases/ServiceRef.h"

#include <functional>
#include <memory>
#include <QString>

class QObject;
class LPNetWorkDelegate;
class ReadVCBase2;
class ReaderSpeaker;
class TextChromeHooks;
class ReaderBarFactory;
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

// The shared engine's catalogue query.
ReaderCatalogQuery &sharedCatalogQuery();

struct ReaderServices
{
    ui::ServiceRef<ReaderCatalogQuery, sharedCatalogQuery> catalog;
    ui::ServiceRef<BookShelfManager, ui::shared::shelf> shelf;
    ui::ServiceRef<BookDbManager, ui::shared::bookDb> books;
    ui::ServiceRef<AppConfig, ui::shared::app> app;
    ui::ServiceRef<fnd::UserDefaults, ui::shared::defaults> defaults;
    ui::ServiceRef<LCRecordManagerV2, ui::shared::records> records;
    ui::ServiceRef<BookQueryManager, ui::shared::engine> engine;
    // The book source of a name (its "loginUrl", "httpHeaders", "password"); nil when none.
    std::function<fnd::Value(const QString &sourceName)> sourceModel;
    // Ends every running multi-source search.
    std::function<void()> stopSearch;
    ReaderBarFactory *bars = nullptr;
    // The read-aloud bar of a reader; unset: none is made.
    std::function<kit::View *(ReadVCBase2 *)> makeSpeakBar;
    // The text reader's panel, lists, tutorial and automatic night mode; unset: none.
    TextChromeHooks *textChrome = nullptr;
    // A new read-aloud speaker; unset: no read-aloud.
    std::function<std::unique_ptr<ReaderSpeaker>()> makeSpeaker;

    static ReaderServices &current();
    static void install(const ReaderServices &services);

    // The installed hooks, else the shared book-source store and search.
    fnd::Value sourceModelNamed(const QString &sourceName) const;
    void stopSourceSearch() const;
};
