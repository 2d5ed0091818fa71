#include "core/toolbox/LCCommonTool.h"

#include "core/toolbox/text_detection.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text_encoding.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

using fnd::Value;

namespace {

const QString kFixtures = QStringLiteral(QUORVEL_FIXTURES_DIR "/textfiles/");

LCCommonTool &tool()
{
    return LCCommonTool::sharedInstance();
}

} // namespace

TEST(TextFile, EachFixtureDecodesToItsTextAndTellsHow)
{
    struct Case
    {
        const char *file;
        const char *text;
        int decodedAs;
    };
    const Case cases[] = {
        {"gbk_page.html",
         "<html>\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
         "<title>第一章 初入江湖</title></head>\n<body><div id=\"content\">"
         "少年站在山门前，望着远方的群山，心中充满了对未来的向往。<br/>"
         "师父说过，武功的真谛不在于招式，而在于心境。</div></body>\n</html>\n",
         1},
        // Four-byte sequences: a character beyond the basic plane and the euro sign.
        {"gb18030_text.txt", "第二章 𠮷野家\n他在店里点了一碗牛肉饭，价格是十二€。\n", 1},
        // Also valid GB18030 byte for byte, so the Big5 verdict of the detector decides.
        {"big5_text.txt",
         "第一章 初入江湖\n\n少年站在山門前，望著遠方的群山，心中充滿了對未來的嚮往。"
         "師父說過，武功的真諦不在於招式，而在於心境。\n",
         3},
        // Valid GB18030 too ("涓枃涔﹀悕"): UTF-8 must be tried first.
        {"utf8_also_valid_gb18030.txt", "中文书名\n", 2},
        {"utf8_bom.txt", "带签名的文字\n", 2},
        {"utf16le_bom.txt", "小端文字 𠮷\n", 3},
        {"utf16be_bom.txt", "大端文字 𠮷\n", 3},
    };
    for (const Case &c : cases) {
        int decodedAs = 0;
        const Value text = tool().loadTextFile(kFixtures + c.file, &decodedAs);
        EXPECT_EQ(text, Value(c.text)) << c.file;
        EXPECT_EQ(decodedAs, c.decodedAs) << c.file;
        EXPECT_EQ(tool().loadTextFile(kFixtures + c.file), text) << c.file;
    }
}

TEST(TextFile, OnlyDoubleByteVerdictsOfTheDetectorOutrankGB18030)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *text;
        int decodedAs;
    };
    const Case cases[] = {
        // Too short for the detector, which names a Cyrillic code page.
        {"short GBK", QByteArray("\xD6\xD0\xCE\xC4"), "中文", 1},
        // Not GB18030 (an accented letter before a space), so the detector's Latin verdict.
        {"Latin-1", QByteArray("Le caf\xE9 cr\xE8me est d\xE9j\xE0 l\xE0, \xE0 c\xF4t\xE9."),
         "Le café crème est déjà là, à côté.", 3},
        // Read as UTF-16, its pairs of letters are ideographs nearly all through.
        {"Latin-1 with one accent in a long line",
         QByteArray("the old caf\xE9 on the corner serves the best coffee in the whole town."),
         "the old café on the corner serves the best coffee in the whole town.", 3},
    };
    for (const Case &c : cases) {
        int decodedAs = 0;
        EXPECT_EQ(toolbox::decodeUnknownText(c.bytes, &decodedAs).value_or("?"),
                  QString::fromUtf8(c.text))
            << c.name;
        EXPECT_EQ(decodedAs, c.decodedAs) << c.name;
    }
}

