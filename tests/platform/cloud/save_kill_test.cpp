// A backup killed in the middle of its save leaves the previous cloud copy readable. Each
// round forks a child that saves version after version of a large document through the
// folder store and kills it with SIGKILL at a varied moment; the document must then be one
// whole version, never a mix or a truncation.

#include "platform/cloud/folder_store.h"
#include "platform/foundation/files.h"
#include "support/event_loop.h"
#include "support/kill_loop.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

constexpr int kKills = 60;
constexpr int kVersionBytes = 3 << 20;

QByteArray version(int n)
{
    QByteArray line =
        QByteArrayLiteral("{\"version\":") + QByteArray::number(n) + QByteArrayLiteral("},");
    QByteArray bytes = "[" + line.repeated(kVersionBytes / line.size());
    bytes.chop(1);
    return bytes + "]";
}

// The version the bytes are, or -1.
int versionOf(const QByteArray &bytes)
{
    const int start = bytes.indexOf(':') + 1;
    const int end = bytes.indexOf('}');
    if (start <= 0 || end <= start) return -1;
    bool ok = false;
    const int n = bytes.mid(start, end - start).toInt(&ok);
    return ok && bytes == version(n) ? n : -1;
}

[[noreturn]] void runSaver(const QString &root, int first, int readyFd)
{
    auto store = cloud::FolderStore::create(root);
    bool checked = false;
    store->refresh([&] { checked = true; });
    testsupport::waitUntil([&] { return checked; });
    for (int n = first;; ++n) {
        bool done = false, ok = false;
        store->write(QStringLiteral("qvBookShelf.json"), version(n), [&](bool success) {
            done = true;
            ok = success;
        });
        if (!testsupport::waitUntil([&] { return done; }, 60000) || !ok) _exit(3);
        if (n == first && ::write(readyFd, "r", 1) != 1) _exit(4);
    }
}

} // namespace

TEST(CloudSaveUnderKill, LeavesAWholeDocument)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Documents/qvBookShelf.json");
    for (int i = 0; i < kKills; ++i) {
        // Kill moments spread over 0-40 ms after the first whole save, in 307 us steps.
        const testsupport::KillOutcome outcome =
            testsupport::forkAndKill([&](int readyFd) { runSaver(dir.path(), i * 1000, readyFd); },
                                     useconds_t((i * 307) % 40000));
        ASSERT_TRUE(outcome.started) << "saver " << i << " never finished its first save";
        ASSERT_TRUE(outcome.killed) << "saver " << i << " ended before the kill";
        bool ok = false;
        const QByteArray bytes = fnd::files::readAll(path, &ok);
        ASSERT_TRUE(ok) << "round " << i;
        ASSERT_GE(versionOf(bytes), i * 1000) << "round " << i << ": " << bytes.size() << " bytes";
    }
}
