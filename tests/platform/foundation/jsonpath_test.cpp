/*
 * Runs JSONPath expressions against small documents and compares each answer, written as compact
 * JSON, with the expected text. Tables of path and result drive most of the tests: the first uses
 * the shared store document, and the later ones go through expectCases, which also demands that no
 * error is reported. Nil has three sources that the tests keep apart: a well-formed path that
 * finds nothing, a malformed path that does not compile, and an evaluation that runs out of its
 * work budget. The last two come with a reason in the error string.
 */
#include "platform/foundation/json.h"
#include "platform/foundation/jsonpath.h"

#include <gtest/gtest.h>

using namespace fnd;

namespace {

// The document is parsed once and handed out by reference, so repeated calls give the same object.
// The identity check on the path "$" depends on that.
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
    // The spelling of the result tells how a path was classed: a definite path gives a bare value
    // such as "red", while an indefinite one gives a list even for a single match, such as
    // ["red"]. A list of names as the last step gives an object instead and leaves out names that
    // are not there. A function follows the same split: color.length() counts the 3 letters of
    // "red", while book[*].title.length() counts the 4 matches.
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
        {"$.store.book[?(@.missing != 1)].title", "[]"},
        {"$.store.book[?(@.missing == null)].title", "[]"},
        {"$.store.book[?(@.author =~ /.*ELYN/i)].title", R"(["Sword"])"},
        {"$.store.book[?(@.author =~ /Ev/)].title", R"(["Sword"])"},
        {"$.store.book[?(@.tags.length() > 2)].title", R"(["Sword"])"},
        {"$.store.bicycle[?(@.color == 'red')].price", "[19.95]"},
        {"$..[?(@.price > 20)].title", R"(["Lord"])"},
    };
    for (const Case &c : cases) {
        // No error string is passed here, so a nil in this table does not show whether the path
        // found nothing or failed to compile. The path "$.store.book.title" is nil because a name
        // step does not spread over the items of an array.
        const Value got = JsonPath::read(store(), QString::fromUtf8(c.path));
        if (!c.json)
            EXPECT_TRUE(got.isNil()) << c.path << " gave " << json::write(got).toStdString();
        else
            EXPECT_EQ(json::write(got).toStdString(), c.json) << c.path;
    }
    // The root path has to return the document itself, not an equal copy. The integer check guards
    // the kind, which text comparison alone covers less directly.
    EXPECT_TRUE(JsonPath::read(store(), "$").same(store()));
    EXPECT_TRUE(JsonPath::read(store(), "$.expensive").isInt());
}

TEST(JsonPath, MalformedPathsGiveNilWithAReason)
{
    // These fall into a few groups: unfinished steps and brackets, functions that are unknown, not
    // last or given wrong arguments, and broken filters. A "!" may stand before an existence test
    // or a parenthesis, so "!@.a == 1", "!1" and "!!@.a" are refused. A regular expression goes
    // with =~ and must itself be valid, which "(" is not. The final index, 99999999999999999999,
    // is larger than a 64-bit integer can hold.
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
        "$.a.sum()[0]",
        "$.a.keys().length()",
        "$..length()",
        "$.a.index()",
        "$.a.index(x)",
        "$.a.concat()",
        "$.a.concat(@.b)",
        "$.a.min(1)",
        "$.a.keys(",
        "$[0:1:x]",
        "$[?(!@.a == 1)]",
        "$[?(!1)]",
        "$[?(!!@.a)]",
        "$[?(@.a in [1,)]",
        "$[?(@.a in [1)]",
        "$[?(@.a == {1:2})]",
        "$[?(@.a == {'k' 2})]",
        "$[?(@.a inx [1])]",
        "$[?(@.a in)]",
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
        // The same path is tried through both entry points: compile has to give no object and a
        // reason, and read has to turn that into nil.
        EXPECT_EQ(JsonPath::compile(QString::fromUtf8(path), &error), nullptr) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
        EXPECT_TRUE(JsonPath::read(store(), QString::fromUtf8(path)).isNil()) << path;
    }
    // Nesting without end is refused, not followed down the stack.
    const QString deep = "$[?(" + QString(10000, u'(') + "@.a" + QString(10000, u')') + ")]";
    // Nesting can come from three places in the grammar, so three inputs test it: parentheses in a
    // filter, paths as function arguments, and array literals. A limit on one of them alone would
    // still let another use up the stack.
    EXPECT_EQ(JsonPath::compile(deep), nullptr);
    QString nested = "$";
    // Each round opens one more argument that is a path of its own: two rounds give
    // $.a.concat($.a.concat($ and two closing parentheses complete it. The finished text is
    // balanced, so depth is the ground for refusing it.
    for (int i = 0; i < 10000; ++i)
        nested += ".a.concat($";
    EXPECT_EQ(JsonPath::compile(nested + QString(10000, u')')), nullptr);
    EXPECT_EQ(JsonPath::compile("$[?(@.a == " + QString(10000, u'[') + ")]"), nullptr);
}

