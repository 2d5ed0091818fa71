#pragma once
// Keeps the three backup documents of the cloud drive up to date: the bookshelf, the book
// sources and the reading history. start() checks the backup's conditions (the settings
// "autoCloud" and "incCloud", the network, ten seconds since launch, the interval since the
// last attempt, the configuration's "iCloudEnable") and then either overwrites the document
// with the local data or, incrementally, finds the cloud copy, reads it and writes the
// merge of cloud and local data. The backup screens use the same objects for a backup by
// hand, a deletion and a clear.
//
// Two times are kept per document: the last attempt (the interval counts from it, so a
// failing drive is not retried at every start) and the last backup that was saved, under
// the document's backupTimeKey (what the settings screen shows, and what the book sources
// compare with their store's last change).
//
// Main thread only; the drive's work runs on its worker and completes on the main thread.

#include "shelf/backup/CloudItemDocument.h"

#include <QObject>

namespace cloud {
class Query;
}

class CloudItemAutoBackup : public QObject
{
    Q_OBJECT

public:
    enum Result {
        NothingToWrite = 0,
        NoNetwork = 1,
        DriveUnavailable = 2,
        InvalidList = 3,
        SaveStarted = 4
    };
    using Completion = std::function<void(bool success)>;

    // Seconds after launch before any automatic backup.
    static constexpr double kLaunchGrace = 10;

    double interval() const { return m_interval; }
    const QString &fileName() const { return m_fileName; }
    const QString &backupTimeKey() const { return m_backupTimeKey; }
    // The user-default key of the last attempt's time.
    QString attemptTimeKey() const { return m_backupTimeKey + QStringLiteral("_attempt"); }
    CloudDocumentClass documentClass() const { return m_documentClass; }
    // Seconds since 1970 of the last saved backup and of the last attempt (0: none).
    double lastBackupTime() const;
    double lastAttemptTime() const;

    virtual void start();
    // Writes the list (merged with the local data when addLocal; an empty list when clear).
    // The completion runs only for SaveStarted, with the save's success.
    int backupByCloudItemList(const fnd::Value &list, bool addLocal, bool clear, Completion done);
    int backupByCloudItemList(const fnd::Value &list, bool addLocal, Completion done)
    {
        return backupByCloudItemList(list, addLocal, false, std::move(done));
    }
    int clearWithCompletionHandler(Completion done)
    {
        return backupByCloudItemList({}, false, true, std::move(done));
    }
    // The merge of the cloud list with the local data; nil here, each backup merges its own.
    virtual fnd::Value addLocalItemListWithCloudItemList(const fnd::Value &cloudList);
    void onMetadataQueryFinish(cloud::Query *query);
    // Forgets the last backup and attempt times of the three documents: they were those of a
    // drive that is no longer in use.
    static void forgetBackupTimes();

protected:
    CloudItemAutoBackup(const QString &fileName, const QString &backupTimeKey, double interval,
                        CloudDocumentClass documentClass);
    void commonStart();

private:
    QString m_fileName;
    QString m_backupTimeKey;
    double m_interval;
    CloudDocumentClass m_documentClass;
    cloud::Query *m_metadataQuery = nullptr;
};

// "qvBookShelf.json": every shelf book with its group, newer reading record wins.
class CloudBookShelfAutoBackup final : public CloudItemAutoBackup
{
    Q_OBJECT

public:
    static CloudBookShelfAutoBackup &sharedInstance();
    // Without a newly added book, a backup is due only 1800 s after the last one.
    static constexpr double kQuietInterval = 1800;
    void start() override;
    fnd::Value addLocalItemListWithCloudItemList(const fnd::Value &cloudList) override;

private:
    CloudBookShelfAutoBackup();
};

// "qvBookSource.qbs": the book-source store, newer "lastModifyTime" wins.
class CloudBookSourceAutoBackup final : public CloudItemAutoBackup
{
    Q_OBJECT

public:
    static CloudBookSourceAutoBackup &sharedInstance();
    void start() override;
    fnd::Value addLocalItemListWithCloudItemList(const fnd::Value &cloudList) override;

private:
    CloudBookSourceAutoBackup();
};

// "qvReadHistory.json": one row per book, newer "createdTime" wins, newest first.
class CloudReadHistoryAutoBackup final : public CloudItemAutoBackup
{
    Q_OBJECT

public:
    static CloudReadHistoryAutoBackup &sharedInstance();
    fnd::Value addLocalItemListWithCloudItemList(const fnd::Value &cloudList) override;

private:
    CloudReadHistoryAutoBackup();
};

// Starts the three, in the order bookshelf, book sources, reading history.
void startCloudAutoBackups();
