/*
 * Drives the table of book sources: its rows, filter, edit mode, sharing and removal. The store
 * holds the records, while arrBaseData() holds sections of names, so handlers go from an index
 * path to a name and from there to the record. A change goes to the store first; then either the
 * one row is redrawn or reloadData() rebuilds the list, the title and the empty hint. The check,
 * the inversion and the deletions by name take their names from getUseSourceNames(), so edit mode
 * narrows them to the ticked rows. Alert and bar button callbacks hold a weak pointer and do
 * nothing once the screen is gone.
 */
#include "workshop/list/ConfigSourceModelListCon.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/analytics/LCShareManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_index_bar.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/value_controls.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"
#include "ui/widgets/LCRmdBarItem.h"
#include "workshop/ScreenKeys.h"
#include "workshop/WorkshopServices.h"
#include "workshop/check/ConfigSourceCheckVC.h"
#include "workshop/list/SourceShareFiles.h"

#include <QFile>
#include <QPointer>

namespace {

// The filter the user chose last; a list opened later starts with it.
int g_lastFilter = 0;

QString s(const char16_t *text)
{
    // No length is given, so the text is read up to its terminating zero: pass null-terminated
    // literals.
    return QString::fromUtf16(text);
}

BookSourceModelManager &store()
{
    // The pointer is used untested, so the workshop services need a store before this screen calls
    // in here.
    return *workshop::WorkshopServices::current().store;
}

QImage pinImage()
{
    constexpr char16_t kPin = 0xF403;
    return kit::iconImage(kPin, 18, QColor(253, 127, 0));
}

} // namespace

ConfigSourceModelListCon::~ConfigSourceModelListCon()
{
    // Deletions took sources out of shelf books: those books are written now.
    workshop::WorkshopServices::current().shelf->bookShelf().saveWithInterval(0);
    LCCommonTool::sharedInstance().clearCacheByType(QStringLiteral("cct_RegexTest"), 0);
}

// The pieces are appended in a fixed order: mark, name, description, age. A disabled source A with
// the description x and no usable time gives "(禁用中)A(x)".
QString ConfigSourceModelListCon::rowText(const QString &name, const fnd::Value &model, double now)
{
    QString text = booksource::isEnabled(model) ? name : s(u"(禁用中)") + name;
    // The brackets are filled before they are appended, so a "%1" inside the name is not taken for
    // a placeholder.
    if (const fnd::Value desc = model[QStringLiteral("desc")]; !desc.isNothing())
        text += QStringLiteral("(%1)").arg(desc.toString());
    // A source that never noted its time has no age to show, and neither has one whose time
    // no one can have edited it at: before any source of this kind was written (a made-up
    // or zero time reads "57年前"), or in the future beyond a day of clock skew.
    const double changed = booksource::lastModifyTime(model);
    // 86400 is one day in seconds. A time up to a day ahead passes, so the age handed to the
    // formatter can be negative, down to -86400.
    if (changed >= kEarliestEditTime && changed <= now + 86400)
        text += QStringLiteral("(%1)").arg(
            LCCommonTool::sharedInstance().getLCFormatTimeStringV1(now - changed));
    return text;
}

// Shared by the cell callback and the tap that switches a source, so a row redrawn alone looks the
// same as after a reload. Text and colour are both set each time, because a reused cell still has
// those of its former row.
void ConfigSourceModelListCon::showRow(kit::TableViewCell *cell, const QString &name,
                                       const fnd::Value &model)
{
    cell->textLabel()->setText(
        rowText(name, model, LCCommonTool::sharedInstance().getLastestTimeStamp()));
    // A disabled source is seen at a glance: its whole row is greyed, not only marked.
    cell->textLabel()->setTextColor(booksource::isEnabled(model) ? kEnabledText : kDisabledText);
}

