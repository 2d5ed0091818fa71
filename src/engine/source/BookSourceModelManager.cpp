#include "engine/source/BookSourceModelManager.h"

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/NetworkHud.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/SourceData.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/inbox.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "storage/shelf/BookShelfManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kChangeTimeKey = QStringLiteral("source_changeTime");
const QString kUpdatedNotify = QStringLiteral("dNotifyName_UpdateBookSourceModelList");
const QString kConfigUpdatedNotify = QStringLiteral("dLocalConfigUpdatedNotify");

// A name in the import alert is cut to this many characters; an updated source's name, which
// the alert always shows, only past the longer bound (a name of a megabyte would stall it).
constexpr qsizetype kTipNameChars = 12;
constexpr qsizetype kUpdatedNameChars = 64;

QString cutName(const QString &name, qsizetype chars = kTipNameChars)
{
    return name.size() > chars ? name.left(chars - 1) + u'…' : name;
}

// How many of the names, cut and joined by ",", the alert lists before it summarises: at
// least one, then as many as fit BookSourceModelManager::kTipNamesChars.
qsizetype namesThatFit(const QStringList &names)
{
    qsizetype count = 0;
    qsizetype used = -1; // no comma before the first
    for (const QString &name : names) {
        used += 1 + cutName(name).size();
        if (count > 0 && used > BookSourceModelManager::kTipNamesChars) break;
        ++count;
    }
    return count;
}

bool isSource(const fnd::Value &value)
{
    return value.isDict() && value["sourceName"].isText() &&
           !value["sourceName"].text().isEmpty() && value["sourceUrl"].isText();
}

// A stored record names the key it is kept under: the shelf's books and the screens know a
// source by that key. Files written before every import filed records by their own name may
// hold a record under another key; it takes the key's name. True when it changed.
bool nameAfterKey(const QString &key, fnd::Dict model)
{
    if (model.value(QStringLiteral("sourceName")) == fnd::Value(key)) return false;
    model.set(QStringLiteral("sourceName"), key);
    return true;
}

// The sources of an import by their own names, with the key of each; of several of one
// name the newest is kept (the first of equal times).
struct Incoming
{
    QString key;
    fnd::Value model;
};
std::vector<std::pair<QString, Incoming>> byOwnName(const fnd::Dict &models)
{
    std::vector<std::pair<QString, Incoming>> list;
    QHash<QString, size_t> at;
    for (const auto &[key, value] : models) {
        if (!isSource(value)) continue;
        const QString name = value["sourceName"].text();
        const auto found = at.constFind(name);
        if (found == at.constEnd()) {
            at.insert(name, list.size());
            list.push_back({name, {key, value}});
        } else if (booksource::lastModifyTime(list[*found].second.model) <
                   booksource::lastModifyTime(value)) {
            list[*found].second = {key, value};
        }
    }
    return list;
}

std::mutex &canOpenUrlMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const QUrl &)> &canOpenUrlSlot()
{
    static auto *check = new std::function<bool(const QUrl &)>;
    return *check;
}

std::function<bool(const QUrl &)> canOpenUrlCheck()
{
    std::lock_guard lock(canOpenUrlMutex());
    return canOpenUrlSlot();
}

} // namespace

void BookSourceModelManager::setCanOpenUrlCheck(std::function<bool(const QUrl &)> check)
{
    std::lock_guard lock(canOpenUrlMutex());
    canOpenUrlSlot() = std::move(check);
}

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
    : m_savePath(savePath), m_services(services)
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

BookSourceModelManager::QbsFile BookSourceModelManager::readQbsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("无法读取文件")};
    // Read one byte past the limit: a file that grows after it was looked at is refused too.
    const QByteArray bytes = file.read(kMaxQbsFileBytes + 1);
    if (bytes.size() > kMaxQbsFileBytes)
        return {{}, sizeRefusal(qMax(file.size(), qint64(bytes.size())))};
    const fnd::Value models = modelsFromQbs(bytes);
    const QString notSources = QStringLiteral("不是书源文件");
    if (!models.isDict()) return {{}, notSources};
    for (const auto &[key, value] : models.dict())
        if (isSource(value)) return {models.dict(), QString()};
    return {{}, notSources};
}

