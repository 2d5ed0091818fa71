#pragma once
// What the cloud copy of one backup document holds, listed: the base of the three backup
// screens (bookshelf, book sources, reading history). It finds the document, shows its
// entries with the age of the last backup in the section header, and offers through "管理"
// a backup now, a restore of every entry and a clear; a row offers its deletion from the
// cloud copy and its restore. Subclasses give the row texts and the restore.
//
// A cloud copy that is there but cannot be read (a synced file still being written, one cut
// short, a share that refuses to send it) is never taken for an empty one: the screen says
// which document and why, offers a retry, and refuses to back up, restore, delete or clear
// until a read succeeds, so nothing is written over what it could not read.
//
// Main thread only; the drive answers on the main thread.

#include "shelf/backup/CloudItemAutoBackup.h"
#include "ui/bases/LCMJRefreshBases.h"

#include <optional>

namespace cloud {
class Query;
}

class CloudItemListVC : public LCMJRefreshTableConBase
{
    Q_OBJECT
    Q_PROPERTY(QString listTitle READ listTitle WRITE setListTitle)

public:
    CloudItemListVC() : LCMJRefreshTableConBase(kit::TableStyle::Grouped) {}

    QString listTitle() const { return m_listTitle; }
    void setListTitle(const QString &title) { m_listTitle = title; }
    CloudItemAutoBackup *autoBackuper() const { return m_autoBackuper; }
    kit::BarButtonItem *barBtn() const { return m_barBtn; }
    const QString &backupTimeStr() const { return m_backupTimeStr; }
    // Why the cloud copy could not be read at the last load; empty when it was read (or is
    // not there).
    const QString &readError() const { return m_readError; }

    void refreshControl_onLoadFirstPageNoDelay() override;
    void refreshControl_onLoadFirstPage() override;
    QString tableViewTitleForHeaderInSection(kit::TableView *table, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

    void onMetadataQueryFinish(cloud::Query *query);
    void onContentLoadedFinish();
    void onBarBtnEvent(kit::BarButtonItem *item);
    void onBackupEvent();
    void onClearEvent();
    // Restores the row's entry, or every listed entry when there is no row.
    virtual void onRecoveryEvent(std::optional<kit::IndexPath> path);
    // Removes the row's entry from the cloud copy.
    void deleteFromCloud(int row);
    void showNetDisbleTip();
    void showCloudDisbleTip();

protected:
    void viewDidLoad() override;
    void setAutoBackuper(CloudItemAutoBackup *backuper) { m_autoBackuper = backuper; }
    virtual void configureCell(kit::TableViewCell *cell, const fnd::Value &item) = 0;
    kit::View *hudView();
    // Shows the outcome of a restore: the check mark and "已同步到本地" when something came,
    // otherwise why nothing did.
    void showRestored(bool changed, const QString &detail);

private:
    void onReadFailed(const QString &why);
    // True (and says so) while the cloud copy could not be read.
    bool refusedUnread();

    CloudItemAutoBackup *m_autoBackuper = nullptr;
    cloud::Query *m_metadataQuery = nullptr;
    kit::BarButtonItem *m_barBtn = nullptr;
    QString m_backupTimeStr;
    QString m_listTitle;
    QString m_readError;
};
