/*
 * Checks the readers of a book source record and the fixed lists kept beside them. The readers
 * fall back to defaults when a key is missing and take numbers stored as text, while the local
 * names in the type list must be ones that isLocalSourceName recognises.
 */
#include "engine/records/BookSourceRecord.h"

#include <gtest/gtest.h>

using fnd::Dict;
using fnd::Value;
using namespace booksource;

TEST(BookSourceRecord, DefaultsOfAMissingKey)
{
    const Value bare = Dict{{"sourceName", "站点"}, {"sourceUrl", "http://a"}};
    EXPECT_EQ(sourceType(bare), "text");
    EXPECT_FALSE(isEnabled(bare));
    EXPECT_EQ(weight(bare), 0);
    EXPECT_EQ(sourceType(Dict{{"sourceType", ""}}), ""); // an empty type stays empty here
    const Value fromJson = Dict{{"enable", "1"}, {"weight", "12"}, {"toTop", 1.5e9}};
    EXPECT_TRUE(isEnabled(fromJson));
    EXPECT_EQ(weight(fromJson), 12);
    EXPECT_DOUBLE_EQ(toTop(fromJson), 1.5e9);
}

TEST(BookSourceRecord, TypesAndReservedNames)
{
    ASSERT_EQ(sourceTypes().size(), 4);
    for (const SourceType &t : sourceTypes()) {
        EXPECT_EQ(t.emoji.toUcs4().size(), 1) << t.type.toStdString(); // one code point
        EXPECT_TRUE(isLocalSourceName(t.localName));
    }
    EXPECT_EQ(sourceTypeInfo("comic")->title, "漫画");
    // An unknown type gives a null pointer, so a caller has to test the result before it reads a
    // title from it.
    EXPECT_EQ(sourceTypeInfo("novel"), nullptr);
    EXPECT_TRUE(isDynSourceName("dynSource1"));
    EXPECT_FALSE(isDynSourceName("mySource"));
    EXPECT_EQ(actionNames().size(), 11);
    EXPECT_TRUE(isConfigGroupAction("bookWorld"));
    EXPECT_TRUE(isConfigGroupAction("shudanList"));
    EXPECT_FALSE(isConfigGroupAction("searchBook"));
}