QString BookSourceModelManager::sizeRefusal(qint64 bytes)
{
    return fnd::inbox::sizeRefusal(bytes, kMaxQbsFileBytes, QStringLiteral("书源文件"));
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
        changed = nameAfterKey(name, model) || changed;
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
        nameAfterKey(name, model);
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
    bool written = false;
    {
        // Any write asked for before this one is skipped, or done before this one.
        std::lock_guard lock(m_writeMutex);
        ++m_writeTicket;
        if (m_dicModelList.isEmpty()) {
            QFile::remove(m_savePath);
        } else {
            const QByteArray plain = fnd::json::write(m_dicModelList);
            written = fnd::files::writeAtomically(
                m_savePath, LCViewLayerDraw::encrypt(plain, LCViewLayerDraw::defaultKey()));
        }
    }
    // A failed write leaves the time alone, so the backup does not think it has news.
    if (written) noteWritten();
    publish(true);
}

void BookSourceModelManager::writeInBackground(QByteArray bytes)
{
    if (!fnd::stored::Guard::mayWrite(m_savePath)) return;
    const quint64 ticket = ++m_writeTicket;
    m_writer.async([this, ticket, bytes = std::move(bytes)] {
        std::lock_guard lock(m_writeMutex);
        if (ticket != m_writeTicket || !fnd::files::writeAtomically(m_savePath, bytes)) return;
        fnd::dispatch::main(&m_context, [this] { noteWritten(); });
    });
}

void BookSourceModelManager::noteWritten()
{
    m_lastChangeTime = LCCommonTool::sharedInstance().getLastestTimeStamp();
    m_services.defaults.set(kChangeTimeKey, m_lastChangeTime);
}

void BookSourceModelManager::setModel(const QString &sourceName, const fnd::Value &model)
{
    if (model.isNil()) {
        m_dicModelList.remove(sourceName);
        // A source of the same name imported later starts without the deleted one's logins,
        // cache and files.
        sourcedata::forget(sourceName);
    } else {
        m_dicModelList.set(sourceName, model);
    }
    touch(sourceName);
    publish();
}

void BookSourceModelManager::reset()
{
    for (const QString &name : m_dicModelList.keys())
        sourcedata::forget(name);
    m_dicModelList.clear();
    save();
    m_services.shelf.removeAllCache(true);
}

bool BookSourceModelManager::addModels(const fnd::Value &models, bool replace, bool showTip,
                                       bool autoSave, bool updateOnly, bool fromCloud,
                                       ImportLists *listsOut)
{
    if (!models.isDict() || models.dict().isEmpty()) return false;
    const Merged merged =
        mergeModels(models.dict(), {replace, updateOnly, fromCloud}, importRules(), m_dicModelList);
    if (!commitMerged(merged, showTip, listsOut)) return false;
    if (autoSave)
        save();
    else
        publish();
    fnd::NotificationCenter::defaultCenter().post(kUpdatedNotify);
    return true;
}

BookSourceModelManager::Merged BookSourceModelManager::mergeModels(const fnd::Dict &models,
                                                                   const ImportOptions &options,
                                                                   const ImportRules &rules,
                                                                   const fnd::Dict &stored)
{
    Merged merged;
    ImportLists &lists = merged.lists;
    for (const auto &[name, incoming] : byOwnName(models)) {
        if (incoming.key != name) lists.renamed.append(incoming.key + u'→' + name);
        fnd::Dict model = incoming.model.dict().deepCopy();
        applyOverrides(rules.overrides, model);
        if (booksource::weight(model) < 0) continue;
        const fnd::Value mini = model.value(QStringLiteral("miniAppVersion"));
        if (!mini.isNothing() &&
            LCCommonTool::version(rules.bundleVersion, mini.toString()) == -1) {
            lists.needsNewer.append(name);
            continue;
        }
        if (!options.fromCloud) model.remove(QStringLiteral("toTop"));
        upgradeModel(model, rules.upgradeVersion);
        const fnd::Value old = stored.value(name);
        if (old.isNil() && options.updateOnly) continue;
        if (!old.isNil() && !options.replace &&
            !(booksource::lastModifyTime(old) < booksource::lastModifyTime(model))) {
            lists.unchanged.append(name);
            continue;
        }
        if (!old.isNil() && !options.fromCloud) model.set(QStringLiteral("toTop"), old["toTop"]);
        (old.isNil() ? lists.added : lists.updated).append(name);
        merged.models.emplace_back(name, model);
    }
    return merged;
}

