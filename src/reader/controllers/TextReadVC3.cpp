/*
 * Turns tool-bar taps and reader notifications into changes of font, theme, bookmark, filter and
 * screens for the text reader. A button's tag picks the action; font and theme choices are applied
 * first and then announced through the shared notification centre, where the handlers registered
 * in viewDidLoad typeset or recolour the reader. A change posted from elsewhere therefore takes
 * the same path as a tap. The book's content filter is handed to the engine on loading and
 * withdrawn in the destructor, where speech and downloads also end.
 */
#include "reader/controllers/TextReadVC3.h"

#include "ui/routing/LCControllerManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/controls/controls.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextChromeHooks.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "reader/typesetting/ThemeManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "ui/bases/UiServices.h"

namespace {

// While this setting is on, viewDidLoad takes night mode from the desktop, and switching it by
// hand brings up a hint.
const QString kAutoDark = QStringLiteral("tr_autoDarkModel");
const QString kFontSize = QStringLiteral("tr_fontSize");
const QString kSearchContent = QStringLiteral("dNotifyName_ReadView_SearchContent");
const QString kFilterContent = QStringLiteral("dNotifyName_ReadView_FilterContent");

LCSettingManager &settingsStore()
{
    return *ui::UiServices::current().settings;
}

// Posts without an object, which is enough for the theme and content handlers, as they ignore the
// notification they get.
void post(const QString &name)
{
    fnd::NotificationCenter::defaultCenter().post(name);
}

} // namespace

TextReadVC3::TextReadVC3() = default;

TextReadVC3::~TextReadVC3()
{
    // Nothing of this reader outlives it: not read-aloud, not a download, not its filter.
    if (m_speaker) m_speaker->stopSpeak();
    m_speaker.reset();
    if (m_cacher) {
        // The delegate goes before the stop, so that stopping cannot call back into a reader that
        // is half destroyed.
        m_cacher->setDelegate(nullptr);
        m_cacher->stop(false);
    }
    // An empty value takes back what installContentFilter set under the same key; without a key
    // that method sets nothing.
    if (!bookKey().isEmpty())
        ReaderServices::current().engine->updateContentFilter(bookKey(), fnd::Value());
}

void TextReadVC3::viewDidLoad()
{
    // Night mode is settled before the base class loads and before the background below is read
    // from the current theme, so neither starts from the wrong colours.
    if (settingsStore().boolForKey(kAutoDark))
        ThemeManager::sharedInstance().setDarkModel(isDark());
    TextReadVC2::viewDidLoad();
    view()->setBackgroundColor(LCCommonTool::sharedInstance().colorWithRgbString(
        ThemeManager::sharedInstance().curTheme().value(QStringLiteral("bg")).toString(), false));
    fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(TextRPageContainerPage::kResetTheme, this,
                       [this](const fnd::Notification &) { onResetThemeNotify(); });
    center.addObserver(TextRPageContainerPage::kResetContent, this,
                       [this](const fnd::Notification &) { onResetContentNotify(); });
    // The notification's object is the text to start with; the filter observer below works the
    // same way.
    center.addObserver(kSearchContent, this,
                       [this](const fnd::Notification &n) { onSearchContentNotify(n.object); });
    center.addObserver(kFilterContent, this,
                       [this](const fnd::Notification &n) { onFilterContentNotify(n.object); });
    installContentFilter();
}

void TextReadVC3::viewDidAppear(bool animated)
{
    TextReadVC2::viewDidAppear(animated);
    // Focus is taken on each appearance and not once on loading, since another screen may have
    // held it in between.
    view()->setFocus();
}

void TextReadVC3::installContentFilter()
{
    if (bookKey().isEmpty()) return;
    const fnd::Value filters = ReaderServices::current().records->getRecordsByFileName(
        QStringLiteral("bookFilter.plist"), bookDirPath(), 0);
    ReaderServices::current().engine->updateContentFilter(bookKey(), filters);
}

