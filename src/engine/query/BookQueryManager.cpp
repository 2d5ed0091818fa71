/*
 * Starts the catalogue and chapter queries of a book and answers those of local books from disk.
 * Both entry points lead to queryByActionID(), which checks the request, packs what the later
 * steps need into the user info and picks a route: the book's own files, a delivered failure, or
 * the pipeline's queryConfig(). A refusal found before that comes back as text, while the file and
 * failure routes report through callBackResponse() from a worker. localChapters() and
 * localChapterText() bypass queries altogether and read local texts directly. The tables and the
 * User-Agent are fixed at construction.
 */
#include "engine/query/BookQueryManager.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/settings/LCSettingManager.h"
#include "engine/parser/DomModelParser.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "storage/database/BookDbManager.h"
#include "storage/shelf/BookKeys.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

const QString kChapterList = QString::fromLatin1(booksource::kChapterList);
const QString kChapterContent = QString::fromLatin1(booksource::kChapterContent);

// The file at a path below the folder, or an empty text when the path would leave it: a
// catalogue names its chapter files, and a damaged or foreign one must not reach others.
QString fileInFolder(const QString &folder, const QString &relative)
{
    // Cleaning resolves ".." before the prefix test: "../b/1.txt" below "/books/a" becomes
    // "/books/b/1.txt" and is turned away. The slash in the prefix matters too, or "/books/ab"
    // would pass for "/books/a". An empty relative name gives the folder itself, which also fails
    // the test.
    const QString root = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(root + u'/' + relative);
    return path.startsWith(root + u'/') ? path : QString();
}

// A local book's chapter file, as text; nil when it cannot be read.
fnd::Value chapterFileText(const QString &folder, const fnd::Value &cpInfo)
{
    const QString path = fileInFolder(folder, cpInfo[QStringLiteral("url")].toString());
    bool ok = false;
    // The folder needs its own test: with an empty one, "1.txt" becomes "/1.txt" and passes the
    // prefix check in fileInFolder(). When the read is skipped, ok stays false and the result is
    // nil.
    const QByteArray bytes =
        folder.isEmpty() || path.isEmpty() ? QByteArray() : fnd::files::readAll(path, &ok);
    return ok ? fnd::Value(QString::fromUtf8(bytes)) : fnd::Value();
}

} // namespace

const QString BookQueryManager::kQueryCatalogResponse =
    QStringLiteral("dNotifyName_QueryCatalogResponse");

BookQueryManager &BookQueryManager::sharedInstance()
{
    // A function-local static is built once even when several threads arrive together, and the
    // parser gets its runner before any caller receives the engine from here.
    static std::shared_ptr<BookQueryManager> shared = [] {
        auto made = create(Services{LCLocalConfigBase::sharedInstance(),
                                    AppConfig::sharedInstance(), LCSettingManager::sharedInstance(),
                                    BookSourceModelManager::sharedInstance(),
                                    BookDbManager::sharedInstance()});
        // Rule scripts of every query share the engine's pool of script machines.
        DomModelParser::sharedInstance().setJsExecute(made->jsExecute());
        return made;
    }();
    return *shared;
}

std::shared_ptr<BookQueryManager> BookQueryManager::create(const Services &services)
{
    return std::make_shared<BookQueryManager>(services);
}

// The formatter is handed m_bookMerger and m_dicContentFilter, so both must stay declared before
// it in the class: members are built in declaration order, whatever the order written here.
BookQueryManager::BookQueryManager(const Services &services)
    : m_services(services), m_bookMerger(services.store, services.app),
      m_formatter({services.app, services.settings, services.store, m_bookMerger},
                  m_dicContentFilter)
{
    // "chapterContent" is left out because its reply is a text, which has no "list" to check.
    for (const char *action :
         {booksource::kSearchBook, booksource::kBookWorld, booksource::kSearchShudan,
          booksource::kShudanList, booksource::kShudanDetail, booksource::kShupingList,
          booksource::kShupingHome, booksource::kChapterList})
        m_dicCheckDicAndListActionID.set(QString::fromLatin1(action), QString());

    // A configured table replaces the built-in one as a whole; the two are not merged, so an
    // action it omits has no entry here. Anything but a dictionary falls back to the built-in
    // table.
    const fnd::Value cacheTimes =
        m_services.config.getConfig(QStringLiteral("cacheTimes"), defaultCacheTimes());
    m_dicCacheTime = cacheTimes.isDict() ? cacheTimes.dict() : defaultCacheTimes();

    // One User-Agent for the whole run: a site sees one browser, not a different one per page.
    const fnd::Value configured =
        m_services.config.getConfig(QStringLiteral("httpHeaders"), defaultHttpHeaders());
    const fnd::Array headers = configured.isArray() ? configured.array() : defaultHttpHeaders();
    // The remainder keeps the index in range: with 5 sets, a random 12 picks index 2. An empty
    // configured list is respected, and the test also prevents a division by zero.
    if (!headers.isEmpty())
        m_useHttpHeader =
            headers.at(qsizetype(QRandomGenerator::global()->generate() % quint32(headers.size())));
}

