/*
 * Shows the speech manager's voice groups as a table and turns a tap on a row into the current
 * voice. Rows, headers and the checkmark are read from the manager on each table callback, so the
 * list keeps no copy of them. A tap goes first to the app's action dispatcher; if that declines
 * it, the sheet is dismissed and the voice is stored once it has gone. The key alert and its
 * saving share nothing but the order of sortedKeys(), which ties a field's text to its key by
 * position.
 */
#include "media/speech/LCSpeakVoiceList.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "media/speech/LCSpeakManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/UiServices.h"

#include <QApplication>
#include <QCollator>

// The methods that use m_manager do so without a null check, so a list has to be made here rather
// than by its constructor alone.
LCSpeakVoiceList *LCSpeakVoiceList::create(LCSpeakManager *manager)
{
    auto *list = ui::createScreen<LCSpeakVoiceList>();
    list->m_manager = manager ? manager : &LCSpeakManager::sharedInstance();
    return list;
}

LCSpeakVoiceList::~LCSpeakVoiceList()
{
    // The view around the sheet can outlive the list, and its recognizer would still call the list
    // as delegate. m_outsideTap is a plain pointer, so m_around, which turns null when that view
    // dies, tells whether the recognizer may still be touched.
    if (m_around && m_outsideTap) m_outsideTap->setDelegate(nullptr);
}

void LCSpeakVoiceList::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    setTitle(QStringLiteral("请选择"));
    // The button handlers hold the list weakly: a tap delivered after the list is gone does
    // nothing.
    QPointer<LCSpeakVoiceList> list(this);
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withTitle(
        QStringLiteral("取消"), kit::BarButtonItem::Plain, [list](kit::BarButtonItem *) {
            if (list) list->close();
        }));
    // Asked once, at load: without custom keys the button is never made, even if keys turn up
    // while the list is open.
    if (!m_manager->dicCustomKeyValue().isNothing()) {
        QPointer<LCSpeakVoiceList> self(this);
        navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withTitle(
            QStringLiteral("自定义key"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
                if (self) self->onBarBtnEvent();
            }));
    }
}

void LCSpeakVoiceList::viewWillAppear(bool animated)
{
    // Taken before the base method runs, so the answer describes the state before this appearance.
    // On later appearances the user's own scroll position is left alone.
    const bool first = firstShow();
    LCTableViewControllerBase_Group::viewWillAppear(animated);
    if (!first) return;
    const std::optional<kit::IndexPath> path = currentVoicePath();
    // Rows 0 to 10 of the first group count as visible without scrolling. A current voice at
    // section 0, row 11, or anywhere in section 1, is scrolled to the middle.
    if (!path || (path->section == 0 && path->row < 11)) return;
    QPointer<LCSpeakVoiceList> self(this);
    const kit::IndexPath at = *path;
    // The scroll is handed to the main queue instead of running inside the appearance call. The
    // list may be closed by then, so the block checks it and carries its own copy of the path.
    fnd::dispatch::main(this, [self, at] {
        if (self) self->tableView()->scrollToRowAtIndexPath(at, kit::ScrollPosition::Middle, false);
    });
}

void LCSpeakVoiceList::viewDidAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewDidAppear(animated);
    // The keys come to the sheet (Escape closes it), not to the screen under it; they go back
    // to that screen when the sheet goes, as from any presented screen.
    if (!view()->isAncestorOf(QApplication::focusWidget())) view()->setFocus(Qt::OtherFocusReason);
    // The sheet has a view around it only once it is presented, which is why this is not done in
    // viewDidLoad. Appearing again inside the same view returns early, so a second recognizer is
    // not added.
    kit::View *around = sheet()->view()->superview();
    if (!around || around == m_around) return;
    m_around = around;
    m_outsideTap = new kit::TapGestureRecognizer(
        [list = QPointer<LCSpeakVoiceList>(this)](kit::GestureRecognizer *) {
            if (list) list->close();
        });
    m_outsideTap->setDelegate(this);
    around->addGestureRecognizer(m_outsideTap);
}

// A touch on the sheet names the view that was hit inside it, not m_around, so it is refused here.
// Without this filter a tap on a row would also close the list.
bool LCSpeakVoiceList::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *,
                                                           const kit::Touch &touch)
{
    return touch.view == m_around;
}

// Dismissal and the search for the surrounding view both start from the outermost controller.
// Starting from the list while it stands in a stack would find a view inside the stack instead.
kit::ViewController *LCSpeakVoiceList::sheet()
{
    if (kit::NavigationController *stack = navigationController()) return stack;
    return this;
}

// The completion belongs to the dismissal, not to this call: code that follows close() can run
// before it.
void LCSpeakVoiceList::close(std::function<void()> completion)
{
    sheet()->dismissViewController(true, std::move(completion));
}

// There is no range check, so the path has to come from the groups as the manager holds them now.
fnd::Value LCSpeakVoiceList::item(const kit::IndexPath &path)
{
    return m_manager->arrVoiceInfoGroup().at(path.section)["items"].array().at(path.row);
}

// Both fields must match: two voices with the same id but different types are different voices.
bool LCSpeakVoiceList::isCurrent(const fnd::Value &item)
{
    const fnd::Dict voice = m_manager->readingVoiceInfo();
    return item["id"] == voice.value(QStringLiteral("id")) &&
           item["type"] == voice.value(QStringLiteral("type"));
}

