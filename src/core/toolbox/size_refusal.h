#pragma once
// The words for a file refused by its size, the same for every kind the app reads.

#include <QString>

namespace toolbox {

// Why a file of that many bytes is refused when a kind of file ("书源文件") may hold at most
// limit bytes (whole MB): its size and the limit in MB of 1024 KB; empty when it is not too large.
QString sizeRefusal(qint64 bytes, qint64 limit, const QString &kind);

} // namespace toolbox
