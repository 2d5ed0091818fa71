/*
 * Pins down how valueForNodeJsonPath walks slash paths and "$." JSONPaths through parsed JSON.
 * Indices count from 1, negative ones count from the end, and an index that does not fit falls
 * back to the first element. A missing key gives nil while a stored null stays null, so the two
 * can be told apart.
 */
#include "engine/rules/RuleLanguage.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Value;

namespace {

Value keyPathsFixture()
{
    return fnd::json::parse(
        fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/rules/key_paths.json")));
}

} // namespace

TEST(KeyPath, WalkTable)
{
    const Value root = keyPathsFixture();
    ASSERT_TRUE(root.isDict());
    const Value books = root["data"]["books"];
    // The rows build on a two-element list, x and y: [2] and [-1] both reach "y", while [0], [5]
    // and [-9] end at "x".
    const struct
    {
        const char *path;
        Value expected;
    } cases[] = {
        {"data/list[2]", "y"},
        {"data/list[1]", "x"},
        {"data/list[0]", "x"},
        {"data/list[5]", "x"}, // past the end: the first element
        {"data/list[-1]", "y"},
        {"data/list[-9]", "x"},
        {"data/list[+2]", "y"},
        {"data/list[two]", "x"}, // not a number: 0
        {"data/nested[1][2]", "b"},
        {"data/books[2]/name", "b2"},
        {"data/list/name", Array{"x", "y"}}, // a component on an array is ignored
        {"data/books/name", books},
        {"data/name/more", "n"}, // ... and on a text
        {"data/count", 12},
        {"a[1]", "literal"}, // a key spelled with brackets wins
        {"a[2]", "q"},
        {"data/empty[1]", Value()}, // an empty array gives nothing
        {"data/missing", Value()},
        {"data/missing/name", Value()},
        {"data//list", Value()},
        {"data/nothing", Value::null()},
        {"data/nothing/name", Value::null()},
        {"$.data.books[*].name", Array{"b1", "b2"}},
        {"$.data.name", "n"},
        {"$.data[", Value()}, // malformed JSONPath
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::valueForNodeJsonPath(root, QString::fromUtf8(c.path)), c.expected)
            << c.path;
    // The empty path returns the root itself, not an equal copy, hence same() instead of a
    // comparison.
    EXPECT_TRUE(rules::valueForNodeJsonPath(root, "").same(root));
}

TEST(KeyPath, IndicesApplyToAnArrayNode)
{
    // The path may start with an index when the node is an array: [1] picks the inner array and
    // [2] its second element, "b".
    const Value list = Array{Array{"a", "b"}, "c"};
    EXPECT_EQ(rules::valueForNodeJsonPath(list, "[2]"), Value("c"));
    EXPECT_EQ(rules::valueForNodeJsonPath(list, "[1][2]"), Value("b"));
    EXPECT_EQ(rules::valueForNodeJsonPath(list, "[2][2]"), Value("c")); // "c" is no array
    EXPECT_EQ(rules::valueForNodeJsonPath(list, "name"), list);
}
