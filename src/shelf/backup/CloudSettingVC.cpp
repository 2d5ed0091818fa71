/*
 * Acts as the front end of CloudStoreChoice, which checks, stores and installs a location, while
 * the code here gathers the input, reloads the rows and shows the outcome. A choice goes from the
 * alert to the folder picker or the WebDAV form, then to useFolder or useWebDav, whose callback
 * ends in tellConnected. Those answers may come after the screen has closed, so the callbacks hold
 * QPointer guards and test them before touching it. The password prompt is static: it needs only a
 * presenter and the account already stored.
 */
#include "shelf/backup/CloudSettingVC.h"

#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/cloud/container.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "platform/net/http_client.h"
#include "shelf/ShelfServices.h"
#include "shelf/backup/CloudStoreChoice.h"

#include <QPointer>

namespace {

const QString kChooseStore = QStringLiteral("chooseCloudStore");
const QString kUnavailable = QStringLiteral("云盘不可用");
const QString kConnectFailed = QStringLiteral("连接失败");

} // namespace

void CloudSettingVC::viewDidLoad()
{
    // Set ahead of the base's viewDidLoad, so that the base already finds the file name and title
    // in place when it runs.
    setFileName(QStringLiteral("dir_res/plist_settingICloud.plist"));
    setTitle(QStringLiteral("云备份"));
    LCSettingVCBase::viewDidLoad();
    // Nothing to say before a location is chosen, nor while its password is being asked for.
    const std::shared_ptr<cloud::Container> container = cloud::Container::current();
    // A WebDAV share still waiting for its password has a kind but no container, because restore()
    // sets the current one to null; it must not be reported as unavailable.
    if (CloudStoreChoice::kind() == CloudStoreChoice::Kind::None || !container) return;
    QPointer<kit::View> where(view());
    container->refresh([container, where] {
        // The location may have been changed while the refresh ran. Comparing with the current
        // container keeps a late failure of the old one from being shown against the new one. The
        // captured pointer also keeps the old container alive until it has answered.
        if (where && container == cloud::Container::current() && !container->isAvailable())
            LCInterfaceTool::sharedInstance().showHudText(kUnavailable, where);
    });
}

void CloudSettingVC::viewWillAppear(bool animated)
{
    LCSettingVCBase::viewWillAppear(animated);
    // The ages and the location are worked out when a cell is made, so rows built before another
    // screen was opened would go on showing old values without this reload.
    tableView()->reloadData();
}

void CloudSettingVC::viewDidAppear(bool animated)
{
    LCSettingVCBase::viewDidAppear(animated);
    // The flag is set before the prompt opens, so cancelling it does not bring it back each time
    // this screen reappears. While the secret store is still being asked, needsPassword() is false
    // and the flag stays unset, which leaves a later appearance free to ask.
    if (m_askedPassword || !CloudStoreChoice::needsPassword()) return;
    m_askedPassword = true;
    QPointer<CloudSettingVC> self(this);
    askDavPassword(this, [self] {
        if (self) self->tableView()->reloadData();
    });
}

// Lets the base build the cell, then overwrites only what depends on the present state: the detail
// text of the location row and the title of a row with a backup time. An item that is not a
// dictionary keeps the base's cell as it is.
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
    // Without a recorded time the title stays bare; reading the missing key as 0 would give an
    // enormous age. With 1000 stored and a present stamp of 1060, the formatter gets 60.
    if (!key.isEmpty() && defaults && defaults->contains(key)) {
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        const double age = tool.getLastestTimeStamp() - defaults->doubleValue(key);
        // Built from the item's own title, not from the label's text, so a reused cell never
        // collects a second pair of brackets.
        cell->textLabel()->setText(item[QStringLiteral("cf_title")].toString() +
                                   QStringLiteral("(%1)").arg(tool.getLCFormatTimeStringV1(age)));
    }
    return cell;
}

void CloudSettingVC::chooseCloudStore()
{
    QPointer<CloudSettingVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, {}, QStringLiteral("存储位置"),
        QStringLiteral("同步工具保持一致的文件夹，或WebDAV共享"), QStringLiteral("取消"),
        {QStringLiteral("同步文件夹"), QStringLiteral("WebDAV")}, nullptr,
        [self](kit::AlertAction *action) {
            // The button's number is carried by the subclass, hence the cast; an action of another
            // type is ignored. 0 is the folder, first in the list above, so reordering the titles
            // means changing this test too.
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
        CloudStoreChoice::useFolder(folder, [self](bool connected) {
            if (self) self->tableView()->reloadData();
            // Told even when the screen is gone, then with a null view. A folder check gives no
            // reason, so the last argument is empty.
            tellConnected(self ? self->view() : nullptr, connected, kUnavailable, QString());
        });
    };
    presentViewController(picker, true);
}

