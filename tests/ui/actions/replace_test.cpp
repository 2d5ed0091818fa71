/*
 * Puts a search word into the marked places of an action item, through static functions that need
 * no engine. The marker ^cf_rpkeyN^ takes the word as it is and ^cf_rpkeyY^ takes it
 * percent-encoded. Which values are touched depends on the item's cf_needreplacekeys, and
 * cf_replaceInJson changes the way the replacement is made.
 */
#include "actions_fixture.h"

#include "platform/foundation/json.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// The space shows which encoding is used: it becomes %20 and not a plus sign.
const QString kWord = QStringLiteral("剑 来");
const QString kEncoded = QStringLiteral("%E5%89%91%20%E6%9D%A5");

TEST(KeyWordReplacement, OnlyTheNamedValuesChange)
{
    // Without cf_needreplacekeys the very same dictionary comes back, marker and all. Passing true
    // as the third argument forces a new one.
    const Dict untouched{{"cf_targeturl", "^cf_rpkeyY^"}};
    EXPECT_TRUE(LCQuorvelConfig::replaceDic(untouched, kWord).dict().same(untouched));
    EXPECT_FALSE(LCQuorvelConfig::replaceDic(untouched, kWord, true).dict().same(untouched));

    const Dict one{{"cf_needreplacekeys", "cf_targeturl"},
                   {"cf_targeturl", "s?q=^cf_rpkeyY^&t=^cf_rpkeyN^"},
                   {"cf_title", "^cf_rpkeyN^"}};
    const Dict replaced = LCQuorvelConfig::replaceDic(one, kWord).dict();
    EXPECT_EQ(replaced.value("cf_targeturl"), Value("s?q=" + kEncoded + "&t=" + kWord));
    // The title holds a marker too, but cf_needreplacekeys does not name it.
    EXPECT_EQ(replaced.value("cf_title"), Value("^cf_rpkeyN^"));
    EXPECT_EQ(one.value("cf_targeturl"), Value("s?q=^cf_rpkeyY^&t=^cf_rpkeyN^"))
        << "the input stays";

    // An empty string or an empty list stands for every key.
    for (const Value &all : {Value(""), Value(Array())}) {
        // Lists are followed to any depth shown here, but a dictionary inside is changed only if
        // it has a cf_needreplacekeys of its own: "inner" has none and stays, "listed" names b.
        const Dict every{{"cf_needreplacekeys", all},
                         {"a", "^cf_rpkeyN^"},
                         {"list", Array{"^cf_rpkeyN^", Array{"^cf_rpkeyY^"}, 3}},
                         {"inner", Dict{{"b", "^cf_rpkeyN^"}}},
                         {"listed", Dict{{"cf_needreplacekeys", "b"}, {"b", "^cf_rpkeyN^"}}}};
        const Dict out = LCQuorvelConfig::replaceDic(every, kWord).dict();
        EXPECT_EQ(out.value("a"), Value(kWord));
        EXPECT_EQ(out.value("list"), Value(Array{kWord, Array{kEncoded}, 3}));
        EXPECT_EQ(out.value("inner"), Value(Dict{{"b", "^cf_rpkeyN^"}}));
        EXPECT_EQ(out.value("listed")["b"], Value(kWord));
        EXPECT_EQ(out.value("cf_needreplacekeys"), all);
    }
    // A null word removes the markers and leaves the text around them.
    EXPECT_EQ(LCQuorvelConfig::replaceStr(Value("[^cf_rpkeyN^|^cf_rpkeyY^]"), QString()),
              Value("[|]"));
    // A value that is not text passes through unchanged, whereas replaceArr gives nil for
    // something that is not a list.
    EXPECT_EQ(LCQuorvelConfig::replaceStr(Value(5), kWord), Value(5));
    EXPECT_EQ(LCQuorvelConfig::replaceArr(Array{"^cf_rpkeyN^"}, Value(), kWord),
              Value(Array{kWord}));
    EXPECT_TRUE(LCQuorvelConfig::replaceArr(Value("x"), Value(), kWord).isNil());
}

TEST(KeyWordReplacement, InJsonTextTheWordStaysOneString)
{
    const Dict item{{"cf_needreplacekeys", ""},
                    {"cf_replaceInJson", "1"},
                    {"cf_title", "^cf_rpkeyN^"},
                    {"nested", Dict{{"^cf_rpkeyN^", "key"}}},
                    {"cf_targeturl", "s?q=^cf_rpkeyY^"}};
    // Pasted unescaped into JSON, the quotes, the backslash and the line break would spoil the
    // text, and the second word would close its string and add a cf_opentype key.
    const QStringList words = {QStringLiteral("《\"剑\\来\"》"),
                               QStringLiteral("x\",\"cf_opentype\":\"4"), QStringLiteral("\\"),
                               QStringLiteral("line\nbreak")};
    for (const QString &word : words) {
        const Value out = LCQuorvelConfig::replaceDic(item, word);
        ASSERT_TRUE(out.isDict()) << word.toStdString();
        EXPECT_EQ(out["cf_title"], Value(word));
        EXPECT_TRUE(out["nested"].dict().contains(word)) << "markers in keys are reached too";
        EXPECT_EQ(out["cf_targeturl"], Value("s?q=" + LCCommonTool::getUrlEncode(word)));
        EXPECT_FALSE(out.dict().contains("cf_opentype"));
        // The same number of entries as before: the word has added none and removed none.
        EXPECT_EQ(out.dict().size(), item.size());
    }
}

} // namespace
