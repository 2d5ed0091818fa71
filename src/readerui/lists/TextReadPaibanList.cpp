/*
 * Lists typesetting presets and edits the values of the current one. Sections 0 and 1 show the
 * manager's recommended and custom presets, and the sections from 2 on show the keys of
 * m_keySections, each with a stepper. The stepper and the typed entry both end in setKeyValue,
 * which checks the value, stores it in the manager, reloads the table and posts notifications. The
 * rows keep no values of their own: each reload reads them again from the manager, so the manager
 * must be changed before the table is reloaded or the notifications go out.
 */
#include "readerui/lists/TextReadPaibanList.h"
#include "readerui/lists/ShareFiles.h"
#include "readerui/ChromeServices.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/typesetting/PaibanManager.h"
#include "ui/keyvalue/KeyValueRow.h"

#include <QPainter>

namespace readerui {
namespace {

// Decodes as UTF-8, which the Chinese literals need; the source must therefore stay in that
// encoding.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void post(const char *name)
{
    fnd::NotificationCenter::defaultCenter().post(s(name));
}

// The stepper in the lists' dark look: light symbols on a lighter fill.
class DarkStepper final : public kit::Stepper
{
protected:
    // Replaces the base drawing and takes only the size from the rectangle, with the origin at
    // 0,0. The symbols are centred on the quarter points: at a width of 100 the divider is at 50,
    // the minus runs from 19 to 31 and the plus from 69 to 81.
    void draw(QPainter &p, const QRectF &r) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawRoundedRect(r, 8, 8);
        const double cy = r.height() / 2, q = r.width() / 4;
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.drawLine(QPointF(r.width() / 2, 8), QPointF(r.width() / 2, r.height() - 8));
        p.setPen(QPen(QColor(220, 220, 220), 1.5));
        p.drawLine(QPointF(q - 6, cy), QPointF(q + 6, cy));
        p.drawLine(QPointF(3 * q - 6, cy), QPointF(3 * q + 6, cy));
        p.drawLine(QPointF(3 * q, cy - 6), QPointF(3 * q, cy + 6));
    }
};

// The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
bool goodName(const QString &name)
{
    return !name.isEmpty() && name.size() <= TextReadPaibanList::kNameMax;
}

} // namespace

// ---- Cell

TextReadPaibanListCell::TextReadPaibanListCell(const QString &reuseIdentifier,
                                               TextReadPaibanList *list)
    : kit::TableViewCell(kit::CellStyle::Value1, reuseIdentifier), m_list(list),
      m_stepper(new DarkStepper)
{
    // The stepper has already taken its new value here; the list still has to accept it. On
    // success the list reloads, and setKey fills the label and the stepper again from what was
    // stored.
    m_stepper->addTarget(kit::ValueChanged,
                         [this](kit::Control *) { setValue(m_stepper->value()); });
    setAccessoryView(m_stepper);
}

// Binds the cell to a key and fills it from the list's key information and the current preset. It
// runs each time the cell is handed out, so it must set everything that differs between keys.
void TextReadPaibanListCell::setKey(const QString &key)
{
    m_key = key;
    if (!m_list) return;
    const fnd::Dict info = m_list->dicPaibanKeyInfo().value(key).dict();
    textLabel()->setText(info.value(s("kv_title")).toString());
    const double v = m_list->paiban().curPaiban().value(key).toDouble();
    detailTextLabel()->setText(m_list->valueText(key, v));
    // The limits and the step go in before the value, so that setValue meets this key's range and
    // not the one left by the row the cell showed before.
    m_stepper->maximumValue = info.value(s("kv_valueMax")).toDouble();
    m_stepper->minimumValue = info.value(s("kv_valueMin")).toDouble();
    m_stepper->stepValue = info.value(s("kv_offset")).toDouble();
    m_stepper->setValue(v);
}

// False when the list is gone or refuses the value; nothing is stored then.
bool TextReadPaibanListCell::setValue(const fnd::Value &value)
{
    return m_list && m_list->setKeyValue(m_key, value);
}

