// A source is kept under its own name: an import files each record under its "sourceName"
// whatever key the file gave it, a store file with a record under another key is mended at
// load, and a received ".qbs" that holds no source is named as such.

#include "source_fixture.h"

#include "core/codec/LCViewLayerDraw.h"
#include "engine/network/NetworkHud.h"

#include <QFile>
#include <QTemporaryDir>

using fnd::Dict;
using fnd::Value;
using Lists = BookSourceModelManager::ImportLists;

namespace {

QByteArray enciphered(const Value &value)
{
    return LCViewLayerDraw::encrypt(fnd::json::write(value), LCViewLayerDraw::defaultKey());
}

} // namespace

TEST_F(SourceStoreTest, AnImportFilesEachSourceUnderItsOwnName)
{
    // The user's own "真站" (tag "own", time 100) is stored first where a case asks for it.
    struct Case
    {
        const char *what;
        bool ownFirst;
        Dict incoming;
        QStringList keys;  // the store file's keys afterwards
        QString tagOfTrue; // "tag" of "真站" afterwards
        Lists lists;
    };
    const auto rec = [this](const char *name, double time, const char *tag) {
        return source(name, {{"lastModifyTime", time}, {"tag", tag}});
    };
    const Case cases[] = {
        {"key and name agree",
         false,
         {{"真站", rec("真站", 100, "file")}},
         {"真站"},
         "file",
         {{"真站"}, {}, {}, {}, {}}},
        {"another key, nothing stored",
         false,
         {{"别名", rec("真站", 100, "file")}},
         {"真站"},
         "file",
         {{"真站"}, {}, {}, {}, {"别名→真站"}}},
        {"another key, newer than the user's",
         true,
         {{"别名", rec("真站", 200, "file")}},
         {"真站"},
         "file",
         {{}, {"真站"}, {}, {}, {"别名→真站"}}},
        {"another key, not newer than the user's",
         true,
         {{"别名", rec("真站", 100, "file")}},
         {"真站"},
         "own",
         {{}, {}, {"真站"}, {}, {"别名→真站"}}},
        {"two keys of one name: the newer",
         false,
         {{"真站", rec("真站", 100, "first")}, {"别名", rec("真站", 200, "second")}},
         {"真站"},
         "second",
         {{"真站"}, {}, {}, {}, {"别名→真站"}}},
        {"two keys of one name, equal times: the first",
         false,
         {{"别名", rec("真站", 100, "first")}, {"真站", rec("真站", 100, "second")}},
         {"真站"},
         "first",
         {{"真站"}, {}, {}, {}, {"别名→真站"}}},
        {"an empty name is no source",
         false,
         {{"空", rec("", 100, "file")}, {"真站", rec("真站", 100, "file")}},
         {"真站"},
         "file",
         {{"真站"}, {}, {}, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(savePath());
        BookSourceModelManager &s = make();
        if (c.ownFirst) {
            ASSERT_TRUE(s.addModels(Dict{{"真站", rec("真站", 100, "own")}}, false, false, true,
                                    false, false));
        }
        Lists lists;
        s.addModels(c.incoming.deepCopy(), false, false, true, false, false, &lists);
        EXPECT_EQ(lists.added, c.lists.added);
        EXPECT_EQ(lists.updated, c.lists.updated);
        EXPECT_EQ(lists.unchanged, c.lists.unchanged);
        EXPECT_EQ(lists.renamed, c.lists.renamed);
        // The file read back: every record under its own name.
        const Value disk = onDisk();
        EXPECT_EQ(disk.dict().keys(), c.keys);
        for (const auto &[key, model] : disk.dict())
            EXPECT_EQ(model["sourceName"].toString(), key);
        EXPECT_EQ(disk["真站"]["tag"].toString(), c.tagOfTrue);
        const QString tip = BookSourceModelManager::importTipText(lists);
        EXPECT_EQ(tip.contains("别名→真站"), !c.lists.renamed.isEmpty()) << tip.toStdString();
    }
}

TEST_F(SourceStoreTest, AStoreFileWithARecordUnderAnotherKeyIsMendedAtLoad)
{
    // Written before imports filed records by their own names: the books on the shelf know
    // the source by the key, so the record takes the key's name.
    ASSERT_TRUE(fnd::files::writeAtomically(
        savePath(), enciphered(Dict{{"别名", source("真站", {{"tag", "alias"}})},
                                    {"真站", source("真站", {{"tag", "own"}})}})));
    BookSourceModelManager &s = make();
    EXPECT_EQ(s.dicModelList().value("别名")["sourceName"].toString(), "别名");
    EXPECT_EQ(s.dicModelList().value("别名")["tag"].toString(), "alias");
    EXPECT_EQ(s.dicModelList().value("真站")["tag"].toString(), "own");
    const Value disk = onDisk();
    ASSERT_EQ(disk.dict().keys(), (QStringList{"别名", "真站"}));
    for (const auto &[key, model] : disk.dict())
        EXPECT_EQ(model["sourceName"].toString(), key);
}

TEST_F(SourceStoreTest, AnOverrideNeverRenamesASource)
{
    testsupport::AppServices::setConfig(Dict{
        {"customSourceModelInfo", Dict{{"真站", Dict{{"sourceName", "别的"}, {"weight", 9}}}}}});
    BookSourceModelManager &s = restart();
    ASSERT_TRUE(s.addModels(Dict{{"真站", source("真站")}}, false, false, true, false, false));
    EXPECT_EQ(onDisk()["真站"]["sourceName"].toString(), "真站");
    EXPECT_EQ(onDisk()["真站"]["weight"].toInt(), 9) << "the other overrides apply";
}

TEST(SourceFile, WhatIsNoBookSourceFileIsNamedAsSuch)
{
    QTemporaryDir dir;
    const Dict sources{{"甲站", Dict{{"sourceName", "甲站"}, {"sourceUrl", "https://a.example"}}}};
    const QByteArray good = enciphered(sources);
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QString notSources = QStringLiteral("不是书源文件");
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"a book-source file", good, QString()},
        {"random bytes", noise, notSources},
        {"cut short", good.left(good.size() - 3), notSources},
        {"plain JSON", fnd::json::write(sources), notSources},
        {"an empty file", QByteArray(), notSources},
        {"a list", enciphered(fnd::Array{sources.value("甲站")}), notSources},
        {"a dictionary of no source", enciphered(Dict{{"a", 1}, {"b", Dict{{"sourceName", "b"}}}}),
         notSources},
        {"at the limit", QByteArray(), QString()}, // filled below
        {"one byte over the limit", QByteArray(),
         QStringLiteral("文件大小16777217字节，书源文件最大16777216字节")},
    };
    // A file of exactly the limit: one source whose description fills the rest.
    {
        Dict big = sources.value("甲站").dict().deepCopy();
        big.set("desc", QString());
        const qsizetype bare = enciphered(Dict{{"甲站", big}}).size();
        // The cipher pads to whole words and adds one: find the length that lands on it.
        for (qsizetype fill = BookSourceModelManager::kMaxQbsFileBytes - bare; fill > 0; --fill) {
            big.set("desc", QString(fill, u'x'));
            const QByteArray bytes = enciphered(Dict{{"甲站", big}});
            if (bytes.size() <= BookSourceModelManager::kMaxQbsFileBytes) {
                cases[7].bytes = bytes;
                break;
            }
        }
        ASSERT_GT(cases[7].bytes.size(), BookSourceModelManager::kMaxQbsFileBytes - 8);
        cases[8].bytes =
            cases[7].bytes +
            QByteArray(BookSourceModelManager::kMaxQbsFileBytes + 1 - cases[7].bytes.size(), 'x');
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("f.qbs"));
        ASSERT_TRUE(fnd::files::writeAtomically(path, c.bytes));
        const BookSourceModelManager::QbsFile read = BookSourceModelManager::readQbsFile(path);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.models.isEmpty(), !c.error.isEmpty());
    }
    EXPECT_EQ(BookSourceModelManager::readQbsFile(dir.filePath("missing.qbs")).error,
              QStringLiteral("无法读取文件"));
}

// The refusal's two figures differ wherever the sizes do: in megabytes with one decimal, in
// bytes where those would read the same.
TEST(SourceFile, TheSizeRefusalTellsTheSizesApart)
{
    QTemporaryDir dir;
    constexpr qint64 kMiB = 1024 * 1024;
    const struct
    {
        qint64 size;
        QString error;
    } cases[] = {
        {BookSourceModelManager::kMaxQbsFileBytes + 4,
         QStringLiteral("文件大小16777220字节，书源文件最大16777216字节")},
        {16 * kMiB + kMiB / 20 - 1,
         QStringLiteral("文件大小16829643字节，书源文件最大16777216字节")},
        {16 * kMiB + kMiB / 10, QStringLiteral("文件大小16.1 MB，书源文件最大16 MB")},
        {200 * kMiB, QStringLiteral("文件大小200.0 MB，书源文件最大16 MB")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = dir.filePath(QStringLiteral("big.qbs"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.size)); // sparse
        file.close();
        EXPECT_EQ(BookSourceModelManager::readQbsFile(path).error, c.error);
    }
}
