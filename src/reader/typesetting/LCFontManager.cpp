/*
 * Keeps the chosen reading font, the font lists and the table of names that can be drawn, and
 * makes further fonts usable. File entries are registered with Qt straight away, while entries
 * with a name alone go to a downloader on a worker thread; both finish in onRegisterFontFinish(),
 * which posts a notification once the font is available. fontBySize() may run on worker threads,
 * so the current name and the table of usable names are read and written under one mutex. That
 * mutex is not recursive, so it must not be held while calling a method that locks it.
 */
#include "reader/typesetting/LCFontManager.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/inbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

// The instance is never deleted, so its destructor does not run at exit.
LCFontManager &LCFontManager::sharedInstance()
{
    static auto *manager =
        new LCFontManager(LCLocalConfigBase::sharedInstance(), fnd::UserDefaults::standard());
    return *manager;
}

LCFontManager::LCFontManager(LCLocalConfigBase &config, fnd::UserDefaults &defaults,
                             ReaderReports reports)
    : m_config(config), m_defaults(defaults), m_reports(std::move(reports))
{
    // Maps a usable name to the family it is drawn with, an empty value meaning the name itself.
    // The empty name and the bold name stand for the system font, so they are known from the start
    // and need no look-up in the font database.
    m_dicAvailableFontName.insert(QString(), QString());
    m_dicAvailableFontName.insert(m_sysBoldFontName, QString());
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    m_importFontDirPath = tool.documentDirPath() + QStringLiteral("/importFont");
    m_downloadFontDirPath = tool.documentDirPath() + QStringLiteral("/downloadFont");
    for (const QString &dir : {m_importFontDirPath, m_downloadFontDirPath})
        if (tool.createDirectory(dir)) tool.forbidICloudWithPath(dir);
    // Workers may ask for the reading font before the main thread has read the choice.
    const fnd::Value stored = m_defaults.value(QStringLiteral("lcFontInfo"));
    m_curFontName = stored.isDict() ? stored["name"].toString() : QString();
}

LCFontManager::~LCFontManager()
{
    for (const Registered &r : std::as_const(m_dicFileNameToFontName))
        QFontDatabase::removeApplicationFont(r.id);
}

// Reads the stored choice on first use and keeps a deep copy. The dictionary stays on the main
// thread; just the name is shared with workers, hence the narrow lock.
fnd::Dict LCFontManager::curFontInfo()
{
    if (!m_curFontInfo) {
        const fnd::Value stored = m_defaults.value(QStringLiteral("lcFontInfo"));
        m_curFontInfo = stored.isDict() ? stored.dict().deepCopy() : fnd::Dict{{"name", ""}};
        std::lock_guard lock(m_mutex);
        m_curFontName = m_curFontInfo->value(QStringLiteral("name")).toString();
    }
    return *m_curFontInfo;
}

// The stored value, the cached dictionary and the name used by workers change together here, so
// the next fontBySize() already sees the new font.
void LCFontManager::setCurFontInfo(const fnd::Value &fontInfo)
{
    if (!fontInfo.isNil() && !fontInfo.isDict()) return;
    m_defaults.set(QStringLiteral("lcFontInfo"), fontInfo);
    m_curFontInfo = fontInfo.isDict() ? fontInfo.dict() : fnd::Dict{{"name", ""}};
    std::lock_guard lock(m_mutex);
    m_curFontName = m_curFontInfo->value(QStringLiteral("name")).toString();
}

bool LCFontManager::familyExists(const QString &name) const
{
    return QFontDatabase::families().contains(name, Qt::CaseSensitive);
}

// Works on a copy of the name and releases the lock during the slower font database query. An
// alias "Foo-Regular" stored with the family "Foo" yields a font named "Foo".
text::Font LCFontManager::fontBySize(double size)
{
    QString name;
    {
        std::lock_guard lock(m_mutex);
        name = m_curFontName;
    }
    if (name.isEmpty()) return {QString(), size, false};
    if (name == m_sysBoldFontName) return {QString(), size, true};
    {
        std::lock_guard lock(m_mutex);
        if (const auto known = m_dicAvailableFontName.constFind(name);
            known != m_dicAvailableFontName.cend())
            return {known->isEmpty() ? name : *known, size, false};
    }
    // A name no font has falls back to the system font, so text is always set.
    if (!familyExists(name)) return {QString(), size, false};
    std::lock_guard lock(m_mutex);
    m_dicAvailableFontName.insert(name, QString());
    return {name, size, false};
}

