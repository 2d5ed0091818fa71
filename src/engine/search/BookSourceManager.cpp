/*
 * Chooses which sources to ask about a book and starts, tracks and stops the searches, one for
 * each book key. startSearch orders the store's sources by type, filters them with takesSource,
 * builds one query for each and hands the list to the paced sender. The queries of a search share
 * its book record and its table of pending names, which the reply handling shrinks until the
 * search is over. The ticket from the sender goes into m_searching, so later replies can be
 * matched to the search that sent them.
 */
#include "engine/search/BookSourceManager.h"

#include "core/analytics/LCUmengManager.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"

namespace {

// The reply handling reads the pending table back from the user info under this same text, so both
// places must change together.
const QString kPending = QStringLiteral("queryingSourceNameList");
const QString kSearchBook = QString::fromLatin1(booksource::kSearchBook);

// A source that has failed more often than this (while the network was up) is not asked
// about the book again.
constexpr qint64 kMaxCountedFailures = 2;

} // namespace

const QString BookSourceManager::kSearchBookSourceResponse =
    QStringLiteral("dNotifyName_SearchBookSourceResponse");

BookSourceManager &BookSourceManager::sharedInstance()
{
    // Never deleted, so references to it stay valid while the program shuts down.
    static BookSourceManager *shared = new BookSourceManager(Services{
        BookSourceModelManager::sharedInstance(), AppConfig::sharedInstance(),
        LCLocalConfigBase::sharedInstance(), LCDeviceInfoManager::sharedInstance(),
        BookShelfManager::sharedInstance(), BookQueryManager::sharedInstance(), analyticsSink()});
    return *shared;
}

BookSourceManager::EventSink BookSourceManager::analyticsSink()
{
    return [](const QString &event, const fnd::Dict &attributes) {
        LCUmengManager::sharedInstance().eventAttributes(event, attributes);
    };
}

// Services holds references, so the objects behind them must outlive this manager. The base class
// works on the same store and app.
BookSourceManager::BookSourceManager(const Services &services)
    : BookSourceManagerBase(services.store, services.app), m_services(services)
{
    m_umKeyNoneSource =
        m_services.config
            .getConfig(QStringLiteral("umKey_noneSource"), QStringLiteral("noneSource"))
            .toString();
    // Falls back to the key read just above, so the order of the two reads matters. With neither
    // setting configured, both names are "noneSource".
    m_umKeySubNoneSource =
        m_services.config.getConfig(QStringLiteral("umKeySub_noneSource"), m_umKeyNoneSource)
            .toString();
}

BookSourceManager::~BookSourceManager() = default;

double BookSourceManager::pauseAfterSend(int i, bool quick)
{
    // In a quick search sends 0 to 9 are each followed by 0.15 s, and from send 10 on the wait is
    // 10 * 0.05 + 0.1 = 0.6 s. A normal search changes over at send 30, to 30 * 0.05 + 0.1 = 1.6
    // s.
    const int paced = quick ? kQuickPacedSends : kPacedSends;
    return (i < paced ? 1 : paced) * 0.05 + 0.1;
}

fnd::Dict BookSourceManager::dicSearchingBook() const
{
    fnd::Dict table;
    for (auto it = m_searching.cbegin(); it != m_searching.cend(); ++it)
        table.set(it.key(), it->book);
    return table;
}

QStringList
BookSourceManager::getSortedSourceNamesByPrioritySourceType(const QString &sourceType) const
{
    QStringList first;
    QStringList rest;
    // Each half keeps the store's order, so the type only moves its sources to the front. A source
    // without a type counts as "text".
    for (const QString &name : m_services.store.getSortedSourceNames()) {
        QString type = booksource::sourceType(m_services.store.modelByName(name));
        if (type.isEmpty()) type = QStringLiteral("text");
        (type == sourceType ? first : rest).append(name);
    }
    return first + rest;
}

// Decides whether a source is worth asking: it must be enabled, able to search, and not yet known
// to have or to lack this book. checkWeight also turns away sources with a weight below 1.
bool BookSourceManager::takesSource(const fnd::Value &model, const fnd::Dict &book,
                                    bool fromShuping, bool checkWeight) const
{
    const QString name = booksource::sourceName(model);
    if (!booksource::isEnabled(model) || (checkWeight && booksource::weight(model) < 1))
        return false;
    if (!QueryConfig::existConfig(booksource::config(model, kSearchBook))) return false;
    if (book.value(bookkey::kSourceIL).dict().contains(name) ||
        book.value(bookkey::kSourceILE).dict().contains(name))
        return false;
    const fnd::Value failed = book.value(bookkey::kSourceILF)[name];
    // A source with two counted failures is asked once more; with three it is left out.
    if (failed.isDict() && failed[bookkey::kACount].toInt() > kMaxCountedFailures) return false;
    return !fromShuping || QueryConfig::existConfig(booksource::config(
                               model, QString::fromLatin1(booksource::kShupingList)));
}

