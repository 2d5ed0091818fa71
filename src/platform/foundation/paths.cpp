/*
 * Works out the path of each folder kind once and caches it under a mutex. root() fills a slot on
 * first request and creates the folder unless it is the bundle; file() builds on what root()
 * answers. reset() empties the slots, so the next request reads the environment again.
 */
#include "platform/foundation/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace fnd::paths {

namespace {

std::mutex g_mutex;
QString g_roots[5];

// Tries the environment, then the installed layout, then the build's folder or the current one.
// The installed layout is tried only once a QCoreApplication exists, and root() keeps the first
// answer until reset().
QString bundleRoot()
{
    const QString env = qEnvironmentVariable("QUORVEL_BUNDLE_DIR");
    if (!env.isEmpty()) return env;
    // Installed: <prefix>/bin/quorvel next to <prefix>/share/quorvel/dir_res.
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvel");
        if (QDir(installed + QStringLiteral("/dir_res")).exists())
            return QDir(installed).canonicalPath();
    }
#ifdef QUORVEL_BUILD_BUNDLE_DIR
    return QStringLiteral(QUORVEL_BUILD_BUNDLE_DIR);
#else
    return QDir::currentPath();
#endif
}

QString findRoot(int dirType)
{
    if (dirType == Bundle) return bundleRoot();
    const QString home = qEnvironmentVariable("QUORVEL_HOME");
    QString data = home;
    // With QUORVEL_HOME=/t, Documents is /t/Documents and Caches is /t/Caches.
    QString cache = home.isEmpty() ? QString() : home + QStringLiteral("/Caches");
    if (home.isEmpty()) {
        data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/quorvel");
        cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                QStringLiteral("/quorvel");
    }
    switch (dirType) {
    case Documents:
        return data + QStringLiteral("/Documents");
    case Library:
        return data + QStringLiteral("/Library");
    case PrivateData:
        return data + QStringLiteral("/Library/appdata");
    case Caches:
        return cache;
    default:
        return {};
    }
}

} // namespace

QString root(int dirType)
{
    if (dirType < 0 || dirType > 4) return {};
    std::lock_guard lock(g_mutex);
    QString &r = g_roots[dirType];
    if (r.isEmpty()) {
        r = QDir::cleanPath(findRoot(dirType));
        if (dirType != Bundle) QDir().mkpath(r);
    }
    return r;
}

QString file(int dirType, const QString &relative)
{
    const QString r = root(dirType);
    if (r.isEmpty()) return {};
    // A leading slash is not doubled, so "a" and "/a" name the same file.
    return relative.startsWith(u'/') ? r + relative : r + u'/' + relative;
}

void reset()
{
    std::lock_guard lock(g_mutex);
    for (QString &r : g_roots)
        r.clear();
}

} // namespace fnd::paths
