// Key information records: the placeholder, the shared check, and what a row shows.

#include "ui/keyvalue/KeyValueRow.h"

#include "core/settings/KeyValueCheck.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace KeyValueRow;

// Two limits join in one sentence, while a single limit gives just its own half. A number and a
// numeric string both work as a limit, so "9" reads like 9. An explicit kv_placeHolder wins over
// the limits, and a record with nothing to say gives a null string.
TEST(KeyValueRows, Placeholder)
{
    EXPECT_EQ(keyValue_placeHolder(Dict{{"kv_valueMin", 1}, {"kv_valueMax", 10}}),
              u"需大于1且小于10");
    EXPECT_EQ(keyValue_placeHolder(Dict{{"kv_valueMin", 1.5}}), u"需大于1.5");
    EXPECT_EQ(keyValue_placeHolder(Dict{{"kv_valueMax", "9"}}), u"需小于9");
    EXPECT_EQ(keyValue_placeHolder(Dict{{"kv_placeHolder", "书名"}, {"kv_valueMax", 9}}), u"书名");
    EXPECT_TRUE(keyValue_placeHolder(Dict{}).isNull());
}

TEST(KeyValueRows, TheListAndTheStoreShareOneCheck)
{
    // One record for each source of a refusal: a limit, a list combined with a range, and a type
    // known only from the default value.
    const Dict records[] = {
        Dict{{"kv_valueMax", 10}},
        Dict{
            {"kv_valueList", Array{Dict{{"kv_value", 1}}}}, {"kv_valueMin", 0}, {"kv_valueMax", 5}},
        Dict{{"kv_defaultValue", "t"}},
    };
    // 10 sits exactly on the first record's maximum and 10.5 just above it. The string and the nil
    // value put the type and missing-value paths through both functions.
    const Value values[] = {10, 10.5, 2, 1, "x", Value()};
    for (const Dict &r : records) {
        for (const Value &v : values) {
            EXPECT_EQ(keyValue_canUseValueBackError(v, r),
                      KeyValueCheck::keyValue_canUseValueBackError(v, r));
        }
    }
    EXPECT_EQ(keyValue_canUseValueBackError(10.5, records[0]),
              std::optional<QString>("大于最大值:10"));
    // 2 lies inside the range 0 to 5 but is not in the list, so the list decides.
    EXPECT_EQ(keyValue_canUseValueBackError(2, records[1]), std::optional<QString>("该值不可用"));
    // No type is declared here: the string default "t" sets it, so the number 3 is refused.
    EXPECT_EQ(keyValue_canUseValueBackError(3, records[2]),
              std::optional<QString>("类型不对，需符合:NSString"));
}

TEST(KeyValueRows, RowDisplay)
{
    const Array turns{Dict{{"kv_title", "仿真"}, {"kv_value", 0}},
                      Dict{{"kv_title", "平移"}, {"kv_value", 1}}};
    const Dict listInfo{{"kv_title", "翻页方式"}, {"kv_valueList", turns}};

    // Without a stored value or a default, the first list entry stands in, marked by the
    // placeholder colour.
    Display d = rowDisplay(listInfo, Value());
    EXPECT_EQ(d.title, u"翻页方式");
    EXPECT_EQ(d.detail, u"仿真");
    EXPECT_TRUE(d.placeholderColour);
    d = rowDisplay(listInfo, 1);
    EXPECT_EQ(d.detail, u"平移");
    EXPECT_FALSE(d.placeholderColour);

    d = rowDisplay(Dict{{"kv_valueType", "BOOL"}, {"kv_defaultValue", true}}, Value());
    EXPECT_TRUE(d.isSwitch);
    EXPECT_TRUE(d.switchOn);
    EXPECT_TRUE(d.editable);
    // Not being editable blocks changes only; the stored state is still shown.
    d = rowDisplay(Dict{{"kv_valueType", "BOOL"}, {"kv_editable", false}}, true);
    EXPECT_TRUE(d.switchOn);
    EXPECT_FALSE(d.editable);

    d = rowDisplay(Dict{{"kv_valueMin", 1}, {"kv_valueMax", 10}}, Value());
    EXPECT_EQ(d.detail, u"需大于1且小于10");
    EXPECT_TRUE(d.placeholderColour);
    // A stored value equal to the default keeps the placeholder colour.
    d = rowDisplay(Dict{{"kv_defaultValue", 3}}, 3);
    EXPECT_EQ(d.detail, u"3");
    EXPECT_TRUE(d.placeholderColour);

    EXPECT_FALSE(rowDisplay(Value(), 1).hasRecord);
}

// A choice that a remote list no longer offers stays the user's: the row shows it as it
// is instead of falling back to (and storing) the first entry.
TEST(KeyValueRows, StoredValueOutsideTheListShowsAsItIs)
{
    const Dict info{{"kv_valueList", Array{Dict{{"kv_title", "默认"}, {"kv_value", "a"}}}}};
    const Display d = rowDisplay(info, "legacy");
    EXPECT_EQ(d.detail, u"legacy");
    EXPECT_FALSE(d.placeholderColour);
}

TEST(KeyValueRows, IndentIsBounded)
{
    struct Case
    {
        Value level;
        double indent;
    };
    // Each level is 33 wide and levels are held between 0 and 8, so 2 gives 66 and -5 gives 0. The
    // low 32 bits of 2^40 are all zero, so narrowing the level before bounding it would give 0
    // instead of 264.
    const Case cases[] = {{2, 66},  {0, 0}, {-5, 0}, {Value(), 0}, {qint64(1) << 40, 8 * 33},
                          {"3", 99}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(rowDisplay(Dict{{"kv_titleHeadIndent", c.level}}, Value()).indent,
                         c.indent);
}
