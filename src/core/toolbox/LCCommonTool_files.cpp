#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/xattr.h>

#include <utility>

// Folders, memory caches, listings and sizes. Loading files into values lives in
// LCCommonTool_loading.cpp.

namespace {

const QString &commonCacheType()
{
    static const QString type = QStringLiteral("cct_common");
    return type;
}

} // namespace

const LCCommonTool::Folders &LCCommonTool::folders()
{
    std::call_once(m_foldersOnce, [this] {
        m_folders.bundle = fnd::paths::root(fnd::paths::Bundle);
        m_folders.documents = fnd::paths::root(fnd::paths::Documents);
        m_folders.library = fnd::paths::root(fnd::paths::Library);
        m_folders.caches = fnd::paths::root(fnd::paths::Caches);
        // Made here rather than through paths::root so that we know whether it is new: only
        // a folder created now gets the backup mark.
        m_folders.appData = fnd::paths::file(fnd::paths::Library, QStringLiteral("appdata"));
        if (createDirectory(m_folders.appData)) forbidICloudWithPath(m_folders.appData);
        m_folders.byType = {{fnd::paths::Bundle, m_folders.bundle},
                            {fnd::paths::Documents, m_folders.documents},
                            {fnd::paths::Library, m_folders.library},
                            {fnd::paths::PrivateData, m_folders.appData},
                            {fnd::paths::Caches, m_folders.caches}};
    });
    return m_folders;
}

QString LCCommonTool::bundlePath()
{
    return folders().bundle;
}
QString LCCommonTool::documentDirPath()
{
    return folders().documents;
}
QString LCCommonTool::libraryDirPath()
{
    return folders().library;
}
QString LCCommonTool::appDataDirPath()
{
    return folders().appData;
}
QString LCCommonTool::cacheDirPath()
{
    return folders().caches;
}
const QMap<int, QString> &LCCommonTool::dicPathByDirType()
{
    return folders().byType;
}

fnd::Value LCCommonTool::getCacheByType(const QString &type, const QString &key)
{
    if (key.isEmpty()) return {};
    std::lock_guard lock(m_cacheMutex);
    const auto typeIt = m_dicCommonCache.constFind(type.isEmpty() ? commonCacheType() : type);
    if (typeIt == m_dicCommonCache.constEnd()) return {};
    return typeIt->value(key);
}

void LCCommonTool::setCache(const fnd::Value &object, const QString &type, const QString &key)
{
    if (key.isEmpty()) return;
    // A value that loses its last reference is released after the lock is let go: it may
    // be a native object whose destructor does real work.
    fnd::Value previous;
    {
        std::lock_guard lock(m_cacheMutex);
        const QString &name = type.isEmpty() ? commonCacheType() : type;
        if (object.isNil()) {
            auto typeIt = m_dicCommonCache.find(name);
            if (typeIt != m_dicCommonCache.end()) previous = typeIt->take(key);
        } else {
            fnd::Value &slot = m_dicCommonCache[name][key];
            previous = std::exchange(slot, object);
        }
    }
}

void LCCommonTool::clearCacheByType(const QString &type, const QString &key, int limitCount)
{
    if (!key.isEmpty()) {
        setCache(fnd::Value(), type, key);
        return;
    }
    QHash<QString, fnd::Value> dropped;
    {
        std::lock_guard lock(m_cacheMutex);
        auto typeIt = m_dicCommonCache.find(type.isEmpty() ? commonCacheType() : type);
        if (typeIt == m_dicCommonCache.end() || typeIt->size() < qMax(limitCount, 0)) return;
        dropped = std::move(*typeIt);
        m_dicCommonCache.erase(typeIt);
    }
}

void LCCommonTool::clearCacheByType(const QString &type, int limitCount)
{
    clearCacheByType(type, QString(), limitCount);
}

bool LCCommonTool::createDirectory(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path)) return false;
    const QString parent = QFileInfo(path).absolutePath();
    // mkdir of the last step fails when another thread made the folder meanwhile, so "true"
    // always means this call created it.
    return QDir().mkpath(parent) && QDir().mkdir(path);
}

QStringList LCCommonTool::allFilesAtPath(const QString &path, bool inDir, bool excludeDir,
                                         const QString &pathExtension, bool useFullPath)
{
    QStringList result;
    if (path.isEmpty() || !QFileInfo(path).isDir()) return result;
    // Recursive walks leave hidden entries out (and do not enter hidden folders); the top
    // level alone shows them.
    const QDir::Filters filters =
        inDir ? QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot
              : QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    QDirIterator it(path, filters,
                    inDir ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!pathExtension.isEmpty() && info.suffix() != pathExtension) continue;
        if (excludeDir && info.isDir()) continue;
        result.append(useFullPath ? info.filePath() : info.fileName());
    }
    return result;
}

qint64 LCCommonTool::fileSizeAtPath(const QString &path)
{
    if (path.isEmpty()) return 0;
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

float LCCommonTool::folderOrFileSizeAtPath(const QString &path)
{
    if (path.isEmpty()) return 0;
    const QFileInfo info(path);
    if (!info.exists()) return 0;
    qint64 bytes = 0;
    if (!info.isDir()) {
        bytes = info.size();
    } else {
        // Only files count: a folder's own entry size depends on the file system and is no
        // content of the user's.
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (!it.fileInfo().isSymLink()) bytes += it.fileInfo().size();
        }
    }
    return float(double(bytes) * (1.0 / 1048576.0));
}

bool LCCommonTool::forbidICloudWithPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    // The shared desktop convention for "do not back this up" is an extended attribute
    // that backup tools read.
    static const char kName[] = "user.xdg.robots.backup";
    static const char kValue[] = "false";
    const QByteArray local = QFile::encodeName(path);
    return setxattr(local.constData(), kName, kValue, sizeof(kValue) - 1, 0) == 0;
}
