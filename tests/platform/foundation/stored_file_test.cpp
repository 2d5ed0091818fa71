// Reading the files the app also writes: missing is not failed, nothing blocks, and a read
// ahead only stands for a read of the file that is there when it is taken.

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/plist_read_ahead.h"
#include "platform/foundation/stored_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace fnd;

namespace {

QString freshPath(const char *name)
{
    const QString path =
        paths::file(paths::Library, QStringLiteral("stored/") + QLatin1String(name));
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

} // namespace

TEST(StoredFile, MissingIsToldFromEveryWayOfFailing)
{
    const QString dir = freshPath("");
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        stored::Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const QString &) {}, stored::Outcome::Missing},
        {"a file", [](const QString &p) { files::writeAtomically(p, "x"); }, stored::Outcome::Read},
        {"an empty file", [](const QString &p) { files::writeAtomically(p, ""); },
         stored::Outcome::Read},
        {"a folder", [](const QString &p) { QDir().mkpath(p); }, stored::Outcome::Failed},
        // Opening a pipe with no writer would wait for ever.
        {"a pipe", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); },
         stored::Outcome::Failed},
        // A link whose target is gone is the user's entry, not an absent file.
        {"a dangling link", [&dir](const QString &p) { QFile::link(dir + "/gone", p); },
         stored::Outcome::Failed},
        {"a link to itself", [](const QString &p) { QFile::link(p, p); }, stored::Outcome::Failed},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir + QStringLiteral("/case%1").arg(n++);
        c.make(path);
        const stored::FileBytes read = stored::readFile(path);
        EXPECT_EQ(int(read.outcome), int(c.outcome)) << c.name << ": " << read.error.toStdString();
        EXPECT_EQ(read.error.isEmpty(), c.outcome != stored::Outcome::Failed) << c.name;
    }
}

TEST(StoredFile, AFailedReadHoldsWritesKeepsACopyAndARetryLiftsTheHold)
{
    const QString path = freshPath("held.plist");
    ASSERT_TRUE(files::writeAtomically(path, "<plist><dict><key>a</k"));
    int rereads = 0;
    {
        stored::Guard guard;
        const auto read =
            plist::readGuarded(path, plist::Shape::Dictionary, guard, [&] { ++rereads; });
        EXPECT_FALSE(read);
        EXPECT_FALSE(stored::Guard::mayWrite(path));
        ASSERT_EQ(stored::heldFailures().size(), 1u);
        const stored::Failure failure = stored::heldFailures().front();
        EXPECT_EQ(failure.path, path);
        EXPECT_EQ(files::readAll(failure.copy), QByteArray("<plist><dict><key>a</k"));
        EXPECT_TRUE(stored::retry(path));
        EXPECT_EQ(rereads, 1);
        // Read again, still the same file: still held, no second copy.
        EXPECT_FALSE(plist::readGuarded(path, plist::Shape::Dictionary, guard, {}));
        EXPECT_EQ(stored::heldFailures().front().copy, failure.copy);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"held.plist.unread-*"}).size(),
                  1);
        // Readable but of another shape is a failure too.
        ASSERT_TRUE(plist::writeFile(path, Array{1, 2}));
        EXPECT_FALSE(plist::readGuarded(path, plist::Shape::Dictionary, guard, {}));
        ASSERT_TRUE(plist::writeFile(path, Dict{{"a", 1}}));
        EXPECT_EQ(plist::readGuarded(path, plist::Shape::Dictionary, guard, {}),
                  Value(Dict{{"a", 1}}));
        EXPECT_TRUE(stored::Guard::mayWrite(path));
        EXPECT_TRUE(stored::heldFailures().empty());
        EXPECT_FALSE(plist::readGuarded(path, plist::Shape::Array, guard, [&] { ++rereads; }));
    }
    // The store is gone: its path stays held, but nothing is left to retry.
    EXPECT_FALSE(stored::Guard::mayWrite(path));
    EXPECT_FALSE(stored::retry(path));
    EXPECT_EQ(rereads, 1);
}

TEST(StoredFile, AReadAheadOfAFileReplacedSinceOrThatFailedIsNotTaken)
{
    const QString path = freshPath("ahead.plist");
    ASSERT_TRUE(plist::writeFile(path, Dict{{"old", 1}}));
    plist::readAhead(path);
    plist::waitForReadAhead(path);
    // A save lands between the read ahead and the first use.
    ASSERT_TRUE(plist::writeFile(path, Dict{{"new", 1}}));
    EXPECT_EQ(plist::readStored(path).value, Value(Dict{{"new", 1}}));

    // A read ahead that met the file not yet whole is not the file's last word.
    ASSERT_TRUE(files::writeAtomically(path, "<plist><di"));
    plist::readAhead(path);
    plist::waitForReadAhead(path);
    ASSERT_TRUE(plist::writeFile(path, Dict{{"whole", 1}}));
    const plist::StoredRead read = plist::readStored(path);
    EXPECT_EQ(int(read.outcome), int(stored::Outcome::Read));
    EXPECT_EQ(read.value, Value(Dict{{"whole", 1}}));

    // Nothing changed: the read ahead is taken as it is.
    plist::readAhead(path);
    EXPECT_EQ(plist::readStored(path).value, Value(Dict{{"whole", 1}}));
}
