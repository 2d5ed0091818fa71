#include "platform/foundation/plist.h"

#include "platform/foundation/paths.h"

#include <QFile>

#include <limits>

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
    for (const char *name : {"binary-dict-key-not-a-string.bplist",
                             "binary-nested-key-not-a-string.bplist"}) {
        const QString path = QStringLiteral(QUORVEL_FIXTURES_DIR "/plist/") + QLatin1String(name);
        error.clear();
        EXPECT_TRUE(plist::readFile(path, &error).isNil()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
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

TEST(Plist, XmlTextIsEscapedAndNumbersReadBackExactly)
{
    const QString tricky = QString::fromUtf8("a<b>&c \"d' 中文 😀") + QChar(0x01) + u'\t' + QChar(0xD800) + u'z';
    const Dict d{{"k<&>", tricky},
                 {"d1", 1750000000.123456},
                 {"d2", 0.1},
                 {"d3", -1e-300},
                 {"big", std::numeric_limits<qint64>::min()},
                 {"f", 0.3f},
                 {"when", Date{1700000123.75}}};
    const QByteArray xml = plist::writeXml(d);
    EXPECT_FALSE(xml.contains("DOCTYPE"));
    const Value back = plist::parse(xml);
    // Control characters cannot stand in XML and a lone surrogate is no character.
    EXPECT_EQ(back["k<&>"].text(), QString::fromUtf8("a<b>&c \"d' 中文 😀\t\uFFFDz"));
    EXPECT_EQ(back["d1"].toDouble(), 1750000000.123456);
    EXPECT_EQ(back["d2"].toDouble(), 0.1);
    EXPECT_EQ(back["d3"].toDouble(), -1e-300);
    EXPECT_EQ(back["big"].toInt(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(back["f"].toDouble(), 0.3);
    EXPECT_EQ(back["when"].date().secondsSince1970, 1700000123.0) << "whole seconds in XML";
}

TEST(Plist, SkippingNullsWritesWhatStrippingWould)
{
    const Dict withNulls{{"a", Value::null()}, {"b", Array{1, Value::null(), Dict{{"c", Value::null()}}}}, {"d", 2}};
    EXPECT_EQ(plist::writeXmlSkippingNulls(withNulls), plist::writeXml(stripNulls(withNulls.deepCopy())));
    EXPECT_TRUE(withNulls.value("a").isNull()) << "the tree itself is left as it is";
}
