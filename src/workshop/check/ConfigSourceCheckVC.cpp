/*
 * Tests book sources by sending real queries, then lets the user disable or delete those that
 * failed. start() queues up to four tests per source; checkNext() sends one, and
 * lpNetWorkDelegateQueryFinish() records its outcome and calls checkNext() again, so the queries
 * run one after another. One success settles a source, while a failure counts only when no test is
 * left. An empty m_wait, or going back during a check, leads to stop(), which sets m_finished and
 * shows the results. finish() then applies the user's choice to the store.
 */
#include "workshop/check/ConfigSourceCheckVC.h"

#include "ui/routing/LCControllerManager.h"
#include "discovery/lists/LPNetListBase.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/net/http_types.h"
#include "storage/shelf/BookShelfManager.h"
#include "workshop/WorkshopServices.h"

#include <QRegularExpression>

namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kTitle = QStringLiteral("title");
const QString kPassed = QStringLiteral("可用");
// The engine's mark of a reply it read in which the rules found nothing.
const QString kFoundNothing = QStringLiteral("无内容3");
const QColor kPassColour(52, 168, 83);
const QColor kFailColour(255, 59, 48);

// The mark at the end of a failing row once the check has ended: chosen or not.
kit::View *choiceMark(bool chosen)
{
    constexpr char16_t kChosen = 0xF133, kUnchosen = 0xF130;
    auto *mark = new kit::ImageView(kit::iconImage(
        chosen ? kChosen : kUnchosen, 24, chosen ? QColor(0, 122, 255) : QColor(199, 199, 204)));
    mark->setFrame(QRectF(0, 0, 24, 24));
    return mark;
}

// The parameters of one test query: page 1, the word, the first value of each filter group.
fnd::Dict parserParams(const fnd::Dict &test)
{
    // Only the search tests carry a title. A category test has none, so its keyWord is the default
    // word.
    const fnd::Value word = test.value(kTitle);
    fnd::Dict params{
        {QStringLiteral("pageIndex"), 1},
        {QStringLiteral("offset"), 0},
        {QStringLiteral("keyWord"), word.isNothing() ? QStringLiteral("都市") : word.toString()}};
    const fnd::Value groups = LPNetListBase::formatUnKnownFilters(
        test.value(kValue)[QStringLiteral("moreKeys")][QStringLiteral("requestFilters")]);
    // A group whose first item has no value is left out, so the query never carries an empty
    // choice for it.
    fnd::Dict filters;
    if (groups.isArray())
        for (const fnd::Value &group : groups.array())
            if (const fnd::Value first = group[QStringLiteral("items")].at(0)[kValue];
                !first.isNothing())
                filters.set(group[kKey].toString(), first);
    // With exactly one group its value is also sent alone as "filter"; with two or more, only the
    // "filters" dictionary is sent.
    if (filters.size() == 1)
        params.set(QStringLiteral("filter"), filters.value(filters.keys().first()));
    if (!filters.isEmpty()) params.set(QStringLiteral("filters"), filters);
    return params;
}

} // namespace

ConfigSourceCheckVC::~ConfigSourceCheckVC()
{
    // The HUD may sit in the navigation controller's view, which outlives this screen, so it has
    // to be taken down here.
    if (m_hud) m_hud->hide(false);
}

void ConfigSourceCheckVC::setSourceNames(const QStringList &names)
{
    // Meant to be called before the view loads: it neither reloads the table nor rewrites the
    // count in the title.
    m_names = names;
}

void ConfigSourceCheckVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Subtitle, id);
        cell->setSelectionStyle(kit::SelectionStyle::None);
        cell->detailTextLabel()->setFont(kit::systemFont(13));
        return cell;
    });
    tableView()->rowHeight = 52; // the name and its result below it
    updateTitle();
    // The bar items' actions hold only a guarded pointer, so a late tap on a destroyed screen does
    // nothing.
    QPointer<ConfigSourceCheckVC> self(this);
    navigationItem()->setLeftBarButtonItem(
        LCControllerManager::sharedInstance().backBarButton(this, [self] {
            if (self) self->onBackEvent();
        }));
    m_begin = kit::BarButtonItem::withTitle(QStringLiteral("开始"), kit::BarButtonItem::Plain,
                                            [self](kit::BarButtonItem *) {
                                                if (self) self->onBeginEvent();
                                            });
    setRightBarButtons(m_begin);
    // The number goes to finish(): 0 disables the chosen sources, 1 deletes them, and -1 closes
    // the screen without touching the store.
    auto item = [self](const QString &title, int choice) {
        return kit::BarButtonItem::withTitle(title, kit::BarButtonItem::Plain,
                                             [self, choice](kit::BarButtonItem *) {
                                                 if (self) self->finish(choice);
                                             });
    };
    m_disable = item(QStringLiteral("禁用站点"), 0);
    m_delete = item(QStringLiteral("删除站点"), 1);
    m_delete->tintColor = kFailColour;
    auto flexible = [] {
        return kit::BarButtonItem::withSystemItem(kit::SystemItem::FlexibleSpace);
    };
    setToolbarItems({flexible(), item(QStringLiteral("不处理"), -1), flexible(), m_disable,
                     flexible(), m_delete, flexible()});
}

void ConfigSourceCheckVC::viewWillDisappear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillDisappear(animated);
    // The tool bar belongs to the navigation controller, so without this it would stay visible on
    // the next screen.
    if (navigationController()) navigationController()->setToolbarHidden(true, animated);
}

void ConfigSourceCheckVC::updateTitle()
{
    setTitle(QStringLiteral("检测站点(%1)").arg(m_names.size()));
}

kit::TableViewCell *ConfigSourceCheckVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const QString name = m_names.value(path.row);
    cell->textLabel()->setText(name);
    cell->detailTextLabel()->setText(resultText(name));
    // Passed names are green and everything else red; a source still waiting has an empty text, so
    // its colour does not show.
    cell->detailTextLabel()->setTextColor(m_passed.contains(name) ? kPassColour : kFailColour);
    const bool choosable = m_finished && m_reasons.contains(name);
    // Set on every pass, to nullptr as well, because a reused cell may still carry the mark of
    // another row.
    cell->setAccessoryView(choosable ? choiceMark(m_chosen.contains(name)) : nullptr);
    return cell;
}

QString ConfigSourceCheckVC::tableViewTitleForHeaderInSection(kit::TableView *, int)
{
    if (!m_finished) return {};
    return m_fail.isEmpty()
               ? QStringLiteral("找到0个失效站点")
               : QStringLiteral("找到%1个失效站点，点按可取消或重新选择").arg(m_fail.size());
}

void ConfigSourceCheckVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, false);
    const QString name = m_names.value(path.row);
    // Only failed sources can be chosen, and only after the check has ended; taps on other rows do
    // nothing.
    if (!m_finished || !m_reasons.contains(name)) return;
    if (m_chosen.contains(name))
        m_chosen.remove(name);
    else
        m_chosen.insert(name);
    // A row without a cell at the moment needs no update, since its next cell takes the mark from
    // m_chosen.
    if (kit::TableViewCell *cell = table->cellForRowAtIndexPath(path))
        cell->setAccessoryView(choiceMark(m_chosen.contains(name)));
    updateToolbar();
}

QStringList ConfigSourceCheckVC::chosenNames() const
{
    // Walks m_names rather than the set, so the result follows the order on screen and holds only
    // names still listed.
    QStringList names;
    for (const QString &name : m_names)
        if (m_chosen.contains(name)) names.append(name);
    return names;
}

QString ConfigSourceCheckVC::resultText(const QString &name) const
{
    // Passing outranks a stored reason. The text stays empty while a source has no outcome, which
    // the reply handler uses to skip a needless row reload.
    if (m_passed.contains(name)) return kPassed;
    return m_reasons.value(name);
}

bool ConfigSourceCheckVC::siteAnswered(const fnd::Value &response, const fnd::Dict &userInfo)
{
    if (!response.isNil()) return true;
    // The engine answers a search that found nothing with no response: its mark says the
    // reply was read and the rules found no book in it, which a working site does for words
    // it has no book for.
    return userInfo.value(QStringLiteral("netError")).toString().isEmpty() &&
           userInfo.value(QStringLiteral("configError")).toString() == kFoundNothing;
}

