/*
 * Fills table rows from keys or action dictionaries and routes a tap to the right way of editing.
 * Rows read records and values through the virtual keyValue_infoForKey and keyValue_valueForKey,
 * and edits from the switch, sheet, alert and full-screen editor come together in
 * keyValue_setValue, so a subclass can swap the storage by overriding those three. Apart from the
 * switch, a true result from it reloads the row whose path was noted when the edit began. The
 * Style1 class adds the table callbacks and finds its items in arrBaseData.
 */
#include "ui/keyvalue/LCKeyValueListBase.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/UiServices.h"
#include "ui/keyvalue/KeyValueRow.h"
#include "ui/widgets/LCAdaptionControls.h"

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The platform's accessory types run 0 to 4; anything else shows the disclosure indicator.
kit::AccessoryType accessoryType(const fnd::Value &v)
{
    if (v.isNil()) return kit::AccessoryType::DisclosureIndicator;
    const qint64 n = v.toInt();
    return n >= 0 && n <= 4 ? kit::AccessoryType(n) : kit::AccessoryType::DisclosureIndicator;
}

// A true result tells the caller that the item was handled and that no editing should follow.
bool runsAsActionItem(const fnd::Value &item, QObject *target)
{
    return ui::UiServices::current().actions->openQuorvelConfigOutSide(item, target);
}

} // namespace

QString LCKeyValueListBase::keyValue_placeHolder(const fnd::Value &keyInfo)
{
    return KeyValueRow::keyValue_placeHolder(keyInfo);
}

bool LCKeyValueListBase::keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo)
{
    return KeyValueRow::keyValue_canUseValue(value, keyInfo);
}

std::optional<QString> LCKeyValueListBase::keyValue_canUseValueBackError(const fnd::Value &value,
                                                                         const fnd::Value &keyInfo)
{
    return KeyValueRow::keyValue_canUseValueBackError(value, keyInfo);
}

// Both colours are fetched when the view loads, which replaces any set earlier; a subclass that
// wants its own sets them after calling this method. Rows filled later use the stored copies.
void LCKeyValueListBase::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    const LCDeviceInfoManager &device = *ui::UiServices::current().device;
    m_valueColor = device.darkGrayColor().current();
    m_placeHolderColor = device.lightGrayColor().current();
}

fnd::Value LCKeyValueListBase::keyValue_infoForKey(const QString &key)
{
    return m_dicKeyInfo.value(key);
}

fnd::Value LCKeyValueListBase::keyValue_valueForKey(const QString &key)
{
    return m_dicKeyValue.value(key);
}

// This version answers true on every call, so a row is reloaded even when the new value equals the
// old one. An override may answer false to keep the row as it is.
bool LCKeyValueListBase::keyValue_setValue(const fnd::Value &value, const QString &key)
{
    if (value.isNil())
        m_dicKeyValue.remove(key);
    else
        m_dicKeyValue.set(key, value);
    return true;
}

