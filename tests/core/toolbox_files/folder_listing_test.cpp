/*
 * Checks how the toolbox lists folders, measures sizes and creates folders, against a small tree
 * on disk. The fixture builds that tree anew in a temporary folder for each test, so a test may
 * add files without disturbing the others. Results are compared by name or full path after
 * sorting, because the order of a listing is not part of what is checked.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

// root/ a.txt .hidden.txt top.log sub/ c.txt d.log  sub/deeper/ e.txt  .hdir/ f.txt
class FolderListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // No folder is made beforehand: writing sub/deeper/e.txt has to create its missing
        // parents.
        for (const char *file : {"a.txt", ".hidden.txt", "top.log", "sub/c.txt", "sub/d.log",
                                 "sub/deeper/e.txt", ".hdir/f.txt"})
            ASSERT_TRUE(fnd::files::writeAtomically(path(file), "x"));
    }
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    QStringList sorted(QStringList list) const
    {
        list.sort();
        return list;
    }
    // Deletes the whole tree when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FolderListing, WalksOrListsByTheFlags)
{
    struct Case
    {
        bool inDir, excludeDir;
        const char *extension;
        QStringList expected;
    };
    // An extension filter also drops the folders here, since none of their names ends in it, even
    // when folders are not excluded.
    const Case cases[] = {
        // Top level: hidden entries included, folders too unless excluded.
        {false, false, "", {".hdir", ".hidden.txt", "a.txt", "sub", "top.log"}},
        {false, true, "", {".hidden.txt", "a.txt", "top.log"}},
        {false, false, "txt", {".hidden.txt", "a.txt"}},
        // Recursive: hidden files and everything inside hidden folders left out.
        {true, false, "", {"a.txt", "c.txt", "d.log", "deeper", "e.txt", "sub", "top.log"}},
        {true, true, "", {"a.txt", "c.txt", "d.log", "e.txt", "top.log"}},
        {true, true, "log", {"d.log", "top.log"}},
        {true, true, "LOG", {}}, // extensions compare case-sensitively
    };
    // With the last flag false a nested file comes back as its bare name: sub/deeper/e.txt gives
    // e.txt.
    for (const Case &c : cases)
        EXPECT_EQ(
            sorted(tool().allFilesAtPath(m_dir.path(), c.inDir, c.excludeDir, c.extension, false)),
            c.expected)
            << c.inDir << c.excludeDir << c.extension;

    EXPECT_EQ(sorted(tool().allFilesAtPath(m_dir.path(), true, true, "log", true)),
              QStringList({path("sub/d.log"), path("top.log")}));
    // A path that is a file or does not exist gives an empty list.
    EXPECT_TRUE(tool().allFilesAtPath(path("a.txt"), true, false, {}, true).isEmpty());
    EXPECT_TRUE(tool().allFilesAtPath(path("missing"), false, false, {}, true).isEmpty());
}

TEST_F(FolderListing, SizesCountFilesAtAnyDepth)
{
    // Sizes are in units of 1048576 bytes, so this file counts as exactly 1.0.
    ASSERT_TRUE(fnd::files::writeAtomically(path("mb/one.bin"), QByteArray(1048576, 'a')));
    EXPECT_EQ(tool().folderOrFileSizeAtPath(path("mb")), 1.0f);
    EXPECT_EQ(tool().folderOrFileSizeAtPath(path("mb/one.bin")), 1.0f);
    // 524288 bytes add 0.5, although the file is hidden and one folder further down. A float holds
    // 1.5 exactly, so plain equality works.
    ASSERT_TRUE(fnd::files::writeAtomically(path("mb/in/.half.bin"), QByteArray(524288, 'b')));
    EXPECT_EQ(tool().folderOrFileSizeAtPath(path("mb")), 1.5f);

    // Unlike the call above, this one answers in bytes.
    EXPECT_EQ(tool().fileSizeAtPath(path("mb/one.bin")), 1048576);
    EXPECT_EQ(tool().fileSizeAtPath(path("missing")), 0);
    EXPECT_EQ(tool().folderOrFileSizeAtPath(path("missing")), 0.0f);
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    EXPECT_EQ(tool().folderOrFileSizeAtPath(path("empty")), 0.0f);
}

TEST_F(FolderListing, CreateDirectoryAnswersWhetherItMadeTheFolder)
{
    EXPECT_TRUE(tool().createDirectory(path("new/with/parents")));
    EXPECT_TRUE(QFileInfo(path("new/with/parents")).isDir());
    // The folder exists by now, so false means that nothing was made, not that the folder is
    // absent.
    EXPECT_FALSE(tool().createDirectory(path("new/with/parents")));
    EXPECT_FALSE(tool().createDirectory(path("a.txt"))); // a file is in the way
    EXPECT_TRUE(QFileInfo(path("a.txt")).isFile());
    EXPECT_FALSE(tool().createDirectory(QString()));
}