void ConfigSourceModelListCon::viewDidLoad()
{
    ConfigSourceListBase::viewDidLoad();
    const ui::UiServices &services = ui::UiServices::current();
    // getUseSourceNames() reads the ticked rows in edit mode; without this setting more than one
    // could not be ticked.
    tableView()->allowsMultipleSelectionDuringEditing = true;
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->textLabel()->setFont(kit::systemFont(15));
        return cell;
    });
    auto *press = new kit::LongPressGestureRecognizer([this](kit::GestureRecognizer *g) {
        // One press passes through several states. Acting on Began alone toggles the edit mode
        // once; acting on the end as well would toggle it straight back.
        if (g->state() == kit::GestureRecognizer::Began) onChangeEditStatus();
    });
    view()->addGestureRecognizer(press);

    // The key and button callbacks below copy this weak pointer and test it before they touch the
    // screen.
    QPointer<ConfigSourceModelListCon> self(this);
    m_keys = new workshop::ScreenKeys(this);
    m_keys->add(QKeySequence(Qt::CTRL | Qt::Key_F), [self] {
        if (self && self->searchBar()) self->searchBar()->textField()->becomeFirstResponder();
    });
    auto *more = kit::BarButtonItem::withTitle(s(u"更多"), kit::BarButtonItem::Plain,
                                               [self](kit::BarButtonItem *) {
                                                   if (self) self->showMenu();
                                               });
    // In the sync state no import button is made, so m_import stays null and showEmptyState() puts
    // up no hint.
    if (services.config->inSynchronize()) {
        navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withTitle(
            QStringLiteral("Local"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
                if (self) self->onLeftBarBtnEvent();
            }));
        setRightBarButtons(BarItems{more});
    } else {
        kit::BarButtonItem *import = LCRmdBarItem::barItemWithRmdInfo(
            fnd::Dict{{QStringLiteral("cf_title"), s(u"导入")},
                      {QStringLiteral("cf_controller_class"),
                       QStringLiteral("ConfigSourceModelSyncCon")}},
            this);
        // Kept so that the button in the empty-store hint can trigger the very same import item.
        m_import = import;
        setRightBarButtons(BarItems{import, more});
    }
}

// The header: the filter above the search bar, a hairline at the bottom.
void ConfigSourceModelListCon::placeSearchBar(kit::SearchBar *bar)
{
    const ui::UiServices &services = ui::UiServices::current();
    // The filter and the search bar follow the window's width (the table sizes its header),
    // clear of the section index at the right edge.
    const double width = view()->bounds().width();
    const double index = kit::TableIndexBar::kWidth;
    // Two bands of 44: the filter is 36 high at y = 4, which leaves 4 above and below it, and the
    // search bar fills y = 44 to 88.
    auto *header = new kit::View(QRectF(0, 0, width, 44 + 44));
    header->setBackgroundColor(services.device->backGroundColor().current());
    m_segment = new kit::SegmentedControl({s(u"全部"), s(u"启用"), s(u"禁用")});
    m_segment->setFrame(QRectF(8, 4, width - 16 - index, 36));
    m_segment->setAutoresizingMask(kit::FlexibleWidth);
    // The segment's index is also the filter's value, in the order of the titles above: 0 for all,
    // 1 for enabled, 2 for disabled.
    m_segment->setSelectedSegmentIndex(g_lastFilter);
    m_segment->addTarget(kit::ValueChanged, [self = QPointer<ConfigSourceModelListCon>(this)](
                                                kit::Control *c) {
        if (self)
            self->onSegmentEvent(static_cast<kit::SegmentedControl *>(c)->selectedSegmentIndex());
    });
    // The list's filter is set next to the segment's selection; without this the remembered
    // segment could be highlighted over a list filtered in another way.
    setEnableFilter(g_lastFilter);
    header->addSubview(m_segment);
    bar->setFrame(QRectF(0, 44, width - index, 44));
    bar->setAutoresizingMask(kit::FlexibleWidth);
    header->addSubview(bar);
    // The line takes the last unit of the header, y = 87. The search bar's frame covers that strip
    // too, so the line is added after it.
    auto *line = new kit::View(QRectF(0, 88 - 1, width, 1));
    line->setAutoresizingMask(kit::FlexibleWidth);
    line->setBackgroundColor(services.device->separatorColor().current());
    header->addSubview(line);
    tableView()->setTableHeaderView(header);
}

