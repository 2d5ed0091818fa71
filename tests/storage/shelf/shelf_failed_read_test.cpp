// A shelf file that fails to read is never saved over, and a retry that reads it keeps both
// the shelf on file and the books added meanwhile.

#include "shelf_fixture.h"

#include "platform/foundation/files.h"
#include "platform/foundation/stored_file.h"

using fnd::Dict;
using fnd::Value;

namespace {

QStringList datedCopies()
{
    const QFileInfo info(ShelfTest::shelfPath());
    return QDir(info.absolutePath()).entryList({info.fileName() + ".unread-*"}, QDir::Files);
}

} // namespace

TEST_F(ShelfTest, AShelfThatFailsToReadIsKeptAndARetryJoinsItWithTheBooksAddedSince)
{
    BookShelfManager &first = make();
    for (const char *name : {"甲", "乙", "丙"})
        first.addBook(book(name));
    first.saveOnQuit();
    shelf.reset();
    bool ok = false;
    const QByteArray whole = fnd::files::readAll(shelfPath(), &ok);
    ASSERT_TRUE(ok);
    // A read that meets the file cut short (a disk error, a copy broken off).
    const QByteArray cut = whole.left(whole.size() - 40);
    ASSERT_TRUE(fnd::files::writeAtomically(shelfPath(), cut));

    BookShelfManager &s = make();
    EXPECT_TRUE(s.getBookByBookKey("甲_某人").isNil());
    s.addBook(book("丁"));
    s.bookShelf().saveWithInterval(0);
    s.saveOnQuit();
    EXPECT_EQ(fnd::files::readAll(shelfPath()), cut) << "the shelf was saved over";
    ASSERT_EQ(datedCopies().size(), 1);
    EXPECT_EQ(
        fnd::files::readAll(QFileInfo(shelfPath()).absolutePath() + u'/' + datedCopies().first()),
        cut);

    // Retrying while the file is still cut short changes nothing and makes no second copy.
    EXPECT_TRUE(fnd::stored::retry(shelfPath()));
    EXPECT_EQ(fnd::files::readAll(shelfPath()), cut);
    EXPECT_EQ(datedCopies().size(), 1);

    // The file mended (the disk back): the retry reads it, and the book added meanwhile joins.
    ASSERT_TRUE(fnd::files::writeAtomically(shelfPath(), whole));
    EXPECT_TRUE(fnd::stored::retry(shelfPath()));
    for (const char *key : {"甲_某人", "乙_某人", "丙_某人", "丁_某人"}) {
        EXPECT_FALSE(s.getBookByBookKey(key).isNil()) << key;
        EXPECT_FALSE(onDisk()["0"]["items"][key].isNil()) << key;
    }
    EXPECT_TRUE(fnd::stored::heldFailures().empty());
    EXPECT_FALSE(fnd::stored::retry(shelfPath())) << "nothing is held any more";
}