// Cells are reused, so each branch has to undo what another kind of row may have left: a switch, a
// hidden accessory, an old detail text or a selection style.
void LCKeyValueListBase::keyValue_resetCell(kit::TableViewCell *cell, const fnd::Value &item)
{
    if (item.isDict()) {
        cell->textLabel()->setText(item[s("cf_title")].toString());
        cell->detailTextLabel()->setText(item[s("cf_titlesub")].toString());
        cell->detailTextLabel()->setTextColor(m_valueColor);
        cell->setSelectionStyle(kit::SelectionStyle::Default);
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(accessoryType(item[s("UITableViewCellAccessoryType")]));
        return;
    }
    const QString key = item.toString();
    const fnd::Value info = keyValue_infoForKey(key);
    const KeyValueRow::Display d = KeyValueRow::rowDisplay(info, keyValue_valueForKey(key));
    // A key without a record gives a blank row. The accessory view is hidden rather than removed,
    // so a switch in it can serve a later BOOL row, which shows it again.
    if (!d.hasRecord) {
        cell->textLabel()->setText({});
        cell->detailTextLabel()->setText({});
        if (cell->accessoryView()) cell->accessoryView()->setHidden(true);
        return;
    }
    cell->separatorInsetLeft = d.indent;
    cell->textLabel()->setText(d.title);
    const QColor colour = d.placeholderColour ? m_placeHolderColor : m_valueColor;
    if (d.isSwitch) {
        // The cast gives null both for a cell without an accessory view and for one of another
        // class. The handler is attached only when a switch is made, so reusing the cell does not
        // stack up handlers.
        auto *sw = dynamic_cast<LCAdaptionControl_Switch *>(cell->accessoryView());
        if (!sw) {
            sw = new LCAdaptionControl_Switch;
            sw->setFrame(QRectF(0, 0, 51, 31));
            sw->addTarget(kit::ValueChanged,
                          [this, sw](kit::Control *) { keyValue_didSelectSwitch(sw); });
            cell->setAccessoryView(sw);
        }
        sw->setHidden(false);
        sw->setUserInteractionEnabled(d.editable);
        sw->setEnabled(d.editable);
        // A reused switch still carries the key of its former row. The handler captures the switch
        // and not the key, so this line decides which key a toggle writes to.
        sw->setObjParam1(key);
        sw->setOn(d.switchOn);
        cell->detailTextLabel()->setText({});
        cell->setAccessoryType(kit::AccessoryType::None);
        cell->setSelectionStyle(kit::SelectionStyle::None);
        return;
    }
    // Takes away a switch left by a BOOL row, which would otherwise stand beside the detail text.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(kit::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(kit::SelectionStyle::Default);
    cell->detailTextLabel()->setText(d.detail);
    cell->detailTextLabel()->setTextColor(colour);
}

// The result is not used, since the switch already shows its new state and the row needs no
// reload.
void LCKeyValueListBase::keyValue_didSelectSwitch(LCAdaptionControl_Switch *sw)
{
    keyValue_setValue(sw->isOn(), sw->objParam1().toString());
}

// The tests run from the most special case to the most general: action item, locked key, BOOL,
// value list, plain text, then the full-screen editor. The order matters: a text key with a value
// list must get the sheet, so the list is tested before the type. A key whose record is not a
// dictionary does nothing.
void LCKeyValueListBase::keyValue_didSelectRowAtIndexPath(const kit::IndexPath &path,
                                                          const fnd::Value &item)
{
    if (!item.isText()) {
        runsAsActionItem(item, this);
        return;
    }
    const QString key = item.text();
    const fnd::Value info = keyValue_infoForKey(key);
    if (!info.isDict()) return;
    // A record that is an action item runs it, whether or not its rules let it run now.
    if (runsAsActionItem(info, this)) return;
    // A record without kv_editable counts as editable; only an explicit false value locks the row.
    const fnd::Value editable = info[s("kv_editable")];
    if (!editable.isNil() && !editable.toBool()) {
        LCInterfaceTool::sharedInstance().showHudText(s("不可编辑"), view());
        return;
    }
    // A BOOL key changes through its switch alone, so a tap on the rest of the row does nothing.
    if (info[s("kv_valueType")] == fnd::Value(s("BOOL"))) return;
    // The default stands in for a missing value in the sheet and the alert only; openEditor reads
    // the stored value itself.
    fnd::Value current = keyValue_valueForKey(key);
    if (current.isNil()) current = info[s("kv_defaultValue")];
    if (!info[s("kv_valueList")].array().isEmpty()) {
        showChoiceSheet(path, key, info, current);
        return;
    }
    const fnd::Value type = info[s("kv_valueType")];
    // A missing type is treated as text. Numbers, web addresses and JSON go on to the full-screen
    // editor, which can parse them, while the alert hands over a plain string.
    if (m_useAlertWhenEditValue && (type.isNil() || type == fnd::Value(s("NSString")))) {
        showTextAlert(path, key, info, current);
        return;
    }
    openEditor(path, key, info);
}