void ConfigSourceModelListCon::viewWillAppear(bool animated)
{
    ConfigSourceListBase::viewWillAppear(animated);
    // The title is set again on each appearance, as the sync state is read afresh here and may
    // differ from the one viewDidLoad() saw.
    if (!navigationItem()->leftBarButtonItems().empty())
        navigationItem()->leftBarButtonItems().front()->setTitle(
            ui::UiServices::current().config->inSynchronize() ? QStringLiteral("Local")
                                                              : s(u"返回"));
    // Picks up what was changed in the store while another screen covered this one.
    reloadData();
}

void ConfigSourceModelListCon::viewDidAppear(bool animated)
{
    ConfigSourceListBase::viewDidAppear(animated);
    m_keys->watch();
    const ui::UiServices &services = ui::UiServices::current();
    // Checked on each appearance, so an empty store offers the configured item again until it has
    // a source. With no such item configured, nothing is opened.
    if (store().dicModelList().isEmpty()) {
        const fnd::Value item = services.config->getConfig(
            QStringLiteral("rmd_ConfigSourceModelListCon_NoneSourceModel"), fnd::Value());
        if (!item.isNothing()) services.actions->openQuorvelConfigOutSide(item, this);
    }
    LCCommonTool::sharedInstance().clearCacheByType(QStringLiteral("cct_LPNetWorkTest"), 0);
    // The search service may be absent and is tested, unlike the store and the shelf, which this
    // screen uses without a test.
    if (BookSourceManager *search = workshop::WorkshopServices::current().search)
        search->stopSearch();
}

void ConfigSourceModelListCon::reloadData()
{
    // While the list is hidden only the title is brought up to date, from freshly fetched groups.
    // The table and its empty hint wait for a call made when the list is visible, such as one on
    // its return.
    if (!viewVisible()) {
        // Under the import screen the count still shows, on that screen's back button.
        if (isViewLoaded()) showCount(rowCount(getGroupData()));
        return;
    }
    // A reload also ends the edit mode, but 0.38 seconds later, while the rebuilding below goes on
    // at once. So a bulk operation started on ticked rows leaves the list in its normal mode
    // shortly after it has finished.
    if (tableView()->isEditing()) {
        fnd::dispatch::after(0.38, fnd::dispatch::Queue::Main,
                             [self = QPointer<ConfigSourceModelListCon>(this)] {
                                 if (self) self->tableView()->setEditing(false, true);
                             });
    }
    // The base reload comes first, because the count below is taken from arrBaseData().
    ConfigSourceListBase::reloadData();
    showCount(rowCount(arrBaseData()));
    showEmptyState();
}

// Adds up the lengths of the sections: [[a, b], [c]] gives 3. A value that is not an array gives
// 0.
int ConfigSourceModelListCon::rowCount(const fnd::Value &groups)
{
    int rows = 0;
    if (groups.isArray())
        for (const fnd::Value &section : groups.array())
            rows += int(section.array().size());
    return rows;
}

void ConfigSourceModelListCon::showCount(int rows)
{
    const bool sync = ui::UiServices::current().config->inSynchronize();
    setTitle((sync ? s(u"项目(%1)") : s(u"站点(%1)")).arg(rows));
}

// A store without sources says how to get some, instead of an empty table.
void ConfigSourceModelListCon::showEmptyState()
{
    // The store is asked, not the visible rows: a search or filter that leaves no row of a filled
    // store brings up no hint.
    const bool empty = store().dicModelList().isEmpty();
    if (!empty || !m_import) {
        if (tableView()->backgroundView()) tableView()->setBackgroundView(nullptr);
        return;
    }
    // A hint already in place is kept, so repeated reloads of an empty store do not build a new
    // view each time.
    if (tableView()->backgroundView()) return;
    QPointer<ConfigSourceModelListCon> self(this);
    auto *hint = new ui::EmptyStateView(
        kit::icons::PlusCircleOutline, s(u"还没有站点"),
        s(u"点右上角的“导入”，从网址或文件导入站点；也可以按 Ctrl+O 打开一个 .qbs 文件"),
        {{s(u"导入站点"), [self] {
              if (self && self->m_import) self->m_import->trigger();
          }}});
    hint->setBackgroundColor(tableView()->backgroundColor());
    tableView()->setBackgroundView(hint);
}

