#pragma once
// Files handed to the reader's imports (typesetting, theme and font files) come from the
// open-file handler, which copies them into the app's inbox first. Only such copies are
// ever deleted or moved; a path anywhere else is the user's own file and is only read.

#include <QString>

namespace importinbox {

// The inbox folder (Caches/Inbox).
QString inboxDirPath();
// Whether path is a file inside the inbox.
bool isInboxCopy(const QString &path);
// Deletes path when it is an inbox copy (and its folder when that is left empty).
void consume(const QString &path);

} // namespace importinbox