// ---- Tool-bar events

void TextReadVC3::onToolBarEvent(kit::Control *button)
{
    const int tag = button->tag();
    // Theme ids double as button tags, so the whole range is caught before the switch: tag 105
    // goes to the theme handler, tag 19 goes on to the switch.
    if ((tag >= 100 && tag <= 299) || tag == 1301) {
        onToolBarThemeEventByTag(tag);
        return;
    }
    switch (tag) {
    case 303:
        beginSpeak();
        break;
    case 304:
        // Reads m_speaker directly, because speaker() would make one just to be asked. Without a
        // speaker or a record the tap does nothing and the bars stay up.
        if (const fnd::Value record = m_speaker ? m_speaker->getSpeakingRecord() : fnd::Value();
            !record.isNothing()) {
            hideToolBar();
            if (ReadPageContainerProtocol *container = pageContainer())
                container->gotoRecord(record);
        }
        break;
    case 305:
        stopSpeak();
        break;
    case kCacheTag:
        onToolBarCache1(button);
        break;
    case 3:
        showToolBarSetting();
        break;
    case 6:
        readAloud();
        break;
    case 7: {
        // The icon's colour alone is easy to miss on a desktop: say what happened.
        const bool marked = changeBookMark();
        button->setSelected(marked);
        if (getReadRecord().isDict())
            LCInterfaceTool::sharedInstance().showHudText(
                marked ? QStringLiteral("已添加书签") : QStringLiteral("已删除书签"), view());
        break;
    }
    case 16:
    case 17:
    case 18:
        onToolBarFontSizeEvent(button);
        break;
    case 19:
        showToolBarPagingT();
        break;
    case 20:
        showToolBarPaiban();
        break;
    case 21:
        showToolBarFont();
        break;
    case 22:
        LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("TextReadSettingVC"),
                                                               fnd::Dict(), this);
        break;
    default:
        TextReadVC2::onToolBarEvent(button);
        break;
    }
}

// Tag 16 is one step smaller, 17 the setting's default, and any other tag, such as 18, one step
// larger: from 20, tag 16 gives 19 and tag 18 gives 21. Nothing happens while
// dicGoAfterLoadCatalog holds something.
void TextReadVC3::onToolBarFontSizeEvent(kit::Control *button)
{
    if (!dicGoAfterLoadCatalog().isNil()) return;
    LCSettingManager &settings = settingsStore();
    const qint64 current = settings.integerForKey(kFontSize);
    qint64 size = current + 1;
    if (button->tag() == 17)
        size = settings.dicKeyInfo().value(kFontSize)[QStringLiteral("kv_defaultValue")].toInt();
    else if (button->tag() == 16)
        size = current - 1;
    // The store refuses sizes outside the setting's range and an unchanged size.
    if (!settings.setObject(fnd::Value(size), kFontSize)) return;
    // Posted once the size is stored, because onResetContentNotify typesets again in answer to it.
    post(TextRPageContainerPage::kResetContent);
    // The default button, tag 17, also displays the size in use; it is updated only when the panel
    // exists.
    if (kit::View *panel = toolBarSetting())
        if (auto *label = dynamic_cast<kit::Button *>(panel->viewWithTag(17)))
            label->setTitle(QString::number(size));
}

void TextReadVC3::onToolBarThemeEventByTag(qint64 tag)
{
    ThemeManager &themes = ThemeManager::sharedInstance();
    // Tag 299 just opens the theme list, so it returns without a notification. Tag 298 keeps the
    // theme but still posts, and the remaining tags are taken as theme ids.
    if (tag == 299) {
        showToolBarTheme();
        return;
    }
    if (tag == 1301) {
        themes.setDarkModel(!themes.darkModel());
        // With the automatic mode on, a choice made by hand does not last: the next reader to load
        // sets night mode from the desktop again. The hint names the setting to turn off.
        if (settingsStore().boolForKey(kAutoDark))
            LCInterfaceTool::sharedInstance().showHudText(
                QString(), QStringLiteral("可在设置中关闭“自动深色模式”"), 3, view(), 0, 0);
    } else if (tag != 298) {
        themes.setCurThemeId(tag);
    }
    post(TextRPageContainerPage::kResetTheme);
}