bool BookSourceModelManager::commitMerged(const Merged &merged, bool showTip, ImportLists *listsOut)
{
    for (const auto &[name, model] : merged.models) {
        m_dicModelList.set(name, model);
        touch(name);
    }
    if (showTip)
        (m_hud ? m_hud : NetworkHud::installed())
            ->showAlert(QStringLiteral("同步提示"), importTipText(merged.lists));
    if (listsOut) *listsOut = merged.lists;
    return !merged.models.empty();
}

BookSourceModelManager::ImportRules BookSourceModelManager::importRules()
{
    return {dicCustomSourceModelInfo().deepCopy(), dicBaseModelTemplateDom()["miniAppVersion"],
            m_services.device.bundleVersion()};
}

BookSourceModelManager::PreparedImport
BookSourceModelManager::prepareImport(const fnd::Dict &models, const ImportRules &rules,
                                      const Snapshot &stored, quint64 generation)
{
    PreparedImport prepared;
    prepared.incoming = models;
    prepared.generation = generation;
    prepared.merged = mergeModels(models, {false, false, false}, rules, *stored);
    if (prepared.merged.models.empty()) return prepared;
    // The store as it will be, in its order: the snapshot's records with the merged ones.
    for (const auto &[name, model] : *stored)
        prepared.snapshot.set(name, model);
    for (const auto &[name, model] : prepared.merged.models)
        prepared.snapshot.set(name, model.deepCopy());
    prepared.fileBytes = LCViewLayerDraw::encrypt(fnd::json::write(prepared.snapshot),
                                                  LCViewLayerDraw::defaultKey());
    return prepared;
}

bool BookSourceModelManager::applyImport(const PreparedImport &prepared, bool showTip)
{
    // Changed since the snapshot was taken: merged again against what the store holds now.
    if (prepared.generation != m_generation)
        return addModels(prepared.incoming, false, showTip, true, false, false);
    if (!commitMerged(prepared.merged, showTip, nullptr)) return false;
    // The store is what the worker merged against plus the merge: its snapshot is ready.
    adoptSnapshot(prepared.snapshot);
    writeInBackground(prepared.fileBytes);
    fnd::NotificationCenter::defaultCenter().post(kUpdatedNotify);
    return true;
}

// One file's import. A worker holds the lock while it reads or merges the file, so that
// finishImports can wait for the step under way and do the rest itself; a step that finds
// the import ended does nothing.
struct BookSourceModelManager::FileImport
{
    QString path;
    std::function<void(qsizetype)> merging;
    std::function<void(const QString &)> done;
    std::mutex mutex;
    std::optional<QbsFile> read;
    std::optional<PreparedImport> prepared;
    bool ended = false;
};

void BookSourceModelManager::importFile(const QString &path,
                                        std::function<void(qsizetype count)> merging,
                                        std::function<void(const QString &error)> done)
{
    auto job = std::make_shared<FileImport>();
    job->path = path;
    job->merging = std::move(merging);
    job->done = std::move(done);
    m_imports.push_back(job);
    fnd::dispatch::global([this, alive = QPointer<QObject>(&m_context), job] {
        {
            std::lock_guard lock(job->mutex);
            if (job->ended) return;
            job->read = readQbsFile(job->path);
        }
        fnd::dispatch::main([this, alive, job] {
            if (alive) mergeFile(job);
        });
    });
}

