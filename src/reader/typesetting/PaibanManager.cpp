/*
 * Keeps the typesetting record in force and the two preset lists it can be taken from. The first
 * read resolves the record from a stored id, a stored record or the first recommended preset, and
 * caches it. Changes enter by id or by single value and end in storeCurPaiban(), which writes the
 * defaults and refreshes the copy handed to other threads. Dictionaries and arrays act as shared
 * handles here: editing a returned one edits the cached one, and deepCopy() is what keeps presets,
 * stored data and published data apart.
 */
#include "reader/typesetting/PaibanManager.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/inbox.h"
#include "reader/typesetting/LCFontManager.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kInfoKey = QStringLiteral("tr_paibanInfo");
const QString kIdKey = QStringLiteral("tr_paibanId");
const QString kPaibanId = QStringLiteral("paibanId");

QString customPaibanPath()
{
    return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/customPaiban");
}

} // namespace

PaibanManager &PaibanManager::sharedInstance()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto *manager =
        new PaibanManager(LCLocalConfigBase::sharedInstance(),
                          LCDeviceInfoManager::sharedInstance(), LCSettingManager::sharedInstance(),
                          LCFontManager::sharedInstance(), fnd::UserDefaults::standard());
    return *manager;
}

PaibanManager::PaibanManager(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                             LCSettingManager &settings, LCFontManager &fonts,
                             fnd::UserDefaults &defaults, ReaderReports reports)
    : m_config(config), m_device(device), m_settings(settings), m_fonts(fonts),
      m_defaults(defaults), m_reports(std::move(reports))
{
    // The same string headIndentString(2) would build, put in the cache ahead of its first use.
    m_dicHeadIndent.insert(2, QStringLiteral("\n\u3000\u3000"));
}

fnd::Dict PaibanManager::saveRow()
{
    // The row carries no "paibanId"; that absence is how the lists tell it from a preset.
    return fnd::Dict{{"title", "保存当前排版"}, {"cf_selectorname", "savePaiban"}};
}

// ---- Key information and ranges

fnd::Dict PaibanManager::dicPaibanKeyInfo()
{
    // Workers reach this through paibanValue(). The mutex is not recursive, so a caller must not
    // hold m_mutex when it asks for key information or clamps a record.
    std::lock_guard lock(m_mutex);
    if (!m_keyInfo) {
        const fnd::Value info = LCCommonTool::sharedInstance().loadBundleFileClassNameCache(
            QStringLiteral("dir_res/plist_paibanKeyInfo.plist"), QStringLiteral("NSDictionary"),
            false);
        // A failed load is remembered as an empty dictionary: it is not tried again, and values
        // then pass without limits.
        m_keyInfo = info.isDict() ? info.dict() : fnd::Dict();
    }
    return *m_keyInfo;
}

double PaibanManager::paibanValue(const fnd::Dict &paibanInfo, const QString &key)
{
    double v = paibanInfo.value(key).toDouble();
    // NaN has to go before the limits are applied: its comparisons are false, so std::max and
    // std::min would both hand it through.
    if (!std::isfinite(v)) v = 0;
    const fnd::Value info = dicPaibanKeyInfo().value(key);
    if (info.isDict()) {
        const fnd::Dict d = info.dict();
        // With limits 0 and 10, 25 becomes 10 and -3 becomes 0. The maximum is applied last, so it
        // wins should the two ever cross.
        if (d.contains(QStringLiteral("kv_valueMin")))
            v = std::max(v, d.value(QStringLiteral("kv_valueMin")).toDouble());
        if (d.contains(QStringLiteral("kv_valueMax")))
            v = std::min(v, d.value(QStringLiteral("kv_valueMax")).toDouble());
    }
    return v;
}