// ---- List

TextReadPaibanList::TextReadPaibanList(const QRectF &frame, PaibanManager *paiban)
    : ReaderListBase(frame, s("TextReadPaibanList")),
      m_paiban(paiban ? paiban : &PaibanManager::sharedInstance()),
      m_dicWidgetKey{s("widgetTitleTop"), s("widgetTitleLeft"), s("widgetLeft"), s("widgetRight"),
                     s("widgetBottom")},
      m_dicPaibanKeyInfo(m_paiban->dicPaibanKeyInfo()),
      m_keySections{{s("wordSpacing"), s("lineSpacing"), s("paraSpacing"), s("tMargin"),
                     s("bMargin"), s("lMargin"), s("rMargin"), s("fontWeight"), s("headIndent")},
                    {s("titleWordSpacing"), s("titleLineSpacing"), s("titleParaSpacing"),
                     s("titleFontWeight"), s("titleFontSizeOffset")},
                    {s("widgetLeft"), s("widgetRight"), s("widgetBottom"), s("widgetTitleTop"),
                     s("widgetTitleLeft")}}
{
    // Styling happens in the factory, once for each cell made, so the row code sets only what
    // changes from row to row.
    registerCell(s("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Value1, id);
        styleCell(cell);
        cell->detailTextLabel()->setFont(kit::systemFont(16));
        cell->detailTextLabel()->setTextColor(kText);
        return cell;
    });
    // These cells need the list itself, because they read their values from it and send changes
    // back to it.
    registerCell(s("cellIdEidt"), [this](const QString &id) {
        auto *cell = new TextReadPaibanListCell(id, this);
        styleCell(cell);
        cell->detailTextLabel()->setFont(kit::systemFont(16));
        cell->detailTextLabel()->setTextColor(kText);
        return cell;
    });
}

// Only sections 0 and 1 hold presets, and callers check this first: any section other than 0 gives
// the custom ones. The custom array also contains the trailing save row, so its size is the number
// of rows and not of presets.
fnd::Array TextReadPaibanList::presets(int section) const
{
    PaibanManager &m = paiban();
    return section == 0 ? m.arrPaibanRmd().array() : m.arrPaibanCus();
}

// Takes the number of decimals from the way the key's step is written, with two at most. A step of
// "1" gives none, "0.5" gives one (3 - 1 = 2), and "0.05" gives two (4 - 1 = 3), so 1.5 is then
// shown as "1.50".
QString TextReadPaibanList::valueText(const QString &key, double value) const
{
    const fnd::Value offset = m_dicPaibanKeyInfo.value(key).dict().value(s("kv_offset"));
    const QString written = offset.toString();
    const qsizetype dot = written.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : (written.size() - dot >= 3 ? 2 : 1);
    return QString::number(value, 'f', decimals);
}

// The single way in for a changed value, from the stepper or typed. A value that is not a number
// or that the key's information does not allow returns false before anything is stored, reloaded
// or posted.
bool TextReadPaibanList::setKeyValue(const QString &key, const fnd::Value &value)
{
    if (!value.isNumber() ||
        !KeyValueRow::keyValue_canUseValue(value, m_dicPaibanKeyInfo.value(key)))
        return false;
    paiban().setCurPaibanValue(value, key);
    reloadData();
    // Widget keys move only the widgets around the text. The other keys affect the text, so its
    // position is reset and then its content.
    if (isWidgetKey(key)) {
        post("dNotifyName_ReadView_ResetWidgetPos");
    } else {
        post("dNotifyName_ReadView_ResetContentPos");
        post("dNotifyName_ReadView_ResetContent");
    }
    return true;
}

