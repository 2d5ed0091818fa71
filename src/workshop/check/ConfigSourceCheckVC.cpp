#include "workshop/check/ConfigSourceCheckVC.h"

#include "core/routing/LCControllerManager.h"
#include "core/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "discovery/lists/LPNetListBase.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/hud.h"
#include "platform/kit/navigation_bar.h"
#include "platform/kit/navigation_controller.h"
#include "platform/kit/table_view_cell.h"
#include "storage/shelf/BookShelfManager.h"
#include "workshop/WorkshopServices.h"

namespace {

const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kTitle = QStringLiteral("title");

// The parameters of one test query: page 1, the word, the first value of each filter group.
fnd::Dict parserParams(const fnd::Dict &test)
{
    const fnd::Value word = test.value(kTitle);
    fnd::Dict params{
        {QStringLiteral("pageIndex"), 1},
        {QStringLiteral("offset"), 0},
        {QStringLiteral("keyWord"), word.isNothing() ? QStringLiteral("都市") : word.toString()}};
    const fnd::Value groups = LPNetListBase::formatUnKnownFilters(
        test.value(kValue)[QStringLiteral("moreKeys")][QStringLiteral("requestFilters")]);
    fnd::Dict filters;
    if (groups.isArray())
        for (const fnd::Value &group : groups.array())
            if (const fnd::Value first = group[QStringLiteral("items")].at(0)[kValue];
                !first.isNothing())
                filters.set(group[kKey].toString(), first);
    if (filters.size() == 1)
        params.set(QStringLiteral("filter"), filters.value(filters.keys().first()));
    if (!filters.isEmpty()) params.set(QStringLiteral("filters"), filters);
    return params;
}

} // namespace

ConfigSourceCheckVC::~ConfigSourceCheckVC()
{
    if (m_hud) m_hud->hide(false);
}

void ConfigSourceCheckVC::setSourceNames(const QStringList &names)
{
    m_names = names;
}

void ConfigSourceCheckVC::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->setSelectionStyle(kit::SelectionStyle::None);
        return cell;
    });
    updateTitle();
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
}

void ConfigSourceCheckVC::updateTitle()
{
    setTitle(QStringLiteral("检测站点(%1)").arg(m_names.size()));
}

kit::TableViewCell *ConfigSourceCheckVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    cell->textLabel()->setText(m_names.value(path.row));
    return cell;
}

std::vector<kit::TableViewRowAction>
ConfigSourceCheckVC::tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    kit::TableViewRowAction action;
    action.title = QStringLiteral("删除");
    QPointer<ConfigSourceCheckVC> self(this);
    action.handler = [self](const kit::IndexPath &at) {
        if (!self || at.row >= self->m_names.size()) return;
        self->m_names.removeAt(at.row);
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
    if (isChecking())
        stop();
    else if (navigationController())
        navigationController()->popViewController(true);
}

void ConfigSourceCheckVC::start()
{
    m_wait.clear();
    m_fail.clear();
    m_tests.clear();
    const fnd::Dict models = workshop::WorkshopServices::current().store->dicModelList();
    for (qsizetype i = m_names.size() - 1; i >= 0; --i) {
        const QString name = m_names.at(i);
        const fnd::Value model = models.value(name);
        fnd::Array tests;
        if (booksource::weight(model) >= 1) {
            const fnd::Value search = model[QStringLiteral("searchBook")];
            if (QueryConfig::existConfig(search))
                for (const char16_t *word : {u"都市", u"重生", u"穿越"})
                    tests.append(fnd::Dict{
                        {kKey, name}, {kValue, search}, {kTitle, QString::fromUtf16(word)}});
            const fnd::Value world = model[QStringLiteral("bookWorld")];
            if (world.isDict())
                for (const auto &[title, config] : world.dict())
                    if (QueryConfig::existConfig(config)) {
                        tests.append(fnd::Dict{{kKey, name}, {kValue, config}});
                        break;
                    }
        }
        if (tests.isEmpty()) {
            m_fail.append(name);
        } else {
            m_wait.append(name);
            m_tests.insert(name, tests);
        }
    }
    kit::View *host = navigationController() ? navigationController()->view() : view();
    m_hud = kit::Hud::showAdded(host, true);
    m_hud->removeFromSuperViewOnHide = true;
    // Touches pass through, so the back button stays usable.
    m_hud->setUserInteractionEnabled(false);
    checkNext();
}

void ConfigSourceCheckVC::checkNext()
{
    if (!m_hud) return;
    if (m_wait.isEmpty()) {
        stop();
        return;
    }
    const QString name = m_wait.last();
    fnd::Array &tests = m_tests[name];
    m_progress = {int(m_names.size() - m_wait.size() + 1), name};
    noteProgress();
    const fnd::Dict test = tests.last().dict();
    tests.removeAt(tests.size() - 1);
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
                             self->noteProgress();
                         });
}

void ConfigSourceCheckVC::showProgress()
{
    if (!m_hud) return;
    m_hud->setLabelText(QStringLiteral("%1/%2").arg(m_progress.first).arg(m_names.size()));
    m_hud->setDetailsText(m_progress.second);
    if (const qsizetype row = m_names.indexOf(m_progress.second); row >= 0)
        tableView()->scrollToRowAtIndexPath({0, int(row)}, kit::ScrollPosition::Middle, true);
}

void ConfigSourceCheckVC::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                       const fnd::Dict &, const fnd::Dict &userInfo)
{
    const QString name = userInfo.value(QStringLiteral("querySourceName")).toString();
    if (!response.isNil()) {
        m_wait.removeAll(name);
        m_tests.remove(name);
    } else if (m_tests.value(name).isEmpty() && !m_fail.contains(name)) {
        m_fail.append(name);
    }
    checkNext();
}

void ConfigSourceCheckVC::stop()
{
    if (m_hud) {
        m_hud->hide(true);
        m_hud = nullptr;
    }
    QPointer<ConfigSourceCheckVC> self(this);
    LCCommonTool::sharedInstance().showAlert(
        this, 1, {}, QStringLiteral("找到%1个失效站点").arg(m_fail.size()),
        m_fail.join(QStringLiteral(", ")), QStringLiteral("不处理"),
        {QStringLiteral("禁用站点"), QStringLiteral("删除站点")},
        [self](kit::AlertAction *) {
            if (self) self->finish(-1);
        },
        [self](kit::AlertAction *action) {
            auto *item = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (self && item) self->finish(int(item->nParam1()));
        });
}

void ConfigSourceCheckVC::finish(int choice)
{
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    BookSourceModelManager &store = *services.store;
    if (choice >= 0) {
        for (const QString &name : std::as_const(m_fail)) {
            const fnd::Value model = store.dicModelList().value(name);
            if (model.isNil()) continue;
            if (choice == 0) {
                fnd::Dict record = model.dict().deepCopy();
                record.set(QStringLiteral("enable"), false);
                store.setModel(name, record);
            } else {
                services.shelf->removeSourceBySourceName(name);
                store.setModel(name, fnd::Value());
            }
        }
        if (!m_fail.isEmpty()) store.save();
    }
    if (navigationController()) navigationController()->popViewController(true);
}
