/*
 * Exercises BookDbManager, which keeps one table of cached chapters per book and one table of
 * reading history in the database held by the base fixture. Chapter marks go in under a book key
 * and source, become md5 ids, and are read back singly or as a dictionary. History rows are
 * stamped from the manual clock, so their order can be worked out by hand. Tables appear on first
 * use, and several tests check which calls create them and which leave the database alone.
 */
#include "storage/database/BookDbManager.h"
#include "storage/database/LCCommonDb.h"

#include "database_fixture.h"

#include "platform/foundation/dispatch.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

// Works out the lowercase hex digest of the UTF-8 text with Qt alone, so expected names and ids
// don't come from the manager being tested.
QString md5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

class BookDb : public DatabaseTest
{
protected:
    void SetUp() override
    {
        // Has to run first: it opens db and drops the old tables. Before it, db is an empty
        // pointer and *db would be undefined behaviour.
        DatabaseTest::SetUp();
        books = std::make_unique<BookDbManager>(*db);
    }
    std::unique_ptr<BookDbManager> books;
};

} // namespace

TEST_F(BookDb, SchemasReadBackAsCreated)
{
    // The name is a fixed prefix plus 32 hex digits, so a key holding 书名|作者 still gives an
    // identifier that can stand unquoted in a statement.
    const QString table = books->getCpCachedTableNameByBookKey("书名|作者");
    EXPECT_EQ(table, "cpCached" + md5("书名|作者"));
    books->createCpCachedTableByTableName(table);
    EXPECT_EQ(schemaOf(table), "CREATE TABLE " + table +
                                   " (cpId TEXT NOT NULL, sourceName TEXT NOT NULL, PRIMARY "
                                   "KEY(cpId))");
    EXPECT_EQ(schemaOf("readHistory"),
              "CREATE TABLE readHistory (bookKey TEXT NOT NULL, bookName TEXT NOT NULL, author "
              "TEXT NOT NULL, createdTime TEXT NOT NULL, PRIMARY KEY(bookKey))");
    // An empty key gives an empty name, not the digest of empty text.
    EXPECT_TRUE(books->getCpCachedTableNameByBookKey("").isEmpty());
}

TEST_F(BookDb, ChapterIdsDifferBySourceTitleAndIndex)
{
    // The id hashes source, title and decimal index joined without separators, here 源A第一章3.
    const QString id = books->getCpCachedIdBySourceName("源A", "第一章", 3);
    EXPECT_EQ(id, md5("源A第一章3"));
    EXPECT_NE(id, books->getCpCachedIdBySourceName("源A", "第一章", 4));
    EXPECT_NE(id, books->getCpCachedIdBySourceName("源B", "第一章", 3));
    // A null title adds nothing to the hashed text, leaving s0.
    EXPECT_EQ(books->getCpCachedIdBySourceName("s", QString(), 0), md5("s0"));
}

TEST_F(BookDb, AChapterMarkedForOneSourceIsNotCachedForAnother)
{
    EXPECT_FALSE(books->isCpCached("第一章", 3, "book", "A"));
    books->setCpCached("第一章", 3, "book", "A");
    books->setCpCached("第一章", 3, "book", "A"); // marking again changes nothing
    books->setCpCached("It's \"2\"", 4, "book", "A");
    // Same title and index under another source makes a separate row; the quote in the name must
    // not end an SQL literal.
    books->setCpCached("第一章", 3, "book", "B'");
    EXPECT_TRUE(books->isCpCached("第一章", 3, "book", "A"));
    EXPECT_FALSE(books->isCpCached("第一章", 4, "book", "A"));
    EXPECT_TRUE(books->isCpCached("It's \"2\"", 4, "book", "A"));
    EXPECT_TRUE(books->isCpCached("第一章", 3, "book", "B'"));
    EXPECT_FALSE(books->isCpCached("第一章", 3, "other book", "A"));

    const QString a1 = books->getCpCachedIdBySourceName("A", "第一章", 3);
    const QString a2 = books->getCpCachedIdBySourceName("A", "It's \"2\"", 4);
    // The book's table now holds three rows, but only the two for source A come back, each id
    // serving as both key and value.
    const fnd::Dict ids = books->allCpCachedIdByBookKey("book", "A").dict();
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.value(a1), fnd::Value(a1));
    EXPECT_EQ(ids.value(a2), fnd::Value(a2));
}

TEST_F(BookDb, MissingKeysAnswerNothingAndWriteNothing)
{
    books->setCpCached("t", 1, QString(), "A");
    books->setCpCached("t", 1, "book", QString());
    EXPECT_FALSE(books->isCpCached("t", 1, QString(), "A"));
    EXPECT_FALSE(books->isCpCached("t", 1, "book", QString()));
    EXPECT_TRUE(books->allCpCachedIdByBookKey(QString(), "A").isNil());
    EXPECT_TRUE(books->allCpCachedIdByBookKey("book", QString()).isNil());
    // Passing false asks the database itself. The calls above with a valid book key but no source
    // must not create its table either.
    EXPECT_FALSE(db->existTable(books->getCpCachedTableNameByBookKey("book"), false));
}

