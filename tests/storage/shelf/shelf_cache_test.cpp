/*
 * Checks what happens to a book's files, records, chapter marks and sources when the shelf clears
 * its caches, resets sources or deletes a book. SetUp shelves a web book and a local one, fills
 * their folders, and adds a folder and a loose file that belong to no shelved book. The tests then
 * act on the shelf and compare the folders, the live book dictionaries and the saved shelf. The
 * last one also controls when the record writer may go on, to fix the order of a write and a
 * deletion.
 */
#include "shelf_fixture.h"

#include "platform/foundation/files.h"

#include <future>
#include <sys/stat.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Identity of a file or folder on disk: a folder deleted and made again gets a new one.
quint64 inodeOf(const QString &path)
{
    struct stat st
    {
    };
    // The book folders have Chinese names, so encodeName turns the path into the bytes the file
    // system expects. A path that cannot be looked up gives 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

void put(const QString &path, const QByteArray &bytes = "x")
{
    // A failed ASSERT leaves only this helper, so the caller carries on, though the test is marked
    // as failed. The write is also relied on to make missing parent folders, as for
    // sub/deeper/x.txt.
    ASSERT_TRUE(fnd::files::writeAtomically(path, bytes));
}

QStringList entries(const QString &dir)
{
    // Hidden entries are listed too, or a surviving ".hidden" would go unnoticed. The sort gives
    // comparisons a fixed order.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class ShelfCacheTest : public ShelfTest
{
protected:
    void SetUp() override
    {
        BookShelfManager &s = make();
        web = book("网书", {{"_useSName", "源乙"},
                            {"_sourceIL", Dict{{"源乙", Dict{{"bookId", "1"}}}}},
                            {"_sourceILF", Dict{{"源丙", Dict{{"_aCount", 1}}}}}});
        // This local book also knows a web source, so a reset has one source to drop and one to
        // keep.
        local = book("本地书",
                     {{"_useSName", "localSourceText"},
                      {"_sourceIL", Dict{{"localSourceText", Dict{{"lastChapterTitle", "第2章"}}},
                                         {"源乙", Dict{{"bookId", "2"}}}}}});
        // The shelf shares these dictionaries instead of copying them, which is why later tests
        // can watch its changes through web and local.
        s.addBook(web);
        s.addBook(local);

        webDir = bookDir("网书_某人");
        // A mix of files to keep and to lose. A dated ".unread" copy shares the fate of the file
        // it came from, so the bookmarks' copy stays and the reply's goes.
        for (const char *name :
             {"localCover", "chapter_1.txt", "reply.plist", "sub/deeper/x.txt", ".hidden",
              "bookMark2.plist.unread-20260101-000000", "reply.plist.unread-20260101-000000"})
            put(webDir + "/" + name);
        // Bookmarks and filter go in through the record service, replacing the placeholder
        // bookmark file, so that they can be read back as real records.
        services.records->addRecordWithContent(Dict{{"cpIndex", 1}, {"progress", 0.5f}}, "m1",
                                               "bookMark2.plist", webDir);
        services.records->addRecordWithContent(Dict{{"word", "广告"}}, "f1", "bookFilter.plist",
                                               webDir);
        services.records->save();
        services.records->waitForWrites();
        localDir = bookDir("本地书_某人");
        for (const char *name :
             {"localSourceText", "localSourceText0", "localSourceText1", "web_cache.txt"})
            put(localDir + "/" + name);
        orphanDir = bookDir("旧书_某人");
        put(orphanDir + "/bookMark2.plist");
        put(QFileInfo(webDir).absolutePath() + "/stray.txt");

        services.books->setCpCached("第1章", 0, "网书_某人", "源乙");
        services.books->setCpCached("第1章", 0, "本地书_某人", "源乙");
    }

    Dict web, local;
    QString webDir, localDir, orphanDir;
};

} // namespace

TEST_F(ShelfCacheTest, ClearingCachesKeepsTheUsersFilesAndLocalBooksInPlace)
{
    const quint64 webDirId = inodeOf(webDir);
    const quint64 rootId = inodeOf(QFileInfo(webDir).absolutePath());
    // The live dictionary would change along with the shelf and always equal itself, so the
    // comparison needs a deep copy.
    const Value booksBefore = shelf->bookShelf().dicAllGroup().deepCopy();

    shelf->removeAllCache(false);
    fnd::dispatch::waitForGlobal();

    EXPECT_EQ(entries(webDir),
              QStringList({"bookFilter.plist", "bookMark2.plist",
                           "bookMark2.plist.unread-20260101-000000", "localCover"}));
    EXPECT_EQ(entries(localDir), QStringList({"localSourceText", "localSourceText0",
                                              "localSourceText1", "web_cache.txt"}));
    EXPECT_FALSE(QFileInfo::exists(orphanDir)) << "a book no longer shelved goes whole";
    EXPECT_EQ(entries(QFileInfo(webDir).absolutePath()), QStringList({"本地书_某人", "网书_某人"}));
    // Deleted where it lay: nothing was moved out and back, no folder made anew.
    EXPECT_EQ(entries(QFileInfo(shelfPath()).absolutePath()),
              QStringList({"book", "bookShelf.plist"}));
    EXPECT_EQ(inodeOf(webDir), webDirId);
    EXPECT_EQ(inodeOf(QFileInfo(webDir).absolutePath()), rootId);
    // The user's bookmarks still read; chapter marks of web books are gone, a local book's stay.
    EXPECT_EQ(shelf->getBookMarkList("网书_某人").size(), 1);
    EXPECT_FALSE(services.books->isCpCached("第1章", 0, "网书_某人", "源乙"));
    EXPECT_TRUE(services.books->isCpCached("第1章", 0, "本地书_某人", "源乙"));
    // Sources are kept, and the shelf is saved.
    EXPECT_EQ(Value(shelf->bookShelf().dicAllGroup()), booksBefore);
    EXPECT_EQ(onDisk(), booksBefore);
}

TEST_F(ShelfCacheTest, ResettingSourcesKeepsLocalPseudoSources)
{
    shelf->removeAllCache(true);
    EXPECT_EQ(web.value("_sourceIL"), Value(Dict()));
    EXPECT_FALSE(web.contains("_useSName"));
    EXPECT_FALSE(web.contains("_sourceILF"));
    EXPECT_EQ(local.value("_sourceIL").dict().keys(), QStringList{"localSourceText"});
    EXPECT_EQ(local.value("_useSName"), Value("localSourceText"));
    EXPECT_EQ(entries(localDir).size(), 4);
    // onDisk waits for writes under way before reading. The path runs from group "0" through its
    // items to the book's key.
    EXPECT_EQ(onDisk()["0"]["items"]["网书_某人"]["_sourceIL"], Value(Dict()));
}

TEST_F(ShelfCacheTest, DeletingABookRemovesAllItsData)
{
    shelf->deleteBooks(Array{web}, "0");
    EXPECT_TRUE(shelf->getBookByBookKey("网书_某人").isNil());
    EXPECT_FALSE(QFileInfo::exists(webDir));
    EXPECT_FALSE(services.books->isCpCached("第1章", 0, "网书_某人", "源乙"));
    EXPECT_TRUE(onDisk()["0"]["items"].dict().keys() == QStringList{"本地书_某人"});
    // The same book shelved again starts without the old bookmarks or filter.
    shelf->addBook(book("网书"));
    // The same name and author give the same key and so the same folder. Records still held in
    // memory would turn up again here, so deletion has to clear those as well as the files.
    EXPECT_TRUE(shelf->getBookMarkList("网书_某人").isEmpty());
    EXPECT_TRUE(
        services.records->getRecordsByFileName("bookFilter.plist", webDir, 0).array().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(localDir));
}

// A bookmark write still queued when its book is deleted does not bring the folder back.
TEST_F(ShelfCacheTest, AQueuedBookmarkWriteDoesNotRecreateADeletedBook)
{
    // Hold the writer with a save whose completion waits, so the bookmark write queues up.
    auto gate = std::make_shared<std::promise<void>>();
    // The save needs a changed file, since without one its completion would not run and the writer
    // would not be held.
    services.records->addRecordWithContent(Dict{{"k", 1}}, "hold", "holder.plist", QString());
    // share() gives a future that can be copied, so the lambda holding it can be copied too.
    services.records->save([opened = gate->get_future().share()] { opened.wait(); });
    services.records->addRecordWithContent(Dict{{"cpIndex", 2}}, "m2", "bookMark2.plist", webDir);
    services.records->saveByFileName("bookMark2.plist", webDir);

    // The gate opens only after this call returns, so deletion must not wait for the writer, or
    // both would wait forever.
    shelf->deleteBooks(Array{web}, "0");
    gate->set_value();
    // The queued bookmark write has had its turn once this returns, so a folder it made again
    // would be seen below.
    services.records->waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(webDir));
}
