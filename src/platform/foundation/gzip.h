#pragma once
// gzip streams (RFC 1952) over zlib.

#include <QByteArray>

#include <optional>

namespace fnd::gzip {

QByteArray compress(const QByteArray &plain, int level = 6);
// Nil when the bytes are not a complete gzip stream or would inflate past maxOutput.
std::optional<QByteArray> decompress(const QByteArray &gz, qsizetype maxOutput = 512 << 20);

} // namespace fnd::gzip
