/*
 * Runs a backup from the start conditions to the stored time. commonStart() either writes the
 * local data at once or starts a query, whose result leads through onMetadataQueryFinish() and an
 * opened document to the same backupByCloudItemList(). There the subclass merges its data in, the
 * attempt time is stored, and the save's callback stores the backup time. The asynchronous steps
 * hold the object weakly, as it may be gone when they complete.
 */
#include "shelf/backup/CloudItemAutoBackup.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/cloud/query.h"
#include "platform/foundation/user_defaults.h"
#include "shelf/ShelfServices.h"
#include "ui/bases/UiServices.h"

#include <QPointer>

namespace {

double now()
{
    return LCCommonTool::sharedInstance().getLastestTimeStamp();
}

bool networkEnable()
{
    return ui::UiServices::current().device->networkEnable();
}

} // namespace

CloudItemAutoBackup::CloudItemAutoBackup(const QString &fileName, const QString &backupTimeKey,
                                         double interval, CloudDocumentClass documentClass)
    : m_fileName(fileName), m_backupTimeKey(backupTimeKey), m_interval(interval),
      m_documentClass(documentClass)
{
}

double CloudItemAutoBackup::lastBackupTime() const
{
    const fnd::UserDefaults *defaults = ShelfServices::current().defaults;
    // Without a defaults store the time reads as 0, the same as never backed up.
    return defaults ? defaults->doubleValue(m_backupTimeKey) : 0;
}

double CloudItemAutoBackup::lastAttemptTime() const
{
    const fnd::UserDefaults *defaults = ShelfServices::current().defaults;
    return defaults ? defaults->doubleValue(attemptTimeKey()) : 0;
}

fnd::Value CloudItemAutoBackup::addLocalItemListWithCloudItemList(const fnd::Value &)
{
    return {};
}

int CloudItemAutoBackup::backupByCloudItemList(const fnd::Value &list, bool addLocal, bool clear,
                                               Completion done)
{
    fnd::Value items = list;
    // Clearing wins over addLocal: no merge takes place.
    if (clear)
        items = fnd::Array();
    else if (addLocal)
        items = addLocalItemListWithCloudItemList(list);
    // An empty list is written only on an explicit clear, so missing local data cannot empty the
    // cloud document by accident.
    if (!clear && (!items.isArray() || items.array().isEmpty())) return NothingToWrite;
    if (!networkEnable()) return NoNetwork;
    const std::shared_ptr<cloud::Container> container = cloud::Container::current();
    if (!container || !container->isAvailable()) return DriveUnavailable;
    const double attempt = now();
    fnd::UserDefaults *defaults = ShelfServices::current().defaults;
    // Stored after the network and drive checks but before the save. A start that fails those
    // checks may try again at once, while a failed save or an unusable list has to wait out the
    // interval.
    if (defaults) defaults->set(attemptTimeKey(), attempt);
    const std::shared_ptr<CloudItemDocument> document = m_documentClass(container, m_fileName);
    document->setItemList(items);
    if (!document->itemData()) return InvalidList;
    QPointer<CloudItemAutoBackup> self(this);
    // The time stored on success is that of the attempt, not of the save's end. If the object is
    // gone, no time is stored, but the caller's completion still runs.
    document->save([self, attempt, done](bool success) {
        // Only a saved backup counts as one: the screens show it, the sources compare with it.
        if (success && self && ShelfServices::current().defaults)
            ShelfServices::current().defaults->set(self->m_backupTimeKey, attempt);
        if (done) done(success);
    });
    return SaveStarted;
}

void CloudItemAutoBackup::start()
{
    commonStart();
}

void CloudItemAutoBackup::commonStart()
{
    const ui::UiServices &s = ui::UiServices::current();
    if (!s.settings->boolForKey(QStringLiteral("autoCloud")) || m_fileName.isEmpty()) return;
    if (!networkEnable()) return;
    const double t = now();
    if (t - s.device->luanchTime() < kLaunchGrace) return;
    // The later of the two times counts. With an interval of 600, a backup at 1000 and a failed
    // attempt at 1300, a start at 1500 returns and one at 1900 goes on.
    if (t - std::max(lastBackupTime(), lastAttemptTime()) < m_interval) return;
    if (!s.config->getBool(QStringLiteral("iCloudEnable"), true)) return;
    if (!s.settings->boolForKey(QStringLiteral("incCloud"))) {
        // With a nil cloud list the merge yields the local data alone, which then overwrites the
        // document.
        backupByCloudItemList({}, true, nullptr);
        return;
    }
    const std::shared_ptr<cloud::Container> container = cloud::Container::current();
    if (!container || !container->isAvailable() ||
        (m_metadataQuery && m_metadataQuery->isGathering()))
        return;
    // Made once and reused by later starts; the check above keeps a query that is still gathering
    // from being started again.
    if (!m_metadataQuery) {
        m_metadataQuery = new cloud::Query(m_fileName, this);
        m_metadataQuery->didFinishGathering = [this](cloud::Query *q) { onMetadataQueryFinish(q); };
    }
    m_metadataQuery->start();
}

void CloudItemAutoBackup::onMetadataQueryFinish(cloud::Query *query)
{
    if (query != m_metadataQuery) return;
    query->stop();
    // No cloud copy: an incremental backup creates none and stores no time, so the next
    // start looks again.
    if (query->results().empty() || !networkEnable()) return;
    const std::shared_ptr<CloudItemDocument> document =
        m_documentClass(cloud::Container::current(), m_fileName);
    QPointer<CloudItemAutoBackup> self(this);
    // The callback holds the document so that it lives until the opening ends. If opening fails
    // nothing is written, so an unreadable cloud copy is not replaced by local data alone.
    document->open([self, document](bool success) {
        if (success && self) self->backupByCloudItemList(document->itemList(), true, nullptr);
    });
}

void startCloudAutoBackups()
{
    CloudBookShelfAutoBackup::sharedInstance().start();
    CloudBookSourceAutoBackup::sharedInstance().start();
    CloudReadHistoryAutoBackup::sharedInstance().start();
}
