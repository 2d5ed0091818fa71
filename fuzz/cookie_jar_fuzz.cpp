#include "platform/net/cookie_jar.h"

#include <QStringList>

// First line: the address the reply came from; every further line: one Set-Cookie value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList lines = text.split(u'\n');
    const QString url = lines.takeFirst();
    net::CookieJar jar;
    jar.storeFromReply(url, lines, QStringLiteral("source"));
    (void)jar.ownCookiesForUrl(QStringLiteral("source"), url);
    jar.importCookies(jar.allCookies());
    // What the jar sends must stay one header line.
    const QString header = jar.cookieHeader(url);
    if (header.contains(u'\r') || header.contains(u'\n')) __builtin_trap();
    for (const QString &line : lines)
        jar.cookiesNamed(line.section(u'=', 0, 0));
    return 0;
}