// Tries the typed value and, when it is refused, shows the allowed range under the same title as
// the input dialog. The section is needed only for that title.
bool TextReadPaibanList::setKeyValueText(const QString &key, const QString &text, int section)
{
    const fnd::Dict info = m_dicPaibanKeyInfo.value(key).dict();
    if (setKeyValue(key, fnd::Value(double(text.trimmed().toFloat())))) return true;
    const QString header = tableViewTitleForHeaderInSection(this, section);
    const QString title = header.isEmpty()
                              ? info.value(s("kv_title")).toString()
                              : header + QLatin1Char(' ') + info.value(s("kv_title")).toString();
    // Each arg call fills the lowest marker left, so the maximum must come before the minimum.
    // With one decimal, limits of 3 and 0 read "3.0" and "0.0".
    const QString message = s("最大值:%1 最小值:%2")
                                .arg(info.value(s("kv_valueMax")).toDouble(), 0, 'f', 1)
                                .arg(info.value(s("kv_valueMin")).toDouble(), 0, 'f', 1);
    LCInterfaceTool::sharedInstance().showHudText(
        s("输入错误"), title + QLatin1Char('\n') + message, 3, this, 0, 0);
    return false;
}

void TextReadPaibanList::choosePreset(const fnd::Dict &preset)
{
    const fnd::Value id = preset.value(s("paibanId"));
    // An entry without an id is no preset, and a tap on it changes nothing here.
    if (id.isNothing()) return;
    paiban().setCurPaibanId(id);
    // A preset carries widget values as well as text values, so all three notifications are
    // posted, after the manager has switched.
    post("dNotifyName_ReadView_ResetWidgetPos");
    post("dNotifyName_ReadView_ResetContentPos");
    post("dNotifyName_ReadView_ResetContent");
    reloadData();
}

// Saves a copy of the current settings under a new name and makes it current. The name is checked
// after trimming, so one made of spaces is refused. This method changes only the title in the copy
// and posts no layout notification.
bool TextReadPaibanList::saveCurrentAs(const QString &typed)
{
    const QString name = typed.trimmed();
    if (!goodName(name)) {
        LCInterfaceTool::sharedInstance().showHudText(s("名称太长或太短"), this);
        return false;
    }
    PaibanManager &m = paiban();
    fnd::Dict preset = m.curPaibanCopy();
    preset.set(s("title"), name);
    m.addCusPaiban(preset);
    // The new preset sits just before the trailing save row.
    const fnd::Array cus = m.arrPaibanCus();
    // The array was read after the addition: with three presets and the save row it has four
    // entries, and index 4 - 2 = 2 is the third preset, the new one.
    m.setCurPaibanId(cus.at(cus.size() - 2).dict().value(s("paibanId")));
    reloadData();
    return true;
}

// The row counts within section 1. On a refused name the preset is left alone and false is
// returned.
bool TextReadPaibanList::renameCustom(int row, const QString &name)
{
    if (!goodName(name)) {
        LCInterfaceTool::sharedInstance().showHudText(s("名称太长或太短"), this);
        return false;
    }
    PaibanManager &m = paiban();
    fnd::Dict preset = m.arrPaibanCus().at(row).dict();
    // The title is set on the dictionary taken from the manager's array, and saveCusPaiban gets no
    // argument, so the rename relies on that dictionary being shared with the manager.
    preset.set(s("title"), name);
    m.saveCusPaiban();
    reloadRowsAtIndexPaths({kit::IndexPath{1, row}}, kit::RowAnimation::None);
    return true;
}

void TextReadPaibanList::deleteCustom(int row)
{
    PaibanManager &m = paiban();
    const fnd::Dict preset = m.arrPaibanCus().at(row).dict();
    // The preset in use is refused before any question is asked, since the rows and the reader
    // take their values from it.
    if (preset.value(s("paibanId")) == m.curPaiban().value(s("paibanId"))) {
        LCInterfaceTool::sharedInstance().showHudText(s("不能删除使用中的排版"), this);
        return;
    }
    QPointer<TextReadPaibanList> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, s("删除确认"), s("删除排版'%1'").arg(preset.value(s("title")).toString()),
        s("取消"), s("删除"), nullptr, [self, row](kit::AlertAction *) {
            // The list may be gone by the time the alert is answered.
            if (!self) return;
            // The row count comes from the manager's array, so the entry has to leave it before
            // the table removes the row.
            self->paiban().removeCusPaibanByIndex(row);
            self->deleteRowsAtIndexPaths({kit::IndexPath{1, row}}, kit::RowAnimation::Automatic);
        });
}

