#pragma once
// The one web profile every hidden page and web screen of the app shares: the engine's
// processes, caches and cookie store are set up once. Its cookies are kept in step with the
// HTTP client's jar both ways: a cookie a page sets goes into the jar at once, and before a
// page loads a document of a site the jar's cookies of that site go into the profile. The
// engine does not say which page set a cookie: a new cookie is the source's whose pages alone
// requested the cookie's site (Page::setCookieOwner); when pages of two sources, or of a
// source and of none, did, it goes into the jar without an owner.
//
// A source's page carries the cookies of other sources (and of none), but its scripts never
// read them: the engine gets those marked HttpOnly, as long as any page of a source that does
// not own them is on their site. The engine reports back each cookie it is handed (removed,
// then added again); those reports change nothing in the jar, which keeps each cookie as it
// is, with its owner, its flags and its domain (a host-only cookie is handed as one).
//
// Main thread only. The profile lives in memory (nothing of the web engine is written to
// disk); persistent cookies survive in the jar. When the application quits, the web engine's
// part of every page and the profile are released, whoever still holds the pages.

#include <QHash>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QWebEngineProfile;

namespace net {
class CookieJar;
}

namespace web {

class Page;

class Profile
{
public:
    // Made on first use, over the shared cookie jar.
    static Profile &shared();
    explicit Profile(net::CookieJar &jar);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    QWebEngineProfile *engineProfile() const { return m_profile; }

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
    // Pages of the profile; the engine must see them gone before the application object.
    void addPage(Page *page);
    void removePage(Page *page);
    static void shutDown();
    // The source a cookie the engine reports is taken to come from (empty: none).
    QString ownerOf(const QNetworkCookie &cookie) const;
    // Hands the engine the jar's cookies of url's site, ahead of page's document there.
    void handCookies(const QUrl &url, const Page &page);
    // Hands the engine one of the jar's cookies, marked HttpOnly unless readable.
    void hand(const QNetworkCookie &cookie, bool readable);
    // Whether the scripts of the pages on the site, and of page (when given), may read a
    // cookie of owner.
    bool readable(const QString &site, const QString &owner, const Page *page) const;
    void engineAdded(const QNetworkCookie &cookie);
    void engineRemoved(const QNetworkCookie &cookie);
    // Tells the jar of the removal the engine reported last, unless a new cookie replaced it.
    void applyRemoval();

    net::CookieJar &m_jar;
    QWebEngineProfile *m_profile = nullptr;
    std::vector<Page *> m_pages;
    // By identity (name, domain, path): what the engine holds, as it reported it, and the
    // cookies handed to it whose report has not come back yet.
    QHash<QString, QNetworkCookie> m_held;
    QHash<QString, QList<QNetworkCookie>> m_handed;
    static constexpr int kMaxPendingHands = 4;
    // How long a removal waits for the cookie that may replace it, in milliseconds: the engine
    // reports both at once, a deletion alone.
    static constexpr int kRemovalWait = 200;
    std::optional<QNetworkCookie> m_removed;
    quint64 m_removals = 0;
};

} // namespace web
