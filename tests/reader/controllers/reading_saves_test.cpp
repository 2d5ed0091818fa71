// Reading positions: in the shelf book at every completed turn, on disk at most once a
// minute while reading, within 5 s of leaving, and at once on deactivation and quit.

#include "reader_fixture.h"
#include "storage/records/LCRecordManagerV2.h"

#include <QFile>

class ReadingSavesTest : public ReaderTest
{
protected:
    TestReader *readingReader(fnd::Dict book)
    {
        TestReader *reader = openReader(book);
        catalog.reply(catalogue(12));
        return reader;
    }
    // The reader turned to page pageIndex of 10 of chapter cp.
    void turnTo(TestReader *reader, qint64 cp, qint64 pageIndex)
    {
        reader->container->show(cp, pageIndex, 10);
        reader->didPagingCompleted(true);
    }
    qint64 cpOnDisk(const QString &bookKey)
    {
        return recordOnDisk(bookKey)[QStringLiteral("cpIndex")].toInt();
    }
};

TEST_F(ReadingSavesTest, EveryTurnIsInTheBookAtOnceAndOnDiskAtMostOnceAMinute)
{
    fnd::Dict book = shelvedBook();
    TestReader *reader = readingReader(book);
    const QString key = reader->bookKey();

    turnTo(reader, 1, 0);
    EXPECT_EQ(book.value(QStringLiteral("_lRecord")), reader->getReadRecord());
    EXPECT_EQ(cpOnDisk(key), 1);

    advance(30);
    turnTo(reader, 2, 0);
    EXPECT_EQ(book.value(QStringLiteral("_lRecord")), reader->getReadRecord());
    EXPECT_EQ(cpOnDisk(key), 1);

    advance(29);
    turnTo(reader, 3, 0);
    EXPECT_EQ(cpOnDisk(key), 1);

    advance(2);
    turnTo(reader, 4, 0);
    EXPECT_EQ(cpOnDisk(key), 4);
    // The turn also clears a waiting record and stamps the source's reading time.
    EXPECT_TRUE(reader->dicGoAfterLoadCatalog().isNil());
    EXPECT_FALSE(
        book.value(QStringLiteral("_sourceIL"))[QStringLiteral("s1")][QStringLiteral("_lRTime")]
            .isNil());
}

TEST_F(ReadingSavesTest, LeavingWritesThePositionWithinFiveSeconds)
{
    fnd::Dict book = shelvedBook();
    TestReader *reader = readingReader(book);
    const QString key = reader->bookKey();
    turnTo(reader, 1, 0);
    advance(2);
    turnTo(reader, 2, 3);
    advance(1);
    pop(); // 3 s after the last write: the leaving write waits for its interval
    EXPECT_EQ(book.value(QStringLiteral("_lRecord"))[QStringLiteral("cpIndex")].toInt(), 2);
    EXPECT_EQ(cpOnDisk(key), 1);

    advance(5);
    EXPECT_EQ(cpOnDisk(key), 2);
    EXPECT_FLOAT_EQ(recordOnDisk(key)[QStringLiteral("progress")].toFloat(), 0.35f);
}

TEST_F(ReadingSavesTest, DeactivationAndQuitWriteAtOnce)
{
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "quit" : "deactivation");
        fnd::Dict book = shelvedBook(quitting ? QStringLiteral("长夜") : QStringLiteral("白昼"));
        TestReader *reader = readingReader(book);
        const QString key = reader->bookKey();
        const QString marks = reader->bookDirPath() + QStringLiteral("/bookMark2.plist");
        turnTo(reader, 1, 0);
        advance(10);
        turnTo(reader, 5, 0);
        ASSERT_EQ(cpOnDisk(key), 1);
        // A bookmark changed while reading.
        services->records->addRecordWithContent(
            fnd::Dict{{QStringLiteral("cpIndex"), 5}}, QStringLiteral("m1"),
            QStringLiteral("bookMark2.plist"), reader->bookDirPath());

        // Moving within the page since the turn is in the record taken now.
        reader->container->show(5, 7, 10);
        ReadVCBase1::saveReading(shelf.get(), *services->records, quitting);
        if (!quitting) services->records->waitForWrites();
        EXPECT_EQ(cpOnDisk(key), 5) << quitting;
        EXPECT_FLOAT_EQ(recordOnDisk(key)[QStringLiteral("progress")].toFloat(), 0.75f) << quitting;
        EXPECT_TRUE(QFile::exists(marks)) << quitting;
        pop();
        advance(6);  // the leaving write
        advance(61); // past its throttle
    }
}
