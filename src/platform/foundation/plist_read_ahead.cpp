// Reading a property list ahead, on a thread of its own (plist.h).

#include "platform/foundation/plist.h"

#include "platform/foundation/plist_read_ahead.h"

#include <QFile>
#include <QFileInfo>

#include <future>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace fnd::plist {

namespace {

// Files from this size on are mapped rather than read.
constexpr qint64 kMapFrom = qint64(1) << 20;

// Which file a path names, and its state: a file replaced (every save renames a new one over
// the old) or changed since is another file.
struct FileState
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};

    static FileState of(const QString &path)
    {
        FileState f;
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return f;
        f = {true, st.st_dev, st.st_ino, st.st_size, st.st_ctim};
        return f;
    }
    bool operator==(const FileState &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct AheadResult
{
    FileState before;
    ReadResult read;
    FileState after;
};

struct Ahead
{
    QString path;
    std::future<AheadResult> result;
};

std::mutex g_mutex;
// Futures of std::async wait for their thread when destroyed: a read still running when the
// program ends is finished, never cut off.
std::vector<Ahead> g_ahead;

} // namespace

ReadResult readFileResult(const QString &path)
{
    ReadResult r;
    QFile file(path);
    // Only a regular file is opened here: a pipe in its place would block.
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.size() >= kMapFrom) {
        // A big list is parsed where its pages lie: copying it into a fresh buffer first cost
        // more than parsing it. The values keep nothing of the text. The app replaces its
        // files by renaming a new one over the old, so the mapped file does not change.
        if (uchar *mapped = file.map(0, file.size())) {
            r.value =
                parse(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()),
                      &r.error);
            file.unmap(mapped);
            r.outcome = r.value.isNil() ? stored::Outcome::Failed : stored::Outcome::Read;
            return r;
        }
    }
    const stored::FileBytes read = stored::readFile(path);
    r.outcome = read.outcome;
    if (read.outcome != stored::Outcome::Read) {
        r.error =
            QStringLiteral("cannot read %1: %2")
                .arg(path, read.outcome == stored::Outcome::Missing ? QStringLiteral("no such file")
                                                                    : read.error);
        return r;
    }
    r.value = parse(read.bytes, &r.error);
    if (r.value.isNil()) r.outcome = stored::Outcome::Failed;
    return r;
}

void readAhead(const QString &path)
{
    std::lock_guard lock(g_mutex);
    for (const Ahead &a : g_ahead)
        if (a.path == path) return;
    g_ahead.push_back({path, std::async(std::launch::async, [path] {
                           AheadResult r;
                           r.before = FileState::of(path);
                           r.read = readFileResult(path);
                           r.after = FileState::of(path);
                           return r;
                       })});
}

void waitForReadAhead(const QString &path)
{
    std::lock_guard lock(g_mutex);
    for (const Ahead &a : g_ahead)
        if (a.path == path) a.result.wait();
}

bool takeReadAhead(const QString &path, ReadResult *into)
{
    std::future<AheadResult> result;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_ahead.begin(); it != g_ahead.end(); ++it) {
            if (it->path == path) {
                result = std::move(it->result);
                g_ahead.erase(it);
                break;
            }
        }
    }
    if (!result.valid()) return false;
    AheadResult ahead = result.get();
    // The read ahead stands for a read made now only when it read the file that is there now,
    // the same from its start to its end. A file replaced or changed meanwhile (a save that
    // landed after the read began) is read again, and so is one whose read failed: a failure
    // at start (an I/O error, the file in the middle of being replaced) must not pass for the
    // file's content, and a failed read is announced to the user only when it happens again.
    if (ahead.read.outcome == stored::Outcome::Failed || !(ahead.before == ahead.after) ||
        !(ahead.after == FileState::of(path)))
        return false;
    *into = std::move(ahead.read);
    return true;
}

} // namespace fnd::plist
