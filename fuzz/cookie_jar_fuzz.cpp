#include "platform/net/cookie_jar.h"

#include <QStringList>

// First line: the address the reply came from; every further line: one Set-Cookie value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    const QString url = lines.takeFirst();
    const QString source = QStringLiteral("source");
    const QString other = QStringLiteral("other");
    net::CookieJar jar;
    jar.storeFromReply(source, url, lines);
    (void)jar.cookiesForUrl(source, url);
    jar.importCookies(other, jar.allCookies(source));
    // What the jar sends must stay one header line.
    const QString header = jar.cookieHeader(other, url);
    if (header.contains(u'\r') || header.contains(u'\n')) __builtin_trap();
    // Nothing leaves the partitions it was put into.
    if (!jar.allCookies(QString()).isEmpty()) __builtin_trap();
    for (const QString &line : lines)
        jar.cookiesNamed(source, line.section(u'=', 0, 0));
    jar.removePartition(source);
    if (!jar.allCookies(source).isEmpty()) __builtin_trap();
    return 0;
}
