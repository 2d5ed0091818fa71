/*
 * Exercises the disk cache, which keeps one file per key under a lasting library root, an
 * expendable caches root or a folder the caller names. Each entry carries its data, optional extra
 * data, creation time and lifetime, and a read judges freshness by comparing these with the clock.
 * Writes finish in the background, so a test must call settle() between writing and reading. The
 * manager is one shared instance, which is why both roots are emptied before each test, and a
 * manual clock makes ages exact.
 */
#include "storage/cache/LCDiskCacheManager.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each test starts from empty roots.
class DiskCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing a root deletes the folder itself too, so both are made again; touch() below
        // cannot create a file in a missing folder.
        QDir(cache.libRootPath()).removeRecursively();
        QDir(cache.cacheRootPath()).removeRecursively();
        QDir().mkpath(cache.libRootPath());
        QDir().mkpath(cache.cacheRootPath());
    }
    // Writes go to the background pool; a test reads its own write only after this.
    void settle() { fnd::dispatch::waitForGlobal(); }

    // Declared before the ScopedClock that points to it: members are destroyed in reverse order,
    // so the clock outlives its use.
    fnd::ManualClock clock{1700000000};
    fnd::ScopedClock scoped{&clock};
    LCDiskCacheManager &cache = LCDiskCacheManager::sharedInstance();
};

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

} // namespace

TEST_F(DiskCache, RootsAreTheLccacheFoldersOfLibraryAndCaches)
{
    EXPECT_EQ(cache.libRootPath(), fnd::paths::file(fnd::paths::Library, "lccache"));
    EXPECT_EQ(cache.cacheRootPath(), fnd::paths::file(fnd::paths::Caches, "lccache"));
}

TEST_F(DiskCache, AnEntryIsWrittenWholeWithItsTimes)
{
    // The raw bytes are not valid text and carry an explicit length, so they come back equal only
    // if stored as binary.
    const fnd::Dict page{{"list", fnd::Array{"a", "b"}}, {"raw", QByteArray("\x01\xff", 2)}};
    cache.set("k", page, "extra", true, {}, 600);
    settle();
    ASSERT_TRUE(QFile::exists(cache.libRootPath() + "/k"));
    const fnd::Value entry = cache.getInfo("k", true, {}, 0);
    EXPECT_EQ(entry["lccache_data"], fnd::Value(page));
    EXPECT_EQ(entry["lccache_validtime"], fnd::Value(600.0));
    EXPECT_EQ(entry["lccache_createtime"], fnd::Value(1700000000.0));
    EXPECT_EQ(entry["lccache_extradata"], fnd::Value("extra"));
    // The same key in the other root is a different entry, so nothing is found there.
    EXPECT_TRUE(cache.getInfo("k", false, {}, 0).isNil());

    // A later write without extra data replaces the file whole.
    cache.set("k", "second", fnd::Value(), true, {}, 600);
    settle();
    EXPECT_EQ(cache.getData("k", true, {}), fnd::Value("second"));
    EXPECT_FALSE(cache.getInfo("k", true, {}, 0).dict().contains("lccache_extradata"));

    // Neither nil data nor an empty key may write a file. The listing below must hold "k" alone.
    cache.set("nodata", fnd::Value(), "extra", true, {}, 600);
    cache.set(QString(), "data", fnd::Value(), true, {}, 600);
    settle();
    EXPECT_FALSE(QFile::exists(cache.libRootPath() + "/nodata"));
    EXPECT_EQ(QDir(cache.libRootPath()).entryList(QDir::Files), QStringList{"k"});
}

TEST_F(DiskCache, FreshnessFollowsTheInjectedClock)
{
    struct Case
    {
        // "stored" is the lifetime written with the entry, "outside" the one the reader passes,
        // and "age" the seconds between writing and reading.
        double stored;
        double outside;
        double age;
        bool fresh;
    };
    const Case cases[] = {
        {0, 0, 0, false},                           // created + 0 is not later than now
        {0, 60, 59, true},                          // the reader's lifetime wins
        {0, 60, 61, false},  {1000, 60, 61, false}, // whatever was stored
        {60, 0, 59.9, true}, {60, 0, 60, false},    // strictly later
        {60, -5, 30, true}, // a lifetime of 0 or less means "use the stored one"
    };
    for (const Case &c : cases) {
        // Writing again stamps the entry with the current time, so the ages of earlier cases do
        // not add up.
        cache.set("k", "v", fnd::Value(), false, {}, c.stored);
        settle();
        clock.advance(c.age);
        // Preset to the wrong answer, so the check passes only if the call really sets it.
        bool valid = !c.fresh;
        // Staleness is only reported: the data comes back for an expired entry too.
        EXPECT_EQ(cache.getInfo("k", false, {}, c.outside, &valid)["lccache_data"],
                  fnd::Value("v"));
        EXPECT_EQ(valid, c.fresh) << c.stored << " " << c.outside << " " << c.age;
        valid = !c.fresh;
        // getData() takes no lifetime from the reader and uses the stored one, so it can be
        // compared only where the case passes 0.
        if (c.outside == 0) {
            cache.getData("k", false, {}, &valid);
            EXPECT_EQ(valid, c.fresh);
        }
    }
}

