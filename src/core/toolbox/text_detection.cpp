#include "core/toolbox/text_detection.h"

#include "platform/foundation/text_encoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace toolbox {

namespace {

namespace enc = fnd::encoding;

// The detector's verdicts we can decode, by the name it gives them, with the number of our
// encoding table to decode them in.
struct Candidate
{
    const char *name;
    quint32 encoding;
    // Double-byte CJK encodings: their texts are no UTF-16 and no GB18030 (which accepts
    // nearly every Big5, Shift_JIS or Korean byte run, as garbage).
    bool doubleByte;
};

constexpr Candidate kCandidates[] = {
    {"BIG5", enc::kBig5, true},
    {"BIG5-HKSCS", 0x80000A06, true},
    {"SHIFT_JIS", 8, true},
    {"EUC-JP", 3, true},
    // Korean is named UHC, Windows' superset of EUC-KR, in which EUC-KR text reads the same.
    {"UHC", enc::kUHC, true},
    {"EUC-KR", enc::kUHC, true},
    {"GB18030", enc::kGB18030, true},
    {"ISO-2022-JP", 21, false},
    {"WINDOWS-1252", 12, false},
    {"ISO-8859-1", 5, false},
    {"WINDOWS-1251", 0x80000502, false},
    {"KOI8-R", 0x80000A02, false},
};

// A verdict needs only a sample, taken from the first byte that is not ASCII (a lead byte
// in every encoding we accept): the detector is far slower than decoding.
constexpr qsizetype kSampleBytes = 32 * 1024;

const Candidate *detect(const QByteArray &bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && uchar(bytes[start]) < 0x80)
        ++start;
    std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), uchardet_delete);
    if (!detector) return nullptr;
    if (uchardet_handle_data(detector.get(), bytes.constData() + start,
                             size_t(qMin(bytes.size() - start, kSampleBytes))) != 0)
        return nullptr;
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    if (name.isEmpty()) return nullptr;
    for (const Candidate &c : kCandidates)
        if (name == c.name) return &c;
    return nullptr;
}

// UTF-16 is told by its zero bytes only when at least one unit in this many holds one.
constexpr qsizetype kZeroShare = 8;
// A reading without that sign is UTF-16 when this share of its units (in percent) is text,
// of at least this many units.
constexpr qsizetype kTextualPercent = 95;
constexpr qsizetype kTextualMinUnits = 32;
// The units of that many bytes at its start tell a text's byte order as well as all of them.
constexpr qsizetype kGuessBytes = 64 * 1024;

// The bytes after a byte-order mark, without copying them.
QByteArray after(const QByteArray &bytes, qsizetype mark)
{
    return QByteArray::fromRawData(bytes.constData() + mark, bytes.size() - mark);
}

std::optional<QString> withByteOrderMark(const QByteArray &bytes, int *decodedAs)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *decodedAs = Utf8Encoding;
        return enc::decode(after(bytes, 3), enc::kUTF8);
    }
    *decodedAs = DetectedEncoding;
    if (bytes.startsWith("\xFF\xFE")) return enc::decode(after(bytes, 2), enc::kUTF16LE);
    return enc::decode(after(bytes, 2), enc::kUTF16BE);
}

// UTF-16 without a byte-order mark, told by its zero bytes. Text in a byte encoding holds
// none, while UTF-16 has one in every ASCII character, line break and ideographic space, on
// the high side of the unit: they are a real share of its units, where a stray zero byte in
// a UTF-8 file is one among thousands. Line breaks decide the order first: read the wrong way
// round, "\n" and "\r" become U+0A00 and U+0D00, which no text holds; without them the side
// with more zero bytes is the high one. A reading with U+0000 in it is no text.
std::optional<QString> utf16ByItsZeroBytes(const QByteArray &bytes)
{
    // Ordinary text is passed over at memchr's speed.
    if (bytes.size() % 2 != 0 || !memchr(bytes.constData(), 0, size_t(bytes.size())))
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype zerosFirst = 0, zerosSecond = 0, breaksBig = 0, breaksLittle = 0;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        if (p[i] == 0) {
            ++zerosFirst;
            if (p[i + 1] == '\n' || p[i + 1] == '\r') ++breaksBig;
        }
        if (p[i + 1] == 0) {
            ++zerosSecond;
            if (p[i] == '\n' || p[i] == '\r') ++breaksLittle;
        }
    }
    const qsizetype zeros = zerosFirst + zerosSecond;
    if (zeros < 2 || zeros * kZeroShare < bytes.size() / 2) return std::nullopt;
    const bool bigFirst =
        breaksBig != breaksLittle ? breaksBig > breaksLittle : zerosFirst >= zerosSecond;
    for (const quint32 encoding : bigFirst ? std::array{enc::kUTF16BE, enc::kUTF16LE}
                                           : std::array{enc::kUTF16LE, enc::kUTF16BE}) {
        std::optional<QString> text = enc::decode(bytes, encoding);
        if (text && !text->contains(QChar(0))) return text;
    }
    return std::nullopt;
}

