#pragma once
// The book source record ("sourceModel"): a dictionary with a few descriptive keys and one
// config per action the site supports. Values come from JSON, so numbers may arrive as
// numbers or numeric texts. These helpers read the record; the store keeps it whole.

#include "platform/foundation/value.h"

#include <QStringList>

namespace booksource {

// Action names.
inline constexpr const char *kSearchBook = "searchBook";
inline constexpr const char *kBookDetail = "bookDetail";
inline constexpr const char *kChapterList = "chapterList";
inline constexpr const char *kChapterContent = "chapterContent";
inline constexpr const char *kRelatedWord = "relatedWord";
inline constexpr const char *kBookWorld = "bookWorld";
inline constexpr const char *kSearchShudan = "searchShudan";
inline constexpr const char *kShudanList = "shudanList";
inline constexpr const char *kShudanDetail = "shudanDetail";
inline constexpr const char *kShupingList = "shupingList";
inline constexpr const char *kShupingHome = "shupingHome";

// Every action name, in the order above.
const QStringList &actionNames();
// "bookWorld" and "shudanList" hold a dictionary of configs (one per entry), not a config.
bool isConfigGroupAction(const QString &action);

struct SourceType
{
    QString type;      // "text", "comic", "audio", "video"
    QString title;     // shown in lists
    QString emoji;     // one code point
    QString localName; // the pseudo-source of books imported from local files
};
const QList<SourceType> &sourceTypes();
// The row of a type; nullptr for other texts.
const SourceType *sourceTypeInfo(const QString &type);

// Reserved name prefixes.
bool isLocalSourceName(const QString &name); // "localSource..."
bool isDynSourceName(const QString &name);   // "dynSource..."

// Readers with the record's defaults.
QString sourceName(const fnd::Value &model);
QString sourceUrl(const fnd::Value &model);
// "text" when the key is missing (an empty text stays empty).
QString sourceType(const fnd::Value &model);
bool isEnabled(const fnd::Value &model);
qint64 weight(const fnd::Value &model);
double toTop(const fnd::Value &model);
double lastModifyTime(const fnd::Value &model);
// The config of an action ("bookWorld"/"shudanList": the dictionary of configs).
fnd::Value config(const fnd::Value &model, const QString &action);

} // namespace booksource
