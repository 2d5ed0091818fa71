/*
 * Checks the dynamic Value type with its Dict and Array containers: nil against null, sharing
 * against deep copying, key order, equality, and coercion between texts, numbers and booleans.
 * Containers are handles, so a change through one alias shows in the others until deepCopy
 * separates them. Reading a value as the wrong type gives an empty or zero answer rather than an
 * error.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

using namespace fnd;

TEST(Value, NilAndNullAreDistinct)
{
    Value nil;
    Value null = Value::null();
    EXPECT_TRUE(nil.isNil());
    EXPECT_FALSE(nil.isNull());
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(nil.isNothing() && null.isNothing());
    EXPECT_NE(nil, null);
}

TEST(Value, ContainersAreSharedHandles)
{
    Dict book{{"bookName", "Name"}};
    Value held = book; // aliases
    Dict alias = held.dict();
    alias.set("author", "Someone");
    EXPECT_EQ(book.value("author").text(), "Someone");
    EXPECT_TRUE(held.same(Value(book)));

    Value copy = held.deepCopy();
    EXPECT_EQ(copy, held);
    EXPECT_FALSE(copy.same(held));
    copy.dict().set("author", "Other");
    EXPECT_EQ(book.value("author").text(), "Someone");

    Array nested{Dict{{"k", 1}}};
    // The copy has to reach the inner dictionary too: copying only the outer array would share it,
    // and nested would then read 2.
    Array nestedCopy = nested.deepCopy();
    nestedCopy.at(0).dict().set("k", 2);
    EXPECT_EQ(nested.at(0)["k"].toInt(), 1);
}

TEST(Value, DictKeepsInsertionOrderThroughGrowthAndRemoval)
{
    Dict d;
    QStringList expected;
    // Keys go in from 40 down to 1, so neither ascending nor text order could pass for insertion
    // order.
    for (int i = 40; i > 0; --i) {
        d.set(QString::number(i), i);
        expected.append(QString::number(i));
    }
    d.remove("20");
    expected.removeAll("20");
    d.set("5", "replaced"); // keeps its place
    EXPECT_EQ(d.keys(), expected);
    // 5 went in after 20, so finding it also shows that lookups still work once an earlier entry
    // is removed.
    EXPECT_EQ(d.value("5").text(), "replaced");
    EXPECT_EQ(d.value("39").toInt(), 39);
    EXPECT_TRUE(d.value("20").isNil());
    d.set("7", Value()); // nil removes
    EXPECT_FALSE(d.contains("7"));
}

TEST(Value, DeepEqualityComparesNumbersByValue)
{
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    // 0.3f widened to double is about 0.300000012, so a plain double comparison would tell the two
    // apart.
    EXPECT_EQ(Value(0.3f), Value(0.3)); // float compared at float precision
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_EQ((Dict{{"a", Array{1, "x"}}, {"b", 2.5}}), (Dict{{"b", 2.5}, {"a", Array{1, "x"}}}));
    EXPECT_NE((Dict{{"a", 1}}), (Dict{{"a", 1}, {"b", 1}}));
    // The explicit length matters: without it the constructor would stop at the leading zero byte
    // and both arrays would be empty.
    EXPECT_EQ(Value(QByteArray("\x00\x01", 2)), Value(QByteArray("\x00\x01", 2)));
    EXPECT_EQ(Value(Date{12.5}), Value(Date{12.5}));
}

TEST(Value, CoercionsFollowThePlatformAccessors)
{
    // A text is read by its longest numeric prefix after leading spaces, and the integer is cut
    // toward zero: " 1.5e2e" drops the dangling e and gives 150, "-3.75" gives -3. Truth does not
    // follow from the number: "YES" is true but reads 0, while "-.5" is false but reads -0.5.
    struct Case
    {
        Value v;
        qint64 i;
        double d;
        bool b;
    } cases[] = {
        {" 42abc", 42, 42, true},     {"-3.75", -3, -3.75, true}, {"abc", 0, 0, false},
        {"YES", 0, 0, true},          {"true", 0, 0, true},       {"0", 0, 0, false},
        {"007", 7, 7, true},          {"1e3", 1000, 1000, true},  {2.9, 2, 2.9, true},
        {Value::null(), 0, 0, false}, {Value(), 0, 0, false},     {false, 0, 0, false},
        {"+2.5x", 2, 2.5, true},      {"-.5", 0, -0.5, false},    {" 1.5e2e", 150, 150, true},
        {"7e", 7, 7, true},           {"1.", 1, 1, true},         {"-", 0, 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.v.toInt(), c.i) << c.v.description().toStdString();
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.d) << c.v.description().toStdString();
        EXPECT_EQ(c.v.toBool(), c.b) << c.v.description().toStdString();
    }
}

TEST(Value, TextsReadAsTheNearestDouble)
{
    // Times kept as texts order the shelf: they must read exactly as written.
    EXPECT_EQ(Value("1750000000.123456").toDouble(), 1750000000.123456);
    EXPECT_EQ(Value("0.1").toDouble(), 0.1);
    EXPECT_EQ(Value("2.2250738585072014e-308").toDouble(), 2.2250738585072014e-308);
    EXPECT_EQ(Value("-1e-300").toDouble(), -1e-300);
    // Out of range and longer than any double's text: read by the text's own conversion.
    EXPECT_EQ(Value("1e999").toDouble(), QStringLiteral("1e999").toDouble());
    const QString longText = QStringLiteral("3.") + QString(80, u'1');
    EXPECT_EQ(Value(longText).toDouble(), longText.toDouble());
}

TEST(Value, IntegralNumbersPrintWithoutFraction)
{
    EXPECT_EQ(Value(2).toString(), "2");
    EXPECT_EQ(Value(2.0).toString(), "2");
    EXPECT_EQ(Value(2.5).toString(), "2.5");
    // The text is the shortest for a float; printed at double precision it would show the widening
    // error, about 0.100000001.
    EXPECT_EQ(Value(0.1f).toString(), "0.1");
    EXPECT_EQ(Value(true).toString(), "1");
    EXPECT_EQ(Value(Array{1}).toString(), "");
}

TEST(Value, TypedViewsAnswerEmptyOnMismatch)
{
    Value text("x");
    // Mismatched views give empty containers and an index past the end gives nil, so lookups can
    // be chained without checking types first.
    EXPECT_TRUE(text.dict().isEmpty());
    EXPECT_TRUE(text.array().isEmpty());
    EXPECT_TRUE(text["key"].isNil());
    EXPECT_TRUE(Value(Array{1}).at(5).isNil());
    EXPECT_TRUE(Value(5).text().isEmpty());
}

TEST(Value, StripNullsRemovesMarkersDeeply)
{
    Dict d{{"a", Value::null()},
           {"b", Array{1, Value::null(), Dict{{"c", Value::null()}, {"d", 4}}}}};
    // The change is made in place, and the array closes up: the inner dictionary moves from index
    // 2 to index 1.
    stripNulls(d);
    EXPECT_EQ(d, (Dict{{"b", Array{1, Dict{{"d", 4}}}}}));
}

namespace {
// Carries no state, so two instances differ only in identity.
struct Thing : Object
{
    QString typeName() const override { return "Thing"; }
};
} // namespace

TEST(Value, ObjectsCompareByIdentity)
{
    auto a = std::make_shared<Thing>();
    Value va(a), vb(std::make_shared<Thing>());
    EXPECT_EQ(va, Value(a));
    EXPECT_NE(va, vb);
    EXPECT_TRUE(va.objectAs<Thing>());
    // An empty pointer becomes nil, not an object value that holds nothing.
    EXPECT_TRUE(Value(ObjectPtr()).isNil());
}
