#include "media/comic/ComicContent.h"

#include "engine/network/LPNetWork1.h"
#include "platform/foundation/json.h"

#include <QUrl>

namespace comic {

namespace {

// A list value: a text split at new lines, an array as it stands, nothing otherwise.
fnd::Array listOf(const fnd::Value &value)
{
    if (value.isText()) {
        fnd::Array list;
        for (const QString &line : value.toString().split(QLatin1Char('\n')))
            list.append(line);
        return list;
    }
    if (value.isArray()) return value.array();
    return {};
}

fnd::Array urlsOf(const fnd::Dict &object)
{
    return listOf(object.contains("urls") ? object.value("urls") : object.value("url"));
}

net::Headers headersOf(const fnd::Value &value)
{
    net::Headers headers;
    if (!value.isDict()) return headers;
    const fnd::Dict dict = value.dict();
    for (const auto &[name, field] : dict)
        if (field.isText() && !name.isEmpty()) headers.set(name, field.toString());
    return headers;
}

// The site of an address: its scheme and authority ("https://a.test:8080"); empty when it has
// none.
QString siteOf(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

ChapterContent parseContent(const QString &content)
{
    ChapterContent out;
    if (content.startsWith(QLatin1Char('{'))) {
        const fnd::Value object = fnd::json::parse(content.toUtf8());
        if (object.isDict()) {
            out.entries = urlsOf(object.dict());
            out.headers = headersOf(object.dict().value("httpHeaders"));
            return out;
        }
        bool haveHeaders = false;
        for (const QString &raw : content.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty()) continue;
            const fnd::Value parsed = fnd::json::parse(line.toUtf8());
            if (!parsed.isDict()) continue;
            out.entries.appendAll(urlsOf(parsed.dict()));
            if (!haveHeaders && parsed.dict().contains("httpHeaders")) {
                haveHeaders = true;
                out.headers = headersOf(parsed.dict().value("httpHeaders"));
            }
        }
        return out;
    }
    if (content.startsWith(QLatin1Char('['))) {
        const fnd::Value array = fnd::json::parse(content.toUtf8());
        if (array.isArray()) out.entries = array.array();
        return out;
    }
    for (const QString &line : content.split(QLatin1Char('\n')))
        out.entries.append(line);
    return out;
}

QString normaliseEntry(const fnd::Value &entry, const QString &chapterAddress)
{
    if (!entry.isText()) return kPlaceholderUrl;
    QString text = entry.toString();
    if (!text.startsWith(QLatin1String("http"))) {
        // Only a path, or an address without its scheme, is relative: "javascript:" and
        // "ftp://" name no picture of the site.
        text = text.trimmed();
        if (text.isEmpty() || !QUrl(text).scheme().isEmpty()) return kPlaceholderUrl;
        text = LPNetWork1::getFullUrlByHost(siteOf(chapterAddress), text);
        if (!text.startsWith(QLatin1String("http"))) return kPlaceholderUrl;
    }
    // Tolerant parsing encodes what may not stand in an address (spaces, non-ASCII) and
    // keeps every valid escape as it is; a stray "%" becomes "%25".
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return kPlaceholderUrl;
    return QString::fromLatin1(url.toEncoded());
}

QStringList pageUrls(const ChapterContent &content, const QString &chapterAddress)
{
    QStringList urls;
    urls.reserve(content.entries.size());
    for (qsizetype i = 0; i < content.entries.size(); ++i)
        urls.append(normaliseEntry(content.entries.at(i), chapterAddress));
    return urls;
}

} // namespace comic
