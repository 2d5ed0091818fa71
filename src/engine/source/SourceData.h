#pragma once
// What the engine keeps for each book source apart from every other: its script cache, the
// files its scripts save and read, and its stored replies (the HTTP stack's cookie partition
// is named by the source's name as well). Data is filed under the source's name, so a source
// updated by name keeps it and a deleted one takes it along.

#include <QString>

namespace sourcedata {

// A folder name for a source's own data: the first 32 hex digits of the SHA-256 of its name,
// so any name (slashes, "..", very long ones) gives one safe, fixed-length name.
QString folderName(const QString &source);

// Forgets what a deleted source kept: its script cache, its scripts' files, its stored replies
// in the shared reply cache and its cookie partition. Main thread or any.
void forget(const QString &source);

} // namespace sourcedata
