/*
 * Checks what a script can do with files through the shared bridge: read and list inside its
 * sandbox folder, and unpack archives placed there. Each test puts its input in the sandbox, calls
 * the bridge, then checks both the returned Value and what is left on disk. A refusal or failure
 * is expected as a nil Value. Nothing here empties the sandbox between tests, so archives get
 * numbered names to keep them apart.
 */
#include "engine/script/LCJSTool.h"
#include "platform/foundation/files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

LCJSTool &tool()
{
    return LCJSTool::sharedInstance();
}

QString sandbox()
{
    // The canonical form has symbolic links resolved, so paths built from it can be compared with
    // those the bridge returns. Qt gives an empty string for a missing folder, so the sandbox must
    // exist by now.
    return QFileInfo(LCJSTool::sandboxDirPath(QString())).canonicalFilePath();
}

// Copies a fixture archive into the sandbox under a fresh name.
QString placeArchive(const char *fixture)
{
    // Counts across all tests of the process. QFile::copy refuses to overwrite, so a repeated name
    // would fail the copy below.
    static int n = 0;
    const QString target = sandbox() + QStringLiteral("/download%1.zip").arg(++n);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(QFile::copy(
        QStringLiteral(QUORVEL_FIXTURES_DIR "/script/") + QString::fromUtf8(fixture), target));
    return target;
}

QString readText(const QString &path)
{
    return QString::fromUtf8(files::readAll(path));
}

} // namespace

TEST(ScriptBridgeFiles, ReadsAndListsInsideTheSandboxOnly)
{
    ASSERT_TRUE(files::writeAtomically(sandbox() + "/reply/page.txt", "page"));
    // The listing below must leave this dot file out.
    ASSERT_TRUE(files::writeAtomically(sandbox() + "/reply/.hidden", "h"));
    // These bytes are not valid UTF-8, so the expected text needs a reader that handles another
    // encoding.
    ASSERT_TRUE(files::writeAtomically(sandbox() + "/gbk.txt", QByteArray("\xba\xba\xd7\xd6")));
    EXPECT_EQ(tool().readFile(sandbox() + "/reply/page.txt"), Value(QByteArray("page")));
    // A relative path is resolved against the sandbox, not the working directory of the process.
    EXPECT_EQ(tool().readFile("reply/page.txt"), Value(QByteArray("page")));
    EXPECT_EQ(tool().readTxtFile("gbk.txt"), Value(u"汉字"));
    EXPECT_EQ(tool().allFilesAtPath(sandbox() + "/reply"),
              Value(Array{sandbox() + "/reply/page.txt"}));

    QTemporaryDir outside;
    ASSERT_TRUE(files::writeAtomically(outside.path() + "/secret.txt", "secret"));
    // The link lies inside the sandbox but leads out of it, so comparing path prefixes alone would
    // accept "escape/secret.txt".
    ASSERT_TRUE(QFile::link(outside.path(), sandbox() + "/escape"));
    const Value refused[] = {
        outside.path() + "/secret.txt",
        sandbox() + "/../secret.txt",
        QStringLiteral("reply/../../../secret.txt"),
        QStringLiteral("escape/secret.txt"),
        Value(5),
        Value(""),
    };
    for (const Value &path : refused) {
        EXPECT_TRUE(tool().readFile(path).isNil()) << path.description().toStdString();
        EXPECT_TRUE(tool().readTxtFile(path).isNil()) << path.description().toStdString();
    }
    EXPECT_TRUE(tool().allFilesAtPath(outside.path()).isNil());
    EXPECT_TRUE(tool().allFilesAtPath("escape").isNil());
    EXPECT_TRUE(tool().readFile("reply").isNil());
    QFile::remove(sandbox() + "/escape");
}

TEST(ScriptBridgeFiles, UnzipsBesideTheArchiveAndDeletesIt)
{
    struct Case
    {
        const char *fixture;
        Value password;
        const char *file;
        const char *text;
    } cases[] = {
        {"plain.zip", Value(), "sub/b.txt", "汉字"},
        {"traditional_password_secret.zip", "secret", "a.txt", "traditional hello"},
        {"aes_password_secret.zip", "secret", "a.txt", "aes hello"},
        {"aes_password_secret.zip", "secret", "b.txt", "aes128"},
    };
    for (const Case &c : cases) {
        const QString archive = placeArchive(c.fixture);
        const Value dest = tool().unzipFile(archive, c.password);
        // The folder name is the archive's full name plus a suffix: download1.zip unpacks into
        // download1.zip_uzip.
        EXPECT_EQ(dest, Value(archive + "_uzip")) << c.fixture;
        EXPECT_EQ(readText(archive + "_uzip/" + c.file), QString::fromUtf8(c.text)) << c.fixture;
        EXPECT_FALSE(QFile::exists(archive)) << c.fixture;
    }
}

TEST(ScriptBridgeFiles, FailedUnzipAnswersNilLeavesNothingAndStillDeletes)
{
    const char *failing[][2] = {
        {"damaged.zip", nullptr},
        {"traditional_password_secret.zip", nullptr},
        {"traditional_password_secret.zip", "wrong"},
        {"aes_password_secret.zip", "wrong"},
        {"slip_parent_entry.zip", nullptr},
        {"slip_absolute_entry.zip", nullptr},
        // An entry of an unknown encryption method, tried with a password.
        {"unknown_encryption.zip", "secret"},
    };
    for (const auto &[fixture, password] : failing) {
        const QString archive = placeArchive(fixture);
        // A null password in the table becomes a nil Value, meaning that none was given.
        EXPECT_TRUE(tool().unzipFile(archive, password ? Value(password) : Value()).isNil())
            << fixture;
        EXPECT_FALSE(QFile::exists(archive)) << fixture;
        EXPECT_FALSE(QFile::exists(archive + "_uzip")) << fixture;
    }
    // This is one level above the "_uzip" folder, where an entry that climbs with ".." would land.
    EXPECT_FALSE(QFile::exists(sandbox() + "/escaped.txt"));
    EXPECT_FALSE(QFile::exists("/tmp/quorvel_absolute_escape.txt"));
}

TEST(ScriptBridgeFiles, SymbolicLinkEntriesAreNotExtracted)
{
    const QString archive = placeArchive("symlink_entry.zip");
    ASSERT_FALSE(tool().unzipFile(archive).isNil());
    // The link entry is skipped without failing the archive, so its ordinary file still arrives.
    EXPECT_EQ(readText(archive + "_uzip/ok.txt"), "fine");
    EXPECT_FALSE(QFileInfo::exists(archive + "_uzip/link"));
}

TEST(ScriptBridgeFiles, UnzipRefusesFoldersAndPathsOutsideTheSandbox)
{
    EXPECT_TRUE(tool().unzipFile(sandbox()).isNil());
    QTemporaryDir outside;
    const QString archive = outside.path() + "/plain.zip";
    // The same fixture unpacks in an earlier test, so the nil answer here comes from its location
    // and not its content.
    ASSERT_TRUE(QFile::copy(QUORVEL_FIXTURES_DIR "/script/plain.zip", archive));
    EXPECT_TRUE(tool().unzipFile(archive).isNil());
    EXPECT_TRUE(QFile::exists(archive)); // not ours to delete
    EXPECT_FALSE(QFile::exists(archive + "_uzip"));
}
