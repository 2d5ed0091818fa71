#pragma once
// Where the app's folders live. Folder kinds: 0 the bundle (the folder holding dir_res),
// 1 Documents, 2 Library, 3 private data (Library/appdata), 4 Caches.
// QUORVEL_HOME moves every writable folder under one folder; QUORVEL_BUNDLE_DIR points the
// bundle elsewhere. Without them, XDG data and cache folders under "quorvel" serve.

#include <QString>

namespace fnd::paths {

enum DirType { Bundle = 0, Documents = 1, Library = 2, PrivateData = 3, Caches = 4 };

// The folder of a kind, made when missing (the bundle excepted). Unknown kinds answer "".
QString root(int dirType);
// root(dirType) + "/" + relative.
QString file(int dirType, const QString &relative);
// Forgets the folders found so far (after a test changes QUORVEL_HOME).
void reset();

} // namespace fnd::paths
