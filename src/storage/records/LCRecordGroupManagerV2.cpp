/*
 * Stores groups and their items as record files, building each file name from the type and group
 * key and leaving storage to the record store. Adding or removing a group saves the files
 * involved, while adding or removing an item changes only the records in memory, so the caller has
 * to save through recordManager() afterwards. Null arguments are refused before a file name is
 * built.
 */
#include "storage/records/LCRecordGroupManagerV2.h"

#include "storage/records/LCRecordManagerV2.h"

namespace {

const QString kDefaultGroupKey = QStringLiteral("defaultgroupkey");

QString groupsFile(const QString &groupType)
{
    return QStringLiteral("lcrecordwithgroup") + groupType;
}

QString itemsFile(const QString &groupType, const QString &groupKey)
{
    return groupsFile(groupType) + u'_' + groupKey;
}

bool anyNull(std::initializer_list<QString> texts)
{
    // Tests for null only: an empty but non-null group key passes and names a file, such as
    // "lcrecordwithgroupbook_" for type "book".
    for (const QString &t : texts) {
        if (t.isNull()) return true;
    }
    return false;
}

} // namespace

LCRecordGroupManagerV2 &LCRecordGroupManagerV2::sharedInstance()
{
    // Built on the shared record store, so both objects work on the same records in memory.
    static auto *store = new LCRecordGroupManagerV2(LCRecordManagerV2::sharedInstance());
    return *store;
}

LCRecordGroupManagerV2::LCRecordGroupManagerV2(LCRecordManagerV2 &recordManager)
    : m_recordManager(recordManager)
{
}

fnd::Value LCRecordGroupManagerV2::getGroupsByGroupType(const QString &groupType)
{
    if (groupType.isNull()) return {};
    const fnd::Value groups = m_recordManager.getRecordsByFileName(groupsFile(groupType), {}, 0);
    if (groups.array().isEmpty())
        addGroupWithGroupType(groupType, kDefaultGroupKey, QStringLiteral("默认分组"));
    return groups;
}

bool LCRecordGroupManagerV2::addGroupWithGroupType(const QString &groupType,
                                                   const QString &groupKey,
                                                   const QString &groupTitle)
{
    if (anyNull({groupType, groupKey, groupTitle})) return false;
    // The title becomes the record's content. With replacing off, a taken group key keeps its old
    // title and the answer is false.
    const bool added = m_recordManager.addRecordWithContent(groupTitle, groupKey,
                                                            groupsFile(groupType), {}, false);
    // Runs even when the key was taken; the record store then writes only if this file has other
    // unsaved changes.
    m_recordManager.saveByFileName(groupsFile(groupType), {});
    return added;
}

bool LCRecordGroupManagerV2::removeGroupByGroupType(const QString &groupType,
                                                    const QString &groupKey,
                                                    bool moveItemsToDefaultGroup)
{
    if (anyNull({groupType, groupKey}) || groupKey == kDefaultGroupKey) return false;
    if (moveItemsToDefaultGroup) {
        const fnd::Value items = getItemsByGroupType(groupType, groupKey, false, 0);
        // Each item is added as a new record, so it gets the current time and a count of 1
        // whatever it had before. With "a" in the default group and "a" and "b" here, only "b"
        // moves, and this "a" goes with its group.
        for (const fnd::Value &item : items.array())
            addItemWithContent(item[kRecordKeyContent], groupType, kDefaultGroupKey,
                               item[kRecordKeyKey].toString(), false);
        // The moved items must be on disk before their old file goes.
        m_recordManager.saveByFileName(itemsFile(groupType, kDefaultGroupKey), {});
    }
    const bool removed = m_recordManager.removeRecordByKey(groupKey, groupsFile(groupType), {});
    // Runs whether or not the group record existed, so items under an unlisted key go too. Once
    // emptied, the items file is deleted by the save below instead of written.
    m_recordManager.removeRecordsByFileName(itemsFile(groupType, groupKey), {});
    m_recordManager.saveByFileName(groupsFile(groupType), {});
    m_recordManager.saveByFileName(itemsFile(groupType, groupKey), {});
    return removed;
}

fnd::Value LCRecordGroupManagerV2::getItemsByGroupType(const QString &groupType,
                                                       const QString &groupKey, bool backContent,
                                                       int sortType)
{
    if (anyNull({groupType, groupKey})) return {};
    const fnd::Value records =
        m_recordManager.getRecordsByFileName(itemsFile(groupType, groupKey), {}, sortType);
    if (!backContent) return records;
    fnd::Array contents;
    for (const fnd::Value &record : records.array())
        contents.append(record[kRecordKeyContent]);
    return contents;
}

fnd::Value LCRecordGroupManagerV2::getItemByGroupType(const QString &groupType,
                                                      const QString &groupKey,
                                                      const QString &itemKey, bool backContent)
{
    if (anyNull({groupType, groupKey, itemKey})) return {};
    const fnd::Value record =
        m_recordManager.getRecordByFileName(itemsFile(groupType, groupKey), itemKey, {});
    return backContent ? record[kRecordKeyContent] : record;
}

bool LCRecordGroupManagerV2::addItemWithContent(const fnd::Value &content, const QString &groupType,
                                                const QString &groupKey, const QString &itemKey,
                                                bool updateIfExist)
{
    if (anyNull({groupType, groupKey, itemKey})) return false;
    // True only for a new key: replacing an existing item changes it and still answers false.
    return m_recordManager.addRecordWithContent(content, itemKey, itemsFile(groupType, groupKey),
                                                {}, updateIfExist);
}

bool LCRecordGroupManagerV2::removeItemByGroupType(const QString &groupType,
                                                   const QString &groupKey, const QString &itemKey)
{
    if (anyNull({groupType, groupKey, itemKey})) return false;
    return m_recordManager.removeRecordByKey(itemKey, itemsFile(groupType, groupKey), {});
}