fnd::Array LCFontManager::arrLocalList()
{
    if (!m_arrLocalList) {
        const fnd::Value list = m_config.getConfig(QStringLiteral("fontList"), fnd::Value(),
                                                   QStringLiteral("dir_res/plist_fontList.plist"),
                                                   QStringLiteral("NSArray"), true, false);
        m_arrLocalList = list.isArray() ? list.array() : fnd::Array();
    }
    return *m_arrLocalList;
}

// Built once: a group for each file in the import folder, by file name, followed by the configured
// remote groups. File entries carry no "name" here, because the family is unknown until the file
// is registered.
fnd::Array LCFontManager::arrImportList()
{
    if (m_arrImportList) return *m_arrImportList;
    fnd::Array list;
    QDir dir(m_importFontDirPath);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString title = QFileInfo(file).completeBaseName();
        fnd::Dict entry{{"fileName", file}, {"title", title}, {"detail", "常规"}};
        list.append(fnd::Dict{{"title", title}, {"items", fnd::Array{entry}}});
    }
    const fnd::Value remote = m_config.getConfig(QStringLiteral("rmd_fontList"), fnd::Value());
    if (remote.isArray()) list.appendAll(remote.array().deepCopy());
    m_arrImportList = list;
    return list;
}

bool LCFontManager::fontAvailable(const fnd::Dict &fontInfo)
{
    const fnd::Value nameValue = fontInfo.value(QStringLiteral("name"));
    // Without this check a file entry not yet registered would read as the empty name, which the
    // table lists as available.
    if (nameValue.isNothing() && fontInfo.contains(QStringLiteral("fileName"))) return false;
    const QString name = nameValue.toString();
    {
        std::lock_guard lock(m_mutex);
        if (m_dicAvailableFontName.contains(name)) return true;
    }
    if (!familyExists(name)) return false;
    std::lock_guard lock(m_mutex);
    m_dicAvailableFontName.insert(name, QString());
    return true;
}

// Once either entry has a "fileName", both need the same one, so an imported file never equals an
// entry that has just a name, even if the names agree.
bool LCFontManager::font(const fnd::Dict &a, const fnd::Dict &b)
{
    const QString fileKey = QStringLiteral("fileName");
    if (a.contains(fileKey) || b.contains(fileKey))
        return a.contains(fileKey) && b.contains(fileKey) && a.value(fileKey) == b.value(fileKey);
    return a.value(QStringLiteral("name")).toString() == b.value(QStringLiteral("name")).toString();
}

// The result tells the three outcomes apart: monostate when a file was registered at once, a
// string for an error, or the downloader when a download is under way.
LCFontManager::RegisterResult LCFontManager::registerFont(const fnd::Dict &fontInfo)
{
    if (fontInfo.contains(QStringLiteral("fileName"))) {
        if (auto error = registerImportFont(fontInfo)) return *error;
        return std::monostate{};
    }
    const QString name = fontInfo.value(QStringLiteral("name")).toString();
    // Repeated requests share a running download; one that reports an error is replaced by a new
    // one.
    if (auto running = m_dicDownloading.value(name); running && !running->error()) return running;
    if (!m_downloaderFactory) return QStringLiteral("字体注册失败");
    std::shared_ptr<FontDownloading> downloader = m_downloaderFactory();
    downloader->setFontInfo(fontInfo);
    m_dicDownloading.insert(name, downloader);
    // The lambda holds its own reference, so the downloader outlives its removal from the table
    // while start() is still running.
    fnd::dispatch::global([downloader] { downloader->start(); });
    return downloader;
}

std::optional<QString> LCFontManager::registerImportFont(const fnd::Dict &fontInfo)
{
    const QString fileName = fontInfo.value(QStringLiteral("fileName")).toString();
    if (auto error = registerFontFile(fileName)) return error;
    fnd::Dict entry = fontInfo;
    // The name has to be set before the finish call, since fontAvailable() refuses a file entry
    // without one.
    entry.set(QStringLiteral("name"), registeredFamily(fileName));
    onRegisterFontFinish(entry);
    return std::nullopt;
}

// When both are equal an empty value is stored, the table's form for "drawn under its own name".
void LCFontManager::setFontAlias(const QString &name, const QString &family)
{
    if (name.isEmpty() || family.isEmpty()) return;
    std::lock_guard lock(m_mutex);
    m_dicAvailableFontName.insert(name, name == family ? QString() : family);
}

QString LCFontManager::fontPath(const QString &fileName, Folder folder) const
{
    return fontDirPath(folder) + QLatin1Char('/') + fileName;
}

QString LCFontManager::registeredFamily(const QString &fileName, Folder folder) const
{
    return m_dicFileNameToFontName.value(fontPath(fileName, folder)).family;
}

