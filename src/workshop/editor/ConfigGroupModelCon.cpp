/*
 * Edits a group of named configurations as a list that can be sorted, extended, copied and thinned
 * out. m_models maps each name to its configuration, while the table's base data holds only the
 * names in display order, so every change has to keep the two in step. Moving or adding a row just
 * marks the order as changed; viewDidDisappear then writes the positions into the configurations
 * as "_sIndex", which sortedNames reads when the list is loaded again. Tapping a row, or adding an
 * entry that is not a copy, leads to openConfigByName and the editor.
 */
#include "workshop/editor/ConfigGroupModelCon.h"

#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "workshop/WorkshopServices.h"
#include "workshop/editor/ConfigSourceModelConBase.h"
#include "workshop/editor/LPNetModelCon.h"

#include <algorithm>

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Text field tag for an entry made from a template; other tags are the row to copy.
constexpr int kNewEntryTag = 9999;

} // namespace

// Orders by "_sIndex", smallest first: A with 2, B with 0 and C with 1 give B, C, A. The sort is
// stable, so names with equal indexes keep the order in which keys() lists them.
QStringList ConfigGroupModelCon::sortedNames(const fnd::Dict &models)
{
    QStringList names = models.keys();
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return models.value(a)[QStringLiteral("_sIndex")].toInt() <
               models.value(b)[QStringLiteral("_sIndex")].toInt();
    });
    return names;
}

void ConfigGroupModelCon::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    fnd::Array names;
    for (const QString &name : sortedNames(m_models))
        names.append(name);
    setArrBaseData(names);
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
        return cell;
    });
    // The button handlers hold a guarded pointer, so a tap that arrives after the screen is gone
    // does nothing.
    QPointer<ConfigGroupModelCon> self(this);
    auto *add = kit::BarButtonItem::withSystemItem(kit::SystemItem::Add, [self](auto *) {
        if (self) self->onAddEvent(-1);
    });
    // Kept as a member because onEditEvent changes its title.
    m_sortButton =
        kit::BarButtonItem::withTitle(s(u"排序"), kit::BarButtonItem::Plain, [self](auto *) {
            if (self) self->onEditEvent();
        });
    setRightBarButtons(BarItems{add, m_sortButton});
}

QString ConfigGroupModelCon::nameAt(int row)
{
    return arrBaseData().at(row).toString();
}

int ConfigGroupModelCon::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    return int(arrBaseData().array().size());
}

kit::TableViewCell *ConfigGroupModelCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                        const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(nameAt(path.row));
    return cell;
}

void ConfigGroupModelCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                           const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    openConfigByName(nameAt(path.row));
}

// Switches sorting on or off; the button names what the next tap will do. viewDidDisappear calls
// this too, to leave sorting mode.
void ConfigGroupModelCon::onEditEvent()
{
    const bool editing = !tableView()->isEditing();
    tableView()->setEditing(editing, true);
    if (m_sortButton) m_sortButton->setTitle(editing ? s(u"完成") : s(u"排序"));
}

void ConfigGroupModelCon::tableViewMoveRowAtIndexPathToIndexPath(kit::TableView *,
                                                                 const kit::IndexPath &from,
                                                                 const kit::IndexPath &to)
{
    fnd::Array names = arrBaseData().array();
    // Both rows are checked before the removal, so a name cannot be taken out without being put
    // back.
    if (from.row < 0 || from.row >= names.size() || to.row < 0 || to.row >= names.size()) return;
    const fnd::Value name = names.at(from.row);
    names.removeAt(from.row);
    // The target row counts in the list after the removal. Moving row 0 of A, B, C to row 2 first
    // leaves B, C, and inserting at 2 gives B, C, A.
    names.insert(to.row, name);
    m_needResort = true;
}

std::vector<kit::TableViewRowAction>
ConfigGroupModelCon::tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    QPointer<ConfigGroupModelCon> self(this);
    auto remove = kit::TableViewRowAction::deletion([self](const kit::IndexPath &path) {
        if (!self) return;
        // The configuration goes first, because nameAt needs the name still in the list. The table
        // is told last, when its row count already matches. The remaining indexes may have a gap,
        // such as 0 and 2, which does not disturb their order.
        self->m_models.remove(self->nameAt(path.row));
        self->arrBaseData().array().removeAt(path.row);
        self->tableView()->deleteRowsAtIndexPaths({path}, kit::RowAnimation::Automatic);
    });
    kit::TableViewRowAction copy{kit::TableViewRowAction::Normal, s(u"副本"), QColor(),
                                 [self](const kit::IndexPath &path) {
                                     if (self) self->onAddEvent(path.row);
                                 }};
    return {remove, copy};
}