// In edit mode the names of the ticked rows, and an empty list when none is ticked. Otherwise
// every listed name, which leaves out the sources hidden by the filter or the search. Callers that
// remove sources must mind this difference.
QStringList ConfigSourceModelListCon::getUseSourceNames() const
{
    QStringList names;
    // The accessors are reached through a non-const pointer because this method is const; the code
    // below only reads through them.
    kit::TableView *table = const_cast<ConfigSourceModelListCon *>(this)->tableView();
    if (table->isEditing()) {
        for (const kit::IndexPath &path : table->indexPathsForSelectedRows())
            names.append(nameAt(path));
        return names;
    }
    auto *self = const_cast<ConfigSourceModelListCon *>(this);
    if (self->arrBaseData().isArray())
        for (const fnd::Value &section : self->arrBaseData().array())
            for (const fnd::Value &name : section.array())
                names.append(name.toString());
    return names;
}

kit::TableViewCell *
ConfigSourceModelListCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    const fnd::Value model = modelAt(path);
    showRow(cell, nameAt(path), model);
    // A pinned source carries a pin before its name.
    const bool pinned = model.isDict() && model.dict().contains(QStringLiteral("toTop"));
    // The presence of the "toTop" key counts, whatever its value. The image is set for unpinned
    // rows too, since a reused cell would otherwise keep the pin of its former row.
    cell->imageView()->setImage(pinned ? pinImage() : QImage());
    return cell;
}

void ConfigSourceModelListCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    // In the sync state a tap opens the source and does not switch it on or off.
    if (ui::UiServices::current().config->inSynchronize()) {
        openIndexPath(path, false);
        return;
    }
    // In edit mode the tap is a tick, so the method leaves before the deselection at its end,
    // which would take the tick away again.
    if (table->isEditing()) return;
    const QString name = nameAt(path);
    const fnd::Value model = modelAt(path);
    if (model.isDict()) {
        // The change is made on a deep copy, so the store's record is replaced only through
        // setModel().
        fnd::Dict record = model.dict().deepCopy();
        record.set(QStringLiteral("enable"), booksource::isEnabled(model) ? 0 : 1);
        store().setModel(name, record);
        setChangedSource();
        // Only this row is redrawn, from the record just stored. As there is no reload, a source
        // disabled under the "启用" filter stays in view, greyed, until the next one. No cell may be
        // at hand for the path, hence the test.
        if (kit::TableViewCell *cell = table->cellForRowAtIndexPath(path))
            showRow(cell, name, record);
    }
    table->deselectRowAtIndexPath(path, true);
}

std::vector<kit::TableViewRowAction>
ConfigSourceModelListCon::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                                const kit::IndexPath &path)
{
    struct Look
    {
        const char16_t *title;
        QColor colour;
    };
    const Look looks[] = {{u"删除", QColor(255, 59, 48)},
                          {u"编辑", QColor(253, 127, 0)},
                          {u"副本", QColor(43, 185, 153)},
                          {u"分享", QColor(49, 130, 224)}};
    std::vector<kit::TableViewRowAction> actions;
    // The position in looks is the number onActionWithPaiban() switches on: 0 deletes, 1 edits, 2
    // copies, 3 shares. Reorder the two together. The pin action is appended after the loop and
    // has no number there.
    for (int i = 0; i < 4; ++i) {
        kit::TableViewRowAction action;
        action.style =
            i == 0 ? kit::TableViewRowAction::Destructive : kit::TableViewRowAction::Normal;
        action.title = s(looks[i].title);
        action.backgroundColor = looks[i].colour;
        action.handler = [this, i](const kit::IndexPath &at) { onActionWithPaiban(i, at); };
        actions.push_back(action);
    }
    actions.push_back(pinAction(path));
    return actions;
}