QString ConfigSourceCheckVC::failureReason(const fnd::Dict &userInfo)
{
    // A network error is reported ahead of a configuration error, because without a usable reply
    // the rules had nothing to work on.
    const QString netError = userInfo.value(QStringLiteral("netError")).toString();
    if (!netError.isEmpty()) {
        // The last three digits are only a candidate. The whole text must equal the standard
        // status text for that number, so a message that merely ends in digits is not shown as an
        // HTTP status. The standard text for 404 becomes "HTTP 404".
        static const QRegularExpression code(QStringLiteral("(\\d{3})$"));
        if (const QRegularExpressionMatch m = code.match(netError);
            m.hasMatch() && netError == net::statusErrorText(m.captured(1).toInt()))
            return QStringLiteral("HTTP %1").arg(m.captured(1));
        QString text = netError;
        if (text.endsWith(u'。')) text.chop(1);
        return text;
    }
    // The engine's own marks of a reply it could not use; any other text is the rules' error.
    static const QHash<QString, QString> marks{
        {QStringLiteral("无内容1"), QStringLiteral("没有回复")},
        {QStringLiteral("无内容2"), QStringLiteral("回复无法读取")},
        {QStringLiteral("无内容4"), QStringLiteral("没有结果")}};
    // The mark for a reply without matches is not in the table, because siteAnswered() already
    // counts it as a pass. A text that is no known mark is shown unchanged.
    const QString configError = userInfo.value(QStringLiteral("configError")).toString();
    if (configError.isEmpty()) return QStringLiteral("没有结果");
    return marks.value(configError, configError);
}

std::vector<kit::TableViewRowAction>
ConfigSourceCheckVC::tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    kit::TableViewRowAction action;
    action.title = QStringLiteral("删除");
    QPointer<ConfigSourceCheckVC> self(this);
    action.handler = [self](const kit::IndexPath &at) {
        // The row is checked again when the action runs, since the list may have become shorter in
        // the meantime.
        if (!self || at.row >= self->m_names.size()) return;
        // Removes the source from this list only; the store keeps it. The names have to change
        // before the table deletes the row, so that its row count agrees with the data.
        const QString name = self->m_names.takeAt(at.row);
        self->m_fail.removeAll(name);
        self->m_reasons.remove(name);
        self->m_chosen.remove(name);
        self->updateToolbar();
        self->updateTitle();
        self->tableView()->deleteRowsAtIndexPaths({at}, kit::RowAnimation::Automatic);
    };
    return {action};
}

void ConfigSourceCheckVC::onBeginEvent()
{
    if (m_begin) m_begin->setEnabled(false);
    start();
}

void ConfigSourceCheckVC::onBackEvent()
{
    // During a check, back ends the check and shows the results so far; a second press leaves the
    // screen.
    if (isChecking())
        stop();
    else if (navigationController())
        navigationController()->popViewController(true);
}