void PaibanManager::clampPaiban(fnd::Dict paibanInfo)
{
    // The parameter is a handle to the caller's dictionary, so the changes show there. The loop
    // walks the key information instead of the record, which lets the record be changed on the
    // way.
    const fnd::Dict keyInfo = dicPaibanKeyInfo();
    for (const auto &[key, info] : keyInfo) {
        const fnd::Value v = paibanInfo.value(key);
        // A missing key stays missing; paibanValue() supplies its number when it is read.
        if (v.isNil()) continue;
        const double clamped = paibanValue(paibanInfo, key);
        // Integers stay integers when the limit is whole: 12 held to 8 is stored as integer 8,
        // while a limit of 7.5 falls through and is stored as a double.
        if (v.isInt() && clamped == std::floor(clamped)) {
            if (v.toInt() != qint64(clamped)) paibanInfo.set(key, qint64(clamped));
        } else if (!v.isNumber() || v.toDouble() != clamped) {
            paibanInfo.set(key, clamped);
        }
    }
}

// ---- The current record

fnd::Dict PaibanManager::resolveCurPaiban(bool readOnly)
{
    // Read-only (a worker before the main thread has read the record): the same order, on
    // the configuration's list alone, leaving the stored values as they are.
    const fnd::Value rmd = readOnly ? rmdListFromConfig() : arrPaibanRmd();
    fnd::Value taken;
    const fnd::Value storedId = m_defaults.value(kIdKey);
    if (storedId.isText()) {
        if (readOnly) {
            for (const fnd::Value &entry : rmd.array())
                if (entry.isDict() && entry.dict().value(kPaibanId) == storedId) taken = entry;
        } else {
            // The id is dropped once it has led to a preset. One that matches nothing stays stored
            // and is tried again at the next resolution.
            taken = paibanById(storedId);
            if (!taken.isNil()) m_defaults.remove(kIdKey);
        }
    }
    if (taken.isNil() && m_defaults.value(kInfoKey).isDict()) taken = m_defaults.value(kInfoKey);
    if (taken.isNil()) {
        for (const fnd::Value &entry : rmd.array()) {
            // Only an entry with an id can be the default, so rows that are no presets are passed
            // over.
            if (entry.isDict() && entry.dict().contains(kPaibanId)) {
                taken = entry;
                break;
            }
        }
    }
    // The copy keeps clamping and later edits out of the preset list. With no source at all the
    // record is empty, not nil.
    fnd::Dict record = taken.isDict() ? taken.dict().deepCopy() : fnd::Dict();
    clampPaiban(record);
    return record;
}

fnd::Dict PaibanManager::curPaiban()
{
    if (!m_curPaiban) {
        m_curPaiban = resolveCurPaiban(false);
        // Locked only now, because resolving the record takes the same mutex for the key
        // information.
        std::lock_guard lock(m_mutex);
        m_published = m_curPaiban->deepCopy();
    }
    return *m_curPaiban;
}

fnd::Dict PaibanManager::curPaibanCopy()
{
    if (fnd::dispatch::isMainThread()) return curPaiban().deepCopy();
    {
        std::lock_guard lock(m_mutex);
        if (m_published) return m_published->deepCopy();
    }
    // Nothing has been published yet, so the worker resolves a record of its own and leaves
    // m_curPaiban to the main thread.
    return resolveCurPaiban(true);
}

void PaibanManager::storeCurPaiban()
{
    // Fetched before the lock: after a reset this call resolves the record again and takes the
    // mutex itself.
    const fnd::Dict record = curPaiban();
    m_defaults.set(kInfoKey, record.deepCopy());
    std::lock_guard lock(m_mutex);
    m_published = record.deepCopy();
}

void PaibanManager::setCurPaibanId(const fnd::Value &paibanId)
{
    // An edited record has lost its id, so choosing its former preset again gets past this test
    // and restores the preset's values.
    if (m_curPaiban && m_curPaiban->value(kPaibanId) == paibanId) return;
    const fnd::Value found = paibanById(paibanId);
    if (found.isDict()) {
        m_curPaiban = found.dict().deepCopy();
        clampPaiban(*m_curPaiban);
    } else {
        // An unknown id drops the cached record, and storeCurPaiban() then resolves one in the
        // usual order.
        m_curPaiban.reset();
    }
    storeCurPaiban();
}