// Titles and styles are built in step with the value list, so an action's number is also the index
// of its entry.
void LCKeyValueListBase::showChoiceSheet(const kit::IndexPath &path, const QString &key,
                                         const fnd::Value &info, const fnd::Value &current)
{
    const fnd::Array list = info[s("kv_valueList")].array();
    QStringList titles;
    std::vector<int> styles;
    bool marked = false;
    for (const fnd::Value &entry : list) {
        titles << KeyValueRow::valueText(entry[s("kv_title")]);
        // Only the first entry equal to the current value is marked: with values a, b, b and
        // current b, the styles are Default, Destructive, Default. A current value that is not in
        // the list marks none.
        const bool isCurrent = !marked && !current.isNil() && entry[s("kv_value")] == current;
        marked = marked || isCurrent;
        styles.push_back(isCurrent ? kit::AlertAction::Destructive : kit::AlertAction::Default);
    }
    // With no current value the first entry is the marked one.
    if (current.isNil() && !styles.empty()) styles.front() = kit::AlertAction::Destructive;
    // On a pad the sheet is tied to the tapped row, using the whole cell for the Default style and
    // the detail label for the others. If the table returns no cell for the path, the anchor stays
    // unset.
    LCInterfaceTool::AlertSource anchor;
    if (kit::DeviceProfile::current().isPad()) {
        if (kit::TableViewCell *cell = tableView()->cellForRowAtIndexPath(path))
            anchor = cell->style() == kit::CellStyle::Default
                         ? static_cast<kit::View *>(cell)
                         : static_cast<kit::View *>(cell->detailTextLabel());
    }
    // The handler runs after this method has returned, so it holds the list screen weakly. It
    // copies the entries, so the index still fits the titles that were shown.
    QPointer<LCKeyValueListBase> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, anchor, KeyValueRow::valueText(info[s("kv_title")]),
        KeyValueRow::valueText(info[s("kv_help")]), s("取消"), titles, styles, {},
        [self, path, key, list](kit::AlertAction *action) {
            // The cast and the range test come before the lookup: with three entries only numbers
            // 0 to 2 store a value, and any other action changes nothing.
            auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (!self || !numbered || numbered->nParam1() < 0 || numbered->nParam1() >= list.size())
                return;
            if (self->keyValue_setValue(list.at(numbered->nParam1())[s("kv_value")], key))
                self->reloadRow(path);
        });
}

void LCKeyValueListBase::showTextAlert(const kit::IndexPath &path, const QString &key,
                                       const fnd::Value &info, const fnd::Value &current)
{
    auto *alert = new kit::AlertController(KeyValueRow::valueText(info[s("kv_title")]), QString(),
                                           kit::AlertController::Alert);
    const QString placeholder = KeyValueRow::keyValue_placeHolder(info);
    const QString text = KeyValueRow::valueText(current);
    alert->addTextField([placeholder, text](kit::TextField *field) {
        field->setPlaceholder(placeholder);
        field->setText(text);
    });
    alert->addAction(new kit::AlertAction(s("取消"), kit::AlertAction::Cancel, {}));
    QPointer<LCKeyValueListBase> self(this);
    // The save handler reads the text field through the alert, so it needs to know that the alert
    // still exists. A weak pointer also avoids having the alert's own action keep it alive.
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(
        s("保存"), kit::AlertAction::Default, [self, guard, path, key](kit::AlertAction *) {
            if (!self || !guard || guard->textFields().empty()) return;
            if (self->keyValue_setValue(guard->textFields().front()->text(), key))
                self->reloadRow(path);
        }));
    // The alert goes on the topmost screen, which need not be this list; without one, the list
    // presents it itself.
    kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController();
    (top ? top : this)->presentViewController(alert, true);
}