// ---- Notifications

void TextReadVC3::onResetThemeNotify()
{
    ThemeManager &themes = ThemeManager::sharedInstance();
    const fnd::Dict theme = themes.curTheme();
    ReaderServices &services = ReaderServices::current();
    if (ReaderBarFactory *bars = services.bars) {
        const fnd::Value current = theme.value(QStringLiteral("themeId"));
        // Each recommended theme's button carries the theme id as its tag, so the id both finds
        // the button and decides its state. If the current theme has no id, all of them are
        // deselected.
        for (const fnd::Value &entry : themes.arrThemeRmd()) {
            const fnd::Value id = entry[QStringLiteral("themeId")];
            bars->resetButtonSelected(!current.isNothing() && id.toInt() == current.toInt(),
                                      toolBarSetting(), int(id.toInt()));
        }
        bars->resetButtonSelected(themes.darkModel(), toolBarRight(), 1301);
    }
    // The list pointer is null until the list has been made and again once it is destroyed, so
    // there may be nothing to reload.
    if (services.textChrome && toolBarTheme())
        services.textChrome->reloadList(TextChromeHooks::List::Theme, toolBarTheme());
    view()->setBackgroundColor(LCCommonTool::sharedInstance().colorWithRgbString(
        theme.value(QStringLiteral("bg")).toString(), false));
}

void TextReadVC3::onResetContentNotify()
{
    typesetAgain();
}

void TextReadVC3::onSearchContentNotify(const fnd::Value &text)
{
    // The notification centre is shared, so a reader that is covered by another screen can get
    // this too; only a visible one may open the search.
    if (!viewVisible()) return;
    fnd::Dict params{{QStringLiteral("dicFatBook"), dicFatBook()},
                     {QStringLiteral("arrCatalog"), arrCatalog()}};
    if (!text.isNothing()) params.set(QStringLiteral("searchText"), text);
    LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("TextReadSearchVC"),
                                                           params, this);
}

void TextReadVC3::onSearchContentEvent()
{
    // An empty value leaves "searchText" out of the parameters, so the search opens with nothing
    // typed.
    onSearchContentNotify(fnd::Value());
}

void TextReadVC3::onFilterContentEvent()
{
    onFilterContentNotify(fnd::Value());
}

void TextReadVC3::onFilterContentNotify(const fnd::Value &text)
{
    if (!viewVisible()) return;
    fnd::Dict params{{QStringLiteral("bookKey"), bookKey()}};
    if (!text.isNothing()) params.set(QStringLiteral("keyWord"), text);
    LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("TextReadFilterVC"),
                                                           params, this);
}

// ---- Source, tutorial, night mode

void TextReadVC3::onSourceChanged()
{
    // A download under way belongs to the old source, and so do the pages held by the container;
    // both are dropped. The downloader is not created just to be stopped.
    if (m_cacher) m_cacher->stop(false);
    if (ReadPageContainerProtocol *container = pageContainer()) container->clearPageData();
}

// The base class decides whether the tutorial is due. True is returned even when no hooks are
// installed or they make no view.
bool TextReadVC3::showTutorialView(bool mark)
{
    if (!TextReadVC2::showTutorialView(mark)) return false;
    if (TextChromeHooks *chrome = ReaderServices::current().textChrome)
        if (kit::View *tutorial = chrome->createTutorialView(&arrZoomType(), &arrZoomRect()))
            view()->addSubview(tutorial);
    return true;
}

void TextReadVC3::traitCollectionDidChange()
{
    TextReadVC2::traitCollectionDidChange();
    if (TextChromeHooks *chrome = ReaderServices::current().textChrome) chrome->checkAutoDark(this);
}
