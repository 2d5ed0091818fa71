#pragma once
// The cookie store every HTTP request of the app shares, with the rules of RFC 6265:
// domain and path defaults and matching, host-only cookies, public suffixes refused,
// expiry by Expires and Max-Age, Secure cookies only over https. The web engine shares
// these cookies through cookiesOfSite() and importCookies(). siteOf() tells which site a host
// or a cookie belongs to.
//
// Each cookie may have an owner: the book source whose request's reply (or whose page in the
// web engine) set the value it holds. A reply or page that sets a new value makes the cookie
// its source's (none's, for a reply or page of no source: the person's own browsing); one
// that sets the value the cookie holds hands nothing over, to anyone, so a site sending its
// session back on every reply gives it to no other source, and a cookie without an owner
// (kept by a version that knew no owners, say) stays without one. Owners decide only what a
// source's scripts may read (ownCookiesNamed, ownCookiesForUrl, ownsSetCookie); every request
// carries the cookies of its address whoever owns them.
//
// Thread-safe: the HTTP event thread stores and reads while scripts look cookies up.
// The shared jar keeps its persistent (non-session) cookies in the Library folder and
// writes them a moment after each change.

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include "platform/foundation/stored_file.h"

#include <memory>
#include <mutex>
#include <utility>

namespace fnd::dispatch {
class SerialQueue;
}

namespace net {

class CookieJar
{
public:
    // The app's jar, "Library/Cookies/cookies.txt".
    static CookieJar &shared();
    // An empty path keeps the cookies in memory only.
    explicit CookieJar(QString path = {});
    ~CookieJar();
    CookieJar(const CookieJar &) = delete;
    CookieJar &operator=(const CookieJar &) = delete;

    // Stores the cookies of Set-Cookie field values received from url, in a reply made for
    // the source owner (empty: for none). Cookies the rules refuse (a foreign domain, a public
    // suffix) are dropped; an expired one deletes the stored cookie of the same name, domain
    // and path.
    void storeFromReply(const QString &url, const QStringList &setCookieValues,
                        const QString &owner = {});
    // What a request to url carries, longest path first.
    QList<QNetworkCookie> cookiesForUrl(const QString &url) const;
    // The Cookie field for url ("a=1; b=2"); empty when there is none.
    QString cookieHeader(const QString &url) const;
    // Every live cookie of that name, whatever its domain, in the order first set.
    QList<QNetworkCookie> cookiesNamed(const QString &name) const;
    // The same, of those the source owner owns only; none for an empty owner.
    QList<QNetworkCookie> ownCookiesNamed(const QString &owner, const QString &name) const;
    QList<QNetworkCookie> ownCookiesForUrl(const QString &owner, const QString &url) const;
    // Whether the cookie a Set-Cookie field received from url sets is stored, owned by owner
    // and holding the field's value; false for an empty owner, and for a field the rules
    // refused or whose cookie has been set since.
    bool ownsSetCookie(const QString &owner, const QString &url,
                       const QString &setCookieValue) const;

    // The site of a host: its registrable domain, one label under its public suffix by the
    // list the jar refuses public-suffix cookies by ("a.b.example.com" -> "example.com",
    // "a.github.io" -> "a.github.io"), as ASCII in lower case. An IP address, a single label
    // and a public suffix itself are each a site of their own. Ports play no part, as they
    // play none in which cookies a request carries.
    static QString siteOf(const QString &host);
    // The site of a cookie's domain.
    static QString siteOf(const QNetworkCookie &cookie);

    // Every live cookie, session cookies included (for the web engine).
    QList<QNetworkCookie> allCookies() const;
    // The live cookies of a site (siteOf), each with its owner (empty: none), in the order
    // first set: what the web engine is handed ahead of a page of the site.
    QList<std::pair<QNetworkCookie, QString>> cookiesOfSite(const QString &site) const;
    // Adds cookies made elsewhere (the web engine) as they are, replacing the stored
    // cookie of the same name, domain and path; an expired one removes it. owner is the
    // source of the page that set them (empty: none). A cookie with the value the jar holds
    // changes no owner: the engine reports back each cookie handed to it.
    void importCookies(const QList<QNetworkCookie> &cookies, const QString &owner = {});

    // Writes the persistent cookies now; false when the file could not be written, or was
    // there but did not read: such a file is never written over (stored_file.h).
    bool save();
    // Reads a file that failed to read again, keeping the cookies received meanwhile; true
    // when it read.
    bool retryRead();

private:
    class Store;
    void changed();
    struct Owned;
    // The cookies of the file's sound lines; *failed (noted with the guard) when the file is
    // there but does not read whole.
    QList<Owned> readCookies(bool *failed);
    // The live cookies of that name; with an owner, those it owns only.
    QList<QNetworkCookie> named(const QString &name, const QString *owner) const;
    void load();
    bool writeFile();

    QString m_path;
    mutable std::mutex m_mutex;
    std::unique_ptr<Store> m_store;
    bool m_saveQueued = false;
    fnd::stored::Guard m_guard;
    // Writes in order, one at a time; declared last so it finishes them before the rest goes.
    std::unique_ptr<fnd::dispatch::SerialQueue> m_writer;
};

} // namespace net
