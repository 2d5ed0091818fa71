#pragma once
// The query engine the whole app uses for book sources: screens, readers, the multi-source
// search and the chapter cacher send their queries here, so its hooks apply to all of them:
// cache lifetimes per action, the default User-Agent, the DOM parser, the checks that a
// reply is usable (which also keep a book's catalogue bookkeeping and mark fetched
// chapters in the book's chapter-cache table) and the formatting of replies.
//
// On top of the pipeline it offers the book-level entry points for a book's catalogue and
// a chapter's text; books imported from local files are answered from the book's folder
// without any request.
//
// Threads: the entry points and updateContentFilter() belong to the main thread; the hooks
// run on the queries' worker threads. Book records are changed only on the main thread
// (the checks hand their edits there, ahead of the query's delivery).

#include "engine/network/LPNetWork2.h"
#include "engine/query/ContentFilter.h"
#include "engine/query/LocalChapterCache.h"
#include "engine/query/ReplyFormatter.h"
#include "engine/source/BookSourceManagerBase.h"

#include <memory>

class AppConfig;
class BookDbManager;
class BookSourceModelManager;
class LCLocalConfigBase;
class LCSettingManager;

class BookQueryManager : public LPNetWork2
{
public:
    struct Services
    {
        LCLocalConfigBase &config; // "cacheTimes", "httpHeaders"
        AppConfig &app;            // book keys, folders, forbidden books
        LCSettingManager &settings;
        BookSourceModelManager &store;
        BookDbManager &books; // chapter-cache tables
    };

    // The catalogue notification a query asked for with useNotify.
    static const QString kQueryCatalogResponse; // "dNotifyName_QueryCatalogResponse"

    // Made on first use over the shared services; kept for the process.
    static BookQueryManager &sharedInstance();
    // Queries keep an engine owned by a shared_ptr alive until they are delivered.
    static std::shared_ptr<BookQueryManager> create(const Services &services);
    explicit BookQueryManager(const Services &services);
    ~BookQueryManager() override;

    // ---- Entry points (main thread). Each answers an empty text when the query was
    // started or answered, else the reason for the user.

    // The book's catalogue from the source (empty: the source in use); with useNotify the
    // delivery also posts kQueryCatalogResponse.
    QString queryCatalogByBook(fnd::Dict book, const QString &sourceName, fnd::Dict userInfo,
                               const fnd::Value &target, bool useNotify, int cachePolicy);
    // The text of chapter cpIndex (entry cpInfo of the catalogue) from the source in use.
    QString queryCpFileByBook(fnd::Dict book, const fnd::Value &cpInfo, qint64 cpIndex,
                              fnd::Dict userInfo, const fnd::Value &target, int cachePolicy);
    // The common entry of both ("chapterList" or "chapterContent"). target: a value made
    // by LPNetWorkDelegate::targetValue(), or nil.
    QString queryByActionID(const QString &actionID, fnd::Dict book, const fnd::Value &queryInfo,
                            const QString &sourceName, fnd::Dict userInfo, const fnd::Value &target,
                            const QString &notify, int cachePolicy);

    // A local book's chapters for a pass over many of them (the in-book search): its
    // folder and how its texts are tidied, looked up once (main thread). A later pass
    // looks them up again, so it sees changed settings and content filters.
    struct LocalChapters
    {
        QString folder;
        ChapterFormat format;
    };
    LocalChapters localChapters(const fnd::Value &bookKey, const QString &sourceName) const;
    // The stored text of a local book's chapter (the file a catalogue entry's "url" names),
    // formatted as a chapter query delivers it; nil when its file cannot be read. Any
    // thread: it reads the chapter's file, or its text kept from an earlier read while the
    // file is unchanged.
    fnd::Value localChapterText(const LocalChapters &book, const QString &url) const;

    // Installs the book's content filter from its filter records, or removes it for nil or
    // an empty list.
    void updateContentFilter(const QString &bookKey, const fnd::Value &filters);

    // ---- State

    // The list actions (each mapped to ""): their replies must hold a non-empty "list".
    const fnd::Dict &dicCheckDicAndListActionID() const { return m_dicCheckDicAndListActionID; }
    // actionID -> seconds a reply stays fresh.
    const fnd::Dict &dicCacheTime() const { return m_dicCacheTime; }
    // The User-Agent set chosen for this run; nil when the configured list is empty.
    const fnd::Value &useHttpHeader() const { return m_useHttpHeader; }
    // The built-in tables, before the configuration's replacements.
    static fnd::Dict defaultCacheTimes();
    static fnd::Array defaultHttpHeaders();

    // ---- Hooks of the pipeline

    fnd::Value getDefaultHttpHeaders() override;
    LPNetWorkParser *getParser(const QString &parserID) override;
    qint64 getCacheTime(const QString &actionID) override;
    // Besides the config's host: the home and login pages of the source the query names.
    bool checkCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                               fnd::Dict userInfo) override;
    fnd::Value formatCallBackResponse(const fnd::Value &response, const fnd::Dict &config,
                                      fnd::Dict userInfo) override;

private:
    // Answers a local book's query from the files in its folder (global queue).
    void answerFromFiles(const QString &actionID, fnd::Dict userInfo);
    // Delivers a failure with the configuration error text, off the caller's stack.
    void deliverFailure(const QString &actionID, fnd::Dict userInfo, const QString &configError);
    bool checkChapterText(const fnd::Value &response, const fnd::Dict &userInfo);
    void recordCatalogue(const fnd::Dict &reply, const fnd::Dict &userInfo);

    Services m_services;
    fnd::Dict m_dicCheckDicAndListActionID;
    fnd::Dict m_dicCacheTime;
    fnd::Value m_useHttpHeader;
    ContentFilterTable m_dicContentFilter;
    BookSourceManagerBase m_bookMerger;
    ReplyFormatter m_formatter;
    mutable LocalChapterCache m_localTexts;
};