void ConfigSourceCheckVC::start()
{
    // Everything from an earlier run is cleared first. Clearing m_finished also lets replies
    // through again and hides the marks and the header until the new results are in.
    m_wait.clear();
    m_fail.clear();
    m_tests.clear();
    m_reasons.clear();
    m_passed.clear();
    m_chosen.clear();
    m_finished = false;
    const fnd::Dict models = workshop::WorkshopServices::current().store->dicModelList();
    // Filled from the end, because checkNext() takes the last entry of m_wait: the sources are
    // then tested in the order of the table.
    for (qsizetype i = m_names.size() - 1; i >= 0; --i) {
        const QString name = m_names.at(i);
        const fnd::Value model = models.value(name);
        fnd::Array tests;
        // A source with a weight below 1 is never queried. It gets no tests and goes straight to
        // the failures with a reason of its own.
        const bool light = booksource::weight(model) < 1;
        if (!light) {
            const fnd::Value search = model[QStringLiteral("searchBook")];
            // Three words give a source three chances, since one word may fail where another
            // succeeds. Tests are taken from the end, so the last word listed here is the first to
            // be searched.
            if (QueryConfig::existConfig(search))
                for (const char16_t *word : {u"都市", u"重生", u"穿越"})
                    tests.append(fnd::Dict{
                        {kKey, name}, {kValue, search}, {kTitle, QString::fromUtf16(word)}});
            const fnd::Value world = model[QStringLiteral("bookWorld")];
            // Appended after the searches and therefore sent before them. Only the first category
            // with a usable configuration is tried.
            if (world.isDict())
                for (const auto &[title, config] : world.dict())
                    if (QueryConfig::existConfig(config)) {
                        tests.append(fnd::Dict{{kKey, name}, {kValue, config}});
                        break;
                    }
        }
        // Without tests the source is decided at once. It must not enter m_wait, because
        // checkNext() expects at least one test for each waiting name.
        if (tests.isEmpty()) {
            m_fail.append(name);
            m_reasons.insert(name, light ? QStringLiteral("权重小于1，未检测")
                                         : QStringLiteral("没有可用的搜索或分类配置"));
        } else {
            m_wait.append(name);
            m_tests.insert(name, tests);
        }
    }
    // The navigation controller's view is preferred, so the HUD covers the whole stack and not
    // just the table.
    kit::View *host = navigationController() ? navigationController()->view() : view();
    m_hud = kit::Hud::showAdded(host, true);
    m_hud->removeFromSuperViewOnHide = true;
    // Touches pass through, so the back button stays usable.
    m_hud->setUserInteractionEnabled(false);
    tableView()->reloadData();
    checkNext();
}

void ConfigSourceCheckVC::checkNext()
{
    // No HUD means that the check has ended, so no further query is sent.
    if (!m_hud) return;
    if (m_wait.isEmpty()) {
        stop();
        return;
    }
    const QString name = m_wait.last();
    fnd::Array &tests = m_tests[name];
    // Counts the source being tested: with 10 names, 2 of them decided without tests, the first
    // query shows 10 - 8 + 1 = 3. The number stays the same for all tests of one source, as its
    // name is still waiting here.
    m_progress = {int(m_names.size() - m_wait.size() + 1), name};
    noteProgress();
    // Copied out before the removal below, which would otherwise take the test away while it is
    // still needed.
    const fnd::Dict test = tests.last().dict();
    tests.removeAt(tests.size() - 1);
    // The name leaves the queue when its last test is sent, not when it is answered. Until then a
    // failed reply brings the next test of the same source.
    if (tests.isEmpty()) m_wait.removeAll(name);
    // "tryCount" is the engine's retry limit: a failed send is tried once more.
    fnd::Dict userInfo{
        {QStringLiteral("callback_target"), LPNetWorkDelegate::targetValue(this, this)},
        {QStringLiteral("parserParams"), parserParams(test)},
        {QStringLiteral("tryCount"), 2},
        {QStringLiteral("querySourceName"), name}};
    workshop::WorkshopServices::current().engine->queryConfig(test.value(kValue).dict(), userInfo);
}

// Sources on a fast site answer far quicker than a screen is painted: the HUD and the
// table follow the check at once, then at most every kProgressInterval seconds.
void ConfigSourceCheckVC::noteProgress()
{
    // While an update is held back, only the stale flag is set; m_progress already has the newest
    // values. If three sources finish within one interval, the timer shows the third and skips the
    // two before it.
    if (m_progressHeld) {
        m_progressStale = true;
        return;
    }
    showProgress();
    m_progressHeld = true;
    fnd::dispatch::after(kProgressInterval, fnd::dispatch::Queue::Main,
                         [self = QPointer<ConfigSourceCheckVC>(this)] {
                             if (!self) return;
                             self->m_progressHeld = false;
                             if (!self->m_progressStale) return;
                             self->m_progressStale = false;
                             // Starts a new interval as well, so the limit holds for as long as
                             // updates keep coming.
                             self->noteProgress();
                         });
}

