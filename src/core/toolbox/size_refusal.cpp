#include "core/toolbox/size_refusal.h"

namespace toolbox {

QString sizeRefusal(qint64 bytes, qint64 limit, const QString &kind)
{
    if (bytes <= limit) return QString();
    constexpr double kMiB = 1024 * 1024;
    const QString size = QString::number(double(bytes) / kMiB, 'f', 1);
    // Just over the limit, both read the same: the bytes show the difference.
    if (size == QString::number(double(limit) / kMiB, 'f', 1))
        return QStringLiteral("文件大小%1字节，%2最大%3字节").arg(bytes).arg(kind).arg(limit);
    return QStringLiteral("文件大小%1 MB，%2最大%3 MB").arg(size, kind).arg(limit / qint64(kMiB));
}

} // namespace toolbox
