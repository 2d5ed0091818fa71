#include "storage/records/LCRecordGroupManagerV3.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const QString kTitle = QStringLiteral("title");
const QString kItems = QStringLiteral("items");

bool holdsAlready(const QString &path, const QByteArray &bytes)
{
    if (QFileInfo(path).size() != bytes.size()) return false;
    bool ok = false;
    const QByteArray held = fnd::files::readAll(path, &ok);
    return ok && held == bytes;
}

} // namespace

std::unique_ptr<LCRecordGroupManagerV3>
LCRecordGroupManagerV3::createWithFilePath(const QString &filePath,
                                           const QString &defaultGroupTitle)
{
    if (filePath.isEmpty()) return nullptr;
    return std::make_unique<LCRecordGroupManagerV3>(filePath, defaultGroupTitle);
}

LCRecordGroupManagerV3::LCRecordGroupManagerV3(const QString &filePath,
                                               const QString &defaultGroupTitle)
    : m_filePath(filePath)
{
    if (std::optional<fnd::Dict> groups = readGroups()) m_dicAllGroup = *groups;
    if (m_dicAllGroup.isEmpty())
        addGroupByGroupKey(m_defaultGroupKey, defaultGroupTitle.isNull()
                                                  ? QStringLiteral("默认书架")
                                                  : defaultGroupTitle);
}

std::optional<fnd::Dict> LCRecordGroupManagerV3::readGroups()
{
    const std::optional<fnd::Value> read = fnd::plist::readGuarded(
        m_filePath, fnd::plist::Shape::Dictionary, m_guard, [this] { retryRead(); });
    if (!read) return std::nullopt;
    m_lastTextSize = QFileInfo(m_filePath).size();
    return read->dict();
}

bool LCRecordGroupManagerV3::retryRead()
{
    std::optional<fnd::Dict> read = readGroups();
    if (!read) return false;
    // What was read comes first, in its order; what this store holds is laid over it, its
    // items kept as the live records callers may hold.
    fnd::Dict merged = *read;
    for (const auto &[groupKey, group] : m_dicAllGroup) {
        const fnd::Value onFile = merged.value(groupKey)[kItems];
        if (!onFile.isDict()) {
            merged.set(groupKey, group);
            continue;
        }
        for (const auto &[itemKey, item] : group[kItems].dict())
            onFile.dict().set(itemKey, item);
    }
    m_dicAllGroup = merged;
    m_change = true;
    saveWithInterval(-1);
    return true;
}

void LCRecordGroupManagerV3::saveWithInterval(qint64 intervalSeconds, bool inThread)
{
    if (m_write->failed.exchange(false)) m_change = true;
    if (m_checkChange && !m_change) return;
    // A file that failed to read is kept as it is; the changes wait for a retry.
    if (!fnd::stored::Guard::mayWrite(m_filePath)) {
        m_change = true;
        return;
    }
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    // A clock set back since the last save passes the gate: the interval counts from now on.
    const bool due = now - m_lastSaveTime > double(intervalSeconds) || now < m_lastSaveTime;
    if (m_write->saving || !due) return;
    m_write->saving = true;
    // The text is the copy, the writer's alone, so the caller may go on changing the groups.
    const QByteArray bytes =
        fnd::plist::writeXmlSkippingNulls(m_dicAllGroup, nullptr, m_lastTextSize);
    m_lastTextSize = bytes.size();
    auto write = [state = m_write, path = m_filePath, bytes] {
        // The records change in place, unannounced, so every save writes the text out; a
        // file that already holds it is left alone (a quit after only reading writes nothing).
        if (bytes.isEmpty())
            state->failed = true;
        else if (!holdsAlready(path, bytes) && !fnd::files::writeAtomically(path, bytes))
            state->failed = true;
        state->saving = false;
    };
    if (inThread)
        fnd::dispatch::background(std::move(write));
    else
        write();
    m_lastSaveTime = now;
    m_change = false;
}

void LCRecordGroupManagerV3::flush()
{
    while (m_write->saving)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A negative interval passes the gate even when the clock has not moved since the last save.
    saveWithInterval(-1, false);
}

fnd::Dict LCRecordGroupManagerV3::groupOf(const QString &groupKey) const
{
    return groupKey.isNull() ? fnd::Dict() : m_dicAllGroup.value(groupKey).dict();
}

fnd::Value LCRecordGroupManagerV3::titleByGroupKey(const QString &groupKey) const
{
    return groupOf(groupKey).value(kTitle);
}

fnd::Value LCRecordGroupManagerV3::itemsByGroupKey(const QString &groupKey) const
{
    const fnd::Value items = groupOf(groupKey).value(kItems);
    return items.isDict() ? items : fnd::Value();
}

fnd::Value LCRecordGroupManagerV3::itemByGroupKey(const QString &groupKey,
                                                  const QString &itemKey) const
{
    if (itemKey.isNull()) return {};
    return itemsByGroupKey(groupKey).dict().value(itemKey);
}

QString LCRecordGroupManagerV3::freshClockKey() const
{
    // Whole microseconds, so moving on by one always gives another "%f" text.
    qint64 micros = std::llround(LCCommonTool::sharedInstance().getLastestTimeStamp() * 1e6);
    for (;;) {
        const QString key = QString::asprintf("%lld.%06lld", micros / 1000000, micros % 1000000);
        if (!m_dicAllGroup.contains(key)) return key;
        ++micros;
    }
}

bool LCRecordGroupManagerV3::addGroupByGroupKey(const QString &groupKey, const QString &groupTitle)
{
    if (groupTitle.isNull()) return false;
    if (!groupKey.isNull() && m_dicAllGroup.contains(groupKey)) return false;
    const QString key = groupKey.isNull() ? freshClockKey() : groupKey;
    m_dicAllGroup.set(key, fnd::Dict{{kTitle, groupTitle}, {kItems, fnd::Dict()}});
    m_change = true;
    return true;
}

bool LCRecordGroupManagerV3::removeGroupByGroupKey(const QString &groupKey,
                                                   bool moveItemsToDefaultGroup)
{
    if (groupKey.isNull()) return false;
    if (moveItemsToDefaultGroup) {
        const fnd::Dict items = itemsByGroupKey(groupKey).dict();
        for (const auto &[itemKey, item] : items)
            addItemWithContent(item, m_defaultGroupKey, itemKey, false);
    }
    if (!m_dicAllGroup.contains(groupKey)) return false;
    m_dicAllGroup.remove(groupKey);
    m_change = true;
    return true;
}

bool LCRecordGroupManagerV3::addItemWithContent(const fnd::Value &content, const QString &groupKey,
                                                const QString &itemKey, bool replaceIfExist)
{
    if (content.isNil() || itemKey.isNull()) return false;
    const fnd::Value items = itemsByGroupKey(groupKey);
    if (!items.isDict()) return false;
    fnd::Dict dict = items.dict();
    if (dict.contains(itemKey) && !replaceIfExist) return false;
    dict.set(itemKey, content);
    m_change = true;
    return true;
}

bool LCRecordGroupManagerV3::removeItemByGroupKey(const QString &groupKey, const QString &itemKey)
{
    if (itemKey.isNull()) return false;
    fnd::Dict items = itemsByGroupKey(groupKey).dict();
    if (!items.contains(itemKey)) return false;
    items.remove(itemKey);
    m_change = true;
    return true;
}

bool LCRecordGroupManagerV3::change() const
{
    return m_change || m_write->failed;
}

void LCRecordGroupManagerV3::setChange(bool change)
{
    m_change = change;
    if (!change) m_write->failed = false;
}
