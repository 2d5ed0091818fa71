/*
 * Collects which kinds of refresh the accepted settings call for and holds them as flags until the
 * screen goes away, so several edits cost the reader one round of notifications. The night-mode
 * check runs at the end of that step and is static, so another controller can use it without this
 * screen.
 */
#include "readerui/lists/TextReadSettingVC.h"
#include "readerui/ChromeServices.h"

#include "core/settings/LCSettingManager.h"
#include "platform/foundation/notification_center.h"
#include "reader/typesetting/ThemeManager.h"

namespace readerui {

void TextReadSettingVC::viewDidLoad()
{
    setFileName(QStringLiteral("dir_res/plist_settingBookRead.plist"));
    LCSettingVCBase::viewDidLoad();
    m_dicChangeWidgetKey = {QStringLiteral("tr_showTime"),     QStringLiteral("tr_showCpTitle"),
                            QStringLiteral("tr_showBatView"),  QStringLiteral("tr_showBatLabel"),
                            QStringLiteral("tr_showProgress"), QStringLiteral("tr_showFProgress")};
}

bool TextReadSettingVC::keyValue_setValue(const fnd::Value &value, const QString &key)
{
    // A refused value returns before any flag is set, so it causes no refresh.
    if (!LCSettingVCBase::keyValue_setValue(value, key)) return false;
    if (m_dicChangeWidgetKey.contains(key))
        m_resetWidgetPos = true;
    else if (key == QStringLiteral("tr_iPadDoubleCol"))
        m_resetContentPos = true;
    else if (key == QStringLiteral("fanjianZi"))
        m_resetContent = true;
    return true;
}

void TextReadSettingVC::viewWillDisappear(bool animated)
{
    LCSettingVCBase::viewWillDisappear(animated);
    fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();
    if (m_resetWidgetPos) center.post(QStringLiteral("dNotifyName_ReadView_ResetWidgetPos"));
    if (m_resetContentPos) {
        // New page positions need new content too: changing just "tr_iPadDoubleCol" posts
        // ResetContentPos, then ResetContent.
        m_resetContent = true;
        center.post(QStringLiteral("dNotifyName_ReadView_ResetContentPos"));
    }
    if (m_resetContent) center.post(QStringLiteral("dNotifyName_ReadView_ResetContent"));
    checkAutoDark(this);
}

void TextReadSettingVC::checkAutoDark(kit::ViewController *controller)
{
    if (!controller || !chromeSettings().boolForKey(QStringLiteral("tr_autoDarkModel"))) return;
    const bool dark = controller->isDark();
    ThemeManager &themes = ThemeManager::sharedInstance();
    // Posts nothing when the mode already matches; otherwise the mode is stored first, so
    // observers of the notification read the new one.
    if (dark == themes.darkModel()) return;
    themes.setDarkModel(dark);
    fnd::NotificationCenter::defaultCenter().post(
        QStringLiteral("dNotifyName_ReadView_ResetTheme"));
}

} // namespace readerui
