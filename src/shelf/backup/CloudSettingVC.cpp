#include "shelf/backup/CloudSettingVC.h"

#include "core/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/cloud/container.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alert_controller.h"
#include "platform/kit/pickers.h"
#include "platform/kit/table_view_cell.h"
#include "platform/kit/text_input.h"
#include "platform/net/http_client.h"
#include "shelf/ShelfServices.h"
#include "shelf/backup/CloudStoreChoice.h"

#include <QPointer>

namespace {

const QString kChooseStore = QStringLiteral("chooseCloudStore");

bool driveAvailable()
{
    const std::shared_ptr<cloud::Container> c = cloud::Container::current();
    return c && c->isAvailable();
}

} // namespace

void CloudSettingVC::viewDidLoad()
{
    setFileName(QStringLiteral("dir_res/plist_settingICloud.plist"));
    setTitle(QStringLiteral("iCloud备份"));
    LCSettingVCBase::viewDidLoad();
    if (!CloudStoreChoice::needsPassword() && !driveAvailable())
        LCCommonTool::sharedInstance().showHudText(QStringLiteral("iCloud云盘不可用"), view());
}

void CloudSettingVC::viewWillAppear(bool animated)
{
    LCSettingVCBase::viewWillAppear(animated);
    tableView()->reloadData();
}

void CloudSettingVC::viewDidAppear(bool animated)
{
    LCSettingVCBase::viewDidAppear(animated);
    if (m_askedPassword || !CloudStoreChoice::needsPassword()) return;
    m_askedPassword = true;
    QPointer<CloudSettingVC> self(this);
    askDavPassword(this, [self] {
        if (self) self->tableView()->reloadData();
    });
}

kit::TableViewCell *CloudSettingVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                   const kit::IndexPath &path)
{
    kit::TableViewCell *cell = LCSettingVCBase::tableViewCellForRowAtIndexPath(table, path);
    const fnd::Value item = itemAt(path);
    if (!item.isDict()) return cell;
    if (item[QStringLiteral("cf_selectorname")].toString() == kChooseStore)
        cell->detailTextLabel()->setText(CloudStoreChoice::description());
    const QString key = item[QStringLiteral("backupTimeKey")].toString();
    const fnd::UserDefaults *defaults = ShelfServices::current().defaults;
    if (!key.isEmpty() && defaults && defaults->contains(key)) {
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        const double age = tool.getLastestTimeStamp() - defaults->doubleValue(key);
        cell->textLabel()->setText(item[QStringLiteral("cf_title")].toString() +
                                   QStringLiteral("(%1)").arg(tool.getLCFormatTimeStringV1(age)));
    }
    return cell;
}

void CloudSettingVC::chooseCloudStore()
{
    QPointer<CloudSettingVC> self(this);
    LCCommonTool::sharedInstance().showAlert(
        this, 0, {}, QStringLiteral("存储位置"),
        QStringLiteral("同步工具保持一致的文件夹，或WebDAV共享"), QStringLiteral("取消"),
        {QStringLiteral("同步文件夹"), QStringLiteral("WebDAV")}, nullptr,
        [self](kit::AlertAction *action) {
            auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (!self || !numbered) return;
            if (numbered->nParam1() == 0)
                self->chooseFolder();
            else
                self->askDavAccount();
        });
}

void CloudSettingVC::chooseFolder()
{
    auto *picker = new kit::FolderPickerController(CloudStoreChoice::folderPath());
    QPointer<CloudSettingVC> self(this);
    picker->didPick = [self](const QString &folder) {
        if (!self || folder.isEmpty()) return;
        CloudStoreChoice::useFolder(folder);
        self->tableView()->reloadData();
        checkDrive(self->view(), QStringLiteral("iCloud云盘不可用"), [self] {
            if (self) self->tableView()->reloadData();
        });
    };
    presentViewController(picker, true);
}

void CloudSettingVC::askDavAccount()
{
    const cloud::DavAccount current = CloudStoreChoice::davAccount();
    auto *alert = new kit::AlertController(QStringLiteral("WebDAV"),
                                           QStringLiteral("共享的地址、用户名和密码"),
                                           kit::AlertController::Alert);
    alert->addTextField([current](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("https://example.com/dav/"));
        f->setText(current.url);
    });
    alert->addTextField([current](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("用户名"));
        f->setText(current.user);
    });
    alert->addTextField([](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("密码"));
        f->setSecureTextEntry(true);
    });
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    QPointer<CloudSettingVC> self(this);
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(
        QStringLiteral("连接"), kit::AlertAction::Default, [self, guard](kit::AlertAction *) {
            if (!self || !guard || guard->textFields().size() != 3) return;
            const auto fields = guard->textFields();
            CloudStoreChoice::useWebDav({fields[0]->text(), fields[1]->text(), fields[2]->text()},
                                        net::HttpClient::shared());
            self->tableView()->reloadData();
            checkDrive(self->view(), QStringLiteral("连接失败"), [self] {
                if (self) self->tableView()->reloadData();
            });
        }));
    presentViewController(alert, true);
}

void CloudSettingVC::askDavPassword(kit::ViewController *presenter, std::function<void()> connected)
{
    cloud::DavAccount account = CloudStoreChoice::davAccount();
    auto *alert = new kit::AlertController(QStringLiteral("WebDAV密码"),
                                           account.user + QLatin1Char('@') + account.url,
                                           kit::AlertController::Alert);
    alert->addTextField([](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("密码"));
        f->setSecureTextEntry(true);
    });
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    QPointer<kit::ViewController> host(presenter);
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(
        QStringLiteral("确定"), kit::AlertAction::Default,
        [host, guard, account, connected](kit::AlertAction *) mutable {
            if (!guard || guard->textFields().empty()) return;
            account.password = guard->textFields().front()->text();
            CloudStoreChoice::useWebDav(account, net::HttpClient::shared());
            checkDrive(host ? host->view() : nullptr, QStringLiteral("连接失败"), connected);
        }));
    presenter->presentViewController(alert, true);
}

void CloudSettingVC::checkDrive(kit::View *view, const QString &failure, std::function<void()> done)
{
    const std::shared_ptr<cloud::Container> container = cloud::Container::current();
    if (!container) return;
    QPointer<kit::View> where(view);
    container->refresh([where, failure, done] {
        if (done) done();
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        if (driveAvailable())
            tool.showHudCustomType(0, QStringLiteral("已连接"), QString(), 2, where);
        else
            tool.showHudText(failure, where);
    });
}
