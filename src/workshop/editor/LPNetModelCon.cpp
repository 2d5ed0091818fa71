/*
 * Edits one request configuration in place, with the DOM rule handling built on a shared part.
 * editorFor picks the editor class and hands it the configuration's dictionary, so edits go
 * straight into the source being edited. Leaving the DOM editor refreshes the configuration's
 * usable mark, while saving is passed to the source editor found on the navigation stack, which
 * writes the whole source. Both the mark and the copying of search rules work from one key set
 * supplied by DomModelParser.
 */
#include "workshop/editor/LPNetModelCon.h"

#include "core/config/LCLocalConfigBase.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/parser/DomModelParser.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "ui/bases/BackBarButton.h"
#include "ui/bases/UiServices.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"
#include "workshop/WorkshopServices.h"
#include "workshop/editor/ConfigSourceModelConBase.h"
#include "workshop/editor/LPNetModelConJS.h"
#include "workshop/editor/RequestTestHook.h"

#include <QPointer>

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Built on first use and kept for the life of the program, so the parser's key set is fetched
// once.
const fnd::Dict &usabilityKeys()
{
    static const fnd::Dict keys = DomModelParser().dicCheckConfigValidKey();
    return keys;
}

} // namespace

LPNetModelCon *LPNetModelCon::editorFor(const fnd::Dict &config, const QString &title, bool dom)
{
    LPNetModelCon *editor = dom ? static_cast<LPNetModelCon *>(ConfigLPNetModelConDom::create())
                                : static_cast<LPNetModelCon *>(ConfigLPNetModelConJS::create());
    // The configuration must be in place before the view loads, since viewDidLoad hands it to the
    // list and the DOM editor picks its rows by the actionID in it.
    editor->setDicModel(config);
    editor->setTitle(title);
    return editor;
}

void LPNetModelCon::viewDidLoad()
{
    LCKeyValueListBaseStyle1::viewDidLoad();
    setDicKeyValue(m_model);
    QPointer<LPNetModelCon> self(this);
    navigationItem()->setLeftBarButtonItem(ui::backBarButton([self] {
        if (self) self->onBackEvent();
    }));
}

void LPNetModelCon::keyValue_prepareEditor(LCKeyValueEditConBase *editor, const QString &)
{
    editor->setCodeText(true);
}

// The settings key starts with the run-time class name, for example
// ConfigLPNetModelConDom_sectionHeaderTitle, and the actionID is passed along with it. Texts are
// looked up by section number written as text, so section 0 reads "0". Anything there that is not
// text falls back to the section's own title or titlesub.
QString LPNetModelCon::sectionText(int section, bool header)
{
    const QString key =
        QString::fromLatin1(metaObject()->className()) +
        (header ? QStringLiteral("_sectionHeaderTitle") : QStringLiteral("_sectionFooterTitle"));
    const fnd::Value titles = ui::UiServices::current().config->getConfigDefaultCusKeys(
        key, fnd::Value(), fnd::Array{m_model.value(QStringLiteral("actionID"))});
    const fnd::Value title = titles[QString::number(section)];
    if (title.isText()) return title.text();
    // Without configured texts the sections keep their own titles.
    return arrBaseData()
        .at(section)[header ? QStringLiteral("title") : QStringLiteral("titlesub")]
        .toString();
}

QString LPNetModelCon::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    return sectionText(section, true);
}

QString LPNetModelCon::tableViewTitleForFooterInSection(kit::TableView *, int section)
{
    return sectionText(section, false);
}

void LPNetModelCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                     const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    keyValue_didSelectRowAtIndexPath(path, itemAt(path));
}

void LPNetModelCon::openLPNetTestCon()
{
    workshop::openRequestTest(this, m_model);
}

void LPNetModelCon::close()
{
    if (kit::NavigationController *nav = navigationController()) nav->popViewController(true);
}

// ---- DOM

void ConfigLPNetModelConDom::markUsable(fnd::Dict config)
{
    // One filled key from usabilityKeys() is enough. A configuration whose listed keys are all
    // missing or hold empty text loses validConfig, so clearing the last rule withdraws the mark.
    // config is a handle, so the editor's own model changes.
    bool usable = false;
    for (const auto &[key, value] : config) {
        if (usabilityKeys().contains(key) && !value.isNothing() && !value.toString().isEmpty()) {
            usable = true;
            break;
        }
    }
    if (usable)
        config.set(QStringLiteral("validConfig"), QStringLiteral(""));
    else
        config.remove(QStringLiteral("validConfig"));
}

void ConfigLPNetModelConDom::viewDidLoad()
{
    LPNetModelCon::viewDidLoad();
    BookSourceModelManager &store = *workshop::WorkshopServices::current().store;
    const QString actionID = dicModel().value(QStringLiteral("actionID")).toString();
    setDicKeyInfo(store.dicDomModelKeyInfo().dict());
    setArrBaseData(store.dicDomModelEditableKeys(actionID));
    QPointer<ConfigLPNetModelConDom> self(this);
    // Titled in Chinese whatever the desktop's language (a system item follows the locale).
    setRightBarButtons(kit::BarButtonItem::withTitle(QStringLiteral("保存"),
                                                     kit::BarButtonItem::Plain, [self](auto *) {
                                                         if (self) self->onSaveEvent();
                                                     }));
    m_forbidTitleHeadIndent = actionID == QLatin1String("bookDetail");
}

kit::TableViewCell *
ConfigLPNetModelConDom::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LPNetModelCon::tableViewCellForRowAtIndexPath(table, path);
    if (m_forbidTitleHeadIndent) cell->separatorInsetLeft = 0;
    return cell;
}

void ConfigLPNetModelConDom::onBackEvent()
{
    // The mark is updated before close(), because the source editor evaluates the configuration
    // again when it reappears.
    markUsable(dicModel());
    close();
}

void ConfigLPNetModelConDom::onSaveEvent()
{
    // Type 99 saves without closing, so this screen stays open; with no source editor on the stack
    // nothing happens.
    if (ConfigSourceModelConBase *editor = ConfigSourceModelConBase::firstOnStack(this))
        editor->saveSourceModelByType(99);
}

void ConfigLPNetModelConDom::copyRuleFromSearch()
{
    QPointer<ConfigSourceModelConBase> editor = ConfigSourceModelConBase::firstOnStack(this);
    QPointer<ConfigLPNetModelConDom> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, s(u"拷贝规则"),
        s(u"将使用搜索配置中的规则(请求信息/"
          u"响应规则)，一般用于分类与搜索配置的规则相似时减少工作量"),
        s(u"取消"), s(u"拷贝"), {}, [self, editor](kit::AlertAction *) {
            // Both pointers are checked when the alert is answered, as either screen may be gone
            // by then.
            if (!self) return;
            if (editor) {
                const fnd::Value search = editor->dicEditingModel()[QStringLiteral("searchBook")];
                fnd::Dict config = self->dicModel();
                // Only the keys in usabilityKeys() are touched; other fields keep their values. A
                // key the search lacks is removed here too, so no old rule survives among the
                // copied ones. deepCopy keeps later edits here out of searchBook.
                for (const auto &[key, ignored] : usabilityKeys()) {
                    const fnd::Value value = search[key];
                    if (value.isNil())
                        config.remove(key);
                    else
                        config.set(key, value.deepCopy());
                }
            }
            self->tableView()->reloadData();
        });
}