TEST(JsonPath, CompiledPathsAreCachedAndDefinitenessIsKnown)
{
    // The comparison is between the returned pointers, so compiling the same text a second time
    // has to yield the very object from the first call, not an equivalent one.
    const auto a = JsonPath::compile("$.store.book[0].title");
    EXPECT_EQ(JsonPath::compile("$.store.book[0].title"), a);
    EXPECT_TRUE(a->isDefinite());
    // The last path shows that a list of names followed by another step is indefinite, although
    // the same kind of list at the end of a path gives a single object.
    for (const char *indefinite :
         {"$..a", "$.a[*]", "$.a[0,1]", "$.a[1:]", "$.a[?(@.b)]", "$['a','b'].c"})
        EXPECT_FALSE(JsonPath::compile(indefinite)->isDefinite()) << indefinite;
}

namespace {

struct Case
{
    const char *path;
    const char *json; // expected result as compact JSON; nullptr for nil
};

// Compares through json::write, so member order and number form count as well as the values: 10
// and 10.0 would differ. Because the error must stay empty, a nullptr in the table stands for a
// valid path without a result, not for a path that was refused.
void expectCases(const Value &doc, std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        QString error;
        const Value got = JsonPath::read(doc, QString::fromUtf8(c.path), &error);
        EXPECT_TRUE(error.isEmpty()) << c.path << ": " << error.toStdString();
        if (!c.json)
            EXPECT_TRUE(got.isNil()) << c.path << " gave " << json::write(got).toStdString();
        else
            EXPECT_EQ(json::write(got).toStdString(), c.json) << c.path;
    }
}

// A document that fails to parse is reported here with its text, since a nil document would
// otherwise surface as a row of puzzling path mismatches. The check is an EXPECT because the
// ASSERT macros return without a value and cannot be used in a function that returns one.
Value parse(const char *text)
{
    const Value v = json::parse(QByteArray(text));
    EXPECT_FALSE(v.isNil()) << text;
    return v;
}

// A chain of arrays nested depth deep around one number.
Value chain(int depth)
{
    // chain(2) is [[1]]. The depth is also the number of values below the root, which makes the
    // cost of stacked scans easy to work out.
    return json::parse(QByteArray(depth, '[') + "1" + QByteArray(depth, ']'));
}

} // namespace

// Names after a dot are taken as written, quotes included; ".[" is a bracket.
TEST(JsonPath, QuotedDottedNamesAndDotBrackets)
{
    const Value doc = parse(R"({"key":"value","'key'":42,"\"key\"":43,
        "o":{"key":"x","'key'":100},"some.key":1,"$":"dollar","key-dash":5,"2":"two"})");
    // Quotes after a dot belong to the name, so $.'key' finds the member whose name includes them
    // and gives 42, while $.['key'] quotes in the usual way and gives "value". For the same reason
    // $.'some.key' does not reach the member some.key. In brackets a quote inside a name needs a
    // backslash, which is doubled here because that line is an ordinary C++ string.
    expectCases(doc, {
                         {"$.'key'", "42"},
                         {R"($."key")", "43"},
                         {"$..'key'", "[42,100]"},
                         {R"($..["key"])", R"(["value","x"])"},
                         {"$.['key']", R"("value")"},
                         {R"($.["key"])", R"("value")"},
                         {"$.o.['key','\\'key\\'']", R"({"key":"x","'key'":100})"},
                         {"$.'some.key'", nullptr},
                         {"$.$", R"("dollar")"},
                         {"$.key-dash", "5"},
                         {"$.2", R"("two")"},
                     });
}