TEST_F(BookDb, AnUntouchedBookGetsAnEmptyTable)
{
    const QString table = books->getCpCachedTableNameByBookKey("new book");
    // The read answers nil, not an empty dictionary, yet creates the table on the way.
    EXPECT_TRUE(books->allCpCachedIdByBookKey("new book", "A").isNil());
    EXPECT_TRUE(db->existTable(table, false));
}

TEST_F(BookDb, DeletingABooksTableForgetsItsChapters)
{
    const QString table = books->getCpCachedTableNameByBookKey("book");
    books->setCpCached("t", 1, "book", "A");
    books->deleteCpCachedTable("book");
    // Passing true accepts a remembered yes, so this holds only if deleting also cleared that
    // flag.
    EXPECT_FALSE(db->existTable(table, true));
    // This lookup creates the table again, which the next check relies on.
    EXPECT_FALSE(books->isCpCached("t", 1, "book", "A"));
    EXPECT_TRUE(db->existTable(table, false));
    EXPECT_TRUE(books->allCpCachedIdByBookKey("book", "A").isNil());
}

TEST_F(BookDb, HistoryKeepsOneRowPerBookNewestFirst)
{
    EXPECT_EQ(books->readHistorys(), fnd::Value(fnd::Array()));
    books->addReadHistory("k1", "O'Brien's \"Tale\"", "Mr. O'Neil");
    clock.advance(10);
    books->addReadHistory("k2", QString(), QString());
    // An explicit time replaces the clock's. The rows now carry 1700000000.5 for k1, 1700000010.5
    // for k2 and 1600000000 for k3, hence the order k2, k1, k3.
    books->addReadHistory("k3", "Third", "A", "1600000000.000000");
    books->addReadHistory(QString(), "ignored", "x");

    EXPECT_EQ(books->readHistory("k1"),
              fnd::Value(fnd::Dict{{"bookKey", "k1"},
                                   {"bookName", "O'Brien's \"Tale\""},
                                   {"author", "Mr. O'Neil"},
                                   {"createdTime", "1700000000.500000"}}));
    // Null names are stored as empty text, since the columns are NOT NULL.
    EXPECT_EQ(books->readHistory("k2")["bookName"], fnd::Value(""));
    EXPECT_EQ(books->readHistory("k2")["author"], fnd::Value(""));
    EXPECT_TRUE(books->readHistory("absent").isNil());

    auto order = [&] {
        QStringList keys;
        for (const fnd::Value &row : books->readHistorys().array())
            keys.append(row["bookKey"].toString());
        return keys;
    };
    EXPECT_EQ(order(), QStringList({"k2", "k1", "k3"}));

    // Opening k1 again replaces its row whole and moves it to the front.
    clock.advance(10);
    books->addReadHistory("k1", "New name", "New author");
    EXPECT_EQ(order(), QStringList({"k1", "k2", "k3"}));
    EXPECT_EQ(books->readHistory("k1")["bookName"], fnd::Value("New name"));
    EXPECT_EQ(books->readHistory("k1")["author"], fnd::Value("New author"));

    books->deleteHistory("k2");
    books->deleteHistory(QString());
    EXPECT_EQ(order(), QStringList({"k1", "k3"}));
    // Clearing removes the rows but keeps the table.
    books->clearHistorys();
    EXPECT_TRUE(db->existTable("readHistory", false));
    EXPECT_EQ(books->readHistorys(), fnd::Value(fnd::Array()));
}

// Runs 200 tasks that mark chapters in one book's table. The answer of isCpCached is ignored
// because chapter i / 2 may not be marked yet. History keys use i % 10, so 200 writes must end as
// 10 rows.
TEST_F(BookDb, MarksFromWorkersAndReadsInterleaveSafely)
{
    constexpr int kChapters = 200;
    for (int i = 0; i < kChapters; ++i) {
        fnd::dispatch::global([this, i] {
            books->setCpCached(QStringLiteral("第%1章").arg(i), i, "shared book", "A");
            books->isCpCached(QStringLiteral("第%1章").arg(i / 2), i / 2, "shared book", "A");
            books->addReadHistory(QStringLiteral("book %1").arg(i % 10), "n", "a");
        });
    }
    // Tasks use the fixture's books, so they must finish before the counts are read and the
    // fixture is destroyed.
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(books->allCpCachedIdByBookKey("shared book", "A").dict().size(), kChapters);
    EXPECT_EQ(books->readHistorys().array().size(), 10);
}
