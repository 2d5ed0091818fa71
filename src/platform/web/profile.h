#pragma once
// The one web profile every hidden page and web screen of the app shares: the engine's
// processes, caches and cookie store are set up once. Its cookies are kept in step with the
// HTTP client's jar both ways: a cookie a page sets goes into the jar at once, and before a
// page loads an address the jar's cookies for it go into the profile. The engine does not say
// which page set a cookie: a new cookie is the source's whose pages alone requested the
// cookie's site (Page::setCookieOwner); when pages of two sources, or of a source and of none,
// did, it goes into the jar without an owner.
//
// Main thread only. The profile lives in memory (nothing of the web engine is written to
// disk); persistent cookies survive in the jar. When the application quits, the web engine's
// part of every page and the profile are released, whoever still holds the pages.

#include <QString>
#include <QUrl>

#include <vector>

class QNetworkCookie;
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
    // Hands the jar's cookies for url to the web engine, ahead of a load of url.
    void pushCookies(const QUrl &url);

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

    net::CookieJar &m_jar;
    QWebEngineProfile *m_profile = nullptr;
    std::vector<Page *> m_pages;
};

} // namespace web
