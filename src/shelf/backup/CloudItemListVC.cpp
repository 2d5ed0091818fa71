/*
 * Lists the entries of one cloud backup document and runs the backup, clear and delete actions on
 * it. A refresh starts a metadata query; when that finishes, the document it found is opened and
 * its list goes to the table. m_readError ties loading to the actions: a failed query or open sets
 * it, a good read or a query without results clears it, and backup, restore, delete and clear ask
 * refusedUnread() before they go on. Alert and drive callbacks hold a QPointer, because the screen
 * may be gone when they run.
 */
#include "shelf/backup/CloudItemListVC.h"

#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/cloud/query.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"

#include <QPointer>

namespace {

bool networkEnable()
{
    return ui::UiServices::current().device->networkEnable();
}

bool driveAvailable()
{
    const std::shared_ptr<cloud::Container> c = cloud::Container::current();
    return c && c->isAvailable();
}

bool incCloud()
{
    return ui::UiServices::current().settings->boolForKey(QStringLiteral("incCloud"));
}

LCInterfaceTool &uiTool()
{
    return LCInterfaceTool::sharedInstance();
}

} // namespace

void CloudItemListVC::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    setTitle(m_listTitle);
    tableView()->registerCell(QStringLiteral("cellId"), [](const QString &id) {
        return new kit::TableViewCell(kit::CellStyle::Value1, id);
    });
    // The subclass must have set its backuper by now, since the query is built from its file name.
    // Without one the query stays null and refreshControl_onLoadFirstPage() never gets as far as
    // the drive.
    if (m_autoBackuper) {
        m_metadataQuery = new cloud::Query(m_autoBackuper->fileName(), this);
        m_metadataQuery->didFinishGathering = [this](cloud::Query *q) { onMetadataQueryFinish(q); };
    }
    refreshControl_createRefreshControl();
    // The first load comes last, as it needs both the registered cell and the query made above.
    refreshControl_manualRefreshData();
}

kit::View *CloudItemListVC::hudView()
{
    return navigationController() ? navigationController()->view() : view();
}

void CloudItemListVC::refreshControl_onLoadFirstPageNoDelay()
{
    LCMJRefreshTableConBase::refreshControl_onLoadFirstPageNoDelay();
    // The button does not exist until a first load has finished. Disabling it keeps the menu from
    // being opened on a list that is about to be replaced; onContentLoadedFinish() enables it
    // again.
    if (m_barBtn) m_barBtn->setEnabled(false);
}

void CloudItemListVC::refreshControl_onLoadFirstPage()
{
    // Returning here leaves the refresh pending: onMetadataQueryFinish() reports its result later.
    // The base implementation is used only when there is no query to wait for.
    if (m_metadataQuery && networkEnable() && driveAvailable()) {
        m_metadataQuery->start();
        return;
    }
    // The network is asked first, so with both network and drive missing the user hears about the
    // network.
    if (!networkEnable())
        showNetDisbleTip();
    else
        showCloudDisbleTip();
    LCMJRefreshTableConBase::refreshControl_onLoadFirstPage();
}

