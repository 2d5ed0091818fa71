#pragma once
// The cookie store of the app's HTTP requests, in partitions. Every cookie belongs to exactly
// one partition: the book source whose request, login page or web page received it, named by
// the source's name; the empty name is the partition of requests of no source (the app's own
// pages and links), which no source sends or reads. A request sends only its own partition's
// cookies and its replies set cookies only there, and a source's scripts read only its own
// partition; nothing ever moves from one partition to another, so no source can read, send or
// overwrite a cookie another source's requests received, however a site renews its sessions.
//
// Within a partition the rules of RFC 6265 hold: domain and path defaults and matching,
// host-only cookies, public suffixes refused, expiry by Expires and Max-Age, Secure cookies
// only over https. A web engine profile of a partition starts from allCookies() and writes
// what its pages set and delete back through importCookies() and removeCookie(). siteOf()
// tells which site a host or a cookie belongs to.
//
// Bounds: a cookie's name and value together hold at most kMaxCookieBytes (a longer one is
// refused, as browsers do); a partition keeps at most kPerDomain cookies for one domain and
// kPerPartition in all, the oldest going first past either. One partition filling up pushes
// out nothing of another's, so a partition costs at most a few megabytes; partitions are the
// person's sources (and the no-source one), and a source deleted takes its partition along.
//
// Thread-safe: the HTTP event thread stores and reads while scripts look cookies up.
// The shared jar keeps its persistent (non-session) cookies in the Library folder, each line
// with its partition, and writes them a moment after each change.

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include "platform/foundation/stored_file.h"

#include <map>
#include <memory>
#include <mutex>

namespace fnd::dispatch {
class SerialQueue;
}

namespace net {

class CookieJar
{
public:
    static constexpr int kPerDomain = 50;
    static constexpr int kPerPartition = 3000;
    static constexpr int kMaxCookieBytes = 4096;

    // The app's jar, "Library/Cookies/cookies.txt".
    static CookieJar &shared();
    // An empty path keeps the cookies in memory only.
    explicit CookieJar(QString path = {});
    ~CookieJar();
    CookieJar(const CookieJar &) = delete;
    CookieJar &operator=(const CookieJar &) = delete;

    // Stores into partition the cookies of Set-Cookie field values received from url.
    // Cookies the rules refuse (a foreign domain, a public suffix, too long) are dropped; an
    // expired one deletes the partition's cookie of the same name, domain and path.
    void storeFromReply(const QString &partition, const QString &url,
                        const QStringList &setCookieValues);
    // What a request of partition to url carries, longest path first.
    QList<QNetworkCookie> cookiesForUrl(const QString &partition, const QString &url) const;
    // The Cookie field for url ("a=1; b=2"); empty when there is none.
    QString cookieHeader(const QString &partition, const QString &url) const;
    // Every live cookie of partition of that name, whatever its domain, in the order first set.
    QList<QNetworkCookie> cookiesNamed(const QString &partition, const QString &name) const;
    // Every live cookie of partition, session cookies included, in the order first set: what a
    // web engine profile of the partition starts from.
    QList<QNetworkCookie> allCookies(const QString &partition) const;
    // Adds cookies made elsewhere (the partition's web engine profile) as they are, replacing
    // the partition's cookie of the same name, domain and path; an expired one removes it.
    void importCookies(const QString &partition, const QList<QNetworkCookie> &cookies);
    // Removes the partition's cookie of the same name, domain and path as cookie (the web
    // engine reported it gone).
    void removeCookie(const QString &partition, const QNetworkCookie &cookie);
    // Forgets every cookie of partition (its source was deleted).
    void removePartition(const QString &partition);

    // The site of a host: its registrable domain, one label under its public suffix by the
    // list the jar refuses public-suffix cookies by ("a.b.example.com" -> "example.com",
    // "a.github.io" -> "a.github.io"), as ASCII in lower case. An IP address, a single label
    // and a public suffix itself are each a site of their own. Ports play no part, as they
    // play none in which cookies a request carries.
    static QString siteOf(const QString &host);
    // The site of a cookie's domain.
    static QString siteOf(const QNetworkCookie &cookie);

    // Writes the persistent cookies now; false when the file could not be written, or was
    // there but did not read: such a file is never written over (stored_file.h).
    bool save();
    // Reads a file that failed to read again, keeping the cookies received meanwhile; true
    // when it read.
    bool retryRead();

private:
    class Partition;
    struct Kept;
    void changed();
    // The cookies of the file's sound lines; *failed (noted with the guard) when the file is
    // there but does not read whole.
    QList<Kept> readCookies(bool *failed);
    // Puts a cookie into its partition, made when missing; a partition left empty goes.
    void putLocked(const QString &partition, const QNetworkCookie &cookie);
    QList<Kept> allLocked() const;
    void load();
    bool writeFile();

    QString m_path;
    mutable std::mutex m_mutex;
    std::map<QString, std::unique_ptr<Partition>> m_partitions; // by name, none empty
    bool m_saveQueued = false;
    fnd::stored::Guard m_guard;
    // Writes in order, one at a time; declared last so it finishes them before the rest goes.
    std::unique_ptr<fnd::dispatch::SerialQueue> m_writer;
};

} // namespace net