void ConfigSourceModelListCon::onSegmentEvent(int index)
{
    // Kept outside the screen, so the choice outlives it. The filter has to be set before the
    // reload that applies it.
    g_lastFilter = index;
    setEnableFilter(index);
    reloadData();
}

void ConfigSourceModelListCon::onChangeEditStatus()
{
    tableView()->setEditing(!tableView()->isEditing(), true);
}

void ConfigSourceModelListCon::onLeftBarBtnEvent()
{
    // While the configuration is in its sync state the button leads to the local books.
    if (ui::UiServices::current().config->inSynchronize())
        LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("LocalBookListVC"),
                                                               {}, this);
    else
        navigationController()->popViewController(true);
}

void ConfigSourceModelListCon::onSourceCheckEvent()
{
    ConfigSourceCheckVC *check = ConfigSourceCheckVC::create();
    // The names are fixed at this moment: the ticked rows in edit mode, else the listed ones. The
    // check screen opens even when there are none.
    check->setSourceNames(getUseSourceNames());
    navigationController()->pushViewController(check, true);
}

// Takes each source from the shelf's books, then clears its record in the store by setting an
// empty value. The change mark and the table are left to the callers: confirmRemoval() reloads the
// list, while the row action takes out its single row.
void ConfigSourceModelListCon::removeSources(const QStringList &names)
{
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    for (const QString &name : names) {
        services.shelf->removeSourceBySourceName(name);
        services.store->setModel(name, fnd::Value());
    }
}

void ConfigSourceModelListCon::onDeleteDisableEvent()
{
    QStringList names;
    // Looks only at the ticked or listed sources. Under the "启用" filter the disabled ones are not
    // listed and so are not found; those of too low a weight still can be.
    for (const QString &name : getUseSourceNames())
        if (!isUsable(store().dicModelList().value(name))) names.append(name);
    confirmRemoval(s(u"删除被禁用或权重小于1的站点\n(%1个)").arg(names.size()), names);
}

void ConfigSourceModelListCon::onDeleteSelectEvent()
{
    // Outside edit mode getUseSourceNames() would return the whole visible list, so an empty one
    // stands in: the question then counts 0 and confirming it removes no source.
    const QStringList names = tableView()->isEditing() ? getUseSourceNames() : QStringList();
    confirmRemoval(s(u"删除被选中站点(%1个)").arg(names.size()), names);
}

// Asks "删除确认" even for no source; "删除" removes the sources from the store and the shelf.
void ConfigSourceModelListCon::confirmRemoval(const QString &question, const QStringList &names)
{
    // The names are captured by value, so what is removed is what the question counted, even if
    // the ticks or the filter change while it is open.
    QPointer<ConfigSourceModelListCon> self(this);
    LCInterfaceTool::sharedInstance().showAlert(this, s(u"删除确认"), question, s(u"取消"),
                                                s(u"删除"), {}, [self, names](kit::AlertAction *) {
                                                    if (!self) return;
                                                    self->removeSources(names);
                                                    self->setChangedSource();
                                                    self->reloadData();
                                                });
}

void ConfigSourceModelListCon::onFanzhuanEvent()
{
    // The names are gathered once, before the first change. Two enabled sources and one disabled
    // become one enabled and two disabled; a name without a dictionary record is skipped.
    for (const QString &name : getUseSourceNames()) {
        const fnd::Value model = store().dicModelList().value(name);
        if (!model.isDict()) continue;
        fnd::Dict record = model.dict().deepCopy();
        record.set(QStringLiteral("enable"), booksource::isEnabled(model) ? 0 : 1);
        store().setModel(name, record);
    }
    // One change mark and one reload serve the whole batch, after the last record is stored.
    setChangedSource();
    reloadData();
}