// Ends the refresh that refreshControl_onLoadFirstPage() left pending. The tests run in a fixed
// order: lost network, query error, no document, and only then the opening of the first document
// found. An error has to be ruled out before an empty result may be read as "no backup yet".
void CloudItemListVC::onMetadataQueryFinish(cloud::Query *query)
{
    if (query != m_metadataQuery) return;
    query->stop();
    // The network can go between the start of the query and its end. The rows and m_readError then
    // stay as the last load left them.
    if (!networkEnable()) {
        showNetDisbleTip();
        refreshControlResult_successLoad_reload(true, false);
        return;
    }
    // A store that could not tell whether the document is there is no empty cloud copy.
    if (!query->error().isEmpty()) {
        onReadFailed(query->error());
        return;
    }
    if (query->results().empty()) {
        // With no document in the cloud there is nothing unread to protect, so the error goes and
        // a first backup becomes possible.
        m_readError.clear();
        tableView()->setBackgroundView(nullptr);
        if (!arrBaseData().isArray() || arrBaseData().array().isEmpty())
            uiTool().showHudText(QStringLiteral("云数据为空"),
                                 QStringLiteral("还没有备份过数据或请求错误"), 2, view(), 0, 0);
        onContentLoadedFinish();
        return;
    }
    const cloud::Item item = query->results().front();
    const std::shared_ptr<CloudItemDocument> document =
        m_autoBackuper->documentClass()(cloud::Container::current(), item.fileName);
    // Must come before open(): the book source document looks at this flag while loading to decide
    // whether to sort its list for display.
    document->setFromVC(true);
    QPointer<CloudItemListVC> self(this);
    // The callback holds the shared pointer, which keeps the document alive until opening ends,
    // even if the screen has been closed in the meantime.
    document->open([self, document, item](bool success) {
        if (!self) return;
        if (!success) {
            self->onReadFailed(document->openError());
            return;
        }
        self->m_readError.clear();
        self->tableView()->setBackgroundView(nullptr);
        // Only a copy that was read counts as the last backup.
        self->m_backupTimeStr =
            QStringLiteral("最后备份时间：%1")
                .arg(LCCommonTool::sharedInstance().getLCFormatTimeStringV1(
                    LCCommonTool::sharedInstance().getLastestTimeStamp() - item.changeTime));
        if (fnd::UserDefaults *defaults = ShelfServices::current().defaults)
            defaults->set(self->m_autoBackuper->backupTimeKey(), item.changeTime);
        // The list has to be in place before onContentLoadedFinish(), which reloads the table and
        // counts the rows for the title.
        self->setArrBaseData(document->itemList());
        self->onContentLoadedFinish();
    });
}

// Puts the screen in its unread state, from which refusedUnread() turns the actions away until a
// later query or read clears m_readError.
void CloudItemListVC::onReadFailed(const QString &why)
{
    // An empty m_readError means "readable", so a failure without a reason must still be given
    // some text; otherwise the actions would be allowed again.
    m_readError = why.isEmpty() ? QStringLiteral("原因不明") : why;
    m_backupTimeStr.clear();
    // The rows shown before are no longer what the cloud holds.
    setArrBaseData(fnd::Array());
    onContentLoadedFinish();
    // Replaces the title onContentLoadedFinish() has just set, whose "(0)" would present the
    // unread copy as an empty one.
    setTitle(m_listTitle);
    QPointer<CloudItemListVC> self(this);
    auto *failure =
        new ui::EmptyStateView(kit::icons::AlertCircleOutline, QStringLiteral("无法读取云端的备份"),
                               QStringLiteral("%1\n%2\n读取成功之前，不会备份、同步或清空这份备份")
                                   .arg(m_autoBackuper->fileName(), m_readError),
                               {{QStringLiteral("重试"), [self] {
                                     if (self) self->refreshControl_manualRefreshData();
                                 }}});
    failure->setBackgroundColor(tableView()->backgroundColor());
    tableView()->setBackgroundView(failure);
}

// Callers must return at once when this gives true; the message has then been shown already.
bool CloudItemListVC::refusedUnread()
{
    if (m_readError.isEmpty()) return false;
    // The failure view fills the middle of the screen with much the same words: the refusal
    // shows below it rather than over its text.
    constexpr float kBelowTheFailure = 200;
    uiTool().showHudText(QStringLiteral("无法读取云端的备份"),
                         QStringLiteral("%1\n%2\n读取成功之前，不能备份、同步或清空")
                             .arg(m_autoBackuper->fileName(), m_readError),
                         3, hudView(), kBelowTheFailure, 0);
    return true;
}

// Common end of a load, whether the list was read, the document was absent or reading failed. The
// button is made at the first such end and merely enabled at later ones. A list that is not an
// array counts as 0, so twelve rows give "(12)" after the title and a null list gives "(0)".
void CloudItemListVC::onContentLoadedFinish()
{
    refreshControlResult_successLoad_reload(true, false);
    if (!m_barBtn) {
        QPointer<CloudItemListVC> self(this);
        m_barBtn = kit::BarButtonItem::withTitle(QStringLiteral("管理"), kit::BarButtonItem::Plain,
                                                 [self](kit::BarButtonItem *item) {
                                                     if (self) self->onBarBtnEvent(item);
                                                 });
        setRightBarButtons(m_barBtn);
    } else {
        m_barBtn->setEnabled(true);
    }
    const qsizetype count = arrBaseData().isArray() ? arrBaseData().array().size() : 0;
    setTitle(m_listTitle + QStringLiteral("(%1)").arg(count));
}

