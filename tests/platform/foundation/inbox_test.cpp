// The inbox removes only its own copies, whatever path it is handed (a user's file, a way out
// of the inbox, a link in it to a user's file), and a start empties it but for what the last
// run kept: what it was told to keep and the copies in use when it ended. A file swapped for
// something else after its status was judged is judged again by what was opened.

#include "platform/foundation/files.h"
#include "platform/foundation/inbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool write(const QString &path, const QByteArray &bytes = "第一章")
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) &&
           fnd::files::writeAtomically(path, bytes);
}

QString copyOf(const QString &path)
{
    return fnd::inbox::copy(path, {1, 1 << 20}).path;
}

} // namespace

TEST(Inbox, OnlyItsOwnCopiesAreRemoved)
{
    QTemporaryDir user;
    const QString mine = user.filePath(QStringLiteral("书.txt"));
    ASSERT_TRUE(write(mine));
    const QString copy = copyOf(mine);
    ASSERT_FALSE(copy.isEmpty());
    const QString folder = QFileInfo(copy).absolutePath();
    const QString link = folder + QStringLiteral("/链接.txt");
    ASSERT_TRUE(QFile::link(mine, link));
    // Spelled from the inbox, it leads out of it.
    const QString wayOut =
        fnd::inbox::folder() + u'/' + QDir(fnd::inbox::folder()).relativeFilePath(mine);

    for (const QString &path : {mine, link, wayOut}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(fnd::inbox::holds(path));
        fnd::inbox::remove(path);
        EXPECT_TRUE(QFile::exists(mine)) << "the user's file went";
    }
    QFile::remove(link);
    EXPECT_TRUE(fnd::inbox::holds(copy));
    fnd::inbox::remove(copy);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "its folder stays";
    EXPECT_TRUE(QFileInfo::exists(fnd::inbox::folder()));
}

TEST(Inbox, AStartKeepsOnlyWhatTheLastRunKept)
{
    QTemporaryDir user;
    const QString mine = user.filePath(QStringLiteral("书.txt"));
    ASSERT_TRUE(write(mine));
    const QString kept = copyOf(mine);
    const QString left = copyOf(mine);
    const QString gone = copyOf(mine);
    // Copies a screen works from: one it is still using, one it is done with.
    const QString inUse = copyOf(mine);
    const QString doneWith = copyOf(mine);
    ASSERT_FALSE(kept.isEmpty() || left.isEmpty() || gone.isEmpty() || inUse.isEmpty() ||
                 doneWith.isEmpty());
    ASSERT_TRUE(write(fnd::inbox::folder() + QStringLiteral("/半截/书.txt")));
    fnd::inbox::remove(gone);
    // The user's own file is no copy: only the inbox's are kept this way.
    for (const QString &path : {kept, inUse, doneWith, mine})
        fnd::inbox::keepUntilRemoved(path);
    fnd::inbox::remove(doneWith);
    const QString elsewhere = user.filePath(QStringLiteral("别处.txt"));
    fnd::inbox::keepForNextRun({kept, gone, elsewhere});

    EXPECT_EQ(fnd::inbox::emptyButKept(), QStringList({kept, elsewhere, inUse}));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(inUse));
    QStringList folders = QDir(fnd::inbox::folder())
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList keptFolders{QFileInfo(kept).dir().dirName(), QFileInfo(inUse).dir().dirName()};
    folders.sort();
    keptFolders.sort();
    EXPECT_EQ(folders, keptFolders);
    EXPECT_TRUE(QFile::exists(mine));
    // Kept once: the start after next has nothing of it.
    EXPECT_TRUE(fnd::inbox::emptyButKept().isEmpty());
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(inUse));
    fnd::inbox::remove(inUse);
}

// Between the status check and the open, the text handed over is replaced: what was opened is
// judged, not what the status said, so no device is read, no fifo copied as an empty file,
// and nothing stays in the inbox.
TEST(Inbox, APathSwappedAfterItsStatusIsJudgedByWhatWasOpened)
{
    using fnd::inbox::Fault;
    const struct
    {
        const char *what;
        std::function<bool(const QString &path)> put;
        Fault fault;
    } cases[] = {
        {"a fifo",
         [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         Fault::NotAFile},
        {"a link to a device",
         [](const QString &p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         Fault::NotAFile},
        {"a folder", [](const QString &p) { return QDir().mkdir(p); }, Fault::Folder},
        {"a larger file", [](const QString &p) { return write(p, QByteArray(4096, 'a')); },
         Fault::TooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir user;
        const QString path = user.filePath(QStringLiteral("书.txt"));
        ASSERT_TRUE(write(path));
        ASSERT_TRUE(QDir(fnd::inbox::folder()).removeRecursively());
        bool swapped = false;
        fnd::inbox::setBeforeOpen(
            [&](const QString &at) { swapped = at == path && QFile::remove(path) && c.put(path); });
        const fnd::inbox::Copy made = fnd::inbox::copy(path, {1, 1024});
        fnd::inbox::setBeforeOpen({});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(made.fault, c.fault);
        EXPECT_TRUE(made.path.isEmpty());
        QDirIterator left(fnd::inbox::folder(), QDir::Files | QDir::System,
                          QDirIterator::Subdirectories);
        EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
    }
}