BookQueryManager::~BookQueryManager() = default;

// Values are in seconds and span a wide range: 60 is one minute for "shupingHome", 600 ten minutes
// for "chapterList", and 86400000 a thousand days for "chapterContent".
fnd::Dict BookQueryManager::defaultCacheTimes()
{
    return fnd::Dict{
        {"searchBook", 604800},       {"bookDetail", 864000},  {"chapterList", 600},
        {"chapterContent", 86400000}, {"relatedWord", 864000}, {"bookWorld", 86400},
        {"searchShudan", 864000},     {"shudanList", 86400},   {"shudanDetail", 864000},
        {"shupingList", 3600},        {"shupingHome", 60}};
}

fnd::Array BookQueryManager::defaultHttpHeaders()
{
    // Each entry is a dictionary of headers, not a bare text, because the constructor stores the
    // chosen entry unchanged.
    fnd::Array sets;
    for (const char *agent :
         {"Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/535.1 (KHTML, like Gecko) "
          "Chrome/14.0.835.163 Safari/535.1",
          "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/27.0.1453.94 Safari/537.36",
          "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/39.0.2171.71 Safari/537.36",
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
          "Gecko)",
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_6) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/92.0.4515.131 Safari/537.36"})
        sets.append(fnd::Dict{{"User-Agent", agent}});
    return sets;
}

QString BookQueryManager::queryCatalogByBook(fnd::Dict book, const QString &sourceName,
                                             fnd::Dict userInfo, const fnd::Value &target,
                                             bool useNotify, int cachePolicy)
{
    // The merged record goes to the parser as "queryInfo", while the book itself travels
    // separately as "queryBook".
    const fnd::Value fullBook = m_bookMerger.getFullBook(book, sourceName);
    return queryByActionID(kChapterList, book, fullBook, sourceName, userInfo, target,
                           useNotify ? kQueryCatalogResponse : QString(), cachePolicy);
}

QString BookQueryManager::queryCpFileByBook(fnd::Dict book, const fnd::Value &cpInfo,
                                            qint64 cpIndex, fnd::Dict userInfo,
                                            const fnd::Value &target, int cachePolicy)
{
    // The index goes along in the user info. The empty source name passed below selects the source
    // in use, and the empty notification name means none is posted.
    userInfo.set(QStringLiteral("cpIndex"), cpIndex);
    // The worker reads the entry while the catalogue stays with its screen.
    return queryByActionID(kChapterContent, book, cpInfo.deepCopy(), QString(), userInfo, target,
                           QString(), cachePolicy);
}

QString BookQueryManager::queryByActionID(const QString &actionID, fnd::Dict book,
                                          const fnd::Value &queryInfo, const QString &sourceName,
                                          fnd::Dict userInfo, const fnd::Value &target,
                                          const QString &notify, int cachePolicy)
{
    // The checks come before any change to userInfo, so a query refused by them leaves the
    // caller's dictionary as it was. They apply to local books as well.
    const fnd::Value bookKey = m_services.app.getBookKey(book);
    if (bookKey.isNil()) return QStringLiteral("错误的书本");
    if (actionID != kChapterList && actionID != kChapterContent)
        return QStringLiteral("该接口仅支持章节列表与章节内容");
    const QString source =
        sourceName.isEmpty() ? book.value(bookkey::kUseSName).toString() : sourceName;
    if (source.isEmpty()) return QStringLiteral("没有使用中的站点");
    if (!book.value(bookkey::kSourceIL)[source].isDict())
        return QStringLiteral("站点(%1)没有这本书，请换源").arg(source);

    // An existing "parserParams" dictionary is extended, which keeps the caller's other
    // parameters; anything else under that key is replaced.
    fnd::Value params = userInfo.value(QStringLiteral("parserParams"));
    if (params.isDict())
        params.dict().set(QStringLiteral("queryInfo"), queryInfo);
    else
        userInfo.set(QStringLiteral("parserParams"), fnd::Dict{{"queryInfo", queryInfo}});
    // These values return with the reply, and receivers rely on them: BookCacher compares
    // "bookKey" and "querySourceName" to recognise its own replies. The name stored is the
    // resolved one, even when the caller passed an empty text.
    userInfo.set(QStringLiteral("bookKey"), bookKey);
    userInfo.set(QStringLiteral("queryBook"), book);
    userInfo.set(QStringLiteral("querySourceName"), source);
    userInfo.set(QStringLiteral("cachePolicy"), cachePolicy);
    userInfo.set(QStringLiteral("cacheDirPath"), m_services.app.getBookDir(book));
    if (!target.isNil()) userInfo.set(QStringLiteral("callback_target"), target);
    if (!notify.isEmpty()) userInfo.set(QStringLiteral("callback_notify"), notify);

    const QString missingConfig =
        QStringLiteral("站点(%1)没有%2配置，请换源")
            .arg(source, actionID == kChapterList ? QStringLiteral("章节列表")
                                                  : QStringLiteral("章节内容"));
    // Local books are settled before the store is asked for a source model, and the cache policy
    // plays no part in reading their files.
    if (booksource::isLocalSourceName(source)) {
        answerFromFiles(actionID, userInfo);
        return {};
    }
    // Such sources are never fetched by rules; the caller still hears back, as from any
    // query that cannot run.
    if (booksource::isDynSourceName(source)) {
        deliverFailure(actionID, userInfo, missingConfig);
        return {};
    }
    const fnd::Value config = booksource::config(m_services.store.modelByName(source), actionID);
    // Here the reason is returned and no callback follows, unlike the delivered failure above, so
    // callers must handle both ways of hearing about a missing configuration.
    if (!existConfig(config)) return missingConfig;
    queryConfig(config.dict(), userInfo);
    return {};
}

void BookQueryManager::answerFromFiles(const QString &actionID, fnd::Dict userInfo)
{
    // Files are read off the main thread. The captured self keeps the engine alive until the work
    // is done, since the body uses this.
    fnd::dispatch::global([this, self = keepAlive(), actionID, userInfo] {
        const QString folder =
            m_services.app.getBookDirByBookKey(userInfo.value(QStringLiteral("bookKey")))
                .toString();
        const QString source = userInfo.value(QStringLiteral("querySourceName")).toString();
        fnd::Value reply;
        // For a local book the source name doubles as the name of the catalogue's property list in
        // the book's folder; a chapter's file is named by its entry's "url".
        if (actionID == kChapterList) {
            const QString path = fileInFolder(folder, source);
            if (!folder.isEmpty() && !path.isEmpty()) reply = fnd::plist::readFile(path);
        } else {
            reply = chapterFileText(folder, userInfo.value(QStringLiteral(
                                                "parserParams"))[QStringLiteral("queryInfo")]);
        }
        // A nil reply is delivered too, so an unreadable file still gets an answer. The config
        // holds just the action, as no source configuration is involved.
        callBackResponse(reply, fnd::Dict{{"actionID", actionID}}, userInfo);
    });
}

BookQueryManager::LocalChapters BookQueryManager::localChapters(const fnd::Value &bookKey,
                                                                const QString &sourceName) const
{
    const QString folder = m_services.app.getBookDirByBookKey(bookKey).toString();
    // An empty folder is kept empty as the sign that the book has none; localChapterText() then
    // answers nil.
    return {folder.isEmpty() ? QString() : QDir::cleanPath(folder),
            m_formatter.chapterFormat(bookKey.toString(), sourceName)};
}

fnd::Value BookQueryManager::localChapterText(const LocalChapters &book, const QString &url) const
{
    const QString path = fileInFolder(book.folder, url);
    const std::optional<QString> text = book.folder.isEmpty() || path.isEmpty()
                                            ? std::nullopt
                                            : m_localTexts.text(path, book.format);
    // Only a missing text becomes nil; a chapter whose text is empty is still returned as a text.
    if (!text) return {};
    return *text;
}

void BookQueryManager::deliverFailure(const QString &actionID, fnd::Dict userInfo,
                                      const QString &configError)
{
    // The nil reply below says that the query failed; the reason travels beside it in the user
    // info.
    userInfo.set(QStringLiteral("configError"), configError);
    fnd::dispatch::global([this, self = keepAlive(), actionID, userInfo] {
        callBackResponse(fnd::Value(), fnd::Dict{{"actionID", actionID}}, userInfo);
    });
}

void BookQueryManager::updateContentFilter(const QString &bookKey, const fnd::Value &filters)
{
    // A LocalChapters value obtained earlier keeps the format it was made with, so a pass must
    // call localChapters() again to see the new filter.
    m_dicContentFilter.update(bookKey, filters);
}
