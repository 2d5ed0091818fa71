#include "platform/foundation/stored_file.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace fnd::stored {

namespace {

struct Held
{
    QString path;
    const Guard *owner = nullptr;
    std::function<void()> reread;
    QString copy;
    QString error;
    // The file's size and change time when it was copied: a file still the same is not
    // copied again by a failed retry.
    qint64 size = -1;
    qint64 changed = -1;
};

// A file keeps at most this many dated copies beside it: a file failing again and again (a
// disk going bad, a program writing it badly) must not fill the disk with them. The first
// ones hold what the file was before anything went wrong.
constexpr int kMaxCopies = 3;

std::mutex g_mutex;
std::vector<Held> g_held;
// Failures not yet announced, and whether a task to announce them is on its way: one task at
// a time however many reads fail before the main thread runs it.
std::vector<Failure> g_unannounced;
bool g_announcing = false;

Held *heldAt(const QString &path)
{
    for (Held &h : g_held)
        if (h.path == path) return &h;
    return nullptr;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QStringList copiesBeside(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".unread-*")}, QDir::Files | QDir::System);
}

// The first free "<file>.unread-<date>[-n]" beside the file.
QString datedCopyPath(const QString &path)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(Clock::current().now() * 1000));
    const QString base =
        path + QStringLiteral(".unread-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFile::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + u'-' + QString::number(n);
    return candidate;
}

// Copies a regular file's bytes beside it. One whose bytes cannot be read (no permission)
// gets a second name instead: the app replaces its files by renaming new ones over them, so
// that name keeps the old file as it is. Empty when neither can be made (a folder, a pipe).
QString keepCopy(const QString &path)
{
    if (copiesBeside(path).size() >= kMaxCopies) return {};
    const QString copy = datedCopyPath(path);
    const FileBytes read = readFile(path);
    if (read.outcome == Outcome::Read)
        return files::writeAtomically(copy, read.bytes) ? copy : QString();
    struct stat st
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return ::link(native.constData(), QFile::encodeName(copy).constData()) == 0 ? copy : QString();
}

void announce()
{
    std::vector<Failure> failures;
    {
        std::lock_guard lock(g_mutex);
        failures.swap(g_unannounced);
        g_announcing = false;
    }
    for (const Failure &f : failures)
        NotificationCenter::defaultCenter().post(
            kReadFailedNotification, {},
            Dict{{"path", f.path}, {"copy", f.copy}, {"error", f.error}});
}

} // namespace

FileBytes readFile(const QString &path)
{
    FileBytes r;
    const QByteArray native = QFile::encodeName(path);
    struct stat link
    {
    };
    if (::lstat(native.constData(), &link) != 0) {
        const int err = errno;
        // A file in place of a folder on the way is no file of ours either: a write there
        // fails, and so writes nothing over anything.
        if (err == ENOENT || err == ENOTDIR) {
            r.outcome = Outcome::Missing;
            return r;
        }
        r.outcome = Outcome::Failed;
        r.error = errnoText(err);
        return r;
    }
    struct stat target
    {
    };
    if (::stat(native.constData(), &target) != 0) {
        r.outcome = Outcome::Failed;
        r.error = QStringLiteral("a link that leads nowhere: %1").arg(errnoText(errno));
        return r;
    }
    r.outcome = Outcome::Failed;
    if (S_ISDIR(target.st_mode)) {
        r.error = QStringLiteral("a folder is in its place");
        return r;
    }
    if (!S_ISREG(target.st_mode)) {
        r.error = QStringLiteral("not a regular file");
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = file.errorString();
        return r;
    }
    bool ok = false;
    file.close();
    r.bytes = files::readAll(path, &ok);
    if (!ok) {
        r.error = QStringLiteral("read error");
        r.bytes.clear();
        return r;
    }
    r.outcome = Outcome::Read;
    return r;
}

Guard::~Guard()
{
    std::lock_guard lock(g_mutex);
    for (Held &h : g_held) {
        if (h.owner == this) {
            h.owner = nullptr;
            h.reread = nullptr;
        }
    }
}

void Guard::noteRead(const QString &path, Outcome outcome, const QString &error,
                     std::function<void()> reread)
{
    if (path.isEmpty()) return;
    if (outcome != Outcome::Failed) {
        std::lock_guard lock(g_mutex);
        std::erase_if(g_held, [&path](const Held &h) { return h.path == path; });
        return;
    }
    const QFileInfo info(path);
    const qint64 size = info.size();
    const qint64 changed = info.lastModified().toMSecsSinceEpoch();
    Failure failure{path, {}, error};
    {
        std::lock_guard lock(g_mutex);
        Held *held = heldAt(path);
        if (held && held->size == size && held->changed == changed) failure.copy = held->copy;
    }
    // The copy is made outside the lock: it reads and writes a whole file.
    const bool copied = !failure.copy.isEmpty() && QFile::exists(failure.copy);
    if (!copied) failure.copy = keepCopy(path);
    {
        std::lock_guard lock(g_mutex);
        Held *held = heldAt(path);
        if (!held) {
            g_held.push_back({path});
            held = &g_held.back();
        }
        held->owner = this;
        held->reread = std::move(reread);
        held->copy = failure.copy;
        held->error = error;
        held->size = size;
        held->changed = changed;
    }
    {
        std::lock_guard lock(g_mutex);
        std::erase_if(g_unannounced, [&path](const Failure &f) { return f.path == path; });
        g_unannounced.push_back(failure);
        if (g_announcing) return;
        g_announcing = true;
    }
    dispatch::main(announce);
}

bool Guard::mayWrite(const QString &path)
{
    std::lock_guard lock(g_mutex);
    if (!heldAt(path)) return true;
    // Once nothing is left at the path (the user moved the file away), there is nothing to
    // write over; the file as it was lies in its dated copy.
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
        std::erase_if(g_held, [&path](const Held &h) { return h.path == path; });
        return true;
    }
    return false;
}

bool retry(const QString &path)
{
    std::function<void()> reread;
    {
        std::lock_guard lock(g_mutex);
        const Held *held = heldAt(path);
        if (!held || !held->reread) return false;
        reread = held->reread;
    }
    dispatch::mainSync(std::move(reread));
    return true;
}

std::vector<Failure> heldFailures()
{
    std::lock_guard lock(g_mutex);
    std::vector<Failure> list;
    for (const Held &h : g_held)
        list.push_back({h.path, h.copy, h.error});
    return list;
}

} // namespace fnd::stored