// Asks for one line of text and calls done only when the confirming button is pressed. The text is
// passed on as typed, so checking it is up to the callback. The method returns before the answer
// comes, so callbacks must hold the list by a guarded pointer.
void TextReadPaibanList::askText(const QString &title, const QString &message, const QString &text,
                                 const QString &placeholder, const QString &okTitle,
                                 std::function<void(const QString &)> done)
{
    auto *alert = new kit::AlertController(title, message, kit::AlertController::Alert);
    alert->addTextField([text, placeholder](kit::TextField *field) {
        field->setText(text);
        field->setPlaceholder(placeholder);
    });
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(
        new kit::AlertAction(okTitle, kit::AlertAction::Default, [guard, done](kit::AlertAction *) {
            if (guard && !guard->textFields().empty()) done(guard->textFields().front()->text());
        }));
    alert->addAction(new kit::AlertAction(s("取消"), kit::AlertAction::Cancel, {}));
    // Presenting needs a controller on top. Without one the alert is deleted here, as nothing else
    // would own it, and done never runs.
    if (kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController())
        top->presentViewController(alert, true);
    else
        delete alert;
}

// The field starts empty, so confirming at once is refused by saveCurrentAs as too short. A
// refused name is reported there and the question is not asked again.
void TextReadPaibanList::savePaiban()
{
    QPointer<TextReadPaibanList> self(this);
    askText(s("输入排版名称"),
            s("输入易识别的名称，方便以后使用。\n排版与字体相互独立，可标识当前排版适合哪种字体或大"
              "小。"),
            QString(), s("例：微信阅读20号字体-紧凑且铺满"), s("保存"),
            [self](const QString &name) {
                if (self) self->saveCurrentAs(name);
            });
}

int TextReadPaibanList::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    if (section < 2) return int(presets(section).size());
    // Key sections are offset by two: section 3 is entry 1 of m_keySections, the five title keys.
    return int(m_keySections[section - 2].size());
}

kit::TableViewCell *TextReadPaibanList::tableViewCellForRowAtIndexPath(kit::TableView *,
                                                                       const kit::IndexPath &path)
{
    if (path.section >= 2) {
        // The cast holds only because the factory registered under this identifier makes a
        // TextReadPaibanListCell; the two must change together.
        auto *cell = static_cast<TextReadPaibanListCell *>(
            dequeueReusableCellWithIdentifier(s("cellIdEidt")));
        cell->setKey(m_keySections[path.section - 2].value(path.row));
        return cell;
    }
    kit::TableViewCell *cell = dequeueReusableCellWithIdentifier(s("cellId"));
    const fnd::Dict preset = presets(path.section).at(path.row).dict();
    cell->textLabel()->setText(preset.value(s("title")).toString());
    cell->detailTextLabel()->setText(preset.value(s("titlesub")).toString());
    const fnd::Value id = preset.value(s("paibanId"));
    const fnd::Value cur = paiban().curPaiban().value(s("paibanId"));
    // The id is tested first so that a row without one is not ticked when the current preset has
    // none either.
    if (!id.isNothing() && id == cur)
        cell->setAccessoryType(kit::AccessoryType::Checkmark);
    else
        cell->setAccessoryType(kit::AccessoryType(
            qBound(qint64(0), preset.value(s("UITableViewCellAccessoryType")).toInt(), qint64(4))));
    return cell;
}

