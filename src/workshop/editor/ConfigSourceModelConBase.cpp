/*
 * Shows one book source as editable rows, opens sub-editors for its request configurations and
 * commits the result to the store. m_editing holds the working state and m_original the state last
 * loaded or saved; comparing them decides whether leaving needs a question. Dictionaries are
 * passed on as shared handles, so a change made in a pushed editor is already in m_editing when
 * this screen reappears. Both models must be set before viewDidLoad, which otherwise leaves the
 * screen bare. A save checks first, then stamps, deals with the old name, stores, and finally
 * closes or takes a new baseline.
 */
#include "workshop/editor/ConfigSourceModelConBase.h"

#include "core/config/LCLocalConfigBase.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/script/LCJSTool.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/json.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/BackBarButton.h"
#include "ui/bases/UiServices.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"
#include "workshop/ScreenKeys.h"
#include "workshop/WorkshopServices.h"
#include "workshop/editor/ConfigGroupModelCon.h"
#include "workshop/editor/LPNetModelCon.h"
#include "workshop/editor/LPNetModelConJS.h"
#include "workshop/editor/SourceSaveCheck.h"

#include <QPointer>

#include <algorithm>

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

BookSourceModelManager &store()
{
    return *workshop::WorkshopServices::current().store;
}

bool inSynchronize()
{
    return ui::UiServices::current().config->inSynchronize();
}

void showNotice(kit::ViewController *parent, const QString &message)
{
    LCInterfaceTool::sharedInstance().showAlert(parent, 1, {}, s(u"提示"), message, s(u"确定"), {},
                                                {}, {});
}

// The fields a person writes as prose; every other text field of a source is a rule, an
// address or JSON and is edited as code.
bool isProse(const QString &key)
{
    static const QStringList prose{QStringLiteral("sourceName"), QStringLiteral("desc"),
                                   QStringLiteral("help")};
    return prose.contains(key);
}

} // namespace

ConfigSourceModelConBase::~ConfigSourceModelConBase()
{
    // Script logging is switched off only if viewDidLoad got far enough to switch it on; a screen
    // that never loaded leaves the shared setting alone.
    if (m_loaded) LCJSTool::sharedInstance().setDebug(false);
}

const QStringList &ConfigSourceModelConBase::actionKeys()
{
    static const QStringList keys{"searchBook",     "bookDetail",   "chapterList",
                                  "chapterContent", "searchShudan", "shudanDetail",
                                  "shupingList",    "shupingHome",  "relatedWord"};
    return keys;
}

const QStringList &ConfigSourceModelConBase::groupKeys()
{
    static const QStringList keys{"bookWorld", "shudanList"};
    return keys;
}

ConfigSourceModelConBase *ConfigSourceModelConBase::firstOnStack(kit::ViewController *from)
{
    // The stack is walked from the bottom up, so the lowest source editor wins. Without a
    // navigation controller only the given controller itself can match, and null yields null.
    kit::NavigationController *nav = from ? from->navigationController() : nullptr;
    if (!nav) return qobject_cast<ConfigSourceModelConBase *>(from);
    for (kit::ViewController *vc : nav->viewControllers())
        if (auto *editor = qobject_cast<ConfigSourceModelConBase *>(vc)) return editor;
    return nullptr;
}

void ConfigSourceModelConBase::applyHostAndHeaders(fnd::Dict config, const fnd::Value &host,
                                                   const fnd::Value &headers, bool usable)
{
    // config is taken by value yet changed for the caller, because fnd::Dict is a handle to shared
    // contents. A usable configuration with a host but no headers gets "host" written and
    // "httpHeaders" removed, so a value the source has dropped does not linger.
    const std::pair<const char *, fnd::Value> values[] = {{"host", host}, {"httpHeaders", headers}};
    for (const auto &[key, value] : values) {
        if (usable && !value.isNothing())
            config.set(QString::fromLatin1(key), value);
        else
            config.remove(QString::fromLatin1(key));
    }
}

