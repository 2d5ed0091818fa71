#pragma once
// Book-source files handed to other people and devices: the whole store's own file, the
// chosen sources as "mulShare.qbs", one source as a file named after it. Every file has the
// store file's form (compact JSON of name -> record, enciphered with the codec's default
// key), so every import reads it.
//
// Main thread only.

#include "platform/foundation/value.h"

#include <QString>

namespace workshop {

QByteArray encodeSources(const fnd::Dict &models);
// The one-source file's path in the folder: the name with "/" and "\" made "_" and a leading
// "." made "_", so no name leads out of the folder.
QString oneSourceFilePath(const QString &folder, const QString &sourceName);
// Writes the file atomically; false when it could not.
bool writeSourceFile(const QString &path, const fnd::Dict &models);

} // namespace workshop