// Legacy double-byte text the detector names is never taken for UTF-16 or GB18030, however its
// lines end: Shift_JIS pairs read big-endian are ideographs nearly all through, CRLF keeps them
// paired, and Korean pairs are nearly all valid GB18030. Short texts of a line or two and long
// ones past the detector's sample.
TEST(TextFile, DoubleByteTextIsReadInTheEncodingTheDetectorNames)
{
    const QString japanese = QStringLiteral(
        "第一章　旅立ち\n　朝の光が窓から差し込んできた。少女は目を覚まし、ゆっくりと起き上がった。"
        "今日は旅立ちの日だ。\n　母は台所で朝ごはんを作っていた。「おはよう」と声をかけると、母は"
        "振り返って笑った。\n");
    const QString simplified = QStringLiteral(
        "第一章　初入江湖\n　　少年站在山门前，望着远方的群山，心中充满了对未来的向往。\n　　师父说"
        "过，武功的真谛不在于招式，而在于心境。\n");
    const QString traditional = QStringLiteral(
        "第一章　初入江湖\n　　少年站在山門前，望著遠方的群山，心中充滿了對未來的嚮往。\n　　師父說"
        "過，武功的真諦不在於招式，而在於心境。\n");
    const QString korean = QStringLiteral(
        "제1장 출발\n　아침 햇살이 창문으로 들어왔다. 소녀는 눈을 뜨고 천천히 일어났다. 오늘은 "
        "떠나는 날이다.\n　어머니는 부엌에서 아침을 만들고 계셨다. “잘 잤니?” 하고 어머니가 "
        "돌아보며 웃으셨다.\n");
    const struct
    {
        const char *name;
        QString text;
        quint32 encoding;
    } encodings[] = {
        {"Shift_JIS", japanese, 8},
        {"EUC-JP", japanese, 3},
        {"GBK", simplified, fnd::encoding::kGBK},
        {"Big5", traditional, fnd::encoding::kBig5},
        {"EUC-KR", korean, 0x80000940},
        // With a syllable EUC-KR lacks ("똠"): the superset, which the detector names.
        {"UHC", korean + QStringLiteral("똠방각하.\n"), fnd::encoding::kUHC},
    };
    const struct
    {
        const char *name;
        QString breaks;
    } endings[] = {
        {"CRLF", QStringLiteral("\r\n")}, {"LF", QStringLiteral("\n")}, {"no breaks", {}}};
    for (const auto &e : encodings) {
        for (const auto &b : endings) {
            for (const int copies : {1, 2000}) {
                const QString text = QString(e.text).replace(u'\n', b.breaks).repeated(copies);
                SCOPED_TRACE(std::string(e.name) + ", " + b.name + ", " +
                             std::to_string(text.size()) + " characters");
                const QByteArray bytes = fnd::encoding::encode(text, e.encoding).value();
                const QString read = toolbox::decodeUnknownText(bytes).value_or("?");
                EXPECT_TRUE(read == text) << read.left(40).toStdString();
            }
        }
    }
}