void ConfigSourceModelConBase::viewDidLoad()
{
    LCKeyValueListBaseStyle1::viewDidLoad();
    // Returning before m_loaded is set leaves title, buttons, rows and script logging untouched
    // when either model is not a dictionary.
    if (!m_original.isDict() || !m_editing.isDict()) return;
    m_loaded = true;
    if (m_createNew)
        setTitle(inSynchronize() ? s(u"新建项目") : s(u"新建站点"));
    else
        setTitle(storedName()); // the name the list shows it under
    QPointer<ConfigSourceModelConBase> self(this);
    navigationItem()->setLeftBarButtonItem(ui::backBarButton([self] {
        if (self) self->onBackEvent();
    }));
    auto button = [self](const char16_t *title, void (ConfigSourceModelConBase::*run)()) {
        return kit::BarButtonItem::withTitle(s(title), kit::BarButtonItem::Plain,
                                             [self, run](kit::BarButtonItem *) {
                                                 if (self) (self.data()->*run)();
                                             });
    };
    setRightBarButtons(BarItems{button(u"保存", &ConfigSourceModelConBase::save),
                                button(u"日志", &ConfigSourceModelConBase::openScriptLog)});
    m_keys = new workshop::ScreenKeys(this);
    m_keys->add(QKeySequence(Qt::CTRL | Qt::Key_S), [self] {
        if (self) self->save();
    });

    fnd::Array sections;
    for (const fnd::Value &section : store().dicSourceModelEditableKeys().array())
        sections.append(section);
    fnd::Array deprecated;
    // The password row appears only when the source already has that field; help is listed in
    // either case.
    if (m_editing.dict().contains(QStringLiteral("password")))
        deprecated.append(QStringLiteral("password"));
    deprecated.append(QStringLiteral("help"));
    sections.append(fnd::Dict{{"title", s(u"已弃用")}, {"items", deprecated}});
    setArrBaseData(sections);
    setDicKeyValue(m_editing.dict());
    setDicKeyInfo(store().dicSourceModelKeyInfo().dict());
    LCJSTool::sharedInstance().setDebug(true);
}

// Runs again on return from a pushed editor: rows are redrawn from values changed there, and an
// edited sourceUrl or httpHeaders is copied into the request configurations.
void ConfigSourceModelConBase::viewWillAppear(bool animated)
{
    LCKeyValueListBaseStyle1::viewWillAppear(animated);
    tableView()->reloadData();
    resetHostAndHttpHeaders();
}

void ConfigSourceModelConBase::viewDidAppear(bool animated)
{
    LCKeyValueListBaseStyle1::viewDidAppear(animated);
    if (m_keys) m_keys->watch();
}

void ConfigSourceModelConBase::save()
{
    saveSourceModelByType(99);
}

void ConfigSourceModelConBase::openScriptLog()
{
    LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("LCJSLogListVC"), {},
                                                           this);
}

// Configurations sit at two depths: directly under an action key, or under a name inside a group.
// With bookWorld holding entries a and b, both are refreshed. Values that are not dictionaries are
// skipped.
void ConfigSourceModelConBase::resetHostAndHttpHeaders()
{
    if (!m_editing.isDict()) return;
    const fnd::Dict source = m_editing.dict();
    const fnd::Value host = source.value(QStringLiteral("sourceUrl"));
    const fnd::Value headers = source.value(QStringLiteral("httpHeaders"));
    for (const QString &key : actionKeys()) {
        const fnd::Value config = source.value(key);
        if (config.isDict())
            applyHostAndHeaders(config.dict(), host, headers, LPNetWork1::existConfig(config));
    }
    for (const QString &key : groupKeys()) {
        const fnd::Value group = source.value(key);
        if (!group.isDict()) continue;
        for (const auto &[name, config] : group.dict())
            if (config.isDict())
                applyHostAndHeaders(config.dict(), host, headers, LPNetWork1::existConfig(config));
    }
}