bool BookSourceManager::canSearch(const fnd::Dict &book, bool fromShuping) const
{
    for (const QString &name : m_services.store.getSortedSourceNames()) {
        // The weight is not checked, so true means that a source could be asked, not that
        // startSearch will find one to send to.
        if (takesSource(m_services.store.modelByName(name), book, fromShuping, false)) return true;
    }
    return false;
}

bool BookSourceManager::startSearch(fnd::Dict book, const QString &prioritySourceType,
                                    bool fromShuping, bool quick)
{
    const QString bookKey = m_services.app.getBookKey(book).toString();
    if (bookKey.isEmpty()) return false;
    const auto running = m_searching.constFind(bookKey);
    // Compares the identity of the record, not its content. Another record with the same key goes
    // on and replaces the running search.
    if (running != m_searching.cend() && running->book.same(book)) return true;

    const QString type =
        prioritySourceType.isEmpty()
            ? m_services.store.sourceTypeBySourceName(book.value(bookkey::kUseSName).toString())
            : prioritySourceType;
    // The pending table is shared, not copied: each query's user info refers to it, so names added
    // later in the loop are visible to queries built earlier.
    Search search{book, fnd::Dict()};
    std::vector<PacedSender::Send> sends;
    for (const QString &name : getSortedSourceNamesByPrioritySourceType(type)) {
        const fnd::Value model = m_services.store.modelByName(name);
        if (!takesSource(model, book, fromShuping, true)) continue;
        const fnd::Dict userInfo = queryUserInfo(name, model, search, bookKey);
        sends.push_back({userInfo.value(kSearchBook).dict(), userInfo});
        search.pending.set(name, QString());
    }
    // Returns before the older search is stopped, so when no source qualifies a running search of
    // the same book goes on undisturbed.
    if (sends.empty()) return false;
    // A search of another record of the same book ends here: its replies are stale.
    if (running != m_searching.cend()) m_sender.stop(running->pass);
    PacedSender::Pass pass;
    pass.sends = std::move(sends);
    pass.pause = [quick](int index) { return pauseAfterSend(index, quick); };
    // Runs just before each send, so the keyword is the book's name at that moment, not at the
    // start of the search. Page 1 and offset 0 are the values the reply handling counts on from.
    pass.ready = [](int, PacedSender::Send &send) {
        const QString keyWord =
            send.userInfo.value(QStringLiteral("queryBook"))[QStringLiteral("bookName")].toString();
        send.userInfo.set(QStringLiteral("parserParams"),
                          fnd::Dict{{"keyWord", keyWord}, {"pageIndex", 1}, {"offset", 0}});
        return true;
    };
    // The first send goes out at once; its reply comes on a later turn of the main loop and
    // finds the search recorded.
    search.pass = m_sender.start(m_services.engine, std::move(pass));
    // Replaces the entry of an older search with the same key, whose pass was stopped above.
    m_searching.insert(bookKey, search);
    return true;
}

// The book key is fixed when the query is built, so a reply still finds its entry in m_searching
// if the record's fields change in the meantime.
fnd::Dict BookSourceManager::queryUserInfo(const QString &sourceName, const fnd::Value &model,
                                           const Search &search, const QString &bookKey)
{
    // Replies come back on the main thread (no "callback_inThread"), where the search and
    // its book live.
    return fnd::Dict{{kPending, search.pending},
                     {"queryBook", search.book},
                     {"searchBook", booksource::config(model, kSearchBook)},
                     {"querySourceName", sourceName},
                     {"bookKey", bookKey},
                     {"tryCount", 2},
                     {"callback_target", LPNetWorkDelegate::targetValue(this, &m_context)}};
}

void BookSourceManager::stopSearch()
{
    // Queries already sent may still be answered. Their tickets are no longer current, so such a
    // reply is recorded but asks for no further page.
    m_searching.clear();
    m_sender.stopAll();
}