// Stepped slices take every n-th item; a negative step walks backwards from the start.
TEST(JsonPath, SlicesWithAStep)
{
    const Value five = parse(R"(["first","second","third","forth","fifth"])");
    // The end is exclusive in both directions: [3:0:-2] takes items 3 and 1 and stops before 0.
    // Bounds outside the array are pulled in, so [7:3:-1] starts at item 4 and gives just "fifth".
    // A step of 0 acts as 1. The steps at the limits of a 64-bit integer must end after one item:
    // adding such a step to an index can overflow, and the lowest value has no positive
    // counterpart to negate to.
    expectCases(five, {
                          {"$[0:3:2]", R"(["first","third"])"},
                          {"$[0:4:2]", R"(["first","third"])"},
                          {"$[::2]", R"(["first","third","fifth"])"},
                          {"$[1:3:]", R"(["second","third"])"},
                          {"$[0:3:1]", R"(["first","second","third"])"},
                          {"$[0:3:0]", R"(["first","second","third"])"},
                          {"$[3::-1]", R"(["forth","third","second","first"])"},
                          {"$[3:0:-2]", R"(["forth","second"])"},
                          {"$[0:3:-2]", "[]"},
                          {"$[::-2]", R"(["fifth","third","first"])"},
                          {"$[:2:-1]", R"(["fifth","forth"])"},
                          {"$[7:3:-1]", R"(["fifth"])"},
                          {"$[2:-113667776004:-1]", R"(["third","second","first"])"},
                          {"$[113667776004:2:-1]", R"(["fifth","forth"])"},
                          {"$[::9223372036854775807]", R"(["first"])"},
                          {"$[::-9223372036854775807]", R"(["fifth"])"},
                          {"$[::-9223372036854775808]", R"(["fifth"])"},
                          {"$[-1:-4:-1]", R"(["fifth","forth","third"])"},
                      });
    QByteArray numbers = "[0";
    for (int i = 1; i < 26; ++i)
        numbers += "," + QByteArray::number(i);
    // Leading zeros do not mean octal: 010 is ten and 024 is twenty-four, so the slice takes items
    // 10 and 20 out of 0 to 25. Read as octal it would start at item 8.
    expectCases(json::parse(numbers + "]"), {{"$[010:024:010]", "[10,20]"}});
}

