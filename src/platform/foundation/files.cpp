#include "platform/foundation/files.h"

#include "platform/foundation/memory_hints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fnd::files {

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

QByteArray readAll(const QString &path, bool *ok)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    if (ok) *ok = opened;
    if (!opened) return QByteArray();
    const qint64 size = f.size();
    if (f.isSequential() || size <= 0) return f.readAll();
    // A regular file goes in one read into a buffer of its size (whole novels come through
    // here); whatever it grew by meanwhile follows.
    QByteArray bytes;
    bytes.resize(size);
    memory::adviseHugePages(bytes.data(), size_t(size));
    const qint64 n = f.read(bytes.data(), size);
    if (n < 0) {
        if (ok) *ok = false;
        return QByteArray();
    }
    bytes.resize(n);
    if (n == size) bytes += f.readAll();
    return bytes;
}

} // namespace fnd::files
