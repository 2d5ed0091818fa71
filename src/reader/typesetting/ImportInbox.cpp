/*
 * Resolves paths to their canonical form to tell inbox copies from other files, and deletes just
 * the former.
 */
#include "reader/typesetting/ImportInbox.h"

#include "platform/foundation/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace importinbox {

QString inboxDirPath()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Inbox"));
}

bool isInboxCopy(const QString &path)
{
    const QFileInfo file(path);
    const QString inbox = QFileInfo(inboxDirPath()).canonicalFilePath();
    const QString canonical = file.canonicalFilePath();
    if (inbox.isEmpty() || canonical.isEmpty() || !file.isFile()) return false;
    // The added slash keeps a sibling such as "Inbox2" from matching.
    return canonical.startsWith(inbox + QLatin1Char('/'));
}

void consume(const QString &path)
{
    if (!isInboxCopy(path)) return;
    // Read before the removal, because canonicalPath() is empty for a missing file.
    const QString dir = QFileInfo(path).canonicalPath();
    QFile::remove(path);
    if (dir != QFileInfo(inboxDirPath()).canonicalFilePath()) QDir().rmdir(dir); // only when empty
}

} // namespace importinbox
