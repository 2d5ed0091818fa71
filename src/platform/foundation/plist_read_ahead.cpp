// Reading a property list ahead, on a thread of its own (plist.h).

#include "platform/foundation/plist.h"

#include "platform/foundation/files.h"
#include "platform/foundation/memory_hints.h"
#include "platform/foundation/plist_read_ahead.h"

#include <QFile>

#include <future>
#include <mutex>
#include <vector>

namespace fnd::plist {

namespace {

// Files from this size on are mapped rather than read.
constexpr qint64 kMapFrom = qint64(1) << 20;

struct Ahead
{
    QString path;
    std::future<ReadResult> result;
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
    if (file.open(QIODevice::ReadOnly) && file.size() >= kMapFrom) {
        // A big list is parsed where its pages lie: copying it into a fresh buffer first cost
        // more than parsing it. The values keep nothing of the text. The app replaces its
        // files by renaming a new one over the old, so the mapped file does not change.
        if (uchar *mapped = file.map(0, file.size())) {
            r.value = parse(QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()), &r.error);
            file.unmap(mapped);
            return r;
        }
    }
    bool ok = false;
    const QByteArray bytes = files::readAll(path, &ok);
    if (!ok) {
        r.error = QStringLiteral("cannot read %1").arg(path);
        return r;
    }
    r.value = parse(bytes, &r.error);
    return r;
}

void readAhead(const QString &path)
{
    std::lock_guard lock(g_mutex);
    for (const Ahead &a : g_ahead)
        if (a.path == path)
            return;
    g_ahead.push_back({path, std::async(std::launch::async, [path] {
                           // The list becomes tens of thousands of small records in this
                           // thread's heap.
                           memory::adviseHugePageThreadHeap();
                           return readFileResult(path);
                       })});
}

bool takeReadAhead(const QString &path, ReadResult *into)
{
    std::future<ReadResult> result;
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
    if (!result.valid())
        return false;
    *into = result.get();
    return true;
}

} // namespace fnd::plist