// The base class fills the cell; only the detail text of dictionary rows is replaced here. A group
// counts as configured once it holds an entry, usable or not, while a single configuration must
// pass existConfig. A dictionary without parserID keeps the base text.
kit::TableViewCell *
ConfigSourceModelConBase::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    kit::TableViewCell *cell =
        LCKeyValueListBaseStyle1::tableViewCellForRowAtIndexPath(table, path);
    const fnd::Value item = itemAt(path);
    if (!item.isText()) return cell;
    const QString key = item.text();
    if (keyValue_infoForKey(key)[QStringLiteral("kv_valueType")] !=
        fnd::Value(QStringLiteral("NSDictionary")))
        return cell;
    const fnd::Value value = keyValue_valueForKey(key);
    if (groupKeys().contains(key)) {
        const bool any = value.isDict() && !value.dict().isEmpty();
        cell->detailTextLabel()->setText(any ? s(u"已配置") : s(u"未配置"));
    } else if (!value[QStringLiteral("parserID")].isNothing()) {
        cell->detailTextLabel()->setText(LPNetWork1::existConfig(value) ? s(u"已配置")
                                                                        : s(u"未配置"));
    }
    return cell;
}

// A group key opens the list of named configurations, a dictionary with an actionID opens a
// request editor, and other rows go to the base class.
void ConfigSourceModelConBase::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    const fnd::Value item = itemAt(path);
    const QString key = item.toString();
    fnd::Dict source = m_editing.dict();
    const bool dictRow =
        item.isText() && keyValue_infoForKey(key)[QStringLiteral("kv_valueType")] ==
                             fnd::Value(QStringLiteral("NSDictionary"));
    kit::TableViewCell *cell = table->cellForRowAtIndexPath(path);
    const QString title = cell ? cell->textLabel()->text() : key;
    if (dictRow && groupKeys().contains(key)) {
        table->deselectRowAtIndexPath(path, true);
        // The group is created inside the source before it is handed over, because the list
        // changes the dictionary it receives; entries added to a detached one would not reach
        // m_editing.
        if (!source.value(key).isDict()) source.set(key, fnd::Dict());
        auto *list = ConfigGroupModelCon::create();
        list->setParserID(
            source.value(QStringLiteral("searchBook"))[QStringLiteral("parserID")].toString());
        list->setActionID(key);
        list->setDicModels(source.value(key).dict());
        list->setHost(source.value(QStringLiteral("sourceUrl")));
        list->setHttpHeaders(source.value(QStringLiteral("httpHeaders")));
        list->setTitle(title);
        navigationController()->pushViewController(list, true);
        return;
    }
    const fnd::Value config = source.value(key);
    if (dictRow && config.isDict() && !config[QStringLiteral("actionID")].isNothing()) {
        table->deselectRowAtIndexPath(path, true);
        // usable is true even for a blank configuration, so it has host and headers while being
        // edited and tested. The reset on return removes them if existConfig still refuses it.
        applyHostAndHeaders(config.dict(), source.value(QStringLiteral("sourceUrl")),
                            source.value(QStringLiteral("httpHeaders")), true);
        navigationController()->pushViewController(
            LPNetModelCon::editorFor(config.dict(), title,
                                     config[QStringLiteral("parserID")] ==
                                         fnd::Value(QStringLiteral("DOM"))),
            true);
        return;
    }
    LCKeyValueListBaseStyle1::tableViewDidSelectRowAtIndexPath(table, path);
}

void ConfigSourceModelConBase::keyValue_prepareEditor(LCKeyValueEditConBase *editor,
                                                      const QString &key)
{
    editor->setCodeText(!isProse(key));
}

void ConfigSourceModelConBase::onBackEvent()
{
    if (m_editing == m_original) {
        close();
        return;
    }
    // A new source is on no book yet: its question says it is unsaved and offers no removal
    // from the shelf.
    QString message;
    // A title's position becomes the save type: 0 keeps editing, 1 saves and closes, 2 also clears
    // the source from the shelf's books. Inserting or reordering titles would shift these numbers.
    QStringList titles{s(u"继续编辑"), s(u"保存修改")};
    std::vector<int> styles{kit::AlertAction::Default, kit::AlertAction::Default};
    if (m_createNew) {
        message = s(u"新建的站点还没有保存");
    } else {
        if (!inSynchronize())
            message =
                s(u"如果修改了详情页地址（detailUrl），建议将此站点从书架书本中删除，重新添加");
        titles.append(s(u"保存并删除书架书本此站点"));
        styles.push_back(kit::AlertAction::Destructive);
    }
    QPointer<ConfigSourceModelConBase> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 1, {}, s(u"修改提示"), message, s(u"不保存"), titles, styles,
        [self](kit::AlertAction *) {
            if (self) self->close();
        },
        [self](kit::AlertAction *action) {
            auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (self && numbered) self->saveSourceModelByType(int(numbered->nParam1()));
        });
}