// Array and object literals, the set relations, size and empty.
TEST(JsonPath, LiteralsAndRelations)
{
    // A text that merely looks like the array, "[\"v1\",\"v2\"]", does not equal it. Both empty
    // and size work on texts too, which is why "v1" has size 2, but the object with two members is
    // not of size 2. The null appears under neither "empty true" nor "empty false", since the
    // question does not apply to it.
    expectCases(parse(R"([{"d":["v1","v2"]},{"d":["a","b"]},{"d":"v1"},{"d":[]},{"d":null},
                          {"d":"[\"v1\",\"v2\"]"},{"d":{"k":"v"}},{"d":{"k":"v","x":1}}])"),
                {
                    {R"($[?(@.d==["v1","v2"])])", R"([{"d":["v1","v2"]}])"},
                    {"$[?(@.d==['v1','v2'])]", R"([{"d":["v1","v2"]}])"},
                    {R"($[?(@.d=={"k":"v"})])", R"([{"d":{"k":"v"}}])"},
                    {"$[?(@.d==[])]", R"([{"d":[]}])"},
                    {"$[?(@.d empty true)].d", "[[]]"},
                    {"$[?(@.d empty false)].d",
                     R"([["v1","v2"],["a","b"],"v1","[\"v1\",\"v2\"]",{"k":"v"},{"k":"v","x":1}])"},
                    {"$[?(@.d size 2)].d", R"([["v1","v2"],["a","b"],"v1"])"},
                });
    // An indefinite path inside a filter stands for the list of its matches, so @[0:1] on [1,2,3]
    // is [1] and equals the literal. The plain numbers 1 and 2 cannot be sliced and drop out.
    expectCases(parse(R"([[1,2,3],[1],[2,3],1,2])"), {{"$[?(@[0:1]==[1])]", "[[1,2,3],[1]]"}});
    expectCases(parse(R"([[1,2],[2,3],[1],[2],[1,2,3],1,2,3])"), {{"$[?(@.*==[1,2])]", "[[1,2]]"}});
    // Membership uses the same loose equality as ==, so the text "3" is found in [2, 3] and is
    // left out by nin. In the last case $[1].* is evaluated from the root and gives the list [2].
    expectCases(parse(R"([{"d":1},{"d":2},{"d":1},{"d":3},{"d":4},{"d":"3"}])"),
                {
                    {"$[?(@.d in [2, 3])].d", R"([2,3,"3"])"},
                    {"$[?(@.d nin [2, 3])].d", "[1,1,4]"},
                    {"$[?(@.d in $[1].*)].d", "[2]"},
                });
    expectCases(parse(R"([{"d":[1,2,3]},{"d":[2]},{"d":[1]},{"d":[3,4]},{"d":[4,2]}])"),
                {{"$[?(2 in @.d)].d", "[[1,2,3],[2],[4,2]]"}});
    // An empty list is a subset of any list and shares nothing with any, so the "L" item passes
    // both subsetof and noneof. The last two cases have a text where a list is needed, on the
    // right of "in" and on the left of subsetof, and they match nothing even though the letters
    // agree.
    expectCases(parse(R"([{"size":"M","sizes":["S","M"]},{"size":"XL","sizes":["XL"]},
                          {"size":"L","sizes":[]}])"),
                {
                    {"$[?(@.size in ['S', 'M'])].size", R"(["M"])"},
                    {"$[?(@.size nin ['S', 'M'])].size", R"(["XL","L"])"},
                    {"$[?(@.sizes subsetof ['S', 'M', 'L'])].size", R"(["M","L"])"},
                    {"$[?(@.sizes anyof ['M', 'L'])].size", R"(["M"])"},
                    {"$[?(@.sizes noneof ['M', 'L'])].size", R"(["XL","L"])"},
                    {"$[?(@.size in 'M')].size", "[]"},
                    {"$[?(@.size subsetof ['M'])].size", "[]"},
                });
}

TEST(JsonPath, NegationExistenceAndMissingMembers)
{
    // Existence and its negation; a comparison with a missing member rejects the item, also
    // under ! and !=, unless the other side of an || accepts it.
    const Value keys = parse(R"([{"some":"some value"},{"key":true},{"key":false},{"key":null},
        {"key":"value"},{"key":""},{"key":0},{"key":42},{"key":{}},{"key":[]}])");
    // The single item with "some" has no "key", so joining the two tests with && leaves nothing,
    // while || lets that item in through its other side. The order of the two sides must not
    // matter, which the last two cases check by swapping them.
    expectCases(
        keys,
        {
            {"$[?(!@.key)]", R"([{"some":"some value"}])"},
            {"$[?(@.key)].key", R"([true,false,null,"value","",0,42,{},[]])"},
            {"$[?(!(@.key==42))].key", R"([true,false,null,"value","",0,{},[]])"},
            {"$[?(@.key!=42)].key", R"([true,false,null,"value","",0,{},[]])"},
            {"$[?(@.some && @.key != 'x')]", "[]"},
            {"$[?(@.key != 'x' || @.some)]",
             R"([{"some":"some value"},{"key":true},{"key":false},{"key":null},{"key":"value"},{"key":""},{"key":0},{"key":42},{"key":{}},{"key":[]}])"},
            {"$[?(!(@.key==42) || @.some)]",
             R"([{"some":"some value"},{"key":true},{"key":false},{"key":null},{"key":"value"},{"key":""},{"key":0},{"key":{}},{"key":[]}])"},
            {"$[?(@.some || !(@.key==42))]",
             R"([{"some":"some value"},{"key":true},{"key":false},{"key":null},{"key":"value"},{"key":""},{"key":0},{"key":{}},{"key":[]}])"},
        });
    // A bare @ asks whether the item is there, not whether it is true, so null, 0, false and the
    // empty text all pass.
    expectCases(parse(R"(["some value",null,"value",0,1,-1,"",[],{},false,true])"),
                {{"$[?(@)]", R"(["some value",null,"value",0,1,-1,"",[],{},false,true])"}});
    // A path that can match several values exists when the members it names are there.
    expectCases(parse(R"([{"a":[{"price":1},{"price":3}]},{"a":[{"price":11}]},{"a":[]},{"b":1}])"),
                {
                    {"$[?(@.a[?(@.price>10)])]",
                     R"([{"a":[{"price":1},{"price":3}]},{"a":[{"price":11}]},{"a":[]}])"},
                    {"$[?(@.a[*].price)]",
                     R"([{"a":[{"price":1},{"price":3}]},{"a":[{"price":11}]},{"a":[]}])"},
                    {"$[?(@..price)]",
                     R"([{"a":[{"price":1},{"price":3}]},{"a":[{"price":11}]},{"a":[]},{"b":1}])"},
                    {"$[?(!@.a[*])]", R"([{"b":1}])"},
                });
    // The path names n in each element of the list, and the first item has an element {"m":2}
    // without it, so the whole item is rejected. An empty list in the table above passes, because
    // it has no element that lacks the member.
    expectCases(parse(R"([{"a":[{"n":1},{"m":2}]},{"a":[{"n":3}]}])"),
                {{"$[?(@.a[*].n)]", R"([{"a":[{"n":3}]}])"}});
}