void ConfigSourceModelListCon::onExportEvent()
{
    BookSourceModelManager &sources = store();
    if (sources.dicModelList().isEmpty()) return;
    LCShareManager &share = LCShareManager::sharedInstance();
    // Outside edit mode the whole store is shared, whatever the filter and the search hide; only
    // ticked rows narrow an export.
    if (!tableView()->isEditing()) {
        // The store's own file, as last saved.
        share.shareBySystemWithTitle(QString(), QString(), QImage(), sources.savePath(), {}, {});
        return;
    }
    fnd::Dict chosen;
    for (const QString &name : getUseSourceNames())
        if (const fnd::Value model = sources.dicModelList().value(name); !model.isNil())
            chosen.set(name, model);
    // With nothing ticked, or no ticked name left in the store, no file is written and no share
    // sheet opens.
    if (chosen.isEmpty()) return;
    // The name is fixed, so each export of chosen sources writes over the one before.
    const QString file =
        LCCommonTool::sharedInstance().cacheDirPath() + QStringLiteral("/mulShare.qbs");
    if (workshop::writeSourceFile(file, chosen))
        share.shareBySystemWithTitle(QString(), QString(), QImage(), file, {}, {});
}

void ConfigSourceModelListCon::onResetEvent()
{
    QPointer<ConfigSourceModelListCon> self(this);
    LCInterfaceTool::sharedInstance().showAlert(this, s(u"全部删除"), s(u"删除全部站点？"),
                                                s(u"取消"), s(u"删除"), {},
                                                [self](kit::AlertAction *) {
                                                    if (!self) return;
                                                    // No names are gathered here: ticks, filter and
                                                    // search do not narrow this deletion, and the store
                                                    // is emptied as a whole.
                                                    store().reset();
                                                    self->reloadData();
                                                });
}

void ConfigSourceModelListCon::newModel(const QString &parser)
{
    // Any parser name other than exactly "JS" gets the Dom template. The record is opened as new
    // and without a key, so the editor is told of no stored source.
    openModel(parser == QLatin1String("JS") ? store().dicBaseModelTemplateJS()
                                            : store().dicBaseModelTemplateDom(),
              true);
}

void ConfigSourceModelListCon::onActionWithPaiban(int index, const kit::IndexPath &path)
{
    const QString name = nameAt(path);
    QPointer<ConfigSourceModelListCon> self(this);
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    switch (index) {
    case 0: {
        // In the sync state the question leaves out the warning about the books.
        const QString message = ui::UiServices::current().config->inSynchronize()
                                    ? QString()
                                    : s(u"此操作将会把书本中的'%1'站点一起删除").arg(name);
        uiTool.showAlert(this, s(u"删除确认"), message, s(u"取消"), s(u"删除"), {},
                         [self, path, name](kit::AlertAction *) {
                             // The list may have been reloaded while the question was open, and
                             // the path may now point at another row. The deletion goes ahead only
                             // if the row still carries the name that was asked about.
                             if (!self || self->nameAt(path) != name) return;
                             self->removeSources({name});
                             // The list's data loses the name before the table drops the row, so
                             // the two agree on the number of rows when the removal is animated.
                             self->removeNameAt(path);
                             self->tableView()->deleteRowsAtIndexPaths(
                                 {path}, kit::RowAnimation::Automatic);
                             self->setChangedSource();
                         });
        break;
    }
    case 1:
        openIndexPath(path, false);
        break;
    case 2:
        uiTool.showAlert(this, s(u"创建配置"), s(u"以配置“%1”为蓝本，创建新的配置？").arg(name),
                         s(u"取消"), s(u"创建"), {}, [self, path](kit::AlertAction *) {
                             if (self) self->openIndexPath(path, true);
                         });
        break;
    case 3: {
        const fnd::Value model = store().dicModelList().value(name);
        const QString file = workshop::oneSourceFilePath(tool.cacheDirPath(), name);
        // A record that is not a dictionary, or a file that could not be written, ends the action
        // with nothing shared.
        if (!model.isDict() || !workshop::writeSourceFile(file, fnd::Dict{{name, model}})) return;
        // The last argument deletes the one-source file when the share calls back, so it must not
        // be removed here, while it may still be read.
        LCShareManager::sharedInstance().shareBySystemWithTitle(
            QString(), QString(), QImage(), file, {}, [file] { QFile::remove(file); });
        break;
    }
    default:
        break;
    }
}

