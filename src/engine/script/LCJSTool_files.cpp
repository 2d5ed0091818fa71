// The file operations of the script bridge, confined to the source's sandbox folder.

#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSTool.h"
#include "engine/source/SourceData.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include <zip.h>

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

bool isInside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + u'/');
}

// The real path a script's path names inside the source's sandbox, symbolic links resolved;
// nil when it names something outside (another source's folder included).
std::optional<QString> confine(const fnd::Value &path, const QString &source)
{
    const QString root = QFileInfo(LCJSTool::sandboxDirPath(source)).canonicalFilePath();
    if (!path.isNonEmptyText() || root.isEmpty() || path.text().contains(QChar(0)))
        return std::nullopt;
    const QString &p = path.text();
    const QFileInfo info(QDir::cleanPath(QDir::isAbsolutePath(p) ? p : root + u'/' + p));
    const QString resolved =
        info.exists() ? info.canonicalFilePath()
                      : QFileInfo(info.absolutePath()).canonicalFilePath() + u'/' + info.fileName();
    if (!isInside(resolved, root)) return std::nullopt;
    return resolved;
}

struct Entry
{
    zip_uint64_t index;
    QString relativePath;
    bool isFolder;
};

// An entry's name as a path below the destination; nil when it would leave it (an absolute
// name or a ".." component, with either slash).
std::optional<QString> relativePathOf(QString name)
{
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/')) return std::nullopt;
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") return std::nullopt;
        if (part != u".") parts.append(part);
    }
    return parts.join(u'/');
}

bool isSymbolicLink(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    return zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0 &&
           system == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF);
}

std::optional<std::vector<Entry>> listEntries(zip_t *za)
{
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) return std::nullopt;
        const QString name = QString::fromUtf8(raw);
        const std::optional<QString> relative = relativePathOf(name);
        if (!relative) return std::nullopt;
        if (relative->isEmpty() || isSymbolicLink(za, zip_uint64_t(i))) continue;
        entries.push_back({zip_uint64_t(i), *relative, name.endsWith(u'/')});
    }
    return entries;
}

// Whether the library can undo the entry's encryption and compression. Opening an entry it
// cannot would fail as well, but only after (with a password set) leaking what it built for it.
bool canOpen(zip_t *za, const Entry &entry)
{
    zip_stat_t st;
    if (zip_stat_index(za, entry.index, 0, &st) != 0) return false;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        !zip_encryption_method_supported(st.encryption_method, 0))
        return false;
    return !(st.valid & ZIP_STAT_COMP_METHOD) ||
           zip_compression_method_supported(st.comp_method, 0);
}

bool writeEntry(zip_t *za, const Entry &entry, const QString &target, qint64 &budget)
{
    if (!canOpen(za, entry)) return false;
    QFile out(target);
    if (QFileInfo(target).isSymLink()) QFile::remove(target);
    zip_file_t *zf = zip_fopen_index(za, entry.index, 0);
    if (!zf || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (zf) zip_fclose(zf);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        budget -= n;
        if (budget < 0 || out.write(buffer, n) != n) {
            ok = false;
            break;
        }
    }
    return zip_fclose(zf) == 0 && ok;
}

// Extracts every entry below dest, overwriting files already there. False when the archive
// cannot be read, an entry would land outside dest, the password is missing or wrong, or the
// contents exceed the size bound.
bool extractZip(const QString &archive, const QString &dest, const fnd::Value &password)
{
    int error = 0;
    zip_t *za =
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) return false;
    const std::unique_ptr<zip_t, decltype(&zip_discard)> guard(za, &zip_discard);
    if (password.isText()) zip_set_default_password(za, password.text().toUtf8().constData());
    const std::optional<std::vector<Entry>> entries = listEntries(za);
    if (!entries || !QDir().mkpath(dest)) return false;
    const QString root = QFileInfo(dest).canonicalFilePath();
    qint64 budget = LCJSTool::kMaxUnzippedBytes;
    for (const Entry &entry : *entries) {
        const QString target = root + u'/' + entry.relativePath;
        const QString folder = entry.isFolder ? target : QFileInfo(target).absolutePath();
        // A folder made earlier may be a link planted by an earlier archive; resolve it.
        if (!QDir().mkpath(folder) || !isInside(QFileInfo(folder).canonicalFilePath(), root))
            return false;
        if (!entry.isFolder && !writeEntry(za, entry, target, budget)) return false;
    }
    return true;
}

} // namespace

QString LCJSTool::sandboxRootPath()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("lpnetcache"));
}

QString LCJSTool::sandboxDirPath(const QString &source)
{
    const QString path = sandboxRootPath() + u'/' + sourcedata::folderName(source);
    QDir().mkpath(path);
    return path;
}

fnd::Value LCJSTool::readFile(const fnd::Value &path)
{
    const std::optional<QString> file = confine(path, m_source);
    if (!file || !QFileInfo(*file).isFile()) return {};
    bool ok = false;
    const QByteArray bytes = fnd::files::readAll(*file, &ok);
    return ok ? fnd::Value(bytes) : fnd::Value();
}

fnd::Value LCJSTool::readTxtFile(const fnd::Value &path)
{
    const std::optional<QString> file = confine(path, m_source);
    if (!file || !QFileInfo(*file).isFile()) return {};
    return LCCommonTool::sharedInstance().loadTextFile(*file);
}

fnd::Value LCJSTool::allFilesAtPath(const fnd::Value &path)
{
    const std::optional<QString> folder = confine(path, m_source);
    if (!folder || !QFileInfo(*folder).isDir()) return {};
    return fnd::Array::fromStrings(
        LCCommonTool::sharedInstance().allFilesAtPath(*folder, true, true, QString(), true));
}

fnd::Value LCJSTool::unzipFile(const fnd::Value &path)
{
    return unzipFile(path, fnd::Value());
}

fnd::Value LCJSTool::unzipFile(const fnd::Value &path, const fnd::Value &password)
{
    const std::optional<QString> archive = confine(path, m_source);
    if (!archive || !QFileInfo(*archive).isFile()) return {};
    const QString dest = *archive + QStringLiteral("_uzip");
    const bool existed = QFileInfo::exists(dest);
    const bool ok = confine(dest, m_source) && extractZip(*archive, dest, password);
    QFile::remove(*archive);
    if (!ok) {
        if (!existed) QDir(dest).removeRecursively();
        return {};
    }
    return dest;
}
