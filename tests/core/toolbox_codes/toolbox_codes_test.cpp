/*
 * The text and code helpers of LCCommonTool are tested here: URL encoding, digests, Base64,
 * decoding of bytes, values as text and random ids. Most tests are tables of inputs and expected
 * outputs, with an empty optional as the sign of refusal. Decoding is also run on fixture files in
 * several encodings. The helpers for ids are tested under a fixed clock where their output depends
 * on the time, and against the standard user defaults where an id has to survive a restart.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/user_defaults.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using fnd::Value;
namespace enc = fnd::encoding;

namespace {

// The shared instance lives on between tests, and so does whatever it caches.
LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A file that cannot be read fails the test by name, but the caller still goes on with the bytes
// returned.
QByteArray fixture(const char *name)
{
    bool ok = false;
    const QByteArray bytes =
        fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/toolbox_codes/") + name, &ok);
    EXPECT_TRUE(ok) << name;
    return bytes;
}

// The pattern is anchored at both ends, so "[0-9]{4}" does not accept five digits or four digits
// inside a longer text.
bool matches(const QString &text, const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)))
        .match(text)
        .hasMatch();
}

} // namespace

// ---- URL encoding

TEST(ToolboxUrl, EncodesWithTheQueryAllowedSet)
{
    // Characters outside the allowed set are written as their UTF-8 bytes. The percent sign is
    // itself encoded, so a text that is already encoded would be encoded a second time. "&", "="
    // and "?" stay, which means a parameter value containing them is not protected by this call.
    const std::pair<QString, QString> cases[] = {
        {"a b&c", "a%20b&c"},
        {u8("中"), "%E4%B8%AD"},
        {"100%#x", "100%25%23x"},
        {"-._~!$&'()*+,;=:@/?", "-._~!$&'()*+,;=:@/?"},
        {"[a]\"<>\\^`{|}", "%5Ba%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {u8("😀"), "%F0%9F%98%80"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(LCCommonTool::getUrlEncode(text), expected) << text.toStdString();
}

TEST(ToolboxUrl, EncodesInAnyNumericEncoding)
{
    // The percent codes are the bytes of the asked encoding: 中 is D6 D0 in GBK but E4 B8 AD in
    // UTF-8.
    EXPECT_EQ(LCCommonTool::getUrlEncode(u8("中 文"), enc::kGBK).value_or("?"), "%D6%D0%20%CE%C4");
    // The trail byte 0x7E is "~", which stays.
    EXPECT_EQ(LCCommonTool::getUrlEncode(u8("漢"), enc::kBig5).value_or("?"), "%BA~");
    EXPECT_EQ(LCCommonTool::getUrlEncode(u8("中"), enc::kUTF8).value_or("?"), "%E4%B8%AD");
    EXPECT_FALSE(LCCommonTool::getUrlEncode(u8("😀"), enc::kGBK)); // GBK lacks it
    EXPECT_FALSE(LCCommonTool::getUrlEncode("a", 0x12345));       // unknown encoding
}

TEST(ToolboxUrl, Decoding)
{
    // "+" is not read as a space, and hex digits may be in either case. Characters that were not
    // encoded pass through. One broken escape, or bytes that are not UTF-8, refuse the whole text.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"a%20b", QString("a b")}, {"a+b", QString("a+b")}, {"%E4%b8%AD", u8("中")},
        {u8("中%21"), u8("中!")},  {"%2", std::nullopt},    {"%zz", std::nullopt},
        {"%FF", std::nullopt}, // not UTF-8
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(LCCommonTool::getUrlDecode(text), expected) << text.toStdString();
}

// ---- Digests and Base64

TEST(ToolboxDigest, KnownDigestsAndRefusals)
{
    EXPECT_EQ(tool().getMd5String("abc").value_or("?"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(tool().getMd5String(u8("中文")).value_or("?"), "a7bac2239fcdcb3a067903d8077c4a07");
    EXPECT_EQ(LCCommonTool::getSha1("abc").value_or("?"),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(LCCommonTool::getSha1(u8("中文")).value_or("?"),
              "7be2d2d20c106eee0836c9bc2b939890a78e8fb3");
    // The form for bytes accepts empty input and gives the MD5 of nothing, whereas the form for
    // texts refuses an empty text below.
    EXPECT_EQ(LCCommonTool::getMd5StringWithData(QByteArray()), "d41d8cd98f00b204e9800998ecf8427e");
    // The bytes "abc" are refused although the text "abc" is accepted above: the type counts, not
    // the content. The cached form has to refuse the same values.
    for (const Value &bad : {Value(""), Value(5), Value(), Value(QByteArray("abc"))}) {
        EXPECT_FALSE(tool().getMd5String(bad));
        EXPECT_FALSE(tool().getMd5String(bad, true));
        EXPECT_FALSE(LCCommonTool::getSha1(bad));
    }
}

TEST(ToolboxDigest, CachedDigestIsTheSame)
{
    const auto first = tool().getMd5String("book key", true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(matches(*first, "[0-9a-f]{32}"));
    // The first call may fill the cache and the second may read it; both must agree with the
    // uncached digest below.
    EXPECT_EQ(tool().getMd5String("book key", true), first);
    EXPECT_EQ(tool().getMd5String("book key"), first);
}

TEST(ToolboxBase64, RoundTripAndStrictDecoding)
{
    EXPECT_EQ(LCCommonTool::base64EncodeString(u8("中文")).value_or("?"), "5Lit5paH");
    EXPECT_EQ(LCCommonTool::base64EncodeString("abcd").value_or("?"), "YWJjZA==");
    EXPECT_FALSE(LCCommonTool::base64EncodeString(5));
    const QString text = u8("书源 config 😀");
    EXPECT_EQ(LCCommonTool::base64DecodeString(*LCCommonTool::base64EncodeString(text)), text);
    // Qt's Base64 decoder skips invalid characters by default, so a line break or a space inside
    // would go unnoticed without a strict check. "/w==" is valid Base64 and is refused for its
    // decoded byte instead.
    const std::pair<Value, const char *> refused[] = {
        {"YWJj\nZA==", "line break inside"}, {"YW Jj", "space inside"},
        {"YW*j", "not in the alphabet"},     {u8("5Lit中"), "not ASCII"},
        {"/w==", "0xFF is not UTF-8"},       {Value(QByteArray("YWJj")), "not a text"},
    };
    for (const auto &[input, why] : refused)
        EXPECT_FALSE(LCCommonTool::base64DecodeString(input)) << why;
}

// ---- Decoding bytes

TEST(ToolboxDecode, MalformedUtf8IsDropped)
{
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xff"
    // joined to "cd" would be read as one escape. Malformed bytes are removed without a
    // replacement character, and a good character after a broken sequence is kept, as the "x"
    // after E4 B8 shows.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"ab\xff"
         "cd",
         "abcd"},
        {"\xe4\xb8\xad\xe6\x96", "\xe4\xb8\xad"}, // cut off at the end
        {"a\xc0\xaf"
         "b",
         "ab"}, // overlong form
        {"a\xed\xa0\x80"
         "b",
         "ab"}, // encoded surrogate
        {"a\xf5\xb5\xb5\xb5"
         "b",
         "ab"},                                   // past U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // four bytes, well formed
        {"\xe4\xb8"
         "x\xe4\xb8\xad",
         "x\xe4\xb8\xad"},
        {"", ""},
    };
    for (const auto &[in, expected] : cases)
        EXPECT_EQ(LCCommonTool::cleanUTF8Data(in), expected) << in.toHex().constData();
}

TEST(ToolboxDecode, FilesDecodeToTheirText)
{
    struct Case
    {
        const char *file;
        quint32 encoding;
        const char *text;
    };
    const char *gbkPage = "<html><head><meta charset=\"gbk\"><title>第一章</title></head>"
                          "<body><p>天地玄黄，宇宙洪荒。</p></body></html>\n";
    // Encoding 0 leaves the choice to the decoder, which must tell UTF-8 from the GB family by
    // itself. Big5 and UTF-16 are named by the caller here. A byte order mark is not part of the
    // expected text, whether the encoding is named or not.
    const Case cases[] = {
        {"gbk_page.html", 0, gbkPage},
        {"gbk_page.html", enc::kGBK, gbkPage},
        {"gb18030_beyond_gbk.txt", 0, "生僻字𠀀与欧元€\n"},
        {"utf8_with_bom.txt", 0, "带签名的文本\n"},
        {"utf8_without_bom.txt", 0, "没有签名的文本\n"},
        {"utf8_with_bom.txt", enc::kUTF8, "带签名的文本\n"},
        {"big5_traditional.txt", enc::kBig5, "漢字與書\n"},
        {"utf16le_with_bom.txt", enc::kUTF16, "双字节文本😀\n"},
    };
    for (const Case &c : cases) {
        const auto text = LCCommonTool::parseDataToString(fixture(c.file), c.encoding);
        EXPECT_EQ(text.value_or("?"), u8(c.text)) << c.file << " " << c.encoding;
    }
}

TEST(ToolboxDecode, FallbackChain)
{
    // Valid UTF-8 that GB18030 would also accept reads as UTF-8.
    EXPECT_EQ(LCCommonTool::parseDataToString(u8("中文").toUtf8(), 0).value_or("?"), u8("中文"));
    // These bytes are D6 D0 CE C4. D6 opens a two-byte UTF-8 sequence, but D0 cannot continue it,
    // so UTF-8 fails and GB18030 gets its turn.
    const QByteArray gb = *enc::encode(u8("中文"), enc::kGB18030);
    EXPECT_EQ(LCCommonTool::parseDataToString(gb, 0).value_or("?"), u8("中文"));
    // A stray byte in UTF-8 is dropped by the second attempt.
    EXPECT_EQ(LCCommonTool::parseDataToString("\xe4\xb8\xad\xff\xe6\x96\x87", 0).value_or("?"),
              u8("中文"));
    // One attempt only, without the clean-up.
    EXPECT_FALSE(LCCommonTool::parseDataToStringIn("\xe4\xb8\xad\xff", enc::kUTF8));
    // Bytes that fit the asked encoding neither before nor after the clean-up.
    EXPECT_FALSE(LCCommonTool::parseDataToString(u8("中").toUtf8(), 1));
    // An unknown encoding is refused even for plain ASCII.
    EXPECT_FALSE(LCCommonTool::parseDataToString("abc", 0x12345));
    // Empty bytes decode to an empty text, which is a success and not a refusal.
    EXPECT_EQ(LCCommonTool::parseDataToString(QByteArray(), 0).value_or("?"), "");
}

// ---- Values as text

TEST(ToolboxValueText, AnyValueAsText)
{
    // True becomes "1", the same text as the number 1. Nil and null have no text at all, yet a
    // null inside a container is kept as JSON null. Bytes are decoded rather than described, which
    // is how the GBK bytes come back as 中文.
    const std::pair<Value, std::optional<QString>> cases[] = {
        {Value(5), QString("5")},
        {Value(1.5), QString("1.5")},
        {Value(true), QString("1")},
        {Value("text"), QString("text")},
        {Value(), std::nullopt},
        {Value::null(), std::nullopt},
        {Value(fnd::Dict{{"a", 1}, {"b", fnd::Array{"x", Value::null()}}}),
         QString("{\"a\":1,\"b\":[\"x\",null]}")},
        {Value(*enc::encode(u8("中文"), enc::kGBK)), u8("中文")},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(LCCommonTool::parseObjectToString(value), expected)
            << value.description().toStdString();
    // Containers that JSON cannot hold give their description.
    const Value withBytes = fnd::Array{QByteArray("x")};
    EXPECT_EQ(LCCommonTool::parseObjectToString(withBytes), withBytes.description());
    EXPECT_EQ(LCCommonTool::parseObjectToString(fnd::Array{std::nan("")}),
              Value(fnd::Array{std::nan("")}).description());
}

TEST(ToolboxValueText, TrimmingKeepsSurrogatePairsWhole)
{
    // The set includes the ideographic space U+3000, which often surrounds Chinese titles.
    const auto &blank = fnd::CharacterSet::whitespaceAndNewlines();
    EXPECT_EQ(LCCommonTool::parseObjectToString(u8(" \n\u3000书名\t "), &blank).value_or("?"),
              u8("书名"));
    EXPECT_EQ(LCCommonTool::parseObjectToString(u8(" 😀 "), &blank).value_or("?"), u8("😀"));
    // The set is asked about whole code points. This emoji takes two UTF-16 units, so trimming
    // unit by unit would not recognise it, or could leave half of it behind.
    const fnd::CharacterSet emoji([](char32_t c) { return c == 0x1F600; });
    EXPECT_EQ(LCCommonTool::parseObjectToString(u8("😀a😀"), &emoji).value_or("?"), "a");
    // A value that is not a text is converted before it is trimmed.
    EXPECT_EQ(LCCommonTool::parseObjectToString(7, &blank).value_or("?"), "7");
}

TEST(ToolboxValueText, PrettyJsonOnlyForContainers)
{
    const auto json = LCCommonTool::parseObjectToJson(fnd::Dict{{"a", 1}, {"b", "x"}});
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->contains(u'\n'));
    // Parsing the text again checks the content without depending on the exact indentation or line
    // breaks.
    EXPECT_EQ(fnd::json::parse(*json), Value(fnd::Dict{{"a", 1}, {"b", "x"}}));
    EXPECT_FALSE(LCCommonTool::parseObjectToJson("text"));
    EXPECT_FALSE(LCCommonTool::parseObjectToJson(5));
    // A date has no JSON form. The result is empty here, while parseObjectToString falls back to a
    // description for containers JSON cannot hold.
    EXPECT_FALSE(LCCommonTool::parseObjectToJson(fnd::Dict{{"d", fnd::Date{1}}}));
}

// ---- Ids

TEST(ToolboxIds, TemplateParts)
{
    // Stopping the clock makes the time stamp, and with it the digest below, predictable. The
    // scope is declared second so that it ends before the clock does.
    fnd::ManualClock clock(1.7e9);
    fnd::ScopedClock scope(&clock);
    // Hex parts come from the MD5 of the time stamp "1700000000.000000".
    const QString stampDigest = "bc86ffeb14d889ae91c48a09fa56d283";
    // The first character of a part chooses the kind and the length sets the count; the other
    // characters do not matter. "A12" therefore gives three capital letters, and an empty part
    // gives nothing.
    const std::pair<QString, const char *> shapes[] = {
        {"0000", "[0-9]{4}"},
        {"aaaaaa", "[a-z]{6}"},
        {"A12", "[A-Z]{3}"},
        {"", ""},
    };
    for (const auto &[part, pattern] : shapes)
        EXPECT_TRUE(matches(LCCommonTool::randomId(part), pattern)) << part.toStdString();
    // "B" asks for hex digits in capitals and "b" for small ones, so "B12" gives "BC8" and "bxxx"
    // gives "bc86".
    EXPECT_EQ(LCCommonTool::randomId("B12"), stampDigest.left(3).toUpper());
    EXPECT_EQ(LCCommonTool::randomId("bxxx"), stampDigest.left(4));
    // The digest has 32 digits, so a part of 40 uses it once in full and then its first 8 digits
    // again.
    EXPECT_EQ(LCCommonTool::randomId(QString(40, u'b')), (stampDigest + stampDigest).left(40));
}

TEST(ToolboxIds, WholeTemplates)
{
    // The separator splits the template, each part is made by its own rule, and the parts are
    // joined with the separator again.
    EXPECT_TRUE(matches(*LCCommonTool::randomId("0000-aaaa", "-", false), "[0-9]{4}-[a-z]{4}"));
    // A separator that is not a text does not split. The whole template of nine characters is then
    // one part led by "0", so even the dash becomes a digit.
    EXPECT_TRUE(matches(*LCCommonTool::randomId("0000-aaaa", 5, false), "[0-9]{9}"));
    EXPECT_TRUE(matches(*LCCommonTool::randomId("00aa", "", false), "[0-9]{4}"));
    EXPECT_FALSE(LCCommonTool::randomId("", "-", false));
    EXPECT_FALSE(LCCommonTool::randomId(5, "-", false));
}

TEST(ToolboxIds, CachedIdSurvivesARestart)
{
    const auto first = LCCommonTool::randomId("0000-aaaa", "-", true);
    // The id is dereferenced further down, so the test has to stop here if there is none.
    ASSERT_TRUE(first);
    EXPECT_EQ(LCCommonTool::randomId("0000-aaaa", "-", true), first);
    auto &defaults = fnd::UserDefaults::standard();
    // Writing the defaults out and reloading them stands in for a restart: what the next lines
    // read must have come through the stored file.
    ASSERT_TRUE(defaults.synchronize());
    defaults.reload();
    // The id is stored under "uuid_" followed by the template, so a changed prefix or template
    // would give existing installations a new id.
    EXPECT_EQ(defaults.string("uuid_0000-aaaa"), *first);
    EXPECT_EQ(LCCommonTool::randomId("0000-aaaa", "-", true), first);
    // Without the cache a new id is made each time.
    EXPECT_NE(LCCommonTool::randomId("0000-aaaa-aaaa", "-", false),
              LCCommonTool::randomId("0000-aaaa-aaaa", "-", false));
}
