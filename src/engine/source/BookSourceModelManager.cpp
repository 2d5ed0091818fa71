#include "engine/source/BookSourceModelManager.h"

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/NetworkHud.h"
#include "engine/records/BookSourceRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/application.h"
#include "storage/shelf/BookShelfManager.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kChangeTimeKey = QStringLiteral("source_changeTime");
const QString kUpdatedNotify = QStringLiteral("dNotifyName_UpdateBookSourceModelList");
const QString kConfigUpdatedNotify = QStringLiteral("dLocalConfigUpdatedNotify");

} // namespace

BookSourceModelManager &BookSourceModelManager::sharedInstance()
{
    static BookSourceModelManager *store = new BookSourceModelManager(
        LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/sourceModelList.qbs"),
        Services{LCLocalConfigBase::sharedInstance(), LCDeviceInfoManager::sharedInstance(),
                 AppConfig::sharedInstance(), fnd::UserDefaults::standard(),
                 BookShelfManager::sharedInstance()});
    return *store;
}

BookSourceModelManager::BookSourceModelManager(const QString &savePath, const Services &services)
    : m_savePath(savePath), m_services(services), m_hud(std::make_shared<CommonToolHud>())
{
    m_lastChangeTime = m_services.defaults.doubleValue(kChangeTimeKey);
    loadFile();
    fnd::NotificationCenter::defaultCenter().addObserver(
        kConfigUpdatedNotify, &m_context, [this](const fnd::Notification &) {
            // Imports belong to the main thread, where the configuration announces.
            if (fnd::dispatch::isMainThread())
                onLocalConfigUpdated();
            else
                fnd::dispatch::main(&m_context, [this] { onLocalConfigUpdated(); });
        });
    onLocalConfigUpdated();
}

BookSourceModelManager::~BookSourceModelManager()
{
    fnd::NotificationCenter::defaultCenter().removeObservers(&m_context);
}

fnd::Value BookSourceModelManager::modelsFromQbs(const QByteArray &bytes)
{
    const std::optional<QByteArray> plain =
        LCViewLayerDraw::decrypt(bytes, LCViewLayerDraw::defaultKey());
    if (!plain || plain->isEmpty()) return {};
    return fnd::json::parse(*plain);
}

std::optional<fnd::Dict> BookSourceModelManager::readModels()
{
    const fnd::stored::FileBytes read = fnd::stored::readFile(m_savePath);
    fnd::stored::Outcome outcome = read.outcome;
    QString error = read.error;
    fnd::Value models;
    if (outcome == fnd::stored::Outcome::Read) {
        models = modelsFromQbs(read.bytes);
        if (!models.isDict()) {
            outcome = fnd::stored::Outcome::Failed;
            error = QStringLiteral("not a source list");
        }
    }
    m_guard.noteRead(m_savePath, outcome, error, [this] { retryRead(); });
    if (outcome == fnd::stored::Outcome::Failed) return std::nullopt;
    return outcome == fnd::stored::Outcome::Read ? models.dict() : fnd::Dict();
}

void BookSourceModelManager::loadFile()
{
    const fnd::Dict models = readModels().value_or(fnd::Dict());
    bool changed = false;
    for (const auto &[name, value] : models) {
        // Only records can be served; anything else in a damaged file is left out.
        if (!value.isDict()) continue;
        fnd::Dict model = value.dict().deepCopy();
        if (m_services.device.firstUseByVersion()) changed = upgradeModel211031(model) || changed;
        changed = customSourceModelInfo(model) || changed;
        m_dicModelList.set(name, model);
    }
    if (changed)
        save();
    else
        publish(true);
}

bool BookSourceModelManager::retryRead()
{
    const std::optional<fnd::Dict> models = readModels();
    if (!models) return false;
    // Sources added or edited since the failed read stay as they are.
    for (const auto &[name, value] : *models) {
        if (!value.isDict() || m_dicModelList.contains(name)) continue;
        fnd::Dict model = value.dict().deepCopy();
        customSourceModelInfo(model);
        m_dicModelList.set(name, model);
        touch(name);
    }
    save();
    return true;
}