void PaibanManager::setCurPaibanValue(const fnd::Value &value, const QString &key)
{
    // A handle to m_curPaiban's own data, so the edits below need no assignment back.
    fnd::Dict record = curPaiban();
    record.set(key, value);
    // An edited record no longer stands for its preset, so it gives up the id until its values
    // match one again.
    record.remove(kPaibanId);
    clampPaiban(record);
    // Values brought back to a preset's own make it the current preset again, as if chosen.
    if (const fnd::Value preset = presetWithValuesOf(record); preset.isDict())
        for (const auto &[k, v] : preset.dict())
            record.set(k, v);
    storeCurPaiban();
}

fnd::Value PaibanManager::presetWithValuesOf(const fnd::Dict &record)
{
    // Only keys with key information are compared, so a title makes no difference. Both sides go
    // through paibanValue(), so a missing value equals a stored one that clamps to the same
    // number.
    const fnd::Dict keyInfo = dicPaibanKeyInfo();
    auto sameValues = [&](const fnd::Dict &preset) {
        for (const auto &[key, info] : keyInfo)
            // A stepped value comes back with a rounding error of its steps.
            if (std::abs(paibanValue(preset, key) - paibanValue(record, key)) > 1e-6) return false;
        return true;
    };
    for (const fnd::Array &list : {arrPaibanRmd().array(), arrPaibanCus()})
        for (const fnd::Value &entry : list)
            if (entry.isDict() && entry.dict().contains(kPaibanId) && sameValues(entry.dict()))
                return entry;
    return {};
}

// ---- Preset lists

fnd::Value PaibanManager::rmdListFromConfig() const
{
    const QString key = QStringLiteral("rmd_paibanListV2");
    fnd::Value list;
    // A pad is asked for first, then a notch screen; the plain key serves other devices and those
    // whose own list is missing.
    if (m_device.isPad())
        list = m_config.getConfig(key + QStringLiteral("_Pad"), fnd::Value());
    else if (m_device.isNotchScreen())
        list = m_config.getConfig(key + QStringLiteral("_Notch"), fnd::Value());
    if (list.isNil()) list = m_config.getConfig(key, fnd::Value());
    return list;
}

fnd::Value PaibanManager::arrPaibanRmd()
{
    // A nil list is not kept, so the configuration is asked again on the next call.
    if (m_arrPaibanRmd.isNil()) m_arrPaibanRmd = rmdListFromConfig();
    return m_arrPaibanRmd;
}

fnd::Array PaibanManager::arrPaibanCus()
{
    if (m_arrPaibanCus) return *m_arrPaibanCus;
    const std::optional<fnd::Value> stored = fnd::plist::readGuarded(
        customPaibanPath(), fnd::plist::Shape::Array, m_guard, [this] { retryReadCus(); });
    // After a failed read the list in memory holds just the save row. Presets can still be added
    // to it, and retryReadCus() merges them with the file later.
    m_arrPaibanCus = normalizedCus(stored ? stored->array() : fnd::Array());
    return *m_arrPaibanCus;
}

fnd::Array PaibanManager::normalizedCus(fnd::Array list)
{
    const fnd::Dict row = saveRow();
    // [A, B] becomes [A, B, row]. A last entry without an id is taken for an outdated row and
    // replaced, so [A, old row] becomes [A, row].
    if (!(list.last() == fnd::Value(row))) {
        const fnd::Value last = list.last();
        if (!last.isNil() && !(last.isDict() && last.dict().contains(kPaibanId)))
            list.removeAt(list.size() - 1);
        list.append(row);
    }
    for (const fnd::Value &entry : list)
        if (entry.isDict() && entry.dict().contains(kPaibanId)) clampPaiban(entry.dict());
    return list;
}

