/*
 * Checks how the toolbox finds, reads and caches files. A global environment first points the
 * bundle at the text fixtures; the tests then write their own files into the app data and cache
 * folders and load them back. A load turns a folder kind, a name and an extension into a path,
 * reads the file as the class name asks, and keeps the result in the memory cache if a key is
 * given. The folders and the cache outlive a single test, so the tests use file names and cache
 * keys of their own.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using fnd::Value;

namespace {

const QString kFixtures = QStringLiteral(QUORVEL_FIXTURES_DIR "/textfiles");

// The text fixtures stand in for the bundle, so bundle loads read them.
class BundleOfFixtures : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The variable is set before the reset, so that bundle paths asked for afterwards lead to
        // the fixtures.
        qputenv("QUORVEL_BUNDLE_DIR", kFixtures.toUtf8());
        fnd::paths::reset();
    }
};
// Registered while static objects are built, so SetUp runs before the first test. GoogleTest owns
// the object and deletes it; it must not be deleted here.
const auto *const g_bundle = ::testing::AddGlobalTestEnvironment(new BundleOfFixtures);

LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

// Gives an empty string when the attribute cannot be read, whether the file or the mark is absent.
// The stored value has no closing zero byte, so the text is cut to the length getxattr returns.
QString backupMark(const QString &path)
{
    char value[32] = {};
    const ssize_t n = getxattr(QFile::encodeName(path).constData(), "user.xdg.robots.backup", value,
                               sizeof value);
    return n < 0 ? QString() : QString::fromLatin1(value, int(n));
}

// ASSERT_TRUE needs a function that returns void. On failure it leaves only this helper, and the
// calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(fnd::files::writeAtomically(path, bytes)) << path.toStdString();
}

} // namespace

TEST(Folders, TableMapsEachKindOntoTheAppFolders)
{
    const QMap<int, QString> &table = tool().dicPathByDirType();
    // With exactly five entries and kinds 0 to 4 each compared below, the table can hold no other
    // kind.
    ASSERT_EQ(table.size(), 5);
    for (int type = 0; type <= 4; ++type)
        EXPECT_EQ(table.value(type), fnd::paths::root(type)) << type;
    EXPECT_EQ(tool().bundlePath(), kFixtures);
    EXPECT_EQ(tool().documentDirPath(), table.value(1));
    EXPECT_EQ(tool().libraryDirPath(), table.value(2));
    // App data lies inside the library folder and is not the folder of kind 2 itself.
    EXPECT_EQ(tool().appDataDirPath(), tool().libraryDirPath() + QStringLiteral("/appdata"));
    EXPECT_EQ(tool().cacheDirPath(), table.value(4));
    EXPECT_TRUE(tool().appDataDirPath().startsWith(qEnvironmentVariable("QUORVEL_HOME")));
    EXPECT_TRUE(QFileInfo(tool().appDataDirPath()).isDir());
    // Made by the toolbox at its start, so it carries the backup mark.
    EXPECT_EQ(backupMark(tool().appDataDirPath()), QStringLiteral("false"));
}

TEST(Folders, BackupMarkNeedsAnExistingPath)
{
    const QString file = tool().cacheDirPath() + QStringLiteral("/marked.bin");
    write(file, "x");
    EXPECT_FALSE(tool().forbidICloudWithPath(QString()));
    EXPECT_FALSE(tool().forbidICloudWithPath(file + QStringLiteral(".missing")));
    // The refused call must not have created the file as a side effect.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".missing")));
    EXPECT_TRUE(tool().forbidICloudWithPath(file));
    EXPECT_EQ(backupMark(file), QStringLiteral("false"));
}

TEST(Loader, ResolvesNamesByFolderKindAndExtension)
{
    // Only app data gets this file, so the same relative name under kind 4, the cache folder,
    // gives nil below.
    write(tool().appDataDirPath() + QStringLiteral("/notes/a.txt"), "in app data");
    const QString absolute = tool().cacheDirPath() + QStringLiteral("/abs.txt");
    write(absolute, "by full path");

    EXPECT_EQ(tool().loadFile("notes/a.txt", {}, 3, "NSString", {}, {}), Value("in app data"));
    // The extension is joined with a dot: "notes/a" and "txt" lead to notes/a.txt.
    EXPECT_EQ(tool().loadFile("notes/a", "txt", 3, "NSString", {}, {}), Value("in app data"));
    // Kinds outside the table, such as 5 and -1, take the name as a full path.
    EXPECT_EQ(tool().loadFile(absolute, {}, 5, "NSString", {}, {}), Value("by full path"));
    EXPECT_EQ(tool().loadFile(absolute, {}, -1, "NSString", {}, {}), Value("by full path"));
    EXPECT_TRUE(tool().loadFile("notes/a.txt", {}, 4, "NSString", {}, {}).isNil());
    EXPECT_TRUE(tool().loadFile(QString(), {}, 3, "NSString", {}, {}).isNil());
}

TEST(Loader, ReadsEachClassNameAsItsKind)
{
    const QString dir = tool().appDataDirPath() + QStringLiteral("/kinds/");
    ASSERT_TRUE(fnd::plist::writeFile(dir + "dict.plist", fnd::Dict{{"k", "v"}}));
    ASSERT_TRUE(fnd::plist::writeFile(dir + "array.plist", fnd::Array{1, 2}));
    write(dir + "utf8.txt", "\xEF\xBB\xBF"
                            "汉字");
    // The bytes cannot pass as UTF-8, because 0xBA is a continuation byte and cannot begin a
    // character. That is why reading them as NSString gives nil below.
    write(dir + "gbk.txt", QByteArray("\xBA\xBA\xD7\xD6")); // 汉字 in GBK

    struct Case
    {
        const char *file;
        const char *className;
        Value expected;
    };
    // A property list whose root is of the other kind gives nil rather than a converted value. The
    // mutable class names read just like the plain ones, and a UTF-8 mark is left out of the text.
    const Case cases[] = {
        {"dict.plist", "NSDictionary", fnd::Dict{{"k", "v"}}},
        {"dict.plist", "NSMutableDictionary", fnd::Dict{{"k", "v"}}},
        {"dict.plist", "NSArray", Value()},
        {"array.plist", "NSMutableArray", fnd::Array{1, 2}},
        {"array.plist", "NSDictionary", Value()},
        {"gbk.txt", "NSData", QByteArray("\xBA\xBA\xD7\xD6")},
        {"utf8.txt", "NSString", "汉字"},
        {"gbk.txt", "NSString", Value()}, // not UTF-8
        {"gbk.txt", "", "汉字"},          // any other class: the encoding is found
        {"gbk.txt", "NSSomethingElse", "汉字"},
        {"missing.txt", "NSData", Value()},
        {"missing.plist", "NSDictionary", Value()},
    };
    // No cache key is passed, so each row reads the disk and cannot get the result of an earlier
    // row for the same file.
    for (const Case &c : cases)
        EXPECT_EQ(tool().loadFile(dir + c.file, {}, 5, c.className, {}, {}), c.expected)
            << c.file << " as " << c.className;
}

TEST(Loader, CachedLoadsDoNotTouchTheDiskAgain)
{
    const QString path = tool().appDataDirPath() + QStringLiteral("/cached.txt");
    write(path, "first");
    EXPECT_EQ(tool().loadFile(path, {}, 5, "NSString", "cct_test_loader", "ck"), Value("first"));
    // The file now differs from the cached value, so each later load shows whether it came from
    // memory or from disk.
    write(path, "second");
    EXPECT_EQ(tool().loadFile(path, {}, 5, "NSString", "cct_test_loader", "ck"), Value("first"));
    EXPECT_EQ(tool().getCacheByType("cct_test_loader", "ck"), Value("first"));
    // Without a key the cache is passed over, although the type already holds an entry for this
    // file.
    EXPECT_EQ(tool().loadFile(path, {}, 5, "NSString", "cct_test_loader", {}), Value("second"));

    // A missing file is not cached, so a later load finds it once it exists.
    const QString later = tool().appDataDirPath() + QStringLiteral("/later.txt");
    EXPECT_TRUE(tool().loadFile(later, {}, 5, "NSString", {}, "later").isNil());
    write(later, "now here");
    EXPECT_EQ(tool().loadFile(later, {}, 5, "NSString", {}, "later"), Value("now here"));
}

TEST(Loader, BundleFilesCacheUnderTheirNameOnRequest)
{
    // With false the text is returned but not stored, as the next lookup of the common type shows.
    const Value big5 = tool().loadBundleFileClassNameCache("big5_text.txt", {}, false);
    EXPECT_TRUE(big5.text().startsWith(QStringLiteral("第一章 初入江湖")));
    EXPECT_TRUE(tool().getCacheByType({}, "big5_text.txt").isNil());

    EXPECT_EQ(tool().loadBundleFileClassNameCache("utf8_bom.txt", "NSString", true),
              Value("带签名的文字\n"));
    EXPECT_EQ(tool().getCacheByType({}, "utf8_bom.txt"), Value("带签名的文字\n"));
    // This variant stores under the given key "le" instead of the file name, again in the common
    // type.
    EXPECT_EQ(tool().loadBundleFileClassNameCacheKey("utf16le_bom.txt", {}, "le"),
              Value("小端文字 𠮷\n"));
    EXPECT_EQ(tool().getCacheByType("cct_common", "le"), Value("小端文字 𠮷\n"));
}
