#pragma once
// Whole-file reads and atomic writes.

#include <QByteArray>
#include <QString>

namespace fnd::files {

// Writes to a temporary file beside path and renames it over path, making the folder
// first. On failure the old file stays as it was.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The whole file, or an empty array (and *ok false) when it cannot be read.
QByteArray readAll(const QString &path, bool *ok = nullptr);

} // namespace fnd::files