TEST(JsonPath, TextAgainstNumberAndRegexSearch)
{
    // Texts against numbers: a text holding a number orders as it, any other text as text
    // against the number's text.
    const Value mixed = parse(R"([{"key":0},{"key":42},{"key":-1},{"key":41},{"key":43},
        {"key":42.0001},{"key":41.9999},{"key":100},{"key":"43"},{"key":"42"},{"key":"41"},
        {"key":"value"},{"key":"100"},{"some":"value"}])");
    // "100" is above 42 because it is compared as a number; as text it would sort before "42".
    // "value" is not a number, so it is compared with the text "42" and comes out greater because
    // v sorts after 4. The item without a key is absent from all five results.
    expectCases(mixed,
                {
                    {"$[?(@.key>42)].key", R"([43,42.0001,100,"43","value","100"])"},
                    {"$[?(@.key>=42)].key", R"([42,43,42.0001,100,"43","42","value","100"])"},
                    {"$[?(@.key<42)].key", R"([0,-1,41,41.9999,"41"])"},
                    {"$[?(@.key<=42)].key", R"([0,42,-1,41,41.9999,"42","41"])"},
                    {"$[?(@.key=='42')].key", R"([42,"42"])"},
                });
    const Value names = parse(R"([{"name":"hullo world"},{"name":"hello world"},
        {"name":"yes hello world"},{"name":"HELLO WORLD"},{"name":"good bye"},{"pattern":"hello.*"}])");
    // The expression may match anywhere in the text, so "yes hello world" counts until ^ ties it
    // to the start. What stands between the slashes is the pattern itself: @.pattern is not looked
    // up as a path, and no name contains text of that form.
    expectCases(names, {
                           {"$[?(@.name=~/hello.*/)].name", R"(["hello world","yes hello world"])"},
                           {"$[?(@.name=~/hello/i)].name",
                            R"(["hello world","yes hello world","HELLO WORLD"])"},
                           {"$[?(@.name=~/^hello/)].name", R"(["hello world"])"},
                           {"$[?(@.name=~/@.pattern/)]", "[]"},
                       });
    // A boolean is matched by its written form, so true matches /true/ while false and 1 do not.
    expectCases(parse(R"([{"f":true},{"f":false},{"f":1}])"), {{"$[?(@.f=~/true/)].f", "[true]"}});
    // A pattern that backtracks past its step limit does not match (here the first branch
    // fails only after about a million steps, before the second could match).
    const Value as = Value(Array{Value(QString(30, u'a') + u'c')});
    // Splitting 30 letters into ones and twos can be done in 1,346,269 ways, and the $ fails for
    // each because of the final c. The second pattern accepts the same c but has a cheap first
    // branch, so it shows that the step limit, not the text, made the first one fail.
    expectCases(as, {{"$[?(@ =~ /^(a|aa)+$|c/)]", "[]"},
                     {"$[?(@ =~ /^a+$|c/)]", R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaac"])"}});
}

