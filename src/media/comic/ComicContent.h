#pragma once
// A comic chapter's content as book sources return it, read as a list of picture addresses
// and the header fields its pictures need. Pure functions over text; any thread.
//
// Shapes, tried in order: one JSON object ({"urls" | "url": list, "httpHeaders": {..}}),
// JSON lines of such objects (lists appended, the first line with headers gives them), a
// JSON array of addresses, or one address per line. A list that is a string is split at
// new lines.

#include "platform/foundation/value.h"
#include "platform/net/http_types.h"

#include <QString>
#include <QStringList>

namespace comic {

// The page shown for an entry that is no address. It never reaches the network: the pages
// recognise it and draw the missing-page picture themselves.
inline const QString kPlaceholderUrl = QStringLiteral("https://quorvel.invalid/comic/404.png");

struct ChapterContent
{
    // The entries in content order: texts, or any other JSON value of a list.
    fnd::Array entries;
    net::Headers headers;
};

ChapterContent parseContent(const QString &content);

// An entry as a loadable address: a text beginning with "http" is trimmed and made a valid
// address without touching its escapes ("%26" stays "%26"; only characters that may not
// stand in an address are encoded). A text without a scheme ("/m/1.png", "//cdn.test/1.png")
// is completed as the engine completes a source's relative addresses
// (LPNetWork1::getFullUrlByHost), on the site of chapterAddress, the address the chapter came
// from. Anything else, or an address that cannot be parsed, becomes kPlaceholderUrl, so the
// page numbers stay aligned with the content.
QString normaliseEntry(const fnd::Value &entry, const QString &chapterAddress);

// The content's addresses, normalised, one per entry.
QStringList pageUrls(const ChapterContent &content, const QString &chapterAddress);

} // namespace comic
