#pragma once
// What the cloud copy of one backup document holds, listed: the base of the three backup
// screens (bookshelf, book sources, reading history). It finds the document, shows its
// entries with the age of the last backup in the section header, and offers through "管理"
// a backup now, a restore of every entry and a clear; a row offers its deletion from the
// cloud copy and its restore. Subclasses give the row texts and the restore.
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

private:
    CloudItemAutoBackup *m_autoBackuper = nullptr;
    cloud::Query *m_metadataQuery = nullptr;
    kit::BarButtonItem *m_barBtn = nullptr;
    QString m_backupTimeStr;
    QString m_listTitle;
};
