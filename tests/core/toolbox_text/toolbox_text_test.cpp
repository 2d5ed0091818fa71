#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/paths.h"

#include <gtest/gtest.h>

#include <atomic>

using fnd::Value;

namespace {

LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The character tables are built once per process; ctest runs each case in a process of
// its own, so a case may point the bundle at a fixture before the first conversion.
bool useFixtureBundle(const char *name)
{
    if (!tool().dicSimplifiedCode().isEmpty()) return false;
    qputenv("QUORVEL_BUNDLE_DIR", QByteArray(QUORVEL_FIXTURES_DIR "/toolbox_text/") + name);
    fnd::paths::reset();
    return true;
}

} // namespace

// ---- Simplified and traditional Chinese

TEST(ToolboxChinese, GeneratedTablesConvertBothWays)
{
    EXPECT_EQ(tool().parseStringToTraditional(u8("汉字")), u8("漢字"));
    EXPECT_EQ(tool().parseStringToSimplified(u8("漢字")), u8("汉字"));
    // Latin text, punctuation and surrogate pairs pass through untouched.
    EXPECT_EQ(tool().parseStringToTraditional(u8("abc，😀汉")), u8("abc，😀漢"));
    EXPECT_EQ(tool().parseStringToTraditional(QString()), QString());
    // Characters with several traditional forms stay as they are.
    EXPECT_EQ(tool().parseStringToTraditional(u8("发后")), u8("发后"));
}

TEST(ToolboxChinese, GeneratedTablesAreOneToOne)
{
    tool().createSimplifiedAndTraditionalCode();
    const auto toTraditional = tool().dicTraditionalCode();
    const auto toSimplified = tool().dicSimplifiedCode();
    ASSERT_GT(toTraditional.size(), 2000);
    EXPECT_EQ(toTraditional.size(), toSimplified.size());
    for (auto it = toTraditional.cbegin(); it != toTraditional.cend(); ++it) {
        EXPECT_EQ(toSimplified.value(it.value()), it.key());
        EXPECT_NE(it.key(), it.value());
        EXPECT_FALSE(QChar::isSurrogate(it.key()) || QChar::isSurrogate(it.value()));
    }
}

TEST(ToolboxChinese, OnePairTables)
{
    if (!useFixtureBundle("bundle_one_pair"))
        GTEST_SKIP() << "tables already built in this process";
    EXPECT_EQ(tool().parseStringToTraditional(u8("汉字")), u8("漢字"));
    EXPECT_EQ(tool().parseStringToSimplified(u8("漢")), u8("汉"));
    EXPECT_EQ(tool().parseStringToSimplified(u8("abc")), u8("abc"));
    EXPECT_EQ(tool().dicTraditionalCode().size(), 1);
}

TEST(ToolboxChinese, TablesOfDifferentLengthsConvertNothing)
{
    if (!useFixtureBundle("bundle_uneven")) GTEST_SKIP() << "tables already built in this process";
    EXPECT_EQ(tool().parseStringToTraditional(u8("汉字")), u8("汉字"));
    EXPECT_EQ(tool().parseStringToSimplified(u8("漢")), u8("漢"));
    EXPECT_TRUE(tool().dicSimplifiedCode().isEmpty());
}

TEST(ToolboxChinese, LaterPairWinsForARepeatedCharacter)
{
    if (!useFixtureBundle("bundle_repeated"))
        GTEST_SKIP() << "tables already built in this process";
    EXPECT_EQ(tool().parseStringToTraditional(u8("干")), u8("幹"));
    EXPECT_EQ(tool().parseStringToSimplified(u8("乾幹")), u8("干干"));
}

