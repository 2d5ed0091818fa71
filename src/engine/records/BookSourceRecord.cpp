/*
 * Holds the fixed tables of action names and source types, and reads single fields out of a
 * source's dictionary. The tables are built on first use and never change afterwards, so
 * references and pointers into them stay good while the program runs. The field readers keep no
 * state and look the key up on each call, so they show the record as it is at that moment.
 */
#include "engine/records/BookSourceRecord.h"

namespace booksource {

const QStringList &actionNames()
{
    static const QStringList names = {
        QString::fromLatin1(kSearchBook),   QString::fromLatin1(kBookDetail),
        QString::fromLatin1(kChapterList),  QString::fromLatin1(kChapterContent),
        QString::fromLatin1(kRelatedWord),  QString::fromLatin1(kBookWorld),
        QString::fromLatin1(kSearchShudan), QString::fromLatin1(kShudanList),
        QString::fromLatin1(kShudanDetail), QString::fromLatin1(kShupingList),
        QString::fromLatin1(kShupingHome),
    };
    return names;
}

// For these two, config() returns the group, and the caller must pick one entry from it before
// reading it as a config.
bool isConfigGroupAction(const QString &action)
{
    return action == QLatin1String(kBookWorld) || action == QLatin1String(kShudanList);
}

const QList<SourceType> &sourceTypes()
{
    static const QList<SourceType> types = {
        {QStringLiteral("text"), QStringLiteral("文本"), QStringLiteral("📄"),
         QStringLiteral("localSourceText")},
        {QStringLiteral("comic"), QStringLiteral("漫画"), QStringLiteral("🏞"),
         QStringLiteral("localSourceComic")},
        {QStringLiteral("audio"), QStringLiteral("听书"), QStringLiteral("🎧"),
         QStringLiteral("localSourceAudio")},
        {QStringLiteral("video"), QStringLiteral("视频"), QStringLiteral("🎬"),
         QStringLiteral("localSourceVideo")},
    };
    return types;
}

// The pointer leads into the static table, so the caller must not delete it. The match is exact
// and case-sensitive: "Text" finds nothing.
const SourceType *sourceTypeInfo(const QString &type)
{
    for (const SourceType &t : sourceTypes())
        if (t.type == type) return &t;
    return nullptr;
}

// A prefix test, so it holds for every localName in the table above, such as "localSourceComic",
// and for other names that begin the same way.
bool isLocalSourceName(const QString &name)
{
    return name.startsWith(QLatin1String("localSource"));
}

bool isDynSourceName(const QString &name)
{
    return name.startsWith(QLatin1String("dynSource"));
}

QString sourceName(const fnd::Value &model)
{
    return model[QStringLiteral("sourceName")].toString();
}

QString sourceUrl(const fnd::Value &model)
{
    return model[QStringLiteral("sourceUrl")].toString();
}

QString sourceType(const fnd::Value &model)
{
    const fnd::Value t = model[QStringLiteral("sourceType")];
    // Only a missing or null value becomes "text"; a value of another kind goes through
    // toString().
    return t.isNothing() ? QStringLiteral("text") : t.toString();
}

bool isEnabled(const fnd::Value &model)
{
    return model[QStringLiteral("enable")].toBool();
}

qint64 weight(const fnd::Value &model)
{
    return model[QStringLiteral("weight")].toInt();
}

double toTop(const fnd::Value &model)
{
    return model[QStringLiteral("toTop")].toDouble();
}

double lastModifyTime(const fnd::Value &model)
{
    return model[QStringLiteral("lastModifyTime")].toDouble();
}

// The action name is itself the key and is not checked against actionNames();
// QueryConfig::existConfig() tells whether the result is a usable config.
fnd::Value config(const fnd::Value &model, const QString &action)
{
    return model[action];
}

} // namespace booksource