// The first match in group order wins. If a voice is listed twice, both rows get the checkmark but
// only the first is scrolled to.
std::optional<kit::IndexPath> LCSpeakVoiceList::currentVoicePath()
{
    const fnd::Array groups = m_manager->arrVoiceInfoGroup();
    for (int s = 0; s < groups.size(); ++s) {
        const fnd::Array items = groups.at(s)["items"].array();
        for (int r = 0; r < items.size(); ++r)
            if (isCurrent(items.at(r))) return kit::IndexPath{s, r};
    }
    return std::nullopt;
}

int LCSpeakVoiceList::numberOfSectionsInTableView(kit::TableView *)
{
    return int(m_manager->arrVoiceInfoGroup().size());
}

int LCSpeakVoiceList::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(m_manager->arrVoiceInfoGroup().at(section)["items"].array().size());
}

// A header configured for the section wins; the group's own title is used only when that header is
// empty.
QString LCSpeakVoiceList::tableViewTitleForHeaderInSection(kit::TableView *table, int section)
{
    const QString configured =
        LCTableViewControllerBase_Group::tableViewTitleForHeaderInSection(table, section);
    if (!configured.isEmpty()) return configured;
    return m_manager->arrVoiceInfoGroup().at(section)["title"].toString();
}

kit::TableViewCell *LCSpeakVoiceList::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                     const kit::IndexPath &path)
{
    const QString reuse = QStringLiteral("cellId");
    kit::TableViewCell *cell = table->dequeueReusableCellWithIdentifier(reuse);
    if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Default, reuse);
    const fnd::Value row = item(path);
    cell->textLabel()->setText(row["title"].toString());
    // The checkmark wins over a configured accessory. Otherwise a number from 0 to 4 is cast to
    // the enum, and one such as 5 or -1 gives no accessory.
    const fnd::Value accessory = row["UITableViewCellAccessoryType"];
    kit::AccessoryType type = kit::AccessoryType::None;
    if (isCurrent(row))
        type = kit::AccessoryType::Checkmark;
    else if (const qint64 n = accessory.toInt(); n >= 0 && n <= 4)
        type = kit::AccessoryType(n);
    // Set even when it is None, since a reused cell still carries the mark of the row it showed
    // before.
    cell->setAccessoryType(type);
    return cell;
}

void LCSpeakVoiceList::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                        const kit::IndexPath &path)
{
    const fnd::Value row = item(path);
    // True means the row was an action item and has been run: the list stays open and the current
    // voice does not change.
    if (ui::UiServices::current().actions->openQuorvelConfigOutSide(row, this)) {
        table->deselectRowAtIndexPath(path, true);
        return;
    }
    // The completion runs after the dismissal, when the list may be gone, so it captures the
    // manager and a copy of the voice instead of the list.
    LCSpeakManager *manager = m_manager;
    const fnd::Dict voice = row.dict();
    close([manager, voice] { manager->setDicCurVoiceInfo(voice); });
}

// ---- The user's keys

QStringList LCSpeakVoiceList::sortedKeys()
{
    // The dictionary's own order is not relied on. The alert and saveKeys() both sort here, so
    // field 0 belongs to the first sorted key, field 1 to the second, and so on.
    QStringList keys = m_manager->dicCustomKeyValue().dict().keys();
    QCollator collator;
    std::sort(keys.begin(), keys.end(),
              [&collator](const QString &a, const QString &b) { return collator(a, b); });
    return keys;
}

void LCSpeakVoiceList::onBarBtnEvent()
{
    const fnd::Dict keys = m_manager->dicCustomKeyValue().dict();
    const QStringList names = sortedKeys();
    auto *alert = new kit::AlertController(QStringLiteral("自定义key"), QString(),
                                           kit::AlertController::Alert);
    for (const QString &name : names) {
        const fnd::Value info = keys.value(name);
        alert->addTextField([info](kit::TextField *field) {
            field->setPlaceholder(info["title"].toString());
            field->setText(info["value"].toString());
        });
    }
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    QPointer<LCSpeakVoiceList> self(this);
    alert->addAction(new kit::AlertAction(
        QStringLiteral("帮助"), kit::AlertAction::Default, [self](kit::AlertAction *) {
            if (!self) return;
            const fnd::Value help =
                self->m_manager->services().config(QStringLiteral("speaker_customKeyValueHelp"));
            ui::UiServices::current().actions->openQuorvelConfigOutSide(help, self);
        }));
    // The handler reads the alert's fields, so it needs both the alert and the list to exist still
    // and gives up if either is gone.
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(QStringLiteral("确定"), kit::AlertAction::Default,
                                          [self, guard](kit::AlertAction *) {
                                              if (!self || !guard) return;
                                              QStringList texts;
                                              for (kit::TextField *field : guard->textFields())
                                                  texts << field->text();
                                              self->saveKeys(texts);
                                          }));
    presentViewController(alert, true);
}

void LCSpeakVoiceList::saveKeys(const QStringList &texts)
{
    const fnd::Dict keys = m_manager->dicCustomKeyValue().dict();
    const QStringList names = sortedKeys();
    const SpeechServices &services = m_manager->services();
    // Stops at the shorter list, so keys without a text keep their value.
    for (qsizetype i = 0; i < names.size() && i < texts.size(); ++i) {
        fnd::Dict info = keys.value(names[i]).dict();
        const QString old = info.value(QStringLiteral("value")).toString();
        // Trimming comes before the length test and the comparison. With "abc" stored, " abc " is
        // unchanged and nothing is written; 128 characters are kept, while 129 clear the key
        // instead of being cut.
        QString value = texts[i].trimmed();
        if (value.size() > kMaxKeyLength) value.clear();
        if (value == old) continue;
        info.set(QStringLiteral("value"), value.isEmpty() ? fnd::Value() : fnd::Value(value));
        services.setKeyValue(names[i], value);
    }
}
