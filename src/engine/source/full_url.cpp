/*
 * Completes an address by testing its forms in turn, "://" before "//" before a plain path, and
 * joins the rest to the host.
 */
#include "engine/source/full_url.h"

namespace engineurl {

QString fullUrlByHost(const QString &host, const QString &url)
{
    if (url.isNull() || url.startsWith(u"http") || host.size() < 11)
        return url;
    const QString scheme = host.startsWith(u"https") ? QStringLiteral("https") : QStringLiteral("http");
    if (url.startsWith(u"://"))
        return scheme + url;
    if (url.startsWith(u"//")) {
        // "//cdn.example/x" names a host; "//path/x.jpg" with a slash before any dot does not.
        const qsizetype dot = url.indexOf(u'.', 2);
        const QString beforeDot = dot < 0 ? url.mid(2) : url.mid(2, dot - 2);
        // "//img.site.com/x" gives "img" and gets a scheme; "//path/x.jpg" gives "path/x" and is
        // joined to the host below.
        if (dot >= 0 && !beforeDot.contains(u'/'))
            return scheme + u':' + url;
    }
    const bool hostSlash = host.endsWith(u'/');
    const bool urlSlash = url.startsWith(u'/');
    if (hostSlash && urlSlash)
        return host.chopped(1) + url;
    if (!hostSlash && !urlSlash)
        return host + u'/' + url;
    return host + url;
}

} // namespace engineurl