void CloudSettingVC::askDavAccount()
{
    // The draft of a failed attempt wins over the stored account. The stored one carries no
    // password, so that field opens filled only from a draft.
    const cloud::DavAccount current = m_davDraft.value_or(CloudStoreChoice::davAccount());
    auto *alert = new kit::AlertController(
        QStringLiteral("WebDAV"),
        QStringLiteral("共享的地址、用户名和密码\n请用https://开头的地址：http://会把密码明文发送"),
        kit::AlertController::Alert);
    // The fields open filled after a failed connection: labels say what each holds.
    alert->addTextField(QStringLiteral("地址"), [current](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("https://example.com/dav/"));
        f->setText(current.url);
    });
    alert->addTextField(QStringLiteral("用户名"),
                        [current](kit::TextField *f) { f->setText(current.user); });
    QPointer<CloudSettingVC> self(this);
    QPointer<kit::AlertController> guard(alert);
    auto *connect = new kit::AlertAction(
        QStringLiteral("连接"), kit::AlertAction::Default, [self, guard](kit::AlertAction *) {
            // The fields are read by position: address, user name, password. The order of the
            // addTextField calls and of addPasswordField must therefore stay as it is.
            if (!self || !guard || guard->textFields().size() != 3) return;
            const auto fields = guard->textFields();
            const cloud::DavAccount typed{fields[0]->text(), fields[1]->text(), fields[2]->text()};
            // The address is passed on as typed, and useWebDav completes it on its own copy. The
            // draft thus gives back exactly what the user wrote.
            CloudStoreChoice::useWebDav(typed, net::HttpClient::shared(),
                                        [self, typed](bool connected, const QString &why) {
                                            if (self) {
                                                // Cleared first in either case, so that a successful
                                                // connection leaves no typed password behind in the
                                                // screen.
                                                self->m_davDraft.reset();
                                                if (!connected) self->m_davDraft = typed;
                                                self->tableView()->reloadData();
                                            }
                                            tellConnected(self ? self->view() : nullptr, connected,
                                                          kConnectFailed, why);
                                        });
        });
    // The action has to exist before this field, whose Enter key triggers it, though it joins the
    // alert only afterwards.
    addPasswordField(alert, connect, current.password);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(connect);
    presentViewController(alert, true);
}

void CloudSettingVC::askDavPassword(kit::ViewController *presenter, std::function<void()> connected)
{
    cloud::DavAccount account = CloudStoreChoice::davAccount();
    QString message = account.user + QLatin1Char('@') + account.url;
    if (account.url.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        message += QStringLiteral("\n这个地址以http://开头，密码会明文发送");
    auto *alert = new kit::AlertController(QStringLiteral("WebDAV密码"), message,
                                           kit::AlertController::Alert);
    QPointer<kit::ViewController> host(presenter);
    QPointer<kit::AlertController> guard(alert);
    auto *confirm = new kit::AlertAction(
        QStringLiteral("确定"), kit::AlertAction::Default,
        [host, guard, account, connected](kit::AlertAction *) mutable {
            if (!guard || guard->textFields().empty()) return;
            account.password = guard->textFields().front()->text();
            CloudStoreChoice::useWebDav(
                account, net::HttpClient::shared(), [host, connected](bool ok, const QString &why) {
                    // The caller's callback runs before the message and only on success; a refusal
                    // is merely shown, and the caller hears nothing of it.
                    if (ok && connected) connected();
                    tellConnected(host ? host->view() : nullptr, ok, kConnectFailed, why);
                });
        });
    addPasswordField(alert, confirm);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(confirm);
    presenter->presentViewController(alert, true);
}

void CloudSettingVC::addPasswordField(kit::AlertController *alert, kit::AlertAction *confirm,
                                      const QString &password)
{
    QPointer<kit::AlertController> guard(alert);
    alert->addTextField(QStringLiteral("密码"), [guard, confirm, password](kit::TextField *f) {
        f->setSecureTextEntry(true);
        f->setText(password);
        // Enter confirms, once the key's own handling is over.
        f->shouldReturn = [guard, confirm](kit::TextField *) {
            // The action is a plain pointer, so it is handed on only while the guard shows that
            // the alert still exists.
            fnd::dispatch::main(guard, [guard, confirm] {
                if (guard) guard->tapAction(confirm);
            });
            return false;
        };
    });
}

void CloudSettingVC::tellConnected(kit::View *view, bool connected, const QString &failure,
                                   const QString &why)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    if (connected) {
        tool.showHudCustomType(0, QStringLiteral("已连接"), QString(), 2, view);
        return;
    }
    // The reason comes first, and stays long enough to be read.
    const QString unchanged = QStringLiteral("存储位置没有改变");
    // With a reason the text has two lines, the reason and then the note that the location is
    // unchanged; without one, the note stands alone.
    tool.showHudText(failure, why.isEmpty() ? unchanged : why + QLatin1Char('\n') + unchanged,
                     kFailureSeconds, view, 0, 0);
}
