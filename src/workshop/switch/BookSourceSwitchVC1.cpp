/*
 * Lists the sources one book is filed under and refreshes their catalogue ages while the screen
 * shows. reloadSource() copies the record's source and author names into m_names and m_authors,
 * and the table callbacks find their rows in those lists. Building a source cell may put its name
 * in m_wait; a 0.5 s tick takes one name out and hands it to catalogUpdateBySourceName(), which
 * holds it in m_updating while a query is out. Searches for further sources run in
 * BookSourceManager and come back as notifications. The book must be set before the screen
 * appears, because the first appearance decides from it whether to search.
 */
#include "workshop/switch/BookSourceSwitchVC1.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/detail/BookDetailController.h"
#include "discovery/detail/CatalogCon.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "workshop/WorkshopServices.h"

#include <QPointer>

namespace {

QColor grey(int white)
{
    return QColor(white, white, white);
}

// A value that is no dictionary, such as the result for a key with no search running, does not
// match any book.
bool sameRecord(const fnd::Value &a, const fnd::Dict &b)
{
    return a.isDict() && a.dict().same(b);
}

} // namespace

void BookSourceSwitchVC1::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    setTitle(QStringLiteral("选择站点"));
    // A catalogue older than this is asked for again. It is compared with differences of _qCTime
    // stamps, so it has to be in their unit.
    m_interval = ui::UiServices::current().config->getInteger(
        QStringLiteral("sourceCon_updateInterval"), 1800);
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Subtitle, id);
        cell->textLabel()->setFont(kit::systemFont(17));
        cell->detailTextLabel()->setFont(kit::systemFont(14));
        cell->detailTextLabel()->setTextColor(grey(102));
        return cell;
    });
    tableView()->registerCell(QStringLiteral("cellIdRelatedBook"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Value1, id);
        cell->textLabel()->setTextColor(grey(26));
        cell->detailTextLabel()->setTextColor(grey(102));
        cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
        return cell;
    });
    refreshControl_createRefreshControl();
    // The notification is not bound to one book, so the handler compares the record in it with
    // m_book before doing anything.
    fnd::NotificationCenter::defaultCenter().addObserver(
        BookSourceManager::kSearchBookSourceResponse, &m_observers,
        [this](const fnd::Notification &note) { onSearchBookSourceResponse(note.userInfo); });
}

void BookSourceSwitchVC1::viewWillAppear(bool animated)
{
    // Read before the base call, so the branch below rests on the state from before the base class
    // handled this appearance.
    const bool first = firstShow();
    LCMJRefreshTableConBase::viewWillAppear(animated);
    reloadSource();
    BookSourceManager *search = workshop::WorkshopServices::current().search;
    if (first) {
        // With four sources the first appearance starts a search, with five it does not. The early
        // return skips the scrolling below, which a list this short does not need.
        if (search && m_book.value(bookkey::kSourceIL).dict().size() < 5 &&
            search->canSearch(m_book, false)) {
            refreshControl_manualRefreshData();
            return;
        }
        // Looks in m_names, so reloadSource() has to run first. Rows 0 to 8 stay where they are;
        // from row 9 on the source in use is scrolled to the middle. The scroll is queued on the
        // main queue, so it runs after this method has returned, and by then the screen may be
        // gone.
        const qsizetype row = m_names.indexOf(m_book.value(bookkey::kUseSName).toString());
        if (row >= 9)
            fnd::dispatch::async(fnd::dispatch::Queue::Main,
                                 [self = QPointer<BookSourceSwitchVC1>(this), row] {
                                     if (self)
                                         self->tableView()->scrollToRowAtIndexPath(
                                             {0, int(row)}, kit::ScrollPosition::Middle, false);
                                 });
        return;
    }
    // On a later appearance the refresh indicator may stay only while the manager still lists a
    // search for this same record; otherwise it is ended here.
    const QString key = workshop::WorkshopServices::current().app->getBookKey(m_book).toString();
    if (!search || !sameRecord(search->dicSearchingBook().value(key), m_book))
        refreshControl_manualEndRefresh();
}

void BookSourceSwitchVC1::viewDidAppear(bool animated)
{
    LCMJRefreshTableConBase::viewDidAppear(animated);
    m_timerRunning = true;
    // The new number shuts out a tick left from an earlier appearance. If the screen appears (1),
    // disappears (2) and appears again (3) within half a second, the tick of number 1 finds
    // m_timerRunning true again, and only the number stops it from running beside the new chain.
    scheduleTick(++m_timerGeneration);
}