// In the preset sections a tap opens the entry's configured action or chooses the preset. In the
// key sections it asks for a value, with the current one filled in.
void TextReadPaibanList::tableViewDidSelectRowAtIndexPath(kit::TableView *,
                                                          const kit::IndexPath &path)
{
    if (path.section < 2) {
        const fnd::Value entry = presets(path.section).at(path.row);
        // An entry counts as an action only if it has a configuration and that configuration was
        // opened; otherwise it goes on to choosePreset.
        if (LCQuorvelConfig::existQuorvelConfig(entry, this) &&
            chromeActions().openQuorvelConfigOutSide(entry, this))
            return;
        choosePreset(entry.dict());
        return;
    }
    const QString key = m_keySections[path.section - 2].value(path.row);
    const fnd::Dict info = m_dicPaibanKeyInfo.value(key).dict();
    const QString header = tableViewTitleForHeaderInSection(this, path.section);
    const QString kvTitle = info.value(s("kv_title")).toString();
    const QString title = header.isEmpty() ? kvTitle : header + QLatin1Char(' ') + kvTitle;
    const QString message = s("最大值:%1 最小值:%2")
                                .arg(info.value(s("kv_valueMax")).toDouble(), 0, 'f', 1)
                                .arg(info.value(s("kv_valueMin")).toDouble(), 0, 'f', 1);
    const QString current = paiban().curPaiban().value(key).toString();
    QPointer<TextReadPaibanList> self(this);
    // Kept as a plain number because the callback outlives the path reference.
    const int section = path.section;
    askText(title, message, current, QString(), s("确定"),
            [self, key, section](const QString &text) {
                if (self) self->setKeyValueText(key, text, section);
            });
}

std::vector<kit::TableViewRowAction>
TextReadPaibanList::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                          const kit::IndexPath &path)
{
    if (path.section > 1) return {};
    const fnd::Dict preset = presets(path.section).at(path.row).dict();
    // Entries without an id, such as a row that only starts an action, get no swipe buttons.
    if (preset.value(s("paibanId")).isNothing()) return {};
    kit::TableViewRowAction share;
    share.style = kit::TableViewRowAction::Destructive;
    share.title = s("分享");
    share.backgroundColor = QColor::fromRgbF(1.0f, 0.231398f, 0.188256f);
    const int section = path.section;
    // The handler uses the path it is called with for the row, so only the section has to be
    // captured.
    share.handler = [this, section](const kit::IndexPath &p) { sharePreset(section, p.row); };
    // Recommended presets can only be shared; deleting and renaming work on the custom array.
    if (section == 0) return {share};
    kit::TableViewRowAction remove;
    remove.style = kit::TableViewRowAction::Normal;
    remove.title = s("删除");
    remove.backgroundColor = QColor::fromRgbF(0.992266f, 0.498094f, 0.0f);
    remove.handler = [this](const kit::IndexPath &p) { deleteCustom(p.row); };
    kit::TableViewRowAction rename;
    rename.style = kit::TableViewRowAction::Normal;
    rename.title = s("重命名");
    rename.backgroundColor = QColor::fromRgbF(0.168646f, 0.72557f, 0.600066f);
    rename.handler = [this](const kit::IndexPath &p) {
        // The title is read when the button is tapped, so the field starts with the present name.
        const QString title = presets(1).at(p.row).dict().value(s("title")).toString();
        QPointer<TextReadPaibanList> self(this);
        const int row = p.row;
        askText(s("重命名"), QString(), title, QString(), s("确定"),
                [self, row](const QString &name) {
                    if (self) self->renameCustom(row, name);
                });
    };
    return {share, remove, rename};
}

// Checks the id again before writing, so an entry that is not a preset is never shared. The file
// is named after the preset's title.
void TextReadPaibanList::sharePreset(int section, int row)
{
    const fnd::Value preset = presets(section).at(row);
    if (preset.isDict() && !preset.dict().value(s("paibanId")).isNothing())
        shareFile(preset.dict(), s("qts"));
}

} // namespace readerui