QString CloudItemListVC::tableViewTitleForHeaderInSection(kit::TableView *table, int section)
{
    const QString base = LCMJRefreshTableConBase::tableViewTitleForHeaderInSection(table, section);
    if (base.isEmpty()) return m_backupTimeStr;
    if (m_backupTimeStr.isEmpty()) return base;
    return base + m_backupTimeStr;
}

kit::TableViewCell *CloudItemListVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    // The identifier has to match the one registered in viewDidLoad().
    kit::TableViewCell *cell = table->dequeueReusableCell(QStringLiteral("cellId"), path);
    configureCell(cell, arrBaseData().at(path.row));
    return cell;
}

void CloudItemListVC::onBarBtnEvent(kit::BarButtonItem *item)
{
    QPointer<CloudItemListVC> self(this);
    uiTool().showAlert(
        this, 0, item, QStringLiteral("请选择"), QString(), QStringLiteral("取消"),
        {QStringLiteral("备份到云端"), QStringLiteral("同步到本地"), QStringLiteral("清空云备份")},
        nullptr, [self](kit::AlertAction *action) {
            auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            // Asked when an option is chosen and not when the menu opens, because a load may have
            // failed while the menu was showing.
            if (!self || !numbered || self->refusedUnread()) return;
            // The number is the option's place in the title list above, so reordering the titles
            // means reordering these cases.
            switch (numbered->nParam1()) {
            case 0:
                // Only the full backup asks for confirmation, since it replaces what the cloud
                // holds. The incremental one passes the listed entries along and starts directly.
                if (incCloud()) {
                    self->onBackupEvent();
                    return;
                }
                uiTool().showAlert(
                    self, QStringLiteral("备份到云端"),
                    QStringLiteral("当前为非增量备份，将用本地数据完整地覆盖云端数据(如果存在)"),
                    QStringLiteral("取消"), QStringLiteral("覆盖"), nullptr,
                    [self](kit::AlertAction *) {
                        if (self) self->onBackupEvent();
                    });
                return;
            case 1:
                self->onRecoveryEvent(std::nullopt);
                return;
            case 2:
                self->onClearEvent();
                return;
            default:
                return;
            }
        });
}

void CloudItemListVC::onBackupEvent()
{
    // Asked again because the confirmation may have stayed open while another load failed.
    if (refusedUnread()) return;
    // The setting is read anew here. A null value, not an empty array, stands for "no cloud
    // entries to take into account".
    const fnd::Value list = incCloud() ? arrBaseData() : fnd::Value();
    QPointer<CloudItemListVC> self(this);
    // The outcome arrives in two ways: the returned code tells at once why no save was begun,
    // while the callback tells how a save ended. Codes without a case below, SaveStarted among
    // them, show nothing here and leave the message to the callback.
    const int result = m_autoBackuper->backupByCloudItemList(list, true, [self](bool success) {
        if (!self) return;
        if (success) {
            self->refreshControl_manualRefreshData();
            uiTool().showHudCustomType(0, QStringLiteral("备份成功"), QString(), 2,
                                       self->hudView());
        } else {
            uiTool().showHudCustomType(1, QStringLiteral("备份失败"), QString(), 2,
                                       self->hudView());
        }
    });
    switch (result) {
    case CloudItemAutoBackup::NothingToWrite:
        uiTool().showHudText(QStringLiteral("无需要备份的数据"), view());
        break;
    case CloudItemAutoBackup::NoNetwork:
        showNetDisbleTip();
        break;
    case CloudItemAutoBackup::DriveUnavailable:
        showCloudDisbleTip();
        break;
    case CloudItemAutoBackup::InvalidList:
        uiTool().showHudTextDetailView(QStringLiteral("备份失败"), QStringLiteral("Invalid JSON"),
                                       hudView());
        break;
    default:
        break;
    }
}