// Units Chinese and Japanese text is made of: ASCII and Latin-1 letters, punctuation, CJK
// symbols, kana, ideographs, full-width forms and characters beyond the basic plane (the
// strict decoding leaves no unpaired surrogate).
bool textualUnit(char16_t u)
{
    return u == u'\t' || u == u'\n' || u == u'\r' || (u >= 0x20 && u < 0x7F) ||
           (u >= 0xA0 && u <= 0xFF) || (u >= 0x2000 && u <= 0x206F) ||
           (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xD800 && u <= 0xDFFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// The share of the units (in percent) of the bytes, read in the UTF-16 order, that are
// textual; nil when they are no UTF-16. A pair beyond the basic plane cut by the end of a
// sample is left out.
std::optional<qsizetype> textualShare(QByteArray bytes, quint32 order, bool sample)
{
    if (sample) {
        const auto *last = reinterpret_cast<const uchar *>(bytes.constData() + bytes.size() - 2);
        const uchar high = order == enc::kUTF16BE ? last[0] : last[1];
        if (high >= 0xD8 && high <= 0xDB) bytes.chop(2);
    }
    const std::optional<QString> text = enc::decode(bytes, order);
    if (!text || text->isEmpty()) return std::nullopt;
    const qsizetype textual = std::count_if(text->cbegin(), text->cend(),
                                            [](QChar c) { return textualUnit(c.unicode()); });
    return textual * 100 / text->size();
}

// UTF-16 that its zero bytes do not tell (CJK text without ASCII or line breaks has none),
// taken after strict UTF-8 failed when nearly every unit of one reading is textual; the text's
// start decides, the whole text must then be UTF-16 in that order. A byte encoding read as
// UTF-16 is not: GBK's and Big5's pairs become Yi, Hangul, private-use and unpaired surrogate
// units, and their punctuation always does. Pairs of Latin letters do become ideographs, but
// where nearly every unit is such a pair, while about half of the units of Chinese text have a
// byte of 0x80 or more. A few units tell nothing. Shift_JIS read big-endian is mostly
// ideographs too: the detector tells it before this guess is made.
std::optional<QString> plausibleUtf16(const QByteArray &bytes)
{
    if (bytes.size() < 2 * kTextualMinUnits || bytes.size() % 2 != 0) return std::nullopt;
    const bool sampled = bytes.size() > kGuessBytes;
    const QByteArray sample =
        QByteArray::fromRawData(bytes.constData(), sampled ? kGuessBytes : bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(sample.constData());
    qsizetype lowPairs = 0;
    for (qsizetype i = 0; i < sample.size(); i += 2)
        lowPairs += (p[i] | p[i + 1]) < 0x80 ? 1 : 0;
    if (lowPairs * 4 > sample.size() / 2 * 3) return std::nullopt;
    quint32 best = 0;
    qsizetype bestShare = 0;
    for (const quint32 order : {enc::kUTF16LE, enc::kUTF16BE}) {
        const qsizetype share = textualShare(sample, order, sampled).value_or(0);
        if (share > bestShare) {
            bestShare = share;
            best = order;
        }
    }
    if (bestShare < kTextualPercent) return std::nullopt;
    return enc::decode(bytes, best);
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    return enc::decode(bytes.startsWith("\xEF\xBB\xBF") ? after(bytes, 3) : bytes, enc::kUTF8);
}

std::optional<QString> decodeUnknownText(const QByteArray &bytes, int *decodedAs)
{
    int used = DetectedEncoding;
    std::optional<QString> text;
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
        bytes.startsWith("\xFE\xFF")) {
        text = withByteOrderMark(bytes, &used);
        if (!text) used = DetectedEncoding;
    } else if ((text = utf16ByItsZeroBytes(bytes))) {
        used = DetectedEncoding;
    } else if ((text = enc::decode(bytes, enc::kUTF8))) {
        used = Utf8Encoding;
    } else {
        const Candidate *verdict = detect(bytes);
        const bool gb18030 = verdict && verdict->encoding == enc::kGB18030;
        if (verdict && verdict->doubleByte && (text = enc::decode(bytes, verdict->encoding)))
            used = gb18030 ? GB18030Encoding : DetectedEncoding;
        else if ((text = plausibleUtf16(bytes)))
            used = DetectedEncoding;
        else if (!gb18030 && (text = enc::decode(bytes, enc::kGB18030)))
            used = GB18030Encoding;
        else if (verdict && !verdict->doubleByte)
            text = enc::decode(bytes, verdict->encoding);
    }
    // A stray zero byte is no character: it would be drawn as a box.
    if (text && text->contains(QChar(0))) text->remove(QChar(0));
    if (decodedAs) *decodedAs = used;
    return text;
}

} // namespace toolbox
