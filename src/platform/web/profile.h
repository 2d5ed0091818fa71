#pragma once
// The web profile of one cookie partition (a book source's name, or "" for the app's own
// pages and links): the engine's processes, caches and cookie store of that partition's pages,
// and of no other's. A page takes its profile when it is made, so the engine's cookie store
// behind a page of one source never holds a cookie of another partition.
//
// A profile starts with its partition's cookies of the jar (before its first page loads) and
// writes the engine's changes back into that partition: a cookie a page or a site's reply to
// a page sets, replaces or deletes. A page's load first brings the engine the partition's
// cookies the jar changed meanwhile (the source's HTTP requests log in and renew sessions
// too). The engine reports each cookie it is handed as a change of its own; a report of a
// cookie as it was handed is no change and leaves the jar as it is.
//
// A profile lives while a page of its partition does: made for the first, released with the
// last. Main thread only. It lives in memory (nothing of the web engine is written to disk);
// persistent cookies survive in the jar. When the application quits, the web engine's part of
// every page and every profile are released, whoever still holds the pages.

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <memory>
#include <vector>

class QWebEngineProfile;

namespace net {
class CookieJar;
}

namespace web {

class Page;

class Profile : public std::enable_shared_from_this<Profile>
{
public:
    // The profile of partition's pages over jar: the one its live pages use, else a new one.
    static std::shared_ptr<Profile> of(net::CookieJar &jar, const QString &partition);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    QWebEngineProfile *engineProfile() const { return m_profile; }
    const QString &partition() const { return m_partition; }

    // A JavaScript string literal of text (a JSON string), for building page scripts.
    static QString literal(const QString &text);

    // Whether the web engine is told to run without its sandbox (its environment switch, or
    // the switch among its command-line flags).
    static bool engineSandboxOff();
    // Before the engine starts: as root, where the engine would end the app rather than run
    // its sandbox, it is told to run without one, with a warning in the log.
    static void startEngineAs(bool root);

private:
    friend class Page;
    Profile(net::CookieJar &jar, QString partition);
    // Pages of the profile; the engine must see them gone before the application object.
    void addPage(Page *page);
    void removePage(Page *page);
    static void shutDown();
    // Hands the engine the partition's cookies that differ from what it holds, and deletes
    // there those the partition no longer has.
    void bringUpToDate();
    void hand(const QNetworkCookie &cookie);
    void engineAdded(const QNetworkCookie &cookie);
    void engineRemoved(const QNetworkCookie &cookie);

    net::CookieJar &m_jar;
    const QString m_partition;
    QWebEngineProfile *m_profile = nullptr;
    std::vector<Page *> m_pages;
    // By identity (name, domain, path): what the engine holds, as it reported it, and the
    // cookies handed to it whose report has not come back yet.
    QHash<QString, QNetworkCookie> m_held;
    QHash<QString, QList<QNetworkCookie>> m_handed;
    // A cookie the engine refuses is never reported back: its hands are not kept for ever.
    static constexpr int kMaxPendingHands = 4;
};

} // namespace web