// Registrations are keyed by full path, so equal file names in the two folders stay separate, and
// a file already registered succeeds without being added again. A name with a slash is refused,
// which keeps the path directly inside the folder.
std::optional<QString> LCFontManager::registerFontFile(const QString &fileName, Folder folder)
{
    const QString path = fontPath(fileName, folder);
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || !QFileInfo(path).isFile())
        return QStringLiteral("字体不存在");
    if (!m_dicFileNameToFontName.contains(path)) {
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            // A file that loads but offers no family cannot be selected by name, so its
            // registration is undone.
            if (id >= 0) QFontDatabase::removeApplicationFont(id);
            return QStringLiteral("字体注册失败");
        }
        m_dicFileNameToFontName.insert(path, {id, families.first()});
    }
    return std::nullopt;
}

bool LCFontManager::isReadingFont(const fnd::Dict &fontInfo)
{
    // Fetched before the lock below, because curFontInfo() may take the same mutex.
    const fnd::Dict current = curFontInfo();
    if (font(fontInfo, current)) return true;
    const QString fileName = fontInfo.value(QStringLiteral("fileName")).toString();
    const QString family = fileName.isEmpty() ? QString() : registeredFamily(fileName);
    if (family.isEmpty()) return false;
    // The family the reading font's name is drawn with (an alias's, or the name itself).
    const QString name = current.value(QStringLiteral("name")).toString();
    std::lock_guard lock(m_mutex);
    const auto known = m_dicAvailableFontName.constFind(name);
    const QString drawn =
        known != m_dicAvailableFontName.cend() && !known->isEmpty() ? *known : name;
    return drawn == family;
}

// Ends a download's entry in the table whether or not the font turned out usable; the notification
// goes out just for a usable one.
void LCFontManager::onRegisterFontFinish(const fnd::Dict &fontInfo)
{
    if (!fontInfo.contains(QStringLiteral("fileName")))
        m_dicDownloading.remove(fontInfo.value(QStringLiteral("name")).toString());
    if (fontAvailable(fontInfo))
        fnd::NotificationCenter::defaultCenter().post(QStringLiteral("dNotifyName_FontRegisted"),
                                                      fontInfo);
}

void LCFontManager::importFont(const QString &path)
{
    const QString title = QStringLiteral("字体导入失败");
    // This call also fills m_arrImportList, which the insert at the end dereferences. Remote
    // groups count too: with 11 groups present, the next import is refused.
    if (arrImportList().size() >= kMaxImportGroups) {
        fnd::inbox::remove(path);
        m_reports.hud(title, QStringLiteral("已经导入了太多的字体，请删除一些吧。。。"));
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    const QString target = m_importFontDirPath + QLatin1Char('/') + fileName;
    // Refusing an existing target also means that the clean-up after a failed registration cannot
    // delete a font imported earlier.
    if (QFileInfo::exists(target)) {
        fnd::inbox::remove(path);
        m_reports.alert(title, QStringLiteral("已存在字体文件:%1").arg(fileName));
        return;
    }
    const bool placed =
        fnd::inbox::holds(path) ? QFile::rename(path, target) : QFile::copy(path, target);
    fnd::Dict entry{{"fileName", fileName},
                    {"title", QFileInfo(fileName).completeBaseName()},
                    {"detail", "常规"}};
    std::optional<QString> error =
        placed ? registerImportFont(entry) : std::optional<QString>(QStringLiteral("字体不存在"));
    fnd::inbox::remove(path);
    if (error) {
        QFile::remove(target);
        m_reports.alert(title, QStringLiteral("%1:%2").arg(*error, fileName));
        return;
    }
    // The new font goes to the top of the cached list; after a restart it takes its place by file
    // name.
    m_arrImportList->insert(0, fnd::Dict{{"title", entry.value(QStringLiteral("title"))},
                                         {"items", fnd::Array{entry}}});
    m_reports.alert(QStringLiteral("字体导入成功"), fileName);
    fnd::NotificationCenter::defaultCenter().post(QStringLiteral("dNotifyName_FontListChanged"));
}

void LCFontManager::deleteImportFont(const fnd::Dict &fontInfo)
{
    const QString fileName = fontInfo.value(QStringLiteral("fileName")).toString();
    // A slash could lead out of the import folder, so such a name deletes nothing.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) return;
    const QString path = fontPath(fileName, Folder::Imported);
    QFile::remove(path);
    // The file is gone, so is its font: later look-ups fall back to the system font.
    if (m_dicFileNameToFontName.contains(path)) {
        const Registered r = m_dicFileNameToFontName.take(path);
        QFontDatabase::removeApplicationFont(r.id);
        std::lock_guard lock(m_mutex);
        // Dropping the remembered family makes fontBySize() ask the font database again, which
        // still finds the family if another registered file provides it.
        m_dicAvailableFontName.remove(r.family);
    }
}