void ConfigSourceModelConBase::saveSourceModelByType(int type)
{
    if (type == 0 || !m_editing.isDict()) return;
    BookSourceModelManager &models = store();
    // The old key is read first, since the shelf and rename steps need the name the store still
    // uses, and m_storeKey and m_original may be replaced at the end.
    const QString oldName = storedName();
    workshop::SourceSaveInput check{
        m_editing, oldName, m_createNew, models.dicModelList(),
        models.dicSourceModelKeyInfo()[QStringLiteral("weight")][QStringLiteral("kv_valueMax")]};
    // A null string lets the save go on. The test is isNull, not isEmpty, so an empty but non-null
    // refusal would still stop it. The time stamp and version are not written yet, so a refused
    // save does not mark the source as modified.
    if (const QString refusal = workshop::sourceSaveRefusal(check); !refusal.isNull()) {
        showNotice(this, refusal);
        return;
    }
    // working is a handle to m_editing's own dictionary, so the time stamp and version also land
    // in the screen's copy. The later deepCopy into m_original makes both equal, and leaving right
    // after a save asks nothing.
    fnd::Dict working = m_editing.dict();
    const QString name = working.value(QStringLiteral("sourceName")).toString();
    working.set(QStringLiteral("lastModifyTime"),
                LCCommonTool::sharedInstance().getLastestTimeStampStr());
    // The parser of the original model, not the edited one, picks the template whose
    // miniAppVersion is copied. A template without that value leaves the source's present version
    // in place.
    const bool dom = m_original[QStringLiteral("searchBook")][QStringLiteral("parserID")] ==
                     fnd::Value(QStringLiteral("DOM"));
    const fnd::Value version =
        (dom ? models.dicBaseModelTemplateDom()
             : models.dicBaseModelTemplateJS())[QStringLiteral("miniAppVersion")];
    if (!version.isNil()) working.set(QStringLiteral("miniAppVersion"), version);
    if (!m_createNew) {
        // For a source renamed from A to B, the shelf is cleared of A, key A is given a nil value
        // in the store, and B is written below. Without the second step both keys would remain.
        if (type == 2) {
            BookShelfManager &shelf = *workshop::WorkshopServices::current().shelf;
            shelf.removeSourceBySourceName(oldName);
            shelf.bookShelf().saveWithInterval(0);
        }
        if (oldName != name) models.setModel(oldName, fnd::Value());
    }
    // The stored record shares nothing with the screen's copy.
    models.setModel(name, fnd::json::parse(fnd::json::write(working)));
    models.save();
    if (type == 99) {
        // Staying open makes the saved state the new baseline. Once a new source is saved as B,
        // storedName() gives B, so a later rename to C replaces B instead of adding a second
        // entry.
        m_createNew = false;
        m_storeKey = name;
        m_original = working.deepCopy();
        LCInterfaceTool::sharedInstance().showHudTextDelayView(s(u"已保存"), 2, view());
        return;
    }
    close();
}

QString ConfigSourceModelConBase::storedName() const
{
    if (m_createNew) return {};
    if (!m_storeKey.isEmpty()) return m_storeKey;
    return m_original[QStringLiteral("sourceName")].toString();
}

QString ConfigSourceModelConBase::runSourceName() const
{
    const QString stored = storedName();
    return stored.isEmpty() ? m_editing[QStringLiteral("sourceName")].toString() : stored;
}

void ConfigSourceModelConBase::close()
{
    kit::NavigationController *nav = navigationController();
    if (!nav) return;
    const auto stack = nav->viewControllers();
    // Popping to the controller just below this one also takes down screens above it: with list,
    // editor and request stacked, list is shown. At the bottom of the stack, or off it, there is
    // no such neighbour, and stepping back from the first iterator would be invalid, so a plain
    // pop is made.
    const auto it = std::find(stack.begin(), stack.end(), this);
    if (it == stack.begin() || it == stack.end())
        nav->popViewController(true);
    else
        nav->popToViewController(*(it - 1), true);
}
