#pragma once
// "云备份": the backup settings ("dir_res/plist_settingICloud.plist"): where the cloud drive
// is (a synced folder or a WebDAV share), automatic and incremental backup, and the three
// backup screens, each row with the age of its last backup. It warns when the chosen drive
// does not answer (and says nothing before one is chosen), and asks for the WebDAV password
// when this run has none. A new location becomes the one in force only once it answers; the
// WebDAV form keeps what was typed into it while its connection fails.
//
// Main thread only.

#include "platform/cloud/webdav_store.h"
#include "ui/keyvalue/LCSettingVCBase.h"

#include <optional>

namespace kit {
class AlertAction;
class AlertController;
} // namespace kit

class CloudSettingVC : public LCSettingVCBase
{
    Q_OBJECT

public:
    // Seconds a failed connection's reason stays.
    static constexpr float kFailureSeconds = 4;

    static CloudSettingVC *create() { return ui::createScreen<CloudSettingVC>(); }

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;

    // "存储位置": a synced folder or a WebDAV share.
    Q_INVOKABLE void chooseCloudStore();
    void chooseFolder();
    void askDavAccount();
    // Asks for the chosen share's password (kept in the secret store, or for this run only),
    // presented from the given screen; Enter confirms. connected runs once the share has
    // taken the password; a refused one changes nothing.
    static void askDavPassword(kit::ViewController *presenter,
                               std::function<void()> connected = {});

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // The password field of a WebDAV prompt, holding password: Enter confirms with the given
    // action.
    static void addPasswordField(kit::AlertController *alert, kit::AlertAction *confirm,
                                 const QString &password = {});
    // Tells over the view whether the new location answered; a failure with the location's
    // reason when it gave one.
    static void tellConnected(kit::View *view, bool connected, const QString &failure,
                              const QString &why);

    bool m_askedPassword = false;
    // What the WebDAV form held when its connection failed: the form opens with it again, so
    // a typo is mended rather than everything typed anew. Dropped once a share connects.
    std::optional<cloud::DavAccount> m_davDraft;
};
