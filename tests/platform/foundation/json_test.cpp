/*
 * Checks the JSON reader and writer by passing bytes to json::parse and comparing what json::write
 * returns, byte for byte where the form matters. Reading is tested for kinds, key order and
 * refusals, and writing by a round trip through both calls. A refused text gives nil together with
 * a filled error string, which is a different outcome from a parsed null.
 */
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

using namespace fnd;

TEST(Json, ParsesIntoKindsAndOrder)
{
    const Value v = json::parse(QByteArray(
        R"({"z":1,"a":2.0,"s":"汉字\u00e9","t":true,"n":null,"l":[1,"2",{"x":[]}],"big":18446744073709551615})"));
    ASSERT_TRUE(v.isDict());
    EXPECT_EQ(v.dict().keys(), (QStringList{"z", "a", "s", "t", "n", "l", "big"}));
    EXPECT_TRUE(v["z"].isInt());
    EXPECT_TRUE(v["a"].isDouble());
    EXPECT_EQ(v["s"].text(), QString::fromUtf8("汉字é"));
    EXPECT_TRUE(v["t"].isBool());
    EXPECT_TRUE(v["n"].isNull());
    EXPECT_EQ(v["l"].array().size(), 3);
    EXPECT_TRUE(v["big"].isDouble());
}

TEST(Json, AcceptsFragments)
{
    EXPECT_EQ(json::parse(QByteArray("\"text\"")).text(), "text");
    EXPECT_EQ(json::parse(QByteArray("42")).toInt(), 42);
    EXPECT_TRUE(json::parse(QByteArray("null")).isNull());
}

TEST(Json, MalformedGivesNilAndAReason)
{
    const char *bad[] = {"", "{", "{\"a\":}", "[1,2", "tru", "{\"a\" 1}", "\xff\xfe", "[1]]"};
    for (const char *b : bad) {
        QString error;
        EXPECT_TRUE(json::parse(QByteArray(b), &error).isNil()) << b;
        EXPECT_FALSE(error.isEmpty()) << b;
    }
}

TEST(Json, WritesAndReadsBackEqualWithKindsKept)
{
    Dict d{{"b", 2},
           {"a", 2.0},
           {"f", 0.5f},
           {"s", "引号\"\\\n\x01"},
           {"l", Array{true, Value::null()}}};
    const QByteArray compact = json::write(d);
    EXPECT_EQ(compact,
              QByteArray(R"({"b":2,"a":2.0,"f":0.5,"s":"引号\"\\\n\u0001","l":[true,null]})"));
    const Value back = json::parse(compact);
    EXPECT_EQ(back, Value(d));
    EXPECT_TRUE(back["a"].isDouble());
    EXPECT_TRUE(back["b"].isInt());

    const QByteArray pretty = json::write(d, json::Style::Pretty);
    EXPECT_TRUE(pretty.contains("\n  \"b\" : 2"));
    EXPECT_EQ(json::parse(pretty), Value(d));
}

TEST(Json, NonJsonKindsWriteAsDocumented)
{
    // Bytes go out as base64 text ("hi" becomes aGk=), a date as its bare seconds and nil as null,
    // so reading the result back would give text, a number and a null.
    EXPECT_EQ(json::write(Array{QByteArray("hi"), Date{5.5}, Value()}),
              QByteArray(R"(["aGk=",5.5,null])"));
}

// Keys are shared between siblings that list them in the same places; siblings that do not,
// or repeat a key, still read as written.
TEST(Json, SiblingObjectsWithKeysInAnyOrder)
{
    const Value v = json::parse(QByteArray(
        R"([{"a":1,"b":2},{"b":3,"a":4},{"a":5,"c":6,"a":7},{"名":"x","a":8},{"a":9,"b":10}])"));
    ASSERT_TRUE(v.isArray());
    const std::vector<std::vector<QString>> keys{
        {"a", "b"}, {"b", "a"}, {"a", "c"}, {"名", "a"}, {"a", "b"}};
    // The repeated key in {"a":5,"c":6,"a":7} keeps its first place but takes its last value,
    // hence 7 before 6. A 0 marks the member that holds text, which the loop skips.
    const std::vector<std::vector<qint64>> values{{1, 2}, {3, 4}, {7, 6}, {0, 8}, {9, 10}};
    for (size_t i = 0; i < keys.size(); ++i) {
        const Dict d = v.at(qsizetype(i)).dict();
        EXPECT_EQ(d.keys(), QStringList(keys[i].begin(), keys[i].end())) << i;
        for (size_t k = 0; k < keys[i].size(); ++k) {
            if (values[i][k] != 0) {
                EXPECT_EQ(d.value(keys[i][k]).toInt(), values[i][k]) << i << " " << k;
            }
        }
    }
    EXPECT_EQ(v.at(3)["名"].text(), QStringLiteral("x"));
}
