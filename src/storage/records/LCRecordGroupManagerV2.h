#pragma once
// The older grouped store, built on the record store. The groups of a type are the records
// of the file "lcrecordwithgroup" + type (key = group key, content = title); the items of a
// group are the records of "lcrecordwithgroup" + type + "_" + group key. Both files live in
// the record store's default folder. Same thread as the record store.

#include "platform/foundation/value.h"

#include <QString>

class LCRecordManagerV2;

class LCRecordGroupManagerV2
{
public:
    static LCRecordGroupManagerV2 &sharedInstance();
    explicit LCRecordGroupManagerV2(LCRecordManagerV2 &recordManager);

    LCRecordManagerV2 &recordManager() const { return m_recordManager; }

    // The type's group records, unsorted. With none, adds and saves the group
    // "defaultgroupkey" ("默认分组") and answers the empty list read before adding.
    fnd::Value getGroupsByGroupType(const QString &groupType);
    bool addGroupWithGroupType(const QString &groupType, const QString &groupKey,
                               const QString &groupTitle);
    // Refuses "defaultgroupkey". With move, the items go to the default group first, never
    // replacing items there. Saves every file it changed.
    bool removeGroupByGroupType(const QString &groupType, const QString &groupKey,
                                bool moveItemsToDefaultGroup);
    // The group's item records (or only their contents) in the record store's sort order.
    fnd::Value getItemsByGroupType(const QString &groupType, const QString &groupKey,
                                   bool backContent, int sortType);
    fnd::Value getItemByGroupType(const QString &groupType, const QString &groupKey,
                                  const QString &itemKey, bool backContent);
    // Not saved; the record store's answer.
    bool addItemWithContent(const fnd::Value &content, const QString &groupType,
                            const QString &groupKey, const QString &itemKey, bool updateIfExist);
    bool removeItemByGroupType(const QString &groupType, const QString &groupKey,
                               const QString &itemKey);

private:
    LCRecordManagerV2 &m_recordManager;
};