TEST_F(DiskCache, AMissingOrUnreadableEntryIsNilAndLeavesIsValidAlone)
{
    touch(cache.cacheRootPath() + "/garbage");
    // Both presets are needed: with one alone, a call that wrote that same value would go
    // unnoticed.
    for (bool preset : {true, false}) {
        bool valid = preset;
        EXPECT_TRUE(cache.getInfo("absent", false, {}, 60, &valid).isNil());
        EXPECT_EQ(valid, preset);
        EXPECT_TRUE(cache.getInfo("garbage", false, {}, 60, &valid).isNil());
        EXPECT_EQ(valid, preset);
    }
    EXPECT_TRUE(cache.getInfo(QString(), false, {}, 0).isNil());
}

TEST_F(DiskCache, LocatorsNameTheSameEntries)
{
    const QString custom = fnd::paths::file(fnd::paths::Library, "mine");
    cache.set("a", "in lib", fnd::Value(), true, {}, 100);
    cache.set("a", "in custom", fnd::Value(), false, custom, 100);
    settle();
    const fnd::Dict lib{{"lccache_fileName", "a"}, {"lccache_uselib", 1}};
    // With a folder path given, the library flag does not matter: the entry was written with false
    // and is found here with true.
    const fnd::Dict mine{
        {"lccache_fileName", "a"}, {"lccache_uselib", true}, {"lccache_dirPath", custom}};
    bool valid = false;
    EXPECT_EQ(cache.getData(lib, &valid), fnd::Value("in lib"));
    EXPECT_TRUE(valid);
    EXPECT_EQ(cache.getInfo(mine)["lccache_data"], fnd::Value("in custom"));
    cache.deleteCache(mine);
    // Read without settle(): a deletion takes effect before the call returns, unlike a write.
    EXPECT_TRUE(cache.getData(mine).isNil());
    EXPECT_EQ(cache.getData(lib), fnd::Value("in lib"));
    cache.deleteCache("a", true, {});
    EXPECT_TRUE(cache.getData(lib).isNil());
}

TEST_F(DiskCache, ACustomFolderIsMadeOnWriteOnly)
{
    const QString custom = fnd::paths::file(fnd::paths::Documents, "made/on/write");
    // Removes what an earlier run left behind, from the topmost folder, so that the whole path is
    // missing.
    QDir(fnd::paths::file(fnd::paths::Documents, "made")).removeRecursively();
    EXPECT_TRUE(cache.getInfo("k", true, custom, 0).isNil());
    cache.deleteCache("k", true, custom);
    // Neither looking up nor deleting an entry may create the folder.
    EXPECT_FALSE(QDir(custom).exists());
    cache.set("k", "v", fnd::Value(), true, custom, 10);
    settle();
    EXPECT_TRUE(QFile::exists(custom + "/k"));
    EXPECT_FALSE(QFile::exists(cache.libRootPath() + "/k"));
}

TEST_F(DiskCache, KeysThatAreNotPlainFileNamesAreRefused)
{
    for (const QString &key : {QString("../escape"), QString("a/b"), QString("."), QString("..")}) {
        cache.set(key, "v", fnd::Value(), false, {}, 10);
        // Without this wait a key that was wrongly accepted might still be on its way to disk and
        // pass as refused.
        settle();
        EXPECT_TRUE(cache.getInfo(key, false, {}, 0).isNil()) << key.toStdString();
    }
    // From the lccache folder, "../escape" would land one level up, directly in Caches.
    EXPECT_FALSE(QFile::exists(fnd::paths::root(fnd::paths::Caches) + "/escape"));
    EXPECT_TRUE(QDir(cache.cacheRootPath()).isEmpty());
}

// The expendable root's own entries and each folder in it (a book source's replies) are
// counted apart: only what reached 301 entries is emptied, so one writer's many entries take
// no other's with them.
TEST_F(DiskCache, PurgeEmptiesEachFolderOfTheExpendableRootFrom301Entries)
{
    // An entry in the library root, which the purge must leave alone whatever happens in the other
    // root.
    cache.set("kept", "v", fnd::Value(), true, {}, 10);
    settle();
    const QString root = cache.cacheRootPath();
    auto fill = [](const QString &dir, int count) {
        QDir().mkpath(dir);
        for (int i = 0; i < count; ++i)
            touch(dir + "/e" + QString::number(i));
    };
    // Hidden files are included, because the purge counts them as well.
    auto count = [](const QString &dir) {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden).size();
    };
    // With its two folders the root holds 302 items, yet it must survive: only files count towards
    // its limit.
    fill(root, 300);
    fill(root + "/full", 301);
    fill(root + "/below", 300);
    cache.clearCache();
    settle();
    EXPECT_EQ(count(root), 300);
    EXPECT_EQ(count(root + "/full"), 0);
    EXPECT_EQ(count(root + "/below"), 300);

    // The hidden file is the root's 301st, which empties the root's own files while the folder
    // with 300 stays full.
    touch(root + "/.hidden");
    cache.clearCache();
    settle();
    EXPECT_EQ(count(root), 0);
    EXPECT_EQ(count(root + "/below"), 300);
    EXPECT_EQ(cache.getData("kept", true, {}), fnd::Value("v"));
}

TEST_F(DiskCache, CreateDirectoryAnswersWhetherItMadeOne)
{
    const QString dir = fnd::paths::file(fnd::paths::Library, "cd/a/b");
    EXPECT_TRUE(cache.createDirectory(dir));
    // False here means that the folder was already there, not that something failed.
    EXPECT_FALSE(cache.createDirectory(dir));
}
