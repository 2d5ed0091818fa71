#include "platform/foundation/json.h"
#include "platform/foundation/jsonpath.h"

#include <gtest/gtest.h>

using namespace fnd;

namespace {

const Value &store()
{
    static const Value v = json::parse(QByteArray(R"({
      "store": {
        "book": [
          {"category": "reference", "author": "Nigel", "title": "Sayings", "price": 8.95},
          {"category": "fiction", "author": "Evelyn", "title": "Sword", "price": 12.99,
           "tags": ["a", "b", "c"]},
          {"category": "fiction", "author": "Herman", "title": "Moby", "isbn": "0-553", "price": 8.99},
          {"category": "fiction", "author": "J. R. R.", "title": "Lord", "isbn": "0-395", "price": 22.99}
        ],
        "bicycle": {"color": "red", "price": 19.95}
      },
      "expensive": 10,
      "odd": {"a b": 1, "it's": 2, "n": null}
    })"));
    return v;
}

} // namespace

TEST(JsonPath, EveryConstructOnATable)
{
    struct Case
    {
        const char *path;
        const char *json; // expected result as compact JSON; nullptr for nil
    } cases[] = {
        // Definite paths give the value itself.
        {"$.store.bicycle.color", R"("red")"},
        {"$['store']['bicycle']['color']", R"("red")"},
        {R"($["store"].bicycle["price"])", "19.95"},
        {"$.odd['a b']", "1"},
        {R"($.odd['it\'s'])", "2"},
        {"$.odd.n", "null"},
        {"$.expensive", "10"},
        {"$.store.book[0].title", R"("Sayings")"},
        {"$.store.book[-1].title", R"("Lord")"},
        {"$.store.bicycle['color','price','none']", R"({"color":"red","price":19.95})"},
        {"$.store.book.length()", "4"},
        {"$.store.bicycle.color.length()", "3"},
        // Missing members: nil for a definite path, an empty list for an indefinite one.
        {"$.store.missing", nullptr},
        {"$.store.book[9].title", nullptr},
        {"$.store.book.title", nullptr},
        {"$.store.book[*].missing", "[]"},
        // Wildcards, recursive descent, index lists and slices.
        {"$.store.book[*].author", R"(["Nigel","Evelyn","Herman","J. R. R."])"},
        {"$.store.bicycle.*", R"(["red",19.95])"},
        {"$.store.bicycle[*]", R"(["red",19.95])"},
        {"$..price", "[8.95,12.99,8.99,22.99,19.95]"},
        {"$..book[2].title", R"(["Moby"])"},
        {"$.store..color", R"(["red"])"},
        {"$.store.book[1]..*", R"(["fiction","Evelyn","Sword",12.99,["a","b","c"],"a","b","c"])"},
        {"$..[1].title", R"(["Sword"])"},
        {"$.store.book[0,2].title", R"(["Sayings","Moby"])"},
        {"$.store.book[1:3].title", R"(["Sword","Moby"])"},
        {"$.store.book[:2].title", R"(["Sayings","Sword"])"},
        {"$.store.book[-2:].title", R"(["Moby","Lord"])"},
        {"$.store.book[2:1].title", "[]"},
        {"$.store.book[*].title.length()", "4"},
        // Filters.
        {"$.store.book[?(@.price < 10)].title", R"(["Sayings","Moby"])"},
        {"$.store.book[?(@.isbn)].title", R"(["Moby","Lord"])"},
        {"$.store.book[?(@.category == 'fiction' && @.price > 10)].title", R"(["Sword","Lord"])"},
        {R"($.store.book[?(@.price < 9 || @.author == "J. R. R.")].title)",
         R"(["Sayings","Moby","Lord"])"},
        {"$.store.book[?((@.price < 9) && (@.isbn))].title", R"(["Moby"])"},
        {"$.store.book[?(@.price <= $.expensive)].title", R"(["Sayings","Moby"])"},
        {"$.store.book[?(@.price >= 12.99)].title", R"(["Sword","Lord"])"},
        {"$.store.book[?(@.price != 8.95)].title", R"(["Sword","Moby","Lord"])"},
        {"$.store.book[?(@.price == '8.99')].title", R"(["Moby"])"},
        {"$.store.book[?(@.missing != 1)].title", R"(["Sayings","Sword","Moby","Lord"])"},
        {"$.store.book[?(@.missing == null)].title", "[]"},
        {"$.store.book[?(@.author =~ /.*ELYN/i)].title", R"(["Sword"])"},
        {"$.store.book[?(@.author =~ /Ev/)].title", "[]"},
        {"$.store.book[?(@.tags.length() > 2)].title", R"(["Sword"])"},
        {"$.store.bicycle[?(@.color == 'red')].price", "[19.95]"},
        {"$..[?(@.price > 20)].title", R"(["Lord"])"},
    };
    for (const Case &c : cases) {
        const Value got = JsonPath::read(store(), QString::fromUtf8(c.path));
        if (!c.json)
            EXPECT_TRUE(got.isNil()) << c.path << " gave " << json::write(got).toStdString();
        else
            EXPECT_EQ(json::write(got).toStdString(), c.json) << c.path;
    }
    EXPECT_TRUE(JsonPath::read(store(), "$").same(store()));
    EXPECT_TRUE(JsonPath::read(store(), "$.expensive").isInt());
}

TEST(JsonPath, MalformedPathsGiveNilWithAReason)
{
    const char *bad[] = {
        "",
        "store",
        "$.",
        "$..",
        "$[",
        "$[]",
        "$['a",
        "$[1:2",
        "$.a b",
        "$.foo()",
        "$.a.length().b",
        "$[?(@.a <)]",
        "$[?(@.a =~ 'x')]",
        "$[?(@.a == /x/)]",
        "$[?(@.a == 1)",
        "$[?(1)]",
        "$[?(@.a =~ /(/)]",
        "$[99999999999999999999]",
    };
    for (const char *path : bad) {
        QString error;
        EXPECT_EQ(JsonPath::compile(QString::fromUtf8(path), &error), nullptr) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
        EXPECT_TRUE(JsonPath::read(store(), QString::fromUtf8(path)).isNil()) << path;
    }
    // Nesting without end is refused, not followed down the stack.
    const QString deep = "$[?(" + QString(10000, u'(') + "@.a" + QString(10000, u')') + ")]";
    EXPECT_EQ(JsonPath::compile(deep), nullptr);
}

TEST(JsonPath, CompiledPathsAreCachedAndDefinitenessIsKnown)
{
    const auto a = JsonPath::compile("$.store.book[0].title");
    EXPECT_EQ(JsonPath::compile("$.store.book[0].title"), a);
    EXPECT_TRUE(a->isDefinite());
    for (const char *indefinite :
         {"$..a", "$.a[*]", "$.a[0,1]", "$.a[1:]", "$.a[?(@.b)]", "$['a','b'].c"})
        EXPECT_FALSE(JsonPath::compile(indefinite)->isDefinite()) << indefinite;
}
