/*
 * One table of cases drives KeyValueCheck, which decides whether a value fits the record that
 * describes a setting. A record may list the allowed values, set bounds or a greatest length, or
 * name a type. Both entry points are called for every case, because the one that returns an error
 * text and the one that returns a bool have to agree.
 */
#include "core/settings/KeyValueCheck.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

TEST(KeyValueCheck, ValuesAreCheckedAgainstListsBoundsLengthsAndTypes)
{
    // Allowed values are wrapped in dictionaries under kv_value, and numbers compare by value, so
    // 1.0 matches the listed 1.
    const Dict list{{"kv_valueList", Array{Dict{{"kv_value", 1}}, Dict{{"kv_value", "b"}}}}};
    const Dict bounded{{"kv_valueMax", 40}, {"kv_valueMin", 10}};
    struct Case
    {
        const char *what;
        Value value;
        Value info;
        const char *error; // nullptr: accepted
    };
    // A nil value or a missing record is accepted without further checks. Without a kv_valueType,
    // the expected type comes from the bounds or the default value, and an empty record was only
    // tried with text. "20" is therefore refused for its type against numeric bounds instead of
    // being converted. The greatest length is inclusive: with 5, "abcde" passes and "abcdef" does
    // not.
    const Case cases[] = {
        {"no value", Value(), Dict{{"kv_valueMax", 1}}, nullptr},
        {"no record", 5, Value(), nullptr},
        {"listed", "b", list, nullptr},
        {"listed number of another kind", 1.0, list, nullptr},
        {"not listed", "c", list, "该值不可用"},
        {"above the maximum", 41, bounded, "大于最大值:40"},
        {"below the minimum", 9.5, bounded, "小于最小值:10"},
        {"within bounds takes the bound's type", 20, bounded, nullptr},
        {"text against numeric bounds", "20", bounded, "类型不对，需符合:NSNumber"},
        {"too long", "abcdef", Dict{{"kv_maxLength", 5}}, "超过最大长度:5"},
        {"long enough", "abcde", Dict{{"kv_maxLength", 5}}, nullptr},
        {"BOOL means a number", true, Dict{{"kv_valueType", "BOOL"}}, nullptr},
        {"text for a BOOL", "1", Dict{{"kv_valueType", "BOOL"}}, "类型不对，需符合:NSNumber"},
        {"declared class", Array{}, Dict{{"kv_valueType", "NSMutableArray"}}, nullptr},
        // A name that names no type means text: web-address fields hold texts.
        {"unknown class takes text", "x", Dict{{"kv_valueType", "LCNoSuchClass"}}, nullptr},
        {"unknown class refuses a number", 5, Dict{{"kv_valueType", "LCNoSuchClass"}},
         "类型不对，需符合:NSString"},
        {"URL is text", "http://127.0.0.1/", Dict{{"kv_valueType", "URL"}}, nullptr},
        {"type of a text default", 5, Dict{{"kv_defaultValue", "a"}}, "类型不对，需符合:NSString"},
        {"type of a list default", Dict{}, Dict{{"kv_defaultValue", Array{}}},
         "类型不对，需符合:NSArray"},
        {"a number default asks for a number", 5, Dict{{"kv_defaultValue", 1}}, nullptr},
        {"text for a number default", "5", Dict{{"kv_defaultValue", 1}},
         "类型不对，需符合:NSNumber"},
        {"text by default", "x", Dict{}, nullptr},
    };
    for (const Case &c : cases) {
        const auto error = KeyValueCheck::keyValue_canUseValueBackError(c.value, c.info);
        if (c.error) {
            // value_or keeps a wrongly accepted case readable as "(accepted)" instead of reading
            // an empty optional.
            EXPECT_EQ(error.value_or("(accepted)"), QString::fromUtf8(c.error)) << c.what;
            EXPECT_FALSE(KeyValueCheck::keyValue_canUseValue(c.value, c.info)) << c.what;
        } else {
            EXPECT_FALSE(error) << c.what << ": " << error.value_or("").toStdString();
            EXPECT_TRUE(KeyValueCheck::keyValue_canUseValue(c.value, c.info)) << c.what;
        }
    }
}