void BookSourceSwitchVC1::viewWillDisappear(bool animated)
{
    LCMJRefreshTableConBase::viewWillDisappear(animated);
    // m_wait is left as it is, so names still queued are taken up when the timer starts again.
    m_timerRunning = false;
    ++m_timerGeneration;
}

// The 0.5 s timer on the app's clock: each tick schedules the next while its generation holds.
void BookSourceSwitchVC1::scheduleTick(int generation)
{
    fnd::dispatch::after(
        0.5, fnd::dispatch::Queue::Main, [self = QPointer<BookSourceSwitchVC1>(this), generation] {
            if (!self || !self->m_timerRunning || self->m_timerGeneration != generation) return;
            self->timeUpdate();
            self->scheduleTick(generation);
        });
}

void BookSourceSwitchVC1::reloadSource()
{
    // A change that arrives while the screen is hidden is left to the reload that viewWillAppear()
    // asks for.
    if (!viewVisible()) return;
    // One time serves the whole list until the next reload: both the ages shown and the test for
    // staleness are measured from it. A catalogue fetched after this moment gives a negative age
    // and so counts as fresh.
    m_timeStamp = LCCommonTool::sharedInstance().getLastestTimeStamp();
    const fnd::Value authors = m_book.value(bookkey::kDifAuthor);
    // The second section exists as soon as the record holds a dictionary of authors, even an empty
    // one, which gives a section of no rows.
    m_hasAuthors = authors.isDict();
    m_authors = m_hasAuthors ? authors.dict().keys() : QStringList();
    // The order comes from the store's weights, so a source can change its row at any reload. Work
    // that finishes later must look its row up by name and not keep a row number.
    m_names = workshop::WorkshopServices::current().store->getSortedSourceNamesByWeightWithNames(
        m_book.value(bookkey::kSourceIL).dict().keys());
    tableView()->reloadData();
}

void BookSourceSwitchVC1::reloadRowBySourceName(const QString &name)
{
    if (!viewVisible()) return;
    // The row is skipped when the name has left the list or its cell is not on screen; such a cell
    // is built from current data when it scrolls in.
    const qsizetype row = m_names.indexOf(name);
    if (row >= 0 && tableView()->cellForRowAtIndexPath({0, int(row)}))
        tableView()->reloadRowsAtIndexPaths({{0, int(row)}}, kit::RowAnimation::None);
}

void BookSourceSwitchVC1::addToCatalogUpdateQueue(const QString &name)
{
    // m_updated is what ends the cycle. A finished update reloads its row, which builds the cell,
    // which calls this method again; without that set a source would be queued over and over.
    if (m_wait.contains(name) || m_updating.contains(name) || m_updated.contains(name)) return;
    // Offline the name is not recorded anywhere, so it gets another chance the next time its cell
    // is built.
    if (!ui::UiServices::current().device->networkEnable()) return;
    m_wait.insert(name);
}

void BookSourceSwitchVC1::timeUpdate()
{
    if (m_wait.isEmpty()) return;
    // The stalest first, so a stale source is asked at the next tick.
    const fnd::Dict sources = m_book.value(bookkey::kSourceIL).dict();
    // The set has no order, so the search starts from any name and moves to each one with a
    // smaller stamp: of 500, 200 and 900 the source stamped 200 goes first. One name is taken per
    // tick, so six waiting names need about three seconds.
    QString name = *m_wait.begin();
    for (const QString &waiting : std::as_const(m_wait))
        if (sources.value(waiting)[QStringLiteral("_qCTime")].toDouble() <
            sources.value(name)[QStringLiteral("_qCTime")].toDouble())
            name = waiting;
    // Taken out before the update, because the row reload in there reads m_wait and would go on
    // showing a spinner for a source that proves to be fresh.
    m_wait.remove(name);
    catalogUpdateBySourceName(name, false);
}

