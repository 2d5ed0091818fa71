/*
 * Builds a settings list out of configured sections and binds its rows to the settings store.
 * viewDidLoad gathers the sections unless the owner has already supplied some, and can add a
 * version footer. The three overrides at the end send each lookup and change to the store, so the
 * base class's own dictionaries play no part in the rows.
 */
#include "ui/keyvalue/LCSettingVCBase.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/bases/UiServices.h"

namespace {

const QString kDefaultFile = QStringLiteral("dir_res/plist_setting.plist");

void appendSections(fnd::Array &to, const fnd::Value &sections)
{
    for (const fnd::Value &section : sections.array())
        to.append(section);
}

} // namespace

void LCSettingVCBase::viewDidLoad()
{
    LCKeyValueListBaseStyle1::viewDidLoad();
    if (title().isEmpty()) setTitle(QStringLiteral("设置"));
    // Set on each load, so plain text settings open the one-line alert even if the owner had
    // turned it off before.
    setUseAlertWhenEditValue(true);
    ui::UiServices &services = ui::UiServices::current();
    if (arrBaseData().array().isEmpty()) {
        // The default must be filled in before the lookups below, since all three names are built
        // from m_fileName.
        if (m_fileName.isEmpty()) m_fileName = kDefaultFile;
        LCLocalConfigBase &config = *services.config;
        const fnd::Value pre = config.getConfig(m_fileName + QStringLiteral("_pre"), {});
        const fnd::Value suf = config.getConfig(m_fileName + QStringLiteral("_suf"), {});
        const fnd::Value deviceKey(services.device->deviceName());
        const fnd::Value main = config.getConfig(m_fileName, fnd::Array{deviceKey}, m_fileName,
                                                 QStringLiteral("NSArray"), false, false);
        // The order of appending is the order on screen: one section before, three main and one
        // after give sections 0, 1 to 3, and 4.
        fnd::Array sections;
        appendSections(sections, pre);
        appendSections(sections, main);
        appendSections(sections, suf);
        setArrBaseData(sections);
    }
    if (m_showVersion) {
        auto *footer = new kit::Label;
        footer->setFrame(QRectF(0, 0, view()->bounds().width(), 50));
        footer->setAlignment(Qt::AlignCenter);
        footer->setTextColor(Qt::black);
        QFont font = kit::systemFont(15);
        font.setWeight(QFont::Thin);
        footer->setFont(font);
        footer->setText(QStringLiteral("v%1").arg(services.device->bundleVersion()));
        tableView()->setTableFooterView(footer);
    }
}

fnd::Value LCSettingVCBase::keyValue_infoForKey(const QString &key)
{
    return ui::UiServices::current().settings->dicKeyInfo().value(key);
}

fnd::Value LCSettingVCBase::keyValue_valueForKey(const QString &key)
{
    return ui::UiServices::current().settings->objectForKey(key);
}

// The store's answer is passed back as it is, and for edits other than a switch it decides whether
// the row is reloaded.
bool LCSettingVCBase::keyValue_setValue(const fnd::Value &value, const QString &key)
{
    return ui::UiServices::current().settings->setObject(value, key);
}
