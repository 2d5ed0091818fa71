#pragma once
// Decoding text files whose encoding nobody told us: the order the toolbox's text loader
// uses, kept apart so that it can be measured and tested on bytes.

#include <QByteArray>
#include <QString>

#include <optional>

namespace toolbox {

// What decodeUnknownText reports it used.
enum DecodedAs { GB18030Encoding = 1, Utf8Encoding = 2, DetectedEncoding = 3 };

// Strict UTF-8 without a leading byte-order mark; nil when the bytes are not UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// A byte-order mark (UTF-8, UTF-16 LE/BE) decides; else zero bytes in at least one unit of
// eight mean UTF-16, in the byte order its line breaks and zero bytes show; else strict UTF-8;
// else the double-byte CJK encoding (GB18030, Big5, Shift_JIS, EUC-JP, Korean as UHC, the
// superset of EUC-KR) the detector names, when the bytes are valid in it (GB18030 accepts
// nearly every Big5, Shift_JIS or Korean byte run, as garbage, and Shift_JIS read as UTF-16
// is mostly ideographs); else UTF-16 in the byte order that reads as text (ideographs, kana,
// punctuation, ASCII) in nearly every unit of its first 64 KiB; else GB18030; else whatever
// the detector names. Zero bytes left in the text are dropped. Nil when nothing fits: no
// guessing. *decodedAs tells which step worked (DetectedEncoding on failure).
std::optional<QString> decodeUnknownText(const QByteArray &bytes, int *decodedAs = nullptr);

} // namespace toolbox