void BookSourceSwitchVC1::catalogUpdateBySourceName(const QString &name, bool ignoringCache)
{
    // A source has at most one query out; a forced update asked for meanwhile is dropped too.
    if (m_updating.contains(name)) return;
    // Marked before the age is tested, so a source found fresh also counts as done and is not
    // queued again by its cell.
    m_updated.insert(name);
    const double queried =
        m_book.value(bookkey::kSourceIL)[name][QStringLiteral("_qCTime")].toDouble();
    // With a limit of 1800 and the list's time at 10000, a catalogue stamped 8000 is 2000 old and
    // is queried; one stamped 8200 is exactly 1800 old and is not. A forced update skips this
    // test.
    if (ignoringCache || m_timeStamp - queried > double(m_interval)) {
        // Entered before the query is sent, so that a reply can find it to remove. An error text
        // returned at once is taken as a query that will bring no reply, and the name is withdrawn
        // here.
        m_updating.insert(name);
        const QString error = workshop::WorkshopServices::current().engine->queryCatalogByBook(
            m_book, name, fnd::Dict(), LPNetWorkDelegate::targetValue(this, this), true,
            ignoringCache ? 1 : 0);
        if (!error.isEmpty()) m_updating.remove(name);
    }
    // Needed whether or not a query went out: the row either shows its spinner or loses the one it
    // had while waiting.
    reloadRowBySourceName(name);
}

void BookSourceSwitchVC1::lpNetWorkDelegateQueryFinish(const fnd::Value &, const fnd::Dict &,
                                                       const fnd::Dict &userInfo)
{
    // The response is not looked at. The name leaves m_updating whatever the outcome, and the
    // redrawn row takes its chapter title and age from m_book.
    const QString name = userInfo.value(QStringLiteral("querySourceName")).toString();
    m_updating.remove(name);
    reloadRowBySourceName(name);
}

void BookSourceSwitchVC1::refreshControl_onLoadFirstPage()
{
    // Both ways out that start no search report a finished load, as no response will come to end
    // the refresh. When a search does start, onSearchBookSourceResponse() ends it.
    if (!ui::UiServices::current().device->networkEnable()) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("无网络连接"), view());
        refreshControlResult_successLoad_reload(true, false);
        return;
    }
    BookSourceManager *search = workshop::WorkshopServices::current().search;
    if (search && search->startSearch(m_book, QString(), false, true))
        tableView()->reloadData();
    else
        refreshControlResult_successLoad_reload(true, false);
}

void BookSourceSwitchVC1::onSearchBookSourceResponse(const fnd::Value &userInfo)
{
    if (!sameRecord(userInfo[QStringLiteral("queryBook")], m_book)) return;
    // The names still being queried may come as an array or a dictionary; any other value counts
    // as none. When none are left the search is over and the refresh ends.
    const fnd::Value querying = userInfo[QStringLiteral("queryingSourceNameList")];
    if (!(querying.isArray()  ? querying.array().size()
          : querying.isDict() ? querying.dict().size()
                              : 0))
        refreshControl_manualEndRefresh();
    const QString answered = userInfo[QStringLiteral("querySourceName")].toString();
    // The table is rebuilt only if the answer changed what it lists: a source now in the record
    // but not yet shown, or another number of authors. A source that answered without being
    // entered in the record changes nothing here.
    const bool newSource = !answered.isEmpty() && !m_names.contains(answered) &&
                           m_book.value(bookkey::kSourceIL).dict().contains(answered);
    const qsizetype authors = m_book.value(bookkey::kDifAuthor).isDict()
                                  ? m_book.value(bookkey::kDifAuthor).dict().size()
                                  : 0;
    if (newSource || authors != m_authors.size()) reloadSource();
}

int BookSourceSwitchVC1::numberOfSectionsInTableView(kit::TableView *)
{
    return m_hasAuthors ? 2 : 1;
}

int BookSourceSwitchVC1::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(section == 0 ? m_names.size() : m_authors.size());
}

double BookSourceSwitchVC1::tableViewHeightForRowAtIndexPath(kit::TableView *,
                                                             const kit::IndexPath &path)
{
    return path.section == 0 ? 66 : 44;
}

QString BookSourceSwitchVC1::tableViewTitleForHeaderInSection(kit::TableView *table, int section)
{
    // A title from the base class takes precedence. The row count is added in either case, as in
    // "当前站点(7)" for seven sources.
    QString title = LCMJRefreshTableConBase::tableViewTitleForHeaderInSection(table, section);
    if (title.isEmpty())
        title =
            section == 0 ? QStringLiteral("当前站点") : QStringLiteral("相同书名不同作者的书籍");
    return QStringLiteral("%1(%2)").arg(title).arg(tableViewNumberOfRowsInSection(table, section));
}