// Functions at the end of a path take its output: the value of a definite path, the list of
// matches of any other.
TEST(JsonPath, FunctionsAtTheEndOfAPath)
{
    // The book prices add up to 53.92, so their average is 13.48, and the bicycle's 19.95 brings
    // the sum over $..price to 73.87. $..book has one match, yet its length is 4, the size of the
    // array found. concat joins the items of a list before its arguments, while append leaves
    // anything that is not an array as it was, so "red" comes back unchanged. An index past the
    // end is nil without an error.
    expectCases(store(),
                {
                    {"$..book.length()", "4"},
                    {"$..book.size()", "4"},
                    {"$.store.book.length()", "4"},
                    {"$..price.sum()", "73.87"},
                    {"$..price.min()", "8.95"},
                    {"$.store.book[*].price.max()", "22.99"},
                    {"$..book[*].price.avg()", "13.48"},
                    {"$.store.bicycle.keys()", R"(["color","price"])"},
                    {"$.store.book[*].title.first()", R"("Sayings")"},
                    {"$.store.book[*].title.last()", R"("Lord")"},
                    {"$.store.book[*].title.index(1)", R"("Sword")"},
                    {"$.store.book[*].title.index(-2)", R"("Moby")"},
                    {"$.store.book[*].title.index(9)", nullptr},
                    {"$.store.book[1].tags.concat('d', 4, $.store.bicycle.color)", R"("abcd4red")"},
                    {"$.store.bicycle.color.concat('!')", R"("red!")"},
                    {"$.store.book[1].tags.append('d', 4, [5], $.expensive)",
                     R"(["a","b","c","d",4,[5],10])"},
                    {"$.store.bicycle.color.append(1)", R"("red")"},
                    {"$.store.book[?(@.tags.length() == 3)].title", R"(["Sword"])"},
                    {"$.store.book[?(@.tags.last() == 'c')].title", R"(["Sword"])"},
                });
    // The numeric functions skip what is not a number: in mixed, 1 and 3.5 make 4.5, while "2",
    // true and null do not count. The deviation divides by the number of items: for 1 to 4 the
    // squares add up to 5, 5 / 4 is 1.25 and its root is 1.118. This is also why a single item
    // gives 0 and not a division by zero. A function applied to the wrong kind, or to an empty
    // list, gives nil without an error.
    expectCases(parse(R"({"data":[1,2,3,4],"mixed":[1,"2",3.5,true,null],"none":[],"one":[7],
                          "obj":{"b":1,"a":2},"t":"text","n":5})"),
                {
                    {"$.data.sum()", "10"},
                    {"$.data.avg()", "2.5"},
                    {"$.data.stddev()", "1.118033988749895"},
                    {"$.one.stddev()", "0"},
                    {"$.mixed.sum()", "4.5"},
                    {"$.none.min()", nullptr},
                    {"$.n.sum()", nullptr},
                    {"$.t.length()", "4"},
                    {"$.obj.length()", "2"},
                    {"$.obj.keys()", R"(["b","a"])"},
                    {"$.data.keys()", nullptr},
                    {"$.none.first()", nullptr},
                    {"$.length()", "7"},
                    {"$.missing.length()", nullptr},
                });
}

