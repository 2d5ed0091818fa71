#include "platform/foundation/plist.h"

#include "platform/foundation/paths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace fnd;

namespace {
Dict sample()
{
    return Dict{{"name", "书名"},       {"count", 3},           {"neg", -7},
                {"ratio", 0.25},       {"progress", 0.3f},     {"flag", true},
                {"when", Date{1.7e9}}, {"raw", QByteArray("\x00\xff", 2)},
                {"list", Array{1, "two", Dict{{"k", "v"}}}}, {"empty", Dict()}};
}
} // namespace

TEST(Plist, XmlAndBinaryRoundTripKeepKinds)
{
    for (bool binary : {false, true}) {
        const QByteArray bytes = binary ? plist::writeBinary(sample()) : plist::writeXml(sample());
        ASSERT_FALSE(bytes.isEmpty());
        const Value back = plist::parse(bytes);
        EXPECT_EQ(back, Value(sample())) << binary;
        EXPECT_TRUE(back["count"].isInt());
        EXPECT_EQ(back["neg"].toInt(), -7);
        EXPECT_TRUE(back["ratio"].isDouble());
        EXPECT_TRUE(back["when"].isDate());
        EXPECT_TRUE(back["raw"].isBytes());
        EXPECT_TRUE(back["flag"].isBool());
    }
}

TEST(Plist, NullsAndObjectsRefuseToWrite)
{
    QString error;
    EXPECT_TRUE(plist::writeXml(Dict{{"a", Value::null()}}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(plist::writeXml(stripNulls(Dict{{"a", Value::null()}})).isEmpty());
}

TEST(Plist, MalformedInputGivesNil)
{
    const QByteArray bad[] = {"", "garbage", "<plist><dict><key>a</key>", "bplist00\x01\x02",
                              "<?xml version=\"1.0\"?><plist><array><integer>x"};
    for (const QByteArray &b : bad) {
        QString error;
        EXPECT_TRUE(plist::parse(b, &error).isNil()) << b.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Plist, BinaryDictionaryWithANonTextKeyIsRefused)
{
    // Found by fuzzing: a key reference pointing at a number used to abort the process.
    QString error;
    const QString path = QStringLiteral(QUORVEL_FIXTURES_DIR "/plist/binary-dict-key-not-a-string.bplist");
    EXPECT_TRUE(plist::readFile(path, &error).isNil());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Plist, FilesAreWrittenWholeAndReadBack)
{
    const QString path = paths::file(paths::Library, "t/sample.plist");
    ASSERT_TRUE(plist::writeFile(path, sample()));
    EXPECT_EQ(plist::readFile(path), Value(sample()));
    // A failed write leaves the old file as it was.
    EXPECT_FALSE(plist::writeFile(path, Dict{{"x", Value::null()}}));
    EXPECT_EQ(plist::readFile(path), Value(sample()));
}