void ConfigSourceCheckVC::showProgress()
{
    // A held update can fire after stop() has cleared the HUD.
    if (!m_hud) return;
    m_hud->setLabelText(QStringLiteral("%1/%2").arg(m_progress.first).arg(m_names.size()));
    m_hud->setDetailsText(m_progress.second);
    // The source may have been deleted from the list since its query was sent.
    if (const qsizetype row = m_names.indexOf(m_progress.second); row >= 0)
        tableView()->scrollToRowAtIndexPath({0, int(row)}, kit::ScrollPosition::Middle, true);
}

void ConfigSourceCheckVC::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                       const fnd::Dict &, const fnd::Dict &userInfo)
{
    // A reply that comes after the end (back during a check) changes no result on screen.
    if (m_finished) return;
    const QString name = userInfo.value(QStringLiteral("querySourceName")).toString();
    if (siteAnswered(response, userInfo)) {
        // One success is enough: the name and its remaining tests are dropped, so if the category
        // query works, the three searches are never sent.
        m_wait.removeAll(name);
        m_tests.remove(name);
        m_passed.insert(name);
        m_reasons.remove(name);
        m_fail.removeAll(name);
    } else if (m_tests.value(name).isEmpty() && !m_fail.contains(name)) {
        // Reached only when no test is left. An earlier failure is not recorded, and the row stays
        // blank while the next test runs.
        m_fail.append(name);
        // The reason of the source's last test.
        m_reasons.insert(name, failureReason(userInfo));
    }
    if (const qsizetype row = m_names.indexOf(name); row >= 0 && !resultText(name).isEmpty())
        tableView()->reloadRowsAtIndexPaths({{0, int(row)}}, kit::RowAnimation::None);
    checkNext();
}

void ConfigSourceCheckVC::stop()
{
    // Clearing the pointer is also what stops checkNext() from sending more queries.
    if (m_hud) {
        m_hud->hide(true);
        m_hud = nullptr;
    }
    showResults();
}

// Every failure chosen at first; the tool bar acts on the chosen ones.
void ConfigSourceCheckVC::showResults()
{
    // Set before the reload, because the cells and the header read it to decide whether to show
    // marks and the failure count.
    m_finished = true;
    m_chosen = QSet<QString>(m_fail.begin(), m_fail.end());
    tableView()->reloadData();
    updateToolbar();
    if (navigationController()) navigationController()->setToolbarHidden(false, true);
}

void ConfigSourceCheckVC::updateToolbar()
{
    // Counted through chosenNames(), so the number on the buttons is the number of sources
    // finish() will act on.
    const qsizetype chosen = chosenNames().size();
    m_disable->setTitle(QStringLiteral("禁用站点(%1)").arg(chosen));
    m_delete->setTitle(QStringLiteral("删除站点(%1)").arg(chosen));
    m_disable->setEnabled(chosen > 0);
    m_delete->setEnabled(chosen > 0);
    // The titles' widths changed: the bar spaces its buttons again.
    if (navigationController()) navigationController()->toolbar()->setNeedsLayout();
}

void ConfigSourceCheckVC::finish(int choice)
{
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    BookSourceModelManager &store = *services.store;
    const QStringList chosen = chosenNames();
    if (choice >= 0) {
        for (const QString &name : chosen) {
            // Looked up again for each name, as the store may have changed since the check; a
            // source that is gone is skipped.
            const fnd::Value model = store.dicModelList().value(name);
            if (model.isNil()) continue;
            if (choice == 0) {
                // The change is made on a deep copy and handed over through setModel(), so the
                // stored record is not altered behind the store's back.
                fnd::Dict record = model.dict().deepCopy();
                record.set(QStringLiteral("enable"), false);
                store.setModel(name, record);
            } else {
                // Deleting has two halves: the shelf's books lose the source, then a nil model
                // removes it from the store.
                services.shelf->removeSourceBySourceName(name);
                store.setModel(name, fnd::Value());
            }
        }
        // Saved once after the loop rather than per source, and not at all when nothing was
        // chosen.
        if (!chosen.isEmpty()) store.save();
    }
    if (navigationController()) navigationController()->popViewController(true);
}