// Everything is set before the push, because the editor's viewDidLoad reads the value, key
// information and code flag once. keyValue_prepareEditor comes after the common setters, so an
// override can still change what they set.
void LCKeyValueListBase::openEditor(const kit::IndexPath &path, const QString &key,
                                    const fnd::Value &info)
{
    LCKeyValueEditConBase *editor = LCKeyValueEditConBase::create();
    editor->setKeyInfo(info);
    editor->setKey(key);
    // The default is not passed on. An unset key therefore opens with an empty text, and leaving
    // it empty counts as unchanged, so nothing is stored.
    editor->setValue(keyValue_valueForKey(key));
    editor->setDelegate(this);
    editor->setIndexPath(path);
    keyValue_prepareEditor(editor, key);
    // The title is copied from the row's cell, so it is set only if the table has a cell for that
    // path.
    if (kit::TableViewCell *cell = tableView()->cellForRowAtIndexPath(path))
        editor->setTitle(cell->textLabel()->text());
    // Without a navigation controller nothing takes over the new editor, so it is deleted here.
    if (kit::NavigationController *nav = navigationController())
        nav->pushViewController(editor, true);
    else
        delete editor;
}

void LCKeyValueListBase::keyValue_prepareEditor(LCKeyValueEditConBase *, const QString &) {}

// Runs inside the editor's onBackEvent, before the editor is popped, so its value, key and path
// can still be read.
void LCKeyValueListBase::lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor)
{
    if (keyValue_setValue(editor->value(), editor->key())) reloadRow(editor->indexPath());
}

// The path dates from when the edit began, and the table may have shrunk since: row 4 of a section
// that now has four rows is skipped. The section is tested first, so the row count is asked only
// for a section below the current count.
void LCKeyValueListBase::reloadRow(const kit::IndexPath &path)
{
    kit::TableView *table = tableView();
    if (path.section < table->numberOfSections() &&
        path.row < table->numberOfRowsInSection(path.section))
        table->reloadRowsAtIndexPaths({path}, kit::RowAnimation::None);
}

// ---- Style 1: sections from arrBaseData

void LCKeyValueListBaseStyle1::viewDidLoad()
{
    LCKeyValueListBase::viewDidLoad();
    // keyValue_resetCell writes to the detail label, so the cells use Value1, a style that has
    // one. The identifier must match the one used when a cell is dequeued.
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
}

int LCKeyValueListBaseStyle1::numberOfSectionsInTableView(kit::TableView *)
{
    return int(arrBaseData().array().size());
}

int LCKeyValueListBaseStyle1::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(arrBaseData().at(section)[s("items")].array().size());
}

QString LCKeyValueListBaseStyle1::tableViewTitleForHeaderInSection(kit::TableView *table,
                                                                   int section)
{
    // The base class's title wins. The test is for null, so an empty but non-null title from there
    // still hides the one in arrBaseData.
    const QString remote = LCKeyValueListBase::tableViewTitleForHeaderInSection(table, section);
    return remote.isNull() ? arrBaseData().at(section)[s("title")].toString() : remote;
}

QString LCKeyValueListBaseStyle1::tableViewTitleForFooterInSection(kit::TableView *table,
                                                                   int section)
{
    const QString remote = LCKeyValueListBase::tableViewTitleForFooterInSection(table, section);
    return remote.isNull() ? arrBaseData().at(section)[s("titlesub")].toString() : remote;
}

// Both the cell and the selection callbacks look items up here, so a tap acts on the item that the
// row shows.
fnd::Value LCKeyValueListBaseStyle1::itemAt(const kit::IndexPath &path)
{
    return arrBaseData().at(path.section)[s("items")].at(path.row);
}

kit::TableViewCell *
LCKeyValueListBaseStyle1::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    keyValue_resetCell(cell, itemAt(path));
    return cell;
}

void LCKeyValueListBaseStyle1::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    // The deselect follows whatever the tap led to, so the highlight also fades on rows that open
    // nothing.
    keyValue_didSelectRowAtIndexPath(path, itemAt(path));
    table->deselectRowAtIndexPath(path, true);
}
