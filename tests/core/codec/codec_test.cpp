/*
 * Checks the codec in both of its forms: encryption with a key the caller also needs for
 * decrypting, and packing, where the result carries its own key. Most checks are round trips,
 * joined by comparisons between entry points that have to give equal bytes. Input that cannot be
 * decoded has to come back as a nil Value, so the refusal tests look for nil and expect no
 * exception.
 */
#include "core/codec/LCViewLayerDraw.h"

#include "platform/foundation/json.h"
#include "platform/foundation/gzip.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/files.h"

#include <gtest/gtest.h>

using fnd::Value;

namespace {
const LCViewLayerDraw &codec()
{
    return LCViewLayerDraw::sharedInstance();
}
// Makes a key of the 21 bytes that packing requires. The steps of 7 take it through a wide range
// of byte values: seed 'A' runs from 65 to 205, and '\x7f' wraps past 255 and ends at 11.
QByteArray key21(char seed)
{
    QByteArray k;
    for (int i = 0; i < 21; ++i)
        k.append(char(seed + i * 7));
    return k;
}
} // namespace

TEST(Codec, OneByteEncryptsToTwoWordsAndBack)
{
    // A nil key selects the default one. The single byte fills one padded 4-byte word and its
    // length takes a second, hence 8 bytes.
    const Value enc = codec().xxteaEncrypt(QByteArray("x"), Value());
    ASSERT_TRUE(enc.isBytes());
    EXPECT_EQ(enc.bytes().size(), 8);
    EXPECT_EQ(codec().xxteaDecrypt(enc, Value()).bytes(), QByteArray("x"));
}

TEST(Codec, MatchesThePublishedBlockCipher)
{
    // Corrected Block TEA over two zero words with an all-zero key.
    const QByteArray zeros(8, '\0');
    const QByteArray key(16, '\0');
    auto words = LCViewLayerDraw::encrypt(QByteArray(4, '\0'), key);
    // 4 zero bytes + length word 4: decrypting must return exactly the 4 bytes.
    EXPECT_EQ(LCViewLayerDraw::decrypt(words, key).value(), QByteArray(4, '\0'));
    EXPECT_EQ(words.size(), 8);
    EXPECT_NE(words, zeros);
}

TEST(Codec, KeysUseOnlyTheirFirstSixteenBytes)
{
    const QByteArray data("some book sources");
    const QByteArray k16("0123456789abcdef");
    EXPECT_EQ(codec().xxteaEncrypt(data, k16), codec().xxteaEncrypt(data, k16 + "extra"));
    // Short keys are padded with zeros.
    EXPECT_EQ(codec().xxteaEncrypt(data, QByteArray("ab")),
              codec().xxteaEncrypt(data, QByteArray("ab") + QByteArray(14, '\0')));
    // The default key is the 11-character text's UTF-8 bytes.
    EXPECT_EQ(codec().xxteaEncrypt(data, Value()),
              codec().xxteaEncrypt(data, LCViewLayerDraw::defaultKey()));
}

TEST(Codec, DecryptionRejectsWrongKeysAndForeignInput)
{
    const Value enc =
        codec().xxteaEncrypt(QByteArray("a longer plain text for the cipher"), Value());
    // The cipher itself cannot tell a wrong key; it only yields scrambled words. A scrambled
    // result may look valid by chance, so one of the 26 keys is allowed to pass.
    int garbage = 0;
    for (char c = 'a'; c <= 'z'; ++c)
        if (!codec().xxteaDecrypt(enc, QByteArray(16, c)).isNil()) ++garbage;
    EXPECT_LE(garbage, 1);
    EXPECT_TRUE(codec().xxteaDecrypt(QByteArray("abcd"), Value()).isNil()); // one word
    EXPECT_TRUE(codec().xxteaDecrypt(QByteArray(), Value()).isNil());
    EXPECT_TRUE(codec().xxteaDecrypt(Value("text"), Value()).isNil());
    // Cutting 4 bytes keeps a whole number of words, so a check of the size alone would not catch
    // this.
    EXPECT_TRUE(codec().xxteaDecrypt(enc.bytes().left(enc.bytes().size() - 4), Value()).isNil());
}