TEST(ToolboxChinese, FirstUseFromManyThreadsSeesWholeTables)
{
    std::atomic<int> wrong{0};
    for (int i = 0; i < 32; ++i)
        fnd::dispatch::global([&wrong] {
            if (tool().parseStringToTraditional(QString::fromUtf8("汉字")) !=
                QString::fromUtf8("漢字"))
                ++wrong;
        });
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- Small text tests

TEST(ToolboxText, CharacterTests)
{
    struct Case
    {
        QString text;
        bool has;
        bool is;
    };
    const Case cases[] = {
        {u8("abc"), false, false}, {u8("汉"), true, true},
        {u8("a汉"), true, false},  {u8("é"), false, false}, // two UTF-8 bytes
        {u8("😀"), false, false},                            // four bytes, a surrogate pair
        {u8("😀汉"), true, false},                           // the pair does not end the scan
        {QString(), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LCCommonTool::hasChineseZi(c.text), c.has) << c.text.toStdString();
        EXPECT_EQ(LCCommonTool::isChineseZi(c.text), c.is) << c.text.toStdString();
    }
}

TEST(ToolboxText, PureIntegers)
{
    const std::pair<QString, bool> cases[] = {
        {"12", true},   {" 12", true},  {"12 \n", true}, {"-3", true}, {"+3", true},
        {"12a", false}, {"1.5", false}, {"", false},     {"-", false}, {QString(), false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(LCCommonTool::isPureInt(text), expected) << text.toStdString();
}

TEST(ToolboxText, VersionComparison)
{
    const std::tuple<QString, QString, int> cases[] = {
        {"1.2.0", "1.2", 1}, {"1.10", "1.9", 1}, {"2", "2", 0},           {"2.9", "2.10", -1},
        {"1", "1.0", -1},    {"1.a", "1.0", 0},  {"2.56.0", "2.52.0", 1}, {"", "", 0},
    };
    for (const auto &[a, b, expected] : cases)
        EXPECT_EQ(LCCommonTool::version(a, b), expected)
            << a.toStdString() << " vs " << b.toStdString();
}

TEST(ToolboxText, NumericPrefixRemoval)
{
    const std::tuple<QString, QString, int, QString> cases[] = {
        {u8("12.标题"), ".", 3, u8("标题")},
        {u8("12.标题"), ".", 1, u8("12.标题")}, // prefix longer than the limit
        {u8("a.标题"), ".", 3, u8("a.标题")},   // not a number
        {u8("12."), ".", 3, u8("12.")},         // separator is the last character
        {u8(".标题"), ".", 3, u8(".标题")},     // empty prefix
        {u8("3😀标题"), u8("😀"), 3, u8("标题")}, // a two-unit separator goes whole
        {u8("12、3.标题"), u8("、"), 3, u8("3.标题")},
    };
    for (const auto &[text, sep, limit, expected] : cases)
        EXPECT_EQ(LCCommonTool::removePrefixNumber(text, sep, limit), expected)
            << text.toStdString();
}

TEST(ToolboxText, QuotationMarks)
{
    EXPECT_EQ(LCCommonTool::replaceQuotationMarksToEn(u8("“他说‘好’”")), u8("\"他说'好'\""));
}

// ---- HTML and regular expressions

TEST(ToolboxHtml, DefaultPatternStripsToLines)
{
    const std::pair<QString, QString> cases[] = {
        {"a<br>b&nbsp;c", "a\nbc"},
        {"&lt;p&gt;x", "\nx"},
        {"<div class=\"c\"><p>one<b>bold</b></p><p>two&emsp;<span><i>deep</i></span></p></div>",
         "\nonebold\ntwodeep"},
        {"<P>A<BR/>B&#13;C", "\nA\nB\nC"},
        {"&ldquo;hi&rdquo; &amp;ldquo;x&amp;rdquo;", u8("“hi” “x”")},
        {"only&rdquo;", "only&rdquo;"}, // right quotes alone stay entities
    };
    for (const auto &[html, expected] : cases) {
        auto text = tool().removeHtmlUseRegexCacheRegex(html, true, true);
        ASSERT_TRUE(text) << html.toStdString();
        EXPECT_EQ(*text, expected) << html.toStdString();
    }
}

TEST(ToolboxHtml, CallerPatternsAndFailures)
{
    EXPECT_EQ(tool().removeHtmlRegexCacheRegex("<b>X</b>y", "<[^>]*>|Y", false).value_or("?"), "X");
    EXPECT_FALSE(tool().removeHtmlRegexCacheRegex("", "<[^>]*>", false));
    EXPECT_FALSE(tool().removeHtmlRegexCacheRegex("abc", "", false));
    EXPECT_FALSE(tool().removeHtmlRegexCacheRegex("abc", "([", true));
    // Without the pattern the tags go through span removal.
    EXPECT_EQ(tool().removeHtmlUseRegexCacheRegex("<p>a</p><br/>b", false, false).value_or("?"),
              "ab");
}

TEST(ToolboxRegex, TemplateReplacement)
{
    const std::tuple<QString, QString, QString, QString> cases[] = {
        // text, template, pattern, result
        {"Chapter 12", "第$1章", "chapter (\\d+)", u8("第12章")},
        {"ab", "[$2$1]", "(a)(b)", "[ba]"},
        {"ab", "$10", "(a)(b)", "a0"},  // no group 10: group 1, then "0"
        {"a.b", "\\$1", "\\.", "a$1b"}, // a backslash quotes the dollar
        {u8("甲\u3000\u3000 乙"), " ", u8("[\u3000 \u00a0]{2,}"), u8("甲 乙")},
        {u8("x\u3000y"), "_", "\\s", "x_y"}, // \s takes the ideographic space
        {u8("😀😀"), "-", "\\x{1F600}", "--"},
        {"abc", "X", "z", "abc"},
    };
    for (const auto &[text, tmpl, pattern, expected] : cases)
        EXPECT_EQ(tool().replaceString(text, tmpl, pattern, true).value_or("?"), expected)
            << pattern.toStdString();
    EXPECT_FALSE(tool().replaceString("abc", "x", "(", false));
    EXPECT_FALSE(tool().replaceString("abc", "x", QString(), false));
}

TEST(ToolboxRegex, CompiledPatternsAreCaseInsensitive)
{
    const auto re = tool().compiledRegex("abc", true);
    ASSERT_TRUE(re);
    EXPECT_TRUE(re->match("xABCx").hasMatch());
    EXPECT_FALSE(tool().compiledRegex("a{2,1}", true));
}

// The pattern cache is emptied when it holds ten patterns before a new one is added, so rules
// with ever new patterns cannot grow it.
TEST(ToolboxRegex, ThePatternCacheEmptiesAtTenPatterns)
{
    tool().clearCacheByType("cct_regexExp", 0);
    for (int i = 0; i < LCCommonTool::kRegexCacheEmptyAt; ++i)
        ASSERT_TRUE(tool().compiledRegex(QStringLiteral("p%1").arg(i), true));
    for (int i = 0; i < LCCommonTool::kRegexCacheEmptyAt; ++i)
        EXPECT_FALSE(tool().getCacheByType("cct_regexExp", QStringLiteral("p%1").arg(i)).isNil());
    ASSERT_TRUE(tool().compiledRegex("p-new", true));
    EXPECT_TRUE(tool().getCacheByType("cct_regexExp", "p0").isNil());
    EXPECT_FALSE(tool().getCacheByType("cct_regexExp", "p-new").isNil());

    // Digests of long texts (a whole chapter, say) are made but not kept.
    const QString longText(LCCommonTool::kMaxDigestCacheKey + 1, u'a');
    EXPECT_EQ(tool().getMd5String(longText, true), tool().getMd5String(longText, false));
    EXPECT_TRUE(tool().getCacheByType("cct_md5", longText).isNil());
    EXPECT_FALSE(tool().getMd5String("short", true)->isEmpty());
    EXPECT_FALSE(tool().getCacheByType("cct_md5", "short").isNil());
}

TEST(ToolboxText, SpanRemoval)
{
    const std::tuple<QString, QString, QString, QString> cases[] = {
        {"a[1]b[2]c", "[", "]", "abc"},
        {"a[1]b[2", "[", "]", "ab[2"},    // no end marker: the span stays
        {"[x]a[x]", "[", "]", "a"},       // every occurrence of a span goes
        {"a |x| b", "|", "|", "a |x| b"}, // equal markers end without hanging
        {" <p>hi</p>\n<b>!</b> ", "<", ">", " hi\n! "},
        {"", "[", "]", ""},
        {"a[1]", "", "]", "a[1]"},
    };
    for (const auto &[text, from, to, expected] : cases)
        EXPECT_EQ(LCCommonTool::removeString(text, from, to), expected) << text.toStdString();
}

// ---- Null markers and key search

TEST(ToolboxValues, NullMarkersLeaveDictionariesOnly)
{
    const fnd::Dict inner{{"d", Value::null()}};
    const fnd::Array list{Value::null(), 1};
    const Value data = fnd::Dict{{"a", Value::null()}, {"b", list}, {"c", inner}};
    const Value clean = LCCommonTool::processNSNullData(data);
    EXPECT_EQ(clean, Value(fnd::Dict{{"b", fnd::Array{Value::null(), 1}}, {"c", fnd::Dict()}}));
    // The input is untouched and the result shares no container with it.
    EXPECT_TRUE(inner.contains("d"));
    EXPECT_FALSE(clean["b"].array().same(list));
    EXPECT_EQ(LCCommonTool::processNSNullData("text"), Value("text"));
}

TEST(ToolboxValues, KeySearchGoesDepthFirst)
{
    using T = Value::Type;
    const Value source = fnd::Array{
        fnd::Dict{{"x", 1}},
        fnd::Dict{{"wrap", fnd::Dict{{"id", "deep"}}}, {"id", 7}},
    };
    const auto find = &LCCommonTool::findObjectFromSourceKeyCheckClassClass;
    // The key is held only by the second element.
    EXPECT_EQ(find(source, "id", false, T::Nil), Value(7));
    // With a class the number is passed over and the text below it is found.
    EXPECT_EQ(find(source, "id", true, T::Text), Value("deep"));
    // Any number kind stands for numbers.
    EXPECT_EQ(find(source, "x", true, T::Double), Value(1));
    EXPECT_TRUE(find(source, "missing", false, T::Nil).isNil());
    EXPECT_EQ(find(source, QString(), false, T::Nil), source);
    EXPECT_TRUE(find("text", "id", false, T::Nil).isNil());
}

TEST(ToolboxValues, KeyPathWalk)
{
    using T = Value::Type;
    const Value source = fnd::Dict{{"a", fnd::Dict{{"b", fnd::Dict{{"c", "v"}}}}}, {"n", 3}};
    const auto walk = &LCCommonTool::findObjectFromSourceKeyPathCheckClassClass;
    EXPECT_EQ(walk(source, {"a", "b", "c"}, true, T::Text), Value("v"));
    EXPECT_TRUE(walk(source, {"a", "b", "c"}, true, T::Dict).isNil());
    EXPECT_TRUE(walk(source, {"n", "x"}, false, T::Nil).isNil()); // 3 is not a dictionary
    EXPECT_EQ(walk(source, {}, false, T::Nil), source);
    EXPECT_TRUE(walk(source, {}, true, T::Array).isNil());
    EXPECT_TRUE(walk(fnd::Array{source}, {"a"}, false, T::Nil).isNil());
}