void BookSourceModelManager::mergeFile(const std::shared_ptr<FileImport> &job)
{
    {
        std::lock_guard lock(job->mutex);
        if (job->ended) return;
    }
    if (!job->read->error.isEmpty()) {
        endImport(job, job->read->error);
        return;
    }
    // Merging and writing thousands of sources takes a second or more: a worker does both
    // against a snapshot of the store, and the store takes the result here.
    fnd::dispatch::global([this, alive = QPointer<QObject>(&m_context), job, rules = importRules(),
                           stored = snapshot(), generation = m_generation] {
        {
            std::lock_guard lock(job->mutex);
            if (job->ended) return;
            job->prepared = prepareImport(job->read->models, rules, stored, generation);
        }
        fnd::dispatch::main([this, alive, job] {
            if (alive) storeFile(job);
        });
    });
    if (job->merging) job->merging(job->read->models.size());
}

void BookSourceModelManager::storeFile(const std::shared_ptr<FileImport> &job)
{
    {
        std::lock_guard lock(job->mutex);
        if (job->ended) return;
    }
    applyImport(*job->prepared, true);
    endImport(job, QString());
}

void BookSourceModelManager::finishImports()
{
    const std::vector<std::shared_ptr<FileImport>> imports = m_imports;
    for (const std::shared_ptr<FileImport> &job : imports) {
        std::unique_lock lock(job->mutex);
        if (job->ended) continue;
        if (!job->read) job->read = readQbsFile(job->path);
        if (job->read->error.isEmpty() && !job->prepared)
            job->prepared =
                prepareImport(job->read->models, importRules(), snapshot(), m_generation);
        // No worker's step starts on it any more.
        job->ended = true;
        lock.unlock();
        if (job->prepared) applyImport(*job->prepared, false);
        endImport(job, job->read->error);
    }
}

void BookSourceModelManager::endImport(const std::shared_ptr<FileImport> &job, QString error)
{
    {
        std::lock_guard lock(job->mutex);
        job->ended = true;
    }
    std::erase(m_imports, job);
    // The file's parsed sources are freed on a worker: thousands of records.
    auto parsed =
        std::make_shared<std::pair<std::optional<QbsFile>, std::optional<PreparedImport>>>(
            std::move(job->read), std::move(job->prepared));
    job->read.reset();
    job->prepared.reset();
    fnd::dispatch::global([parsed = std::move(parsed)] {});
    const auto done = std::move(job->done);
    if (done) done(error);
}

QString BookSourceModelManager::summarisedNames(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names.mid(0, namesThatFit(names)))
        shown.append(cutName(name));
    QString text = shown.join(u',');
    if (shown.size() < names.size()) text += QStringLiteral("等%1个").arg(names.size());
    return text;
}

QString BookSourceModelManager::importTipText(const ImportLists &lists)
{
    // Every name may be long and there may be thousands: each outcome names as many as fit
    // a few lines of the alert. Updated sources are all named: an update keeps what the
    // source owned (its cookies, its scripts' reads of them), so the person sees each source
    // a file changed; a long list scrolls in the alert.
    const auto part = [](const QString &title, const QStringList &names, bool counted) {
        if (names.isEmpty()) return QString();
        const QString head = counted || namesThatFit(names) < names.size()
                                 ? QStringLiteral("%1(%2个)").arg(title).arg(names.size())
                                 : title;
        return QStringLiteral("\n%1:\n%2\n").arg(head, summarisedNames(names));
    };
    QStringList updated;
    for (const QString &name : lists.updated)
        updated.append(cutName(name, kUpdatedNameChars));
    const QString updatedPart =
        updated.isEmpty()
            ? QString()
            : QStringLiteral("\n更新(%1个):\n%2\n").arg(updated.size()).arg(updated.join(u','));
    return part(QStringLiteral("导入"), lists.added, true) + updatedPart +
           part(QStringLiteral("无须更新"), lists.unchanged, false) +
           part(QStringLiteral("需升级App版本"), lists.needsNewer, false) +
           part(QStringLiteral("按站点自身名称保存"), lists.renamed, true);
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
    const std::function<bool(const QUrl &)> canOpenUrl = canOpenUrlCheck();
    for (const fnd::Value &url : needApp.array())
        if (canOpenUrl && canOpenUrl(QUrl(url.toString()))) return true;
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
    ++m_generation;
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

void BookSourceModelManager::adoptSnapshot(const fnd::Dict &frozen)
{
    ++m_generation;
    m_touched.clear();
    m_frozen = frozen;
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = std::make_shared<const fnd::Dict>(frozen);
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
