/*
 * Checks conversion between QString and encoded bytes: round trips through each family, strict
 * refusal against lossy replacement, texts of several megabytes, and a separate UTF-8 check. The
 * tests share no state. Strict calls answer with an optional, so decodes fall back to "?", which
 * turns a failure into an ordinary mismatch.
 */
#include "platform/foundation/text_encoding.h"

#include <gtest/gtest.h>

using namespace fnd::encoding;

TEST(TextEncoding, RoundTripsChineseThroughEachFamily)
{
    const QString text = QString::fromUtf8("汉字 abc 書");
    for (quint32 enc : {kUTF8, kGB18030, kGBK, kBig5, kUTF16LE, kUTF16BE, kUTF16}) {
        // 汉 is a simplified form that Big5 has no code for, so this family gets a text in
        // traditional characters.
        if (enc == kBig5) {
            const QString trad = QString::fromUtf8("漢字 abc 書");
            auto bytes = encode(trad, enc);
            ASSERT_TRUE(bytes) << enc;
            EXPECT_EQ(decode(*bytes, enc).value_or("?"), trad);
            continue;
        }
        auto bytes = encode(text, enc);
        ASSERT_TRUE(bytes) << enc;
        EXPECT_EQ(decode(*bytes, enc).value_or("?"), text) << enc;
    }
    // A round trip would still pass if both directions shared one mistake, so one character is
    // pinned to its bytes.
    EXPECT_EQ(encode(QString::fromUtf8("汉"), kGBK).value(), QByteArray("\xba\xba"));
}

TEST(TextEncoding, InvalidInputFailsStrictlyAndIsReplacedWhenLossy)
{
    EXPECT_FALSE(decode(QByteArray("ab\xff"), kUTF8));
    EXPECT_FALSE(decode(QByteArray("\xba"), kGBK)); // truncated pair
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(decodeLossy(QByteArray("a\xff"
                                     "b"),
                          kGB2312),
              QString::fromUtf8("a\uFFFDb"));
    EXPECT_FALSE(encode(QString::fromUtf8("😀"), kGBK)); // not in GBK
    EXPECT_FALSE(encode("x", 0x12345));
    EXPECT_TRUE(iconvName(0x12345).isEmpty());
}

TEST(TextEncoding, LongTextsDecodeWhole)
{
    // Past the size from which the output buffer asks for huge pages.
    QString text;
    while (text.size() < (6 << 20))
        text += QString::fromUtf8("第一章 𠮷野家，价格是十二€。abc\n");
    for (quint32 enc : {kGB18030, kUTF8, kUTF16LE}) {
        auto bytes = encode(text, enc);
        ASSERT_TRUE(bytes) << enc;
        EXPECT_EQ(decode(*bytes, enc).value_or("?"), text) << enc;
    }
}

TEST(TextEncoding, Utf8CheckRefusesIllFormedSequences)
{
    // The last case puts the bad byte behind 5000 ASCII ones, so a check that hurries through
    // plain text must still reach the tail.
    const std::pair<QByteArray, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"中文 😀", true},
        {"\xC0\xAF", false},         // overlong '/'
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xE4\xB8", false},         // cut off
        {"\xFF", false},
        {QByteArray(5000, 'a') + "\x80", false},
    };
    for (const auto &[bytes, valid] : cases)
        EXPECT_EQ(isValidUtf8(bytes), valid) << bytes.toHex().toStdString();
}
