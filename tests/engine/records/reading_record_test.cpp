// The reading record: what the readers write (keys and the kinds of "progress", which the
// shelf file keeps) and how a record read back from a file reads.

#include "engine/records/ReadingRecord.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

TEST(ReadingRecordView, BuildersWriteTheKeysAndKeepTheKindOfProgress)
{
    const Dict text = ReadingRecord::stamped(3, 0.25f, "第四章");
    EXPECT_EQ(text.keys(), (QStringList{"cpIndex", "progress", "cpTitle", "time"}));
    EXPECT_EQ(text.value("cpIndex").type(), Value::Type::Int);
    EXPECT_EQ(text.value("progress").type(), Value::Type::Float);
    EXPECT_EQ(text.value("cpTitle"), Value("第四章"));
    EXPECT_GT(text.value("time").toDouble(), 0);

    // The text reader's place, when it has one.
    EXPECT_EQ(ReadingRecord::stamped(3, 0.25f, "第四章", 1200).value("place"), Value(1200));
    EXPECT_EQ(ReadingRecord::stamped(3, 0.25f, "第四章", -1).keys(), text.keys());

    EXPECT_EQ(ReadingRecord::stamped(3, 0.25, "").value("progress").type(), Value::Type::Double);
    EXPECT_EQ(ReadingRecord::at(2, 0.5f).value("progress").type(), Value::Type::Float);
    const Dict start = ReadingRecord::chapterStart(7);
    EXPECT_EQ(start.keys(), (QStringList{"cpIndex", "progress"}));
    EXPECT_EQ(start.value("progress").type(), Value::Type::Int);
}

TEST(ReadingRecordView, ReadsRecordsAsStoredAndNothingFromOtherValues)
{
    const ReadingRecord stored{Dict{
        {"cpIndex", "12"}, {"progress", 0.5f}, {"cpTitle", "第十三章"}, {"time", 1750000000.5}}};
    EXPECT_TRUE(stored.exists());
    EXPECT_TRUE(stored.hasCpIndex());
    EXPECT_EQ(stored.cpIndex(), 12) << "a numeric text from an old file still reads";
    EXPECT_EQ(stored.progress(), 0.5);
    EXPECT_EQ(stored.cpTitle(), QStringLiteral("第十三章"));
    EXPECT_EQ(stored.time(), 1750000000.5);
    EXPECT_EQ(stored.place(), -1) << "a record without a place";
    // A place read back from a file: a numeric text reads, a negative one is none.
    for (const auto &[place, read] : std::vector<std::pair<Value, qint64>>{
             {Value(840), 840}, {Value("840"), 840}, {Value(-5), -1}, {Value::null(), -1}})
        EXPECT_EQ((ReadingRecord{Dict{{"cpIndex", 1}, {"place", place}}}.place()), read);

    for (const Value &v : {Value(), Value::null(), Value("text"), Value(Dict{{"cpTitle", "x"}})}) {
        const ReadingRecord r{v};
        EXPECT_FALSE(r.hasCpIndex());
        EXPECT_EQ(r.cpIndex(), 0);
        EXPECT_EQ(r.progress(), 0);
    }
    EXPECT_FALSE(ReadingRecord{Value("text")}.exists());
}
