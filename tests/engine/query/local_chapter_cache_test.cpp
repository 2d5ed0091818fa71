// The decoded chapter texts kept for the in-book search: a file changed since it was read
// or asked for in another format is read again, one that is gone reads as missing, and the
// bound drops the oldest texts.

#include "engine/query/LocalChapterCache.h"
#include "platform/foundation/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace Qt::StringLiterals;

void write(const QString &path, const QString &text)
{
    ASSERT_TRUE(fnd::files::writeAtomically(path, text.toUtf8()));
}

// Gives the file a modification time of its own, so a rewrite within one clock tick of
// the file system still counts as a change.
void touch(const QString &path, qint64 seconds)
{
    const struct utimbuf times
    {
        seconds, seconds
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(LocalChapterCache, AChangedFileIsReadAgainAndAMissingOneIsNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"localSourceText0"_s);
    write(path, u"第一章 青锋剑"_s);
    touch(path, 1000);
    LocalChapterCache cache;
    EXPECT_EQ(cache.text(path), u"第一章 青锋剑"_s);
    EXPECT_EQ(cache.unitsHeld(), 7);

    // The same length, another time: a re-import of the book.
    write(path, u"第一章 白马寺"_s);
    touch(path, 2000);
    EXPECT_EQ(cache.text(path), u"第一章 白马寺"_s);
    EXPECT_EQ(cache.unitsHeld(), 7);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(cache.text(path).has_value());
    EXPECT_FALSE(cache.text(dir.path()).has_value()); // a folder is no chapter
}

TEST(LocalChapterCache, ATextIsUsedAgainOnlyInTheFormatItWasTidiedWith)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"0.txt"_s);
    write(path, u"  青锋剑\n"_s);
    ChapterFormat trimmed;
    trimmed.kind = ChapterFormat::Kind::Trimmed;
    LocalChapterCache cache;
    EXPECT_EQ(cache.text(path), u"  青锋剑\n"_s);
    EXPECT_EQ(cache.text(path, trimmed), u"青锋剑"_s);
    EXPECT_EQ(cache.text(path, trimmed), u"青锋剑"_s);
    EXPECT_EQ(cache.text(path), u"  青锋剑\n"_s);
    EXPECT_EQ(cache.unitsHeld(), 6);
}

TEST(LocalChapterCache, TheBoundDropsTheTextsReadFirst)
{
    QTemporaryDir dir;
    LocalChapterCache cache(10);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << dir.filePath(u"c%1"_s.arg(i));
        write(paths.last(), QString(4, QChar(u'甲' + i)));
    }
    for (const QString &path : paths)
        ASSERT_TRUE(cache.text(path).has_value());
    // 12 units read, 10 kept at most: the first text went.
    EXPECT_EQ(cache.unitsHeld(), 8);
    // A text longer than the bound is read but not kept.
    const QString big = dir.filePath(u"big"_s);
    write(big, QString(11, u'乙'));
    EXPECT_EQ(cache.text(big), QString(11, u'乙'));
    EXPECT_EQ(cache.unitsHeld(), 8);
    // Every text still reads right, from the file or from memory.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.text(paths[i]), QString(4, QChar(u'甲' + i)));
    EXPECT_LE(cache.unitsHeld(), 10);
}

} // namespace