bool PaibanManager::retryReadCus()
{
    const std::optional<fnd::Value> stored = fnd::plist::readGuarded(
        customPaibanPath(), fnd::plist::Shape::Array, m_guard, [this] { retryReadCus(); });
    if (!stored) return false;
    fnd::Array list = normalizedCus(stored->array());
    // Entries saved since the failed read go in before the save row.
    for (const fnd::Value &entry : arrPaibanCus()) {
        // The save row has no id and counts as known, so it is not inserted twice. File [A, row]
        // and memory [B, row] give [A, B, row].
        const fnd::Value id = entry[kPaibanId];
        bool known = id.isNil();
        for (const fnd::Value &have : list)
            known = known || have[kPaibanId] == id;
        if (!known) list.insert(list.size() - 1, entry);
    }
    // Assigned before saving, since saveCusPaiban() writes whatever arrPaibanCus() returns.
    m_arrPaibanCus = list;
    saveCusPaiban();
    return true;
}

fnd::Value PaibanManager::paibanById(const fnd::Value &paibanId)
{
    if (paibanId.isNothing()) return {};
    // Recommended presets come first and win if a custom one has the same id.
    for (const fnd::Value &list : {arrPaibanRmd(), fnd::Value(arrPaibanCus())}) {
        for (const fnd::Value &entry : list.array())
            if (entry.isDict() && entry.dict().value(kPaibanId) == paibanId) return entry;
    }
    return {};
}

void PaibanManager::addCusPaiban(fnd::Dict paiban)
{
    // The id is the moment of adding; two adds within one clock tick step the later one on.
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    // Six decimals are printed, so a step of 1e-6 moves the last digit: if "1000.250000" is taken,
    // "1000.250001" is tried next.
    QString id = QString::asprintf("%f", now);
    for (int step = 1; !paibanById(id).isNil(); ++step)
        id = QString::asprintf("%f", now + step * 1e-6);
    paiban.set(kPaibanId, id);
    fnd::Array list = arrPaibanCus();
    // Inserting at the last position pushes the save row back by one and keeps it at the end.
    list.insert(list.size() - 1, paiban);
    saveCusPaiban();
}

void PaibanManager::saveCusPaiban()
{
    if (!fnd::stored::Guard::mayWrite(customPaibanPath())) return;
    // Property lists have no null type, so nulls are taken out before writing.
    fnd::plist::writeFile(customPaibanPath(), fnd::stripNulls(arrPaibanCus()));
}

void PaibanManager::removeCusPaibanByIndex(qsizetype index)
{
    fnd::Array list = arrPaibanCus();
    // The save row stays last whatever index a caller passes.
    if (index < 0 || index >= list.size() - 1) return;
    list.removeAt(index);
    saveCusPaiban();
}

void PaibanManager::importCusPaiban(const QString &path)
{
    const QFileInfo file(path);
    // The size is checked before anything is read; an oversized or missing file ends as nil, just
    // like one that cannot be parsed.
    const fnd::Value read =
        file.isFile() && file.size() <= kMaxImportBytes ? fnd::plist::readFile(path) : fnd::Value();
    if (!read.isDict()) {
        m_reports.hud(QStringLiteral("导入失败"), QStringLiteral("错误的排版文件"));
    } else {
        fnd::Dict paiban = read.dict();
        clampPaiban(paiban);
        const QString title = paiban.value(QStringLiteral("title")).toString();
        // Only the same id with the same title counts as already present. With another title the
        // preset is added, and addCusPaiban() gives it a new id.
        const fnd::Value found = paibanById(paiban.value(kPaibanId));
        if (found.isDict() &&
            found.dict().value(QStringLiteral("title")) == paiban.value(QStringLiteral("title"))) {
            m_reports.hud(QStringLiteral("导入失败"), QStringLiteral("已存在排版'%1'").arg(title));
        } else {
            addCusPaiban(paiban);
            m_reports.hud(QStringLiteral("导入排版'%1'").arg(title), QStringLiteral("请刷新列表"));
        }
    }
    fnd::inbox::remove(path);
}