// Asks for the name of a new entry. A valid row makes it a copy of that row; -1, as the add button
// passes, or a row out of range makes it a fresh one.
void ConfigGroupModelCon::onAddEvent(int copyRow)
{
    const bool copy = copyRow >= 0 && copyRow < int(arrBaseData().array().size());
    auto *alert = new kit::AlertController(
        s(u"请输入分组名称"), copy ? s(u"创建副本:%1").arg(nameAt(copyRow)) : QString(),
        kit::AlertController::Alert);
    QPointer<ConfigGroupModelCon> self(this);
    alert->addTextField([self, copy, copyRow](kit::TextField *field) {
        // The tag carries the choice to textFieldShouldReturn, which gets nothing but the field.
        field->setTag(copy ? copyRow : kNewEntryTag);
        field->shouldReturn = [self](kit::TextField *f) {
            return self && self->textFieldShouldReturn(f);
        };
    });
    // Cancel is the only button; an entry is confirmed with the keyboard's return key.
    alert->addAction(new kit::AlertAction(s(u"取消"), kit::AlertAction::Cancel, {}));
    m_addAlert = alert;
    presentViewController(alert, true);
}

// Picks one of four templates by parser and action. Any parser ID other than "DOM" counts as JS,
// and any action other than "bookWorld" gets the book list template.
fnd::Value ConfigGroupModelCon::templateConfig() const
{
    BookSourceModelManager &store = *workshop::WorkshopServices::current().store;
    const bool dom = m_parserID == QLatin1String("DOM");
    const bool world = m_actionID == QLatin1String("bookWorld");
    if (dom) return world ? store.dicBookWorldTemplateDom() : store.dicShudanListTemplateDom();
    return world ? store.dicBookWorldTemplateJS() : store.dicShudanListTemplateJS();
}

bool ConfigGroupModelCon::textFieldShouldReturn(kit::TextField *field)
{
    const QString name = field->text().trimmed();
    // With an empty or taken name the alert stays open for another try, and an existing
    // configuration is never overwritten.
    if (name.isEmpty() || m_models.contains(name)) return false;
    const int tag = field->tag();
    const fnd::Value source = tag == kNewEntryTag ? templateConfig() : m_models.value(nameAt(tag));
    // The deep copy keeps later edits of the new entry out of the shared template or the
    // configuration it was copied from.
    fnd::Value config = source.deepCopy();
    if (!config.isDict()) config = fnd::Dict();
    m_models.set(name, config);
    arrBaseData().array().append(name);
    // A copy brings along the "_sIndex" of its original, so the positions have to be numbered
    // afresh for it to stay at the end.
    m_needResort = true;
    // The name is already appended, so the new row is the last one: with three names before, it is
    // row 3.
    const int row = int(arrBaseData().array().size()) - 1;
    tableView()->insertRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
    if (m_addAlert) m_addAlert->dismissViewController(true);
    if (tag == kNewEntryTag) {
        QPointer<ConfigGroupModelCon> self(this);
        // The alert's animated dismissal gets time to finish before the editor is pushed. The
        // screen may be closed meanwhile, hence the guarded pointer. Copies are not opened.
        fnd::dispatch::after(0.6, fnd::dispatch::Queue::Main, [self, name] {
            if (self) self->openConfigByName(name);
        });
    }
    return true;
}

void ConfigGroupModelCon::openConfigByName(const QString &name)
{
    const fnd::Value config = m_models.value(name);
    if (!config.isDict() || !navigationController()) return;
    // Applied on every opening, before the editor is made from the same configuration.
    ConfigSourceModelConBase::applyHostAndHeaders(config.dict(), m_host, m_headers, true);
    navigationController()->pushViewController(
        LPNetModelCon::editorFor(config.dict(), name, m_parserID == QLatin1String("DOM")), true);
}

// Also runs when the editor covers this screen, so the order is written then and not only on
// leaving.
void ConfigGroupModelCon::viewDidDisappear(bool animated)
{
    LCTableViewControllerBase_Group::viewDidDisappear(animated);
    if (tableView()->isEditing()) onEditEvent();
    if (!m_needResort) return;
    const fnd::Array names = arrBaseData().array();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const fnd::Value config = m_models.value(names.at(i).toString());
        // The row number becomes the index: B, C, A are stored as 0, 1, 2, whatever they held
        // before.
        if (config.isDict()) config.dict().set(QStringLiteral("_sIndex"), qint64(i));
    }
}