QString BookSourceSwitchVC1::tableViewTitleForFooterInSection(kit::TableView *table, int section)
{
    // The same limit of five that makes the first appearance search: a shorter list shows no
    // footer.
    if (section == 0 && m_names.size() < 5) return {};
    return LCMJRefreshTableConBase::tableViewTitleForFooterInSection(table, section);
}

kit::TableViewCell *BookSourceSwitchVC1::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    if (path.section == 1) {
        kit::TableViewCell *cell =
            table->dequeueReusableCell(QStringLiteral("cellIdRelatedBook"), path);
        const QString author = m_authors.value(path.row);
        const QString bookName = m_book.value(QStringLiteral("bookName")).toString();
        // The shelf is asked by the key made from title and author, exactly as on a tap, so
        // "(点击阅读)" stands on the rows where a tap opens the reader.
        const QString key = services.app->getBookKeyByBookName(bookName, author).toString();
        const bool shelved = !services.shelf->getBookByBookKey(key).isNil();
        cell->textLabel()->setText(
            m_book.value(bookkey::kDifAuthor)[author].toString() +
            QStringLiteral(" %1 %2").arg(bookName,
                                         shelved ? QStringLiteral("(点击阅读)") : QString()));
        cell->detailTextLabel()->setText(author);
        return cell;
    }
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const QString name = nameAt(path.row);
    BookSourceModelManager &store = *services.store;
    const fnd::Value model = store.dicModelList().value(name);
    QString title = store.sourceTypeEmojiBySourceName(name) + QStringLiteral(" ") + name;
    if (const fnd::Value desc = model[QStringLiteral("desc")]; !desc.isNothing())
        title += QStringLiteral("(%1)").arg(desc.toString());
    // The update queue is filled here, as cells are built for rows coming into view. Local sources
    // and sources without a catalogue configuration are not queued, so they get no spinner from
    // this path; the latter say so in their title.
    if (!booksource::isLocalSourceName(name)) {
        if (!QueryConfig::existConfig(model[QStringLiteral("chapterList")]))
            title += QStringLiteral("(无目录配置)");
        else
            addToCatalogUpdateQueue(name);
    }
    cell->textLabel()->setText(title);
    const fnd::Value info = m_book.value(bookkey::kSourceIL)[name];
    QString subtitle = info[QStringLiteral("lastChapterTitle")].toString();
    // The age goes before the chapter title; a source with no stamp shows the title alone.
    if (!info[QStringLiteral("_qCTime")].isNothing())
        subtitle = QStringLiteral("%1 %2").arg(
            LCCommonTool::sharedInstance().getLCFormatTimeStringV1(
                m_timeStamp - info[QStringLiteral("_qCTime")].toDouble()),
            subtitle);
    cell->detailTextLabel()->setText(subtitle);
    const bool inUse = m_book.value(bookkey::kUseSName).toString() == name;
    // Cells are reused, so mark and colour are set for both cases; otherwise a cell that had shown
    // the source in use would keep its red text for another one.
    cell->setAccessoryType(inUse ? kit::AccessoryType::Checkmark : kit::AccessoryType::None);
    cell->textLabel()->setTextColor(inUse ? QColor(255, 59, 48) : grey(26));
    // Comes after the queueing above, so a name queued just now spins at once. A reused cell may
    // already hold a spinner, which is kept, and one whose source is idle must lose it.
    if (m_updating.contains(name) || m_wait.contains(name)) {
        auto *spinner = dynamic_cast<kit::ActivityIndicator *>(cell->accessoryView());
        if (!spinner) {
            spinner = new kit::ActivityIndicator(kit::ActivityIndicator::Gray);
            cell->setAccessoryView(spinner);
        }
        spinner->startAnimating();
    } else if (cell->accessoryView()) {
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void BookSourceSwitchVC1::tableViewDidEndDisplayingCellForRowAtIndexPath(kit::TableView *,
                                                                         kit::TableViewCell *,
                                                                         const kit::IndexPath &path)
{
    // A source scrolled out of view gives up its place in the queue. It is not in m_updated yet,
    // so it can join again when its row returns; a query already out is not affected.
    if (path.section == 0) m_wait.remove(nameAt(path.row));
}

void BookSourceSwitchVC1::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    if (path.section == 0) {
        CatalogCon *catalogue = CatalogCon::create();
        // The catalogue screen gets the record and the tapped name; the book's source in use is
        // not changed here.
        catalogue->setDicFatBook(m_book);
        catalogue->setSourceName(nameAt(path.row));
        navigationController()->pushViewController(catalogue, true);
        return;
    }
    const QString author = m_authors.value(path.row);
    const QString bookName = m_book.value(QStringLiteral("bookName")).toString();
    // A book on the shelf opens from its stored record, and no search is made for it.
    const fnd::Value shelved = services.shelf->getBookByBookKey(
        services.app->getBookKeyByBookName(bookName, author).toString());
    if (shelved.isDict()) {
        if (ui::AppHost *host = ui::UiServices::current().host)
            host->openReader(shelved.dict(), QString(), fnd::Value());
        return;
    }
    BookSourceModelManager &store = *services.store;
    const QString emojis = m_book.value(bookkey::kDifAuthor)[author].toString();
    // The author's entry is a string of type emojis. If the type of the source in use is among
    // them, the search keeps that type; otherwise it takes the type of the first emoji. The test
    // for empty is needed because every string contains the empty one.
    const QString inUseEmoji =
        store.sourceTypeEmojiBySourceName(m_book.value(bookkey::kUseSName).toString());
    const QString type =
        !inUseEmoji.isEmpty() && emojis.contains(inUseEmoji)
            ? store.sourceTypeBySourceName(m_book.value(bookkey::kUseSName).toString())
            : BookSourceModelManager::sourceTypeByEmoji(
                  emojis.left(emojis.isEmpty() ? 0 : (emojis.at(0).isHighSurrogate() ? 2 : 1)));
    BookDetailController *detail = BookDetailController::create();
    detail->setDicBook(
        fnd::Dict{{QStringLiteral("bookName"), bookName}, {QStringLiteral("author"), author}});
    // The search is given the record as the detail screen holds it, not a second dictionary with
    // the same fields. The screen is pushed whether or not a search starts.
    if (BookSourceManager *search = services.search; search && detail->dicBook().isDict())
        search->startSearch(detail->dicBook().dict(), type, false, true);
    navigationController()->pushViewController(detail, true);
}

