#pragma once
// "iCloud备份": the backup settings ("dir_res/plist_settingICloud.plist"): where the cloud
// drive is (a synced folder or a WebDAV share), automatic and incremental backup, and the
// three backup screens, each row with the age of its last backup. It warns when the drive is
// unavailable, and asks for the WebDAV password when this run has none.
//
// Main thread only.

#include "ui/keyvalue/LCSettingVCBase.h"

class CloudSettingVC : public LCSettingVCBase
{
    Q_OBJECT

public:
    static CloudSettingVC *create() { return ui::createScreen<CloudSettingVC>(); }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;

    // "存储位置": a synced folder or a WebDAV share.
    Q_INVOKABLE void chooseCloudStore();
    void chooseFolder();
    void askDavAccount();
    // Asks for the chosen share's password (kept for this run only), presented from the
    // given screen; connected runs once the share has been checked.
    static void askDavPassword(kit::ViewController *presenter,
                               std::function<void()> connected = {});

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // Checks the new drive, then tells over the view whether it answers.
    static void checkDrive(kit::View *view, const QString &failure,
                           std::function<void()> done = {});

    bool m_askedPassword = false;
};