void CloudItemListVC::onClearEvent()
{
    QPointer<CloudItemListVC> self(this);
    uiTool().showAlert(this, QStringLiteral("清空云备份"), QStringLiteral("清空云备份，请慎重操作"),
                       QStringLiteral("取消"), QStringLiteral("清空"), nullptr,
                       [self](kit::AlertAction *) {
                           // The check sits behind the confirmation, right before the clear, so it
                           // sees the state of the latest load.
                           if (!self || self->refusedUnread()) return;
                           self->m_autoBackuper->clearWithCompletionHandler([self](bool success) {
                               if (!self) return;
                               if (success)
                                   self->refreshControl_manualRefreshData();
                               else
                                   uiTool().showHudCustomType(1, QStringLiteral("清空失败"),
                                                              QString(), 2, self->hudView());
                           });
                       });
}

// Does nothing by itself; a screen that offers a restore has to override it.
void CloudItemListVC::onRecoveryEvent(std::optional<kit::IndexPath>) {}

void CloudItemListVC::showRestored(bool changed, const QString &detail)
{
    if (changed)
        uiTool().showHudCustomType(0, QStringLiteral("已同步到本地"), detail,
                                   detail.isEmpty() ? 2 : 3, hudView());
    else
        uiTool().showHudText(QStringLiteral("没有需要同步的内容"), detail, 3, hudView(), 0, 0);
}

void CloudItemListVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path)
{
    const fnd::Value item = arrBaseData().at(path.row);
    LCInterfaceTool::AlertSource anchor;
    // On a pad the alert is attached to the tapped row's cell; elsewhere the anchor stays empty.
    if (kit::DeviceProfile::current().isPad())
        anchor = static_cast<kit::View *>(table->cellForRowAtIndexPath(path));
    QPointer<CloudItemListVC> self(this);
    uiTool().showAlert(
        this, 0, anchor, item[QStringLiteral("bookName")].toString(), QString(),
        QStringLiteral("取消"), {QStringLiteral("从云端删除"), QStringLiteral("同步到本地")},
        [self, path](kit::AlertAction *) {
            if (self) self->tableView()->deselectRowAtIndexPath(path, true);
        },
        [self, path](kit::AlertAction *action) {
            auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (!self || !numbered || self->refusedUnread()) return;
            // A deletion takes the row off the table, so only the restore has to deselect it.
            if (numbered->nParam1() == 0) {
                self->deleteFromCloud(path.row);
                return;
            }
            self->tableView()->deselectRowAtIndexPath(path, true);
            self->onRecoveryEvent(path);
        });
}

void CloudItemListVC::deleteFromCloud(int row)
{
    if (refusedUnread()) return;
    // The row number was taken when the alert opened and the list may have been reloaded since.
    // Row 3 of a list that now holds three entries (0 to 2) is ignored.
    if (!arrBaseData().isArray() || row < 0 || row >= arrBaseData().array().size()) return;
    fnd::Array list = arrBaseData().array();
    list.removeAt(row);
    tableView()->deleteRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
    setTitle(m_listTitle + QStringLiteral("(%1)").arg(list.size()));
    // The last entry's deletion writes an empty list: the cloud copy must not keep what
    // the screen says is gone. A failed write says so and shows the cloud copy again.
    QPointer<CloudItemListVC> self(this);
    // Shared by both ways to fail: a save that was not begun, known from the returned code, and
    // one that began and ended badly, known from the callback. The row has left the table by then,
    // so either way needs the reload.
    auto failed = [self] {
        if (!self) return;
        uiTool().showHudCustomType(1, QStringLiteral("删除失败"), QString(), 2, self->hudView());
        self->refreshControl_manualRefreshData();
    };
    const int result =
        m_autoBackuper->backupByCloudItemList(list, false, list.isEmpty(), [failed](bool success) {
            if (!success) failed();
        });
    if (result != CloudItemAutoBackup::SaveStarted) failed();
}

void CloudItemListVC::showNetDisbleTip()
{
    uiTool().showHudText(QStringLiteral("无网络连接"),
                         QStringLiteral("请打开网络或前往‘设置’开启网络访问权限"), 2, view(), 0, 0);
}

void CloudItemListVC::showCloudDisbleTip()
{
    uiTool().showHudText(
        QStringLiteral("云盘不可用"),
        QStringLiteral(
            "要使用云服务，请选择云盘的位置\n书架->云备份->存储位置：同步文件夹或WebDAV"),
        5, view(), 0, 0);
}