// Each nesting of a scan multiplies the work by the document's size; evaluation stops at its
// budget with nil and a reason instead of running for minutes or taking gigabytes.
TEST(JsonPath, WorkIsBoundedByTheBudget)
{
    // A reply of about 1.6 KB: the existence tests stop as soon as the answer is known, so the
    // doubly nested path answers at once (every container, each filter being true).
    QByteArray reply = R"({"data":{"list":[)";
    for (int i = 0; i < 21; ++i)
        reply += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) +
                 R"(,"name":"book","tags":["a","b"],"info":{"author":"someone","words":123}})";
    reply += "]}}";
    ASSERT_GT(reply.size(), 1600);
    const Value doc = json::parse(reply);
    QString error;
    // Each filter here is true for whatever it tests, so the nested path has to select as many
    // values as the plain $..[?(@)] that it is compared with below.
    const Value all = JsonPath::read(doc, "$..[?($..[?($..[?(@..*)])])]", &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(all.array().size(), JsonPath::read(doc, "$..[?(@)]").array().size());

    // Comparisons need the nested values, so their work multiplies until the budget ends it.
    const Value deep = chain(300);
    // The document is held by reference: the table does not copy it, and the loop at the end can
    // tell by address which document a row uses. The values must therefore be named variables that
    // outlive the table.
    struct Costly
    {
        const Value &doc;
        const char *path;
    };
    // n holds 0 to 3999 and m holds -1 to -4000. The two share no value, so anyof and noneof
    // cannot stop at an early hit and face up to 4000 * 4000, or 16 million, comparisons.
    const Value wide = [] {
        QByteArray text = R"({"n":[0)", other = R"(,"m":[-1)";
        for (int i = 1; i < 4000; ++i) {
            text += "," + QByteArray::number(i);
            other += ",-" + QByteArray::number(i + 1);
        }
        return json::parse(text + "]" + other + "]}");
    }();
    // The member name includes the quotes, so it is reached both by 'k' after a dot and by the
    // escaped form in brackets. That puts both spellings of a name step under the budget.
    const Value quotedChain = [] {
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += R"({"'k'":)";
        return json::parse(text + "1" + QByteArray(300, '}'));
    }();
    // On the chain of 300, the first path picks four levels in descending order, which can be done
    // in about 330 million ways. The other rows put the cost into slices, name steps, functions,
    // relations and list comparisons in turn, so that work done in any of these places is shown to
    // be counted.
    const Costly costly[] = {
        {deep, "$..*..*..*..*"},
        {deep, "$..[?(@..[?(@..[?(@..* == 1)] == 1)] == 1)]"},
        {deep, "$..[::-1]..[::2]..[:]..[1:0:-1]"},
        {quotedChain, "$..'k'..'k'..'k'..'k'"},
        {quotedChain, "$..['\\'k\\'']..['\\'k\\'']..['\\'k\\'']..['\\'k\\'']"},
        {deep, "$..*[?(@..*[?(@..*.sum() > 0)] empty false)]"},
        {deep, "$..*[?(@..*[?(@..*.length() > 0)] empty false)]"},
        {deep, "$..*[?(@..*[?(@..*.concat('x') =~ /y/)] empty false)]"},
        {deep, "$..*[?(@..*[?(@..*.append(1) size 3)] empty false)]"},
        {deep, "$..*[?(@..*[?(!(@..* empty true))] empty false)]"},
        {deep, "$..*[?(@..*[?(@..* == [1])] empty false)]"},
        {deep, "$..*[?(@..*[?(@..* size 1)] size 1)]"},
        {deep, "$..*[?(@..*[?(@..*.first() =~ /1/i)] size 1)]"},
        {wide, "$.n[?(@ in $.n)]"},
        {wide, "$.n[?(@ nin $.n)]"},
        {wide, "$[?($.n subsetof $.n)]"},
        {wide, "$[?($.n anyof $.m)]"},
        {wide, "$[?($.n noneof $.m)]"},
        {wide, "$.n[?($.n == $.n)]"},
        {wide, "$.n[?(@ > 0 && $.n != $.n)]"},
    };
    for (const Costly &c : costly) {
        QString why;
        EXPECT_TRUE(JsonPath::read(c.doc, QString::fromUtf8(c.path), &why).isNil()) << c.path;
        // The reason has to mention work, which tells a spent budget from a path that failed to
        // compile; both give nil.
        EXPECT_TRUE(why.contains(u"work")) << c.path << ": " << why.toStdString();
    }
    // The same paths on a small document answer.
    const Value small = chain(5);
    // With five levels the first path has just 5 matches. An empty error shows that the limit
    // applies to the work done and not to the shape of the path; the results themselves are not
    // compared.
    for (const Costly &c : costly) {
        if (&c.doc != &deep) continue;
        QString why;
        JsonPath::read(small, QString::fromUtf8(c.path), &why);
        EXPECT_TRUE(why.isEmpty()) << c.path << ": " << why.toStdString();
    }
}