void BookSourceModelManager::save()
{
    if (!fnd::stored::Guard::mayWrite(m_savePath)) {
        publish(true);
        return;
    }
    if (m_dicModelList.isEmpty()) {
        QFile::remove(m_savePath);
    } else {
        const QByteArray plain = fnd::json::write(m_dicModelList);
        const QByteArray bytes = LCViewLayerDraw::encrypt(plain, LCViewLayerDraw::defaultKey());
        // A failed write leaves the time alone, so the backup does not think it has news.
        if (fnd::files::writeAtomically(m_savePath, bytes)) {
            m_lastChangeTime = LCCommonTool::sharedInstance().getLastestTimeStamp();
            m_services.defaults.set(kChangeTimeKey, m_lastChangeTime);
        }
    }
    publish(true);
}

void BookSourceModelManager::setModel(const QString &sourceName, const fnd::Value &model)
{
    if (model.isNil())
        m_dicModelList.remove(sourceName);
    else
        m_dicModelList.set(sourceName, model);
    touch(sourceName);
    publish();
}

void BookSourceModelManager::reset()
{
    m_dicModelList.clear();
    save();
    m_services.shelf.removeAllCache(true);
}

bool BookSourceModelManager::addModels(const fnd::Value &models, bool replace, bool showTip,
                                       bool autoSave, bool updateOnly, bool fromCloud,
                                       ImportLists *listsOut)
{
    if (!models.isDict() || models.dict().isEmpty()) return false;
    ImportLists lists;
    const QString bundleVersion = m_services.device.bundleVersion();
    for (const auto &[name, value] : models.dict()) {
        if (!value.isDict() || !value["sourceName"].isText() || !value["sourceUrl"].isText())
            continue;
        fnd::Dict model = value.dict().deepCopy();
        customSourceModelInfo(model);
        if (booksource::weight(model) < 0) continue;
        const fnd::Value mini = model.value(QStringLiteral("miniAppVersion"));
        if (!mini.isNothing() && LCCommonTool::version(bundleVersion, mini.toString()) == -1) {
            lists.needsNewer.append(name);
            continue;
        }
        if (!fromCloud) model.remove(QStringLiteral("toTop"));
        upgradeModel211031(model);
        const fnd::Value stored = m_dicModelList.value(name);
        if (stored.isNil() && updateOnly) continue;
        if (!stored.isNil() && !replace &&
            !(booksource::lastModifyTime(stored) < booksource::lastModifyTime(model))) {
            lists.unchanged.append(name);
            continue;
        }
        if (!stored.isNil() && !fromCloud) model.set(QStringLiteral("toTop"), stored["toTop"]);
        (stored.isNil() ? lists.added : lists.updated).append(name);
        m_dicModelList.set(name, model);
        touch(name);
    }
    if (showTip) m_hud->showAlert(QStringLiteral("同步提示"), importTipText(lists));
    if (listsOut) *listsOut = lists;
    if (lists.added.isEmpty() && lists.updated.isEmpty()) return false;
    if (autoSave)
        save();
    else
        publish();
    fnd::NotificationCenter::defaultCenter().post(kUpdatedNotify);
    return true;
}

QString BookSourceModelManager::importTipText(const ImportLists &lists)
{
    QString text;
    if (!lists.added.isEmpty())
        text += QStringLiteral("\n导入(%1个):\n%2\n")
                    .arg(lists.added.size())
                    .arg(lists.added.join(u','));
    if (!lists.updated.isEmpty())
        text += QStringLiteral("\n更新(%1个):\n%2\n")
                    .arg(lists.updated.size())
                    .arg(lists.updated.join(u','));
    if (!lists.unchanged.isEmpty())
        text += QStringLiteral("\n无须更新:\n%1\n").arg(lists.unchanged.join(u','));
    if (!lists.needsNewer.isEmpty())
        text += QStringLiteral("\n需升级App版本:\n%1\n").arg(lists.needsNewer.join(u','));
    return text;
}

