#include "platform/foundation/inbox.h"

#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace fnd::inbox {

namespace {

// The list of what a run left for the next, in the inbox itself.
const QString kKeptName = QStringLiteral(".kept");

Fault judge(const struct stat &status, Bounds bounds)
{
    if (S_ISDIR(status.st_mode)) return Fault::Folder;
    if (!S_ISREG(status.st_mode)) return Fault::NotAFile;
    if (status.st_size < bounds.least) return Fault::TooSmall;
    if (status.st_size > bounds.most) return Fault::TooLarge;
    return Fault::None;
}

// The status of path (a link followed), never opening it.
Verdict statusOf(const QString &path, Bounds bounds)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? Fault::Missing : Fault::Unreadable, 0};
    return {judge(status, bounds), qint64(status.st_size)};
}

// Opens for reading without waiting on anything: a fifo put in the file's place since its
// status was read opens at once, and is then refused by the status of what was opened.
int openToRead(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Reads what is open on in into out, no more than most bytes.
Fault copyBounded(int in, QFile &out, qint64 most)
{
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    for (;;) {
        // One byte past the bound tells a file that reads on.
        const qint64 room = most + 1 - total;
        const ssize_t n = ::read(in, buffer.data(), size_t(qMin<qint64>(room, buffer.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fault::Unreadable;
        if (n == 0) break;
        total += n;
        if (total > most) return Fault::Grew;
        if (out.write(buffer.data(), n) != n) return Fault::CannotCopy;
    }
    return out.flush() ? Fault::None : Fault::CannotCopy;
}

QString canonicalFolder()
{
    return QFileInfo(folder()).canonicalFilePath();
}

// The copies kept until removed.
std::mutex inUseMutex;
QStringList inUse;

std::function<void(const QString &)> beforeOpen;

} // namespace

QString folder()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
}

Verdict examine(const QString &path, Bounds bounds)
{
    const Verdict verdict = statusOf(path, bounds);
    if (verdict.fault != Fault::None) return verdict;
    // Readable for this process as it is: opening is the one test that holds for every user
    // (permission bits, access lists, a privileged process).
    const int fd = openToRead(path);
    if (fd < 0) return {Fault::Unreadable, verdict.size};
    ::close(fd);
    return verdict;
}

Copy copy(const QString &path, Bounds bounds)
{
    if (const Verdict before = statusOf(path, bounds); before.fault != Fault::None)
        return {QString(), before.fault, before.size};
    if (beforeOpen) beforeOpen(path);
    // Whatever is at the path now is opened: what the status said is judged again on it.
    const int in = openToRead(path);
    if (in < 0) return {QString(), Fault::Unreadable, 0};
    struct stat status
    {
    };
    if (::fstat(in, &status) != 0) {
        ::close(in);
        return {QString(), Fault::Unreadable, 0};
    }
    if (const Fault fault = judge(status, bounds); fault != Fault::None) {
        ::close(in);
        return {QString(), fault, qint64(status.st_size)};
    }
    const QString dir = folder() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    QFile out(dir + QLatin1Char('/') + QFileInfo(path).fileName());
    Fault fault = Fault::CannotCopy;
    if (QDir().mkpath(dir) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fault = copyBounded(in, out, bounds.most);
        out.close();
    }
    ::close(in);
    if (fault == Fault::None) return {out.fileName(), Fault::None, qint64(status.st_size)};
    out.remove();
    QDir().rmdir(dir);
    return {QString(), fault, qint64(status.st_size)};
}

QString faultText(Fault fault, qint64 size, Bounds bounds, const QString &kind)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Missing:
        return QStringLiteral("不存在");
    case Fault::Unreadable:
        return QStringLiteral("无法读取");
    case Fault::Folder:
        return QStringLiteral("是文件夹，不是文件");
    case Fault::NotAFile:
        return QStringLiteral("不是文件");
    case Fault::TooSmall:
        return QStringLiteral("是空文件");
    case Fault::TooLarge:
        return sizeRefusal(size, bounds.most, kind);
    case Fault::Grew:
        return QStringLiteral("越读越长，超过了%1最大的%2 MB").arg(kind).arg(bounds.most >> 20);
    case Fault::CannotCopy:
        return QStringLiteral("无法复制");
    }
    return QStringLiteral("无法读取");
}

QString sizeRefusal(qint64 bytes, qint64 limit, const QString &kind)
{
    if (bytes <= limit) return QString();
    constexpr double kMiB = 1024 * 1024;
    const QString size = QString::number(double(bytes) / kMiB, 'f', 1);
    // Just over the limit, both read the same: the bytes show the difference.
    if (size == QString::number(double(limit) / kMiB, 'f', 1))
        return QStringLiteral("文件大小%1字节，%2最大%3字节").arg(bytes).arg(kind).arg(limit);
    return QStringLiteral("文件大小%1 MB，%2最大%3 MB").arg(size, kind).arg(limit / qint64(kMiB));
}

void setBeforeOpen(std::function<void(const QString &)> hook)
{
    beforeOpen = std::move(hook);
}

bool holds(const QString &path)
{
    const QString inbox = canonicalFolder();
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    return !inbox.isEmpty() && !real.isEmpty() && file.isFile() &&
           real.startsWith(inbox + QLatin1Char('/'));
}

void remove(const QString &path)
{
    {
        std::lock_guard lock(inUseMutex);
        inUse.removeAll(path);
    }
    // The folder of a copy already moved away (a font's) goes too.
    const QString inbox = canonicalFolder();
    const QString dir = QFileInfo(path).absoluteDir().canonicalPath();
    if (inbox.isEmpty() || (dir != inbox && !dir.startsWith(inbox + QLatin1Char('/')))) return;
    if (holds(path)) QFile::remove(QFileInfo(path).canonicalFilePath());
    if (dir != inbox) QDir().rmdir(dir); // only when empty
}

void keepUntilRemoved(const QString &path)
{
    if (!holds(path)) return;
    std::lock_guard lock(inUseMutex);
    if (!inUse.contains(path)) inUse << path;
}

void keepForNextRun(const QStringList &paths)
{
    const QString list = folder() + QLatin1Char('/') + kKeptName;
    QStringList all = paths;
    {
        std::lock_guard lock(inUseMutex);
        for (const QString &path : inUse)
            if (!all.contains(path)) all << path;
    }
    if (all.isEmpty()) {
        QFile::remove(list);
        return;
    }
    fnd::Array kept;
    for (const QString &path : all)
        kept.append(path);
    QDir().mkpath(folder());
    fnd::files::writeAtomically(list, fnd::json::write(kept));
}

QStringList emptyButKept()
{
    const QDir inbox(folder());
    const fnd::Value list = fnd::json::parse(fnd::files::readAll(inbox.filePath(kKeptName)));
    QStringList kept;
    QStringList keptFolders;
    for (qsizetype i = 0; list.isArray() && i < list.array().size(); ++i) {
        const QString path = list.array().at(i).toString();
        if (path.isEmpty()) continue;
        if (holds(path)) {
            keptFolders << QFileInfo(path).canonicalPath();
            kept << path;
        } else if (!path.startsWith(inbox.path() + QLatin1Char('/'))) {
            kept << path;
        }
    }
    // Everything else there was left by a run that ended before it was done with it.
    const QFileInfoList entries =
        inbox.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (keptFolders.contains(entry.canonicalFilePath())) continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    return kept;
}

} // namespace fnd::inbox
