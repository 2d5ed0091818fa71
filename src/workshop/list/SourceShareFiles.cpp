/*
 * Turns source records into enciphered JSON and writes them to disk, while oneSourceFilePath()
 * only builds a path.
 */
#include "workshop/list/SourceShareFiles.h"

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <QDir>

namespace workshop {

QByteArray encodeSources(const fnd::Dict &models)
{
    return LCViewLayerDraw::encrypt(fnd::json::write(models), LCViewLayerDraw::defaultKey());
}

QString oneSourceFilePath(const QString &folder, const QString &sourceName)
{
    QString file = sourceName;
    file.replace(u'/', u'_').replace(u'\\', u'_');
    // The underscore goes before the dot, not in its place: ".x" gives "_.x.qbs", and an empty
    // name "_.qbs".
    if (file.isEmpty() || file.startsWith(u'.')) file.prepend(u'_');
    return QDir(folder).filePath(file + QStringLiteral(".qbs"));
}

bool writeSourceFile(const QString &path, const fnd::Dict &models)
{
    return fnd::files::writeAtomically(path, encodeSources(models));
}

} // namespace workshop