void BookSourceModelManager::onLocalConfigUpdated()
{
    const fnd::Value set =
        m_services.config.getConfig(QStringLiteral("bookSourceModels"), fnd::Value());
    // Only a text version marks a set as done; a set without one is tried every time.
    QString version = set["version"].isText() ? set["version"].text() : QString();
    const QString bundleVersion = m_services.device.bundleVersion();
    const fnd::Dict done = m_services.defaults.dictionary(QStringLiteral("olConfigSMInfo"));
    if (!version.isNull() && done.value(QStringLiteral("bundleV")) == fnd::Value(bundleVersion) &&
        done.value(QStringLiteral("configV")) == fnd::Value(version))
        return;

    bool imported = false;
    const bool gate = set["configs"].isArray() ? m_services.config.inSynchronize() : false;
    for (const fnd::Value &item : set["configs"].array()) {
        if (!item.isDict()) continue;
        const fnd::Dict entry = item.dict();
        const fnd::Value only = entry.value(QStringLiteral("useInSynchronize"));
        if (!only.isNothing() && only.toBool() != gate) continue;
        if (!entryConditionsHold(entry)) {
            // Tried again at the next update or start, when the condition may hold.
            version = QString();
            continue;
        }
        imported = importConfigEntry(entry) || imported;
    }
    if (imported) save();
    if (!version.isNull())
        m_services.defaults.set(QStringLiteral("olConfigSMInfo"),
                                fnd::Dict{{"bundleV", bundleVersion}, {"configV", version}});
}

bool BookSourceModelManager::entryConditionsHold(const fnd::Dict &entry) const
{
    const fnd::Value oldUser = entry.value(QStringLiteral("oldUser"));
    const fnd::Value miniTime = entry.value(QStringLiteral("miniTime"));
    const fnd::Value needApp = entry.value(QStringLiteral("needApp"));
    if (oldUser.isNothing() && miniTime.isNothing() && needApp.isNothing()) return true;
    const LCDeviceInfoManager &device = m_services.device;
    if (!oldUser.isNothing() && device.firstUseTime() != device.firstUseTimeByVersion())
        return true;
    const double age = LCCommonTool::sharedInstance().getLastestTimeStamp() - device.firstUseTime();
    if (!miniTime.isNothing() && age > miniTime.toDouble()) return true;
    for (const fnd::Value &url : needApp.array())
        if (kit::Application::shared().canOpenURL(QUrl(url.toString()))) return true;
    return false;
}

bool BookSourceModelManager::importConfigEntry(const fnd::Dict &entry)
{
    return addModels(entry.value(QStringLiteral("models")),
                     entry.value(QStringLiteral("replace")).toBool(),
                     entry.value(QStringLiteral("showTip")).toBool(), false,
                     entry.value(QStringLiteral("updateOnly")).toBool(), false);
}

void BookSourceModelManager::publish(bool everything)
{
    fnd::Dict next;
    for (const auto &[name, model] : m_dicModelList) {
        const fnd::Value frozen = m_frozen.value(name);
        const bool copy = everything || frozen.isNil() || m_touched.contains(name);
        next.set(name, copy ? model.deepCopy() : frozen);
    }
    m_touched.clear();
    m_frozen = next;
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::make_shared<const fnd::Dict>(next);
}

BookSourceModelManager::Snapshot BookSourceModelManager::snapshot() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot ? m_snapshot : std::make_shared<const fnd::Dict>();
}

fnd::Value BookSourceModelManager::modelByName(const QString &sourceName) const
{
    return snapshot()->value(sourceName);
}
