#pragma once
// The share files the reader's lists hand to the share sheet: a theme (".qms", the theme
// with its background image's bytes) and a typesetting preset (".qts"), written in the
// Caches folder under the item's title and deleted once the sheet is closed.
//
// Titles are user or remote text: the file name keeps them readable but never lets one
// reach outside the Caches folder (no separators, no leading dot, a bounded length).
//
// Main thread only.

#include "platform/foundation/value.h"

#include <QString>

namespace readerui {

// "<title>.<extension>" with path separators, control characters and a leading dot made
// "_", cut to 60 characters (whole characters); "_" for an empty title.
QString shareFileName(const QString &title, const QString &extension);
// Where such a file goes in the Caches folder.
QString shareFilePath(const QString &title, const QString &extension);

// The dictionary a theme share file holds: the theme with "imgData" (the stored image's
// bytes for a "customImg" name, the bundle image as PNG otherwise) when there are bytes.
fnd::Dict themeShareDictionary(const fnd::Dict &theme);
// Writes a share file atomically as an XML property list; the path, or empty when it
// could not be written.
QString writeShareFile(const fnd::Dict &contents, const QString &extension);
// Writes the file and opens the share sheet for it; the file is deleted when the sheet
// closes. Nothing is shown when the file cannot be written.
void shareFile(const fnd::Dict &contents, const QString &extension);

} // namespace readerui
