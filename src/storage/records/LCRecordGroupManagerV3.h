#pragma once
// Named groups of items kept in one property-list file, written no more often than the
// caller allows: groupKey -> {"title": text, "items": {itemKey -> item}}. The default group
// has key "0". The bookshelf is one such file.
//
// Threading: one thread uses a store (the main thread for the shelf). A save takes a copy
// on that thread and writes it whole and atomically, there or on the background pool.
// Items handed out are the live ones: callers may change them and have the change saved.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class LCRecordGroupManagerV3
{
public:
    // Nil for an empty path.
    static std::unique_ptr<LCRecordGroupManagerV3>
    createWithFilePath(const QString &filePath, const QString &defaultGroupTitle = {});
    // Reads the file when it exists; with no group at all, adds group "0" titled
    // defaultGroupTitle (or "默认书架"), which marks a change but writes nothing yet.
    // A file that is there but does not read is never written over (stored_file.h): the
    // store goes on with what it has and saves nothing until a retry reads the file, whose
    // groups and items then take in what was changed meanwhile.
    LCRecordGroupManagerV3(const QString &filePath, const QString &defaultGroupTitle = {});
    LCRecordGroupManagerV3(const LCRecordGroupManagerV3 &) = delete;
    LCRecordGroupManagerV3 &operator=(const LCRecordGroupManagerV3 &) = delete;

    // Reads the file again after a failed read; true when it read. Any thread the store uses.
    bool retryRead();
    // Writes the file when something changed (unless checkChange is off), no save is
    // running and more than intervalSeconds passed since the last save began (or the clock
    // was set back before it); inThread: on the background pool, else here. A skipped save
    // is not remembered.
    void saveWithInterval(qint64 intervalSeconds, bool inThread = true);
    // Waits for a write still running, then writes any unsaved change here, whatever the
    // interval (the app quitting must not lose what a throttled save skipped).
    void flush();

    fnd::Value titleByGroupKey(const QString &groupKey) const;
    // The group's live "items" dictionary, or nil.
    fnd::Value itemsByGroupKey(const QString &groupKey) const;
    fnd::Value itemByGroupKey(const QString &groupKey, const QString &itemKey) const;
    // Adds an empty group; a null key gets a fresh key from the clock ("%f" seconds,
    // moved on by a microsecond until no group has it). False for a null title or a taken key.
    bool addGroupByGroupKey(const QString &groupKey, const QString &groupTitle);
    // With move, the group's items go to group "0" first, never replacing items there.
    bool removeGroupByGroupKey(const QString &groupKey, bool moveItemsToDefaultGroup);
    bool addItemWithContent(const fnd::Value &content, const QString &groupKey,
                            const QString &itemKey, bool replaceIfExist);
    bool removeItemByGroupKey(const QString &groupKey, const QString &itemKey);

    // True also while the last write failed: its changes are still unsaved.
    bool change() const;
    void setChange(bool change);
    bool checkChange() const { return m_checkChange; }
    void setCheckChange(bool on) { m_checkChange = on; }
    // Kept for callers that state it; every write strips null values regardless, since
    // a single null would make every later write of the file fail.
    bool checkNSNull() const { return m_checkNSNull; }
    void setCheckNSNull(bool on) { m_checkNSNull = on; }
    const QString &filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    const QString &defaultGroupKey() const { return m_defaultGroupKey; }
    void setDefaultGroupKey(const QString &key) { m_defaultGroupKey = key; }
    fnd::Dict dicAllGroup() const { return m_dicAllGroup; }
    void setDicAllGroup(const fnd::Dict &groups) { m_dicAllGroup = groups; }
    double lastSaveTime() const { return m_lastSaveTime; }

private:
    // Shared with writes still running, so the store may go away before they end.
    struct WriteState
    {
        std::atomic<bool> saving{false};
        std::atomic<bool> failed{false};
    };

    fnd::Dict groupOf(const QString &groupKey) const;
    // The file's groups, or nothing (noted with the guard) when it is there but does not read.
    std::optional<fnd::Dict> readGroups();
    QString freshClockKey() const;

    double m_lastSaveTime = 0;
    bool m_change = false;
    bool m_checkChange = true;
    bool m_checkNSNull = false;
    QString m_filePath;
    QString m_defaultGroupKey = QStringLiteral("0");
    fnd::Dict m_dicAllGroup;
    // Size of the last text written or read: the next one is about as large.
    qsizetype m_lastTextSize = 0;
    std::shared_ptr<WriteState> m_write = std::make_shared<WriteState>();
    fnd::stored::Guard m_guard;
};
