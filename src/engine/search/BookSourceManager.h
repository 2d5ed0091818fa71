#pragma once
// The multi-source search: given one book, it asks every usable book source whether it
// has that book (the source's "searchBook" with the book's name, looking for an item with
// the same book key, at most three pages), and records each answer in the book's record as
// having the book, lacking it, or failing. Every answer is announced
// ("dNotifyName_SearchBookSourceResponse") so the detail and source-switch screens refresh.
//
// Pacing: the queries go out through the engine's paced sender, the first ones 0.15 s
// apart, later ones 0.6 s (quick) or 1.6 s apart.
//
// Threads: everything runs on the main thread, which owns book records: searches start
// there, the paced sends are timers of the current clock there, and the replies of the
// search's queries are delivered there. So replies of one search never race each other.
//
// A search is known by the ticket of its sending pass; a reply of an earlier, stopped
// search of the same book is still recorded in the book, but never touches a newer search.

#include "engine/records/QueryRecords.h"
#include "engine/search/PacedSender.h"
#include "engine/source/BookSourceManagerBase.h"

#include <QHash>
#include <QObject>

#include <functional>

class AppConfig;
class BookShelfManager;
class BookSourceModelManager;
class LCDeviceInfoManager;
class LCLocalConfigBase;
class LPNetWork1;

class BookSourceManager : public BookSourceManagerBase, public LPNetWorkDelegate
{
public:
    // An analytics event with its attributes.
    using EventSink = std::function<void(const QString &event, const fnd::Dict &attributes)>;

    struct Services
    {
        BookSourceModelManager &store;
        AppConfig &app;
        LCLocalConfigBase &config;   // "umKey_noneSource", "umKeySub_noneSource"
        LCDeviceInfoManager &device; // reachability: failures count only while reachable
        BookShelfManager &shelf;     // the shelved record of a searched book learns too
        LPNetWork1 &engine;          // runs the "searchBook" queries
        EventSink event;             // may be empty
    };

    static const QString kSearchBookSourceResponse; // "dNotifyName_SearchBookSourceResponse"
    // The app's sink: events go to the analytics hooks (LCUmengManager), which keep them local.
    static EventSink analyticsSink();
    // How many sends go out at the short pause, in quick and in normal searches.
    static constexpr int kQuickPacedSends = 10;
    static constexpr int kPacedSends = 30;

    // Made on first use over the shared services.
    static BookSourceManager &sharedInstance();
    explicit BookSourceManager(const Services &services);
    ~BookSourceManager() override;

    // Book key -> the record being searched, for every running search (a copy of the table).
    fnd::Dict dicSearchingBook() const;
    const QString &umKeyNoneSource() const { return m_umKeyNoneSource; }
    const QString &umKeySubNoneSource() const { return m_umKeySubNoneSource; }

    // Starts a search for the record; true when one runs (also one already running for
    // this very record). prioritySourceType empty: the type of the book's source in use,
    // whose sources are asked first. fromShuping: only sources with reviews. quick: slows
    // down after 10 sends instead of 30.
    bool startSearch(fnd::Dict book, const QString &prioritySourceType, bool fromShuping,
                     bool quick);
    // Whether some source could still be asked about the book.
    bool canSearch(const fnd::Dict &book, bool fromShuping) const;
    // Ends every running search: nothing more is sent for them.
    void stopSearch();
    // The store's names (pinned, then by weight), those of the type first.
    QStringList getSortedSourceNamesByPrioritySourceType(const QString &sourceType) const;
    // Marks the source as failed (counted while the network is reachable) or as lacking
    // the book; nothing when the book is known to have it or lack it.
    void addFailOrEmptySource(const QString &sourceName, fnd::Dict book, bool fail);

    // A "searchBook" reply of one source (main thread).
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    // Seconds to wait after send i (from 0).
    static double pauseAfterSend(int i, bool quick);
    // Whether a source's search ends after a page (the pageIndex-th) of count items that
    // lacks the book: the page says there is no more, or three pages were asked for.
    static bool searchIsOver(const fnd::Dict &page, qint64 pageIndex, qint64 count);

private:
    struct Search
    {
        fnd::Dict book;
        fnd::Dict pending; // source name -> "", shared by the search's queries
        ReplyTicket pass;  // of its sending pass
    };

    bool takesSource(const fnd::Value &model, const fnd::Dict &book, bool fromShuping,
                     bool checkWeight) const;
    // The user info of one source's query.
    fnd::Dict queryUserInfo(const QString &sourceName, const fnd::Value &model,
                            const Search &search, const QString &bookKey);
    // The item with the book's key, noting books of the same name by other authors.
    fnd::Value findBook(const fnd::Array &list, fnd::Dict book, const QString &bookKey,
                        const QString &sourceName);
    void endSource(const fnd::Value &found, fnd::Dict userInfo);
    bool hasReadableSource(const fnd::Dict &book) const;

    Services m_services;
    QString m_umKeyNoneSource;
    QString m_umKeySubNoneSource;
    QHash<QString, Search> m_searching;
    QObject m_context; // ends pending deliveries with this object
    PacedSender m_sender;
};