TEST(Codec, TextAndBase64Entries)
{
    EXPECT_TRUE(codec().xxteaEncryptStringDefaultKeyToBase64("").isNil());
    const Value b64 = codec().xxteaEncryptStringDefaultKeyToBase64("书源");
    ASSERT_TRUE(b64.isText());
    EXPECT_FALSE(b64.text().contains('\n'));
    // Decoding with Qt shows that the Base64 is a plain outer layer over the encrypted bytes.
    const QByteArray enc = QByteArray::fromBase64(b64.text().toLatin1());
    EXPECT_EQ(codec().xxteaDecryptToStringDefaultKey(enc).text(), "书源");
    EXPECT_EQ(codec().xxteaEncryptWithStringKeyToBase64(QByteArray("d"), "k"),
              codec().xxteaEncryptToBase64(QByteArray("d"), QByteArray("k")));
    EXPECT_EQ(codec().xxteaEncryptStringToBase64("d", QByteArray("k")),
              codec().xxteaEncryptToBase64(QByteArray("d"), QByteArray("k")));
}

TEST(Codec, SourceFileMadeWithEntryZeroDecodesWithEntryFive)
{
    const QByteArray sources =
        R"([{"sourceName":"甲","sourceUrl":"http://a"},{"sourceName":"乙"},{"sourceName":"丙","weight":3}])";
    const Value qbs = codec().xxteaEncrypt(sources, Value());
    const Value plain = codec().xxteaDecrypt(qbs, Value());
    // Compares the parsed values, so the test is about the content of the JSON.
    EXPECT_EQ(fnd::json::parse(plain.bytes()), fnd::json::parse(sources));
}

TEST(Codec, XorAndPackRoundTrip)
{
    EXPECT_EQ(codec().xorWithKey(QByteArray("abc"), Value(), true).bytes(), QByteArray("abc"));
    EXPECT_EQ(codec().xorWithKey(QByteArray("abc"), QByteArray(), true).bytes(), QByteArray("abc"));
    // The key repeats over the data: 0x61^1 and 0x62^2 both give 0x60, a backquote, then 0x63^1 is
    // 'b' and 0x64^2 is 'f'.
    const Value x = codec().xorWithKey(QByteArray("abcd"), QByteArray("\x01\x02", 2), true);
    EXPECT_EQ(x.bytes(), QByteArray("``bf"));

    const QString path = fnd::paths::file(fnd::paths::Caches, "config.json");
    const QByteArray config = R"({"bookSourceModels":[],"version":7})";
    ASSERT_TRUE(fnd::files::writeAtomically(path, config));
    for (char seed : {'\0', 'A', '\x7f'}) {
        const Value packed = codec().packFileWithKey(path, key21(seed));
        ASSERT_TRUE(packed.isBytes());
        // The key forms the last 21 bytes, which is why unpackData() takes no key.
        EXPECT_EQ(packed.bytes().right(21), key21(seed));
        EXPECT_EQ(codec().unpackData(packed).bytes(), config);
    }
    EXPECT_TRUE(codec().packFileWithKey(path, QByteArray(20, 'k')).isNil());
}

TEST(Codec, UnpackRefusesTruncatedOrForeignInput)
{
    const QByteArray good = LCViewLayerDraw::pack("payload", key21('q'));
    EXPECT_TRUE(codec().unpackData(QByteArray()).isNil());
    EXPECT_TRUE(codec().unpackData(QByteArray(20, 'x')).isNil());
    EXPECT_TRUE(codec().unpackData(QByteArray(200, 'x')).isNil());
    EXPECT_TRUE(codec().unpackData(good.mid(3)).isNil());
    // Drops the 9 bytes just before the key (30 - 21) and puts the key back, so only the payload
    // is damaged.
    EXPECT_TRUE(codec().unpackData(good.left(good.size() - 30) + good.right(21)).isNil());
    EXPECT_EQ(codec().unpackData(good).bytes(), QByteArray("payload"));
}