void ConfigSourceModelListCon::openIndexPath(const kit::IndexPath &path, bool createNew)
{
    const fnd::Value model = modelAt(path);
    // A copy gets no key, so openModel() passes no "storeKey" and the new record is not tied to
    // the source it was made from.
    const QString key = createNew ? QString() : nameAt(path);
    const QString password = model[QStringLiteral("password")].toString();
    // The lock is tested before createNew matters, so copying a locked source asks for the
    // password just as editing it does.
    if (password.isEmpty()) {
        openModel(model, createNew, key);
        return;
    }
    auto *alert = new kit::AlertController(
        s(u"不允许修改"), s(u"站点被制作者锁定，但可以正常使用，如要修改，请输入密码！"),
        kit::AlertController::Alert);
    alert->addTextField([](kit::TextField *field) {
        field->setPlaceholder(s(u"密码仅用于修改站点规则，不影响使用"));
    });
    alert->addAction(new kit::AlertAction(s(u"取消"), kit::AlertAction::Cancel, {}));
    QPointer<ConfigSourceModelListCon> self(this);
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(
        s(u"确定"), kit::AlertAction::Default,
        [self, guard, model, password, createNew, key](kit::AlertAction *) {
            // The entry is read from the alert itself, so the alert has to exist still, as well as
            // the list.
            if (!self || !guard || guard->textFields().empty()) return;
            // The entry must equal the password read when the alert was built. A wrong one only
            // brings up a short message, and the editor stays closed.
            if (guard->textFields().front()->text() == password)
                self->openModel(model, createNew, key);
            else
                LCInterfaceTool::sharedInstance().showHudText(s(u"密码错误"), nullptr);
        }));
    // Presented from the topmost screen, so the alert also shows when something covers the list;
    // the list itself is the fallback.
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    (top ? top : this)->presentViewController(alert, true);
}

void ConfigSourceModelListCon::openModel(const fnd::Value &model, bool createNew,
                                         const QString &key)
{
    // The editor receives two values: a deep copy to change and the record as it was, so edits to
    // the first do not show in the second.
    fnd::Dict params{{QStringLiteral("dicEditingModel"), model.deepCopy()},
                     {QStringLiteral("dicOriModel"), model},
                     {QStringLiteral("isCreateNew"), createNew}};
    if (!key.isEmpty()) params.set(QStringLiteral("storeKey"), key);
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("ConfigSourceModelConBase"), params, this);
}

void ConfigSourceModelListCon::showMenu()
{
    struct Entry
    {
        const char16_t *title;
        void (ConfigSourceModelListCon::*run)();
    };
    // The position in this table is the number the chosen action brings back in nParam1. Title and
    // method share one entry, so inserting or moving a line keeps them paired.
    static const Entry entries[] = {
        {u"检测站点", &ConfigSourceModelListCon::onSourceCheckEvent},
        {u"删除禁用站点", &ConfigSourceModelListCon::onDeleteDisableEvent},
        {u"删除选中站点", &ConfigSourceModelListCon::onDeleteSelectEvent},
        {u"反转启用", &ConfigSourceModelListCon::onFanzhuanEvent},
        {u"导出", &ConfigSourceModelListCon::onExportEvent},
        {u"全部删除", &ConfigSourceModelListCon::onResetEvent}};
    QStringList titles;
    for (const Entry &entry : entries)
        titles.append(s(entry.title));
    QPointer<ConfigSourceModelListCon> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, {}, QString(), QString(), s(u"取消"), titles, {},
        [self](kit::AlertAction *action) {
            auto *item = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            // An action of another type counts as -1. That, and any number outside 0 to 5, runs
            // nothing.
            const int index = item ? int(item->nParam1()) : -1;
            if (self && index >= 0 && index < int(std::size(entries)))
                (self.data()->*entries[index].run)();
        });
}