std::vector<kit::TableViewRowAction>
BookSourceSwitchVC1::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                           const kit::IndexPath &path)
{
    kit::TableViewRowAction action;
    action.style = kit::TableViewRowAction::Normal;
    QPointer<BookSourceSwitchVC1> self(this);
    if (path.section == 0) {
        action.title = QStringLiteral("更新");
        // The handler keeps the name, not the path: the query starts half a second after the tap,
        // and the rows may have been sorted anew by then.
        const QString name = nameAt(path.row);
        action.handler = [self, name](const kit::IndexPath &) {
            fnd::dispatch::after(0.5, fnd::dispatch::Queue::Main, [self, name] {
                if (self) self->catalogUpdateBySourceName(name, true);
            });
        };
    } else {
        action.title = QStringLiteral("删除");
        const QString author = m_authors.value(path.row);
        action.handler = [self, author](const kit::IndexPath &) {
            if (self) self->onRemoveDifAuthorEvent(author);
        };
    }
    return {action};
}

void BookSourceSwitchVC1::onRemoveDifAuthorEvent(const QString &author)
{
    const QString bookName = m_book.value(QStringLiteral("bookName")).toString();
    QPointer<BookSourceSwitchVC1> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, QStringLiteral("删除确认"),
        QStringLiteral("删除书籍索引'%1(%2)'\n不会从书架中删除(如果在书架中)")
            .arg(bookName, author),
        QStringLiteral("取消"), QStringLiteral("删除"), {}, [self, author](kit::AlertAction *) {
            if (!self) return;
            // The list may have been reloaded while the alert was open, so the row is looked up
            // now, and an author already gone is left alone.
            const qsizetype row = self->m_authors.indexOf(author);
            if (row < 0) return;
            self->m_book.value(bookkey::kDifAuthor).dict().remove(author);
            // Must come before the rows are deleted, since the table asks for the new count: of
            // three authors two remain. m_hasAuthors stays as it was, so the number of sections
            // does not change even when the last author goes.
            self->m_authors.removeAt(row);
            self->tableView()->deleteRowsAtIndexPaths({{1, int(row)}},
                                                      kit::RowAnimation::Automatic);
        });
}
