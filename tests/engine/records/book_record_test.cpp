// The book record as screens read it: the source in use and its entry, the marks, and what a
// row that is no multi-source book reads as.

#include "engine/records/BookRecord.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;

TEST(BookRecordView, ReadsTheSourceInUseItsEntryAndTheMarks)
{
    Dict book{{"bookName", "书"},
              {"_useSName", "乙站"},
              {"_sourceIL", Dict{{"甲站", Dict{{"bookId", "1"}}},
                                 {"乙站", Dict{{"bookId", "2"}, {"_cpCount", "30"}}}}},
              {"_lRecord", Dict{{"cpIndex", 4}, {"cpTitle", "第五章"}}},
              {"_aBsTime", 1750000000.5},
              {"_stopUpdate", ""}};
    const BookRecord r{book};
    EXPECT_EQ(r.useSName(), QStringLiteral("乙站"));
    EXPECT_TRUE(r.hasSources());
    EXPECT_EQ(r.sources().keys(), (QStringList{"甲站", "乙站"}));
    EXPECT_EQ(r.currentEntry().value("bookId"), Value("2"));
    EXPECT_EQ(r.sourceEntry("甲站").value("bookId"), Value("1"));
    EXPECT_TRUE(r.sourceEntry("丙站").isEmpty());
    EXPECT_EQ(r.readingRecord()["cpTitle"], Value("第五章"));
    EXPECT_EQ(r.addedTime(), 1750000000.5);
    EXPECT_TRUE(r.updatesStopped()) << "an empty text still marks";
    EXPECT_FALSE(r.hasNewChapters());
    EXPECT_FALSE(r.isPinned());

    // A view aliases the record: marks set through the record show at once, and the entry
    // read is the record's own.
    book.set("_toTop", "1750000001.000000");
    EXPECT_TRUE(r.isPinned());
    r.currentEntry().set("_qCTime", "1");
    EXPECT_EQ(book["_sourceIL"]["乙站"]["_qCTime"], Value("1"));
}

TEST(BookRecordView, ARowThatIsNoMultiSourceBookReadsAsEmpty)
{
    for (const Value &row : {Value(), Value("text"), Value(Dict{{"bookName", "书"}}),
                             Value(Dict{{"_sourceIL", "not a dictionary"}, {"_useSName", 3}})}) {
        const BookRecord r{row};
        EXPECT_FALSE(r.hasSources());
        EXPECT_TRUE(r.sources().isEmpty());
        EXPECT_TRUE(r.currentEntry().isEmpty());
        EXPECT_TRUE(r.readingRecord().isNil());
        EXPECT_FALSE(r.updatesStopped() || r.hasNewChapters() || r.isPinned());
    }
}