// UTF-16 without a byte-order mark, told by its zero bytes: the byte order from its line
// breaks, which outweigh the ideographic spaces and characters like "一" whose zero byte sits
// on the other side; from the zero bytes alone when it has no line break; by its units when
// it has no zero byte.
TEST(TextFile, Utf16WithoutAMarkIsRecognisedInEitherOrder)
{
    const QString novel = QStringLiteral("第一章 一\n　　一一一，一个人。\r\n　　“三十”一\n");
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {
        {"a novel with indents and line breaks", novel},
        {"Latin text without a line break", QStringLiteral("Chapter 1: The road north")},
        {"a character beyond the basic plane", QStringLiteral("𠮷野家 1\n")},
        // No zero byte at all: told by its units, nearly all ideographs, after UTF-8 failed.
        {"Chinese without ASCII or a line break",
         QStringLiteral("少年站在山门前望着远方的群山心中充满了对未来的向往师父说过武功的真谛不在"
                        "于招式而在于心境")},
        // Long texts without zero bytes are told by their first 64 KiB (32768 units), which
        // in each of these end between the halves of a pair beyond the basic plane.
        {"a long text of pairs", QStringLiteral("二") + QStringLiteral("𠮷").repeated(40000)},
        {"a long text, a pair in three units",
         QStringLiteral("二") + QStringLiteral("𠮷少").repeated(30000)},
        {"a long text, a pair in four units",
         QStringLiteral("二三四") + QStringLiteral("𠮷少年").repeated(30000)},
    };
    constexpr qsizetype kSampleUnits = 32768;
    for (const auto &c : cases) {
        if (c.text.size() > kSampleUnits) {
            ASSERT_TRUE(c.text.at(kSampleUnits - 1).isHighSurrogate()) << c.name;
        }
        for (const auto order : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
            SCOPED_TRACE(std::string(c.name) + (order == QStringEncoder::Utf16LE ? " LE" : " BE"));
            QStringEncoder encoder(order);
            const QByteArray bytes = encoder(c.text);
            ASSERT_FALSE(bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"));
            int decodedAs = 0;
            const QString read = toolbox::decodeUnknownText(bytes, &decodedAs).value_or("?");
            EXPECT_TRUE(read == c.text) << read.left(40).toStdString();
            EXPECT_EQ(decodedAs, 3);
        }
    }
}

// A zero byte or two in a file of a byte encoding is a stray, not UTF-16: the text decodes
// in its own encoding without them. Even lengths, as UTF-16 needs.
TEST(TextFile, AStrayZeroByteLeavesTheTextInItsOwnEncoding)
{
    const QByteArray chapter = QStringLiteral("第一章 初入江湖\n少年站在山门前。").toUtf8();
    const QByteArray heading = QStringLiteral("第一章 初入江湖\n").toUtf8();
    const QByteArray body = QStringLiteral("少年站在山门前。").toUtf8();
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
        int decodedAs;
    } cases[] = {
        {"UTF-8, a trailing zero byte", chapter + '\0', QString::fromUtf8(chapter), 2},
        {"UTF-8, a zero byte in the middle", heading + '\0' + body,
         QString::fromUtf8(heading + body), 2},
        {"GBK, a trailing zero byte",
         QByteArray("\xB5\xDA\xD2\xBB\xD5\xC2\xB3\xF5\xC8\xEB"
                    "\xBD\xAD\xBA\xFE\n\0",
                    16),
         QStringLiteral("第一章初入江湖\n"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size() % 2, 0);
        int decodedAs = 0;
        EXPECT_EQ(toolbox::decodeUnknownText(c.bytes, &decodedAs).value_or("?"), c.text);
        EXPECT_EQ(decodedAs, c.decodedAs);
    }
}

TEST(TextFile, ReportsFailureInsteadOfGuessing)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"UTF-8 mark, then bytes that are not UTF-8", QByteArray("\xEF\xBB\xBF"
                                                                 "ab\xFF",
                                                                 6)},
        {"UTF-16 mark with an odd byte count", QByteArray("\xFF\xFE"
                                                          "a\0b",
                                                          5)},
        {"UTF-16 mark with a lone low surrogate", QByteArray("\xFE\xFF\xDC\x00", 4)},
        {"truncated GB18030 pair", QByteArray("abc\x81", 4)},
    };
    for (const Case &c : cases) {
        int decodedAs = 0;
        EXPECT_FALSE(toolbox::decodeUnknownText(c.bytes, &decodedAs)) << c.name;
        EXPECT_EQ(decodedAs, 3) << c.name;
    }
    int decodedAs = 0;
    EXPECT_TRUE(tool().loadTextFile(kFixtures + "no_such_file.txt", &decodedAs).isNil());
    EXPECT_EQ(decodedAs, 3);
    EXPECT_TRUE(tool().loadTextFile(kFixtures).isNil()); // a folder
}

TEST(TextFile, EmptyAndAsciiFilesAreText)
{
    EXPECT_EQ(toolbox::decodeUnknownText(QByteArray()).value_or("?"), QString());
    int decodedAs = 0;
    EXPECT_EQ(toolbox::decodeUnknownText("plain ascii", &decodedAs).value_or("?"),
              QStringLiteral("plain ascii"));
    EXPECT_EQ(decodedAs, 2);
}
