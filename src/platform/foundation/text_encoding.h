#pragma once
// The platform's numeric string encodings (as book sources and settings name them) and
// conversion between them and QString through glibc's iconv.
//
// Numbers: 1 ASCII, 3 EUC-JP, 4 UTF-8, 5 ISO-8859-1, 8 Shift_JIS, 10 UTF-16 (with a byte-order
// mark), 12 Windows-1252, 21 ISO-2022-JP, 0x90000100 UTF-16BE, 0x94000100 UTF-16LE,
// 0x8C000100 UTF-32, 0x80000632 GB18030, 0x80000631 GBK, 0x80000930 GB2312 (EUC-CN),
// 0x80000A03 Big5, 0x80000A06 Big5-HKSCS, 0x80000940 EUC-KR, 0x80000422 UHC (Windows'
// Korean, code page 949, a superset of EUC-KR), 0x80000A02 KOI8-R, 0x80000502 Windows-1251.

#include <QByteArray>
#include <QString>

#include <optional>

namespace fnd::encoding {

constexpr quint32 kUTF8 = 4;
constexpr quint32 kGB18030 = 0x80000632;
constexpr quint32 kGBK = 0x80000631;
constexpr quint32 kGB2312 = 0x80000930;
constexpr quint32 kBig5 = 0x80000A03;
constexpr quint32 kUHC = 0x80000422;
constexpr quint32 kUTF16 = 10;
constexpr quint32 kUTF16LE = 0x94000100;
constexpr quint32 kUTF16BE = 0x90000100;

// The iconv name of a numeric encoding; empty for unknown numbers.
QByteArray iconvName(quint32 encoding);
bool isKnown(quint32 encoding);

// Bytes of text in the encoding. Characters the encoding lacks make the result nil.
std::optional<QByteArray> encode(const QString &text, quint32 encoding);
// Text of bytes in the encoding; nil when the bytes are not valid in it.
std::optional<QString> decode(const QByteArray &bytes, quint32 encoding);
// Decoding that replaces invalid sequences instead of failing.
QString decodeLossy(const QByteArray &bytes, quint32 encoding);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); several times faster than Qt's check on long pages.
bool isValidUtf8(const QByteArray &bytes);
// UTF-8 bytes with every ill-formed sequence dropped, a cut-off one at the end included.
QByteArray dropInvalidUtf8(const QByteArray &bytes);

} // namespace fnd::encoding
