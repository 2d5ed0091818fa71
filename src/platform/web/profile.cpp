#include "platform/web/profile.h"

#include "platform/foundation/json.h"
#include "platform/net/cookie_jar.h"
#include "platform/web/page.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcWebProfile, "quorvel.web")

namespace web {

namespace {

std::vector<Profile *> g_profiles;

// A cookie's identity, as the jar and the engine both tell cookies apart.
QString identity(const QNetworkCookie &cookie)
{
    return QString::fromUtf8(cookie.name()) + u'\n' + cookie.domain().toLower() + u'\n' +
           cookie.path();
}

// A report of the engine is of the cookie it was handed when value and flags agree (the
// engine may cut an expiry short).
bool sameInEngine(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.value() == b.value() && a.isHttpOnly() == b.isHttpOnly() &&
           a.isSecure() == b.isSecure();
}

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

bool Profile::engineSandboxOff()
{
    return qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .split(u' ', Qt::SkipEmptyParts)
               .contains(QStringLiteral("--no-sandbox"));
}

void Profile::startEngineAs(bool root)
{
    // The engine refuses to run its sandbox for root and ends the whole process without a
    // word; it reads the switch when its first profile is made.
    if (!root || engineSandboxOff()) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcWebProfile) << "running as root: web pages run without the web engine's sandbox";
}

Profile &Profile::shared()
{
    // Left to the end of the process: the web engine tears its processes down itself.
    static Profile *profile = new Profile(net::CookieJar::shared());
    return *profile;
}

Profile::Profile(net::CookieJar &jar) : m_jar(jar)
{
    startEngineAs(::geteuid() == 0);
    // No storage name: an off-the-record profile, nothing written to disk.
    m_profile = new QWebEngineProfile();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Pages must not read local files (and file pages nothing beyond their own).
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    g_profiles.push_back(this);
    // The engine's pages must be gone while the application is still whole: once its
    // object is being destroyed, the graphics under the pages are already torn down.
    if (g_profiles.size() == 1)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &Profile::shutDown);

    QWebEngineCookieStore *store = m_profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, m_profile,
                     [this](const QNetworkCookie &cookie) { engineAdded(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, m_profile,
                     [this](const QNetworkCookie &cookie) { engineRemoved(cookie); });
}

Profile::~Profile()
{
    g_profiles.erase(std::remove(g_profiles.begin(), g_profiles.end(), this), g_profiles.end());
    for (Page *page : std::vector<Page *>(m_pages))
        page->releaseEngine();
    delete m_profile;
}

QString Profile::ownerOf(const QNetworkCookie &cookie) const
{
    const QString site = net::CookieJar::siteOf(cookie);
    QSet<QString> owners;
    for (const Page *page : m_pages) {
        if (page->m_requestSites.contains(site)) owners.insert(page->cookieOwner());
    }
    return owners.size() == 1 ? *owners.cbegin() : QString();
}

void Profile::addPage(Page *page)
{
    m_pages.push_back(page);
}

void Profile::removePage(Page *page)
{
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
}

void Profile::shutDown()
{
    for (Profile *profile : g_profiles) {
        for (Page *page : std::vector<Page *>(profile->m_pages))
            page->releaseEngine();
        profile->m_pages.clear();
        delete profile->m_profile;
        profile->m_profile = nullptr;
    }
}

void Profile::handCookies(const QUrl &url, const Page &page)
{
    if (!m_profile || !isWebAddress(url)) return;
    const QString site = net::CookieJar::siteOf(url.host());
    for (const QNetworkCookie &cookie : m_jar.allCookies(page.cookieOwner())) {
        if (net::CookieJar::siteOf(cookie) == site)
            hand(cookie, readable(site, page.cookieOwner(), &page));
    }
}

void Profile::hand(const QNetworkCookie &cookie, bool readable)
{
    QNetworkCookie handed = cookie;
    if (!readable) handed.setHttpOnly(true);
    const QString key = identity(cookie);
    if (const auto held = m_held.constFind(key);
        held != m_held.cend() && sameInEngine(*held, handed) &&
        held->expirationDate() == handed.expirationDate() && !m_handed.contains(key))
        return;
    // A cookie the engine refuses is never reported back: its hands are not kept for ever.
    QList<QNetworkCookie> &pending = m_handed[key];
    if (pending.size() >= kMaxPendingHands) pending.removeFirst();
    pending.append(handed);
    // The engine takes a domain of a cookie for a domain cookie: a host-only one goes
    // without, set from its own host.
    const bool hostOnly = !cookie.domain().startsWith(u'.');
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(hostOnly ? cookie.domain() : cookie.domain().mid(1));
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    if (hostOnly) handed.setDomain(QString());
    m_profile->cookieStore()->setCookie(handed, origin);
}

bool Profile::readable(const QString &site, const QString &owner, const Page *page) const
{
    // A page of no source is the person's own browsing.
    auto mayRead = [&](const Page &p) {
        return p.cookieOwner().isEmpty() || p.cookieOwner() == owner;
    };
    if (page && !mayRead(*page)) return false;
    return std::all_of(m_pages.begin(), m_pages.end(), [&](const Page *p) {
        return p == page || !p->m_requestSites.contains(site) || mayRead(*p);
    });
}

void Profile::engineAdded(const QNetworkCookie &cookie)
{
    const QString key = identity(cookie);
    // The engine replaces a cookie by removing it first: that removal was no deletion.
    if (m_removed && identity(*m_removed) == key)
        m_removed.reset();
    else
        applyRemoval();
    m_held.insert(key, cookie);
    if (const auto handed = m_handed.find(key); handed != m_handed.end()) {
        const auto same =
            std::find_if(handed->begin(), handed->end(),
                         [&](const QNetworkCookie &c) { return sameInEngine(c, cookie); });
        if (same != handed->end()) {
            // The jar's own cookie coming back: it stays as the jar has it.
            handed->erase(same);
            if (handed->isEmpty()) m_handed.erase(handed);
            return;
        }
    }
    const QString partition = ownerOf(cookie);
    m_jar.importCookies(partition, {cookie});
    if (cookie.isHttpOnly()) return;
    // A site that sets a cookie again for a page of a source that does not own it (its reply
    // refreshes a session the page sent) leaves it readable in the engine: it goes back
    // unreadable.
    const QString site = net::CookieJar::siteOf(cookie);
    for (const QNetworkCookie &stored : m_jar.allCookies(partition)) {
        if (identity(stored) == key && !readable(site, partition, nullptr)) hand(stored, false);
    }
}

void Profile::engineRemoved(const QNetworkCookie &cookie)
{
    applyRemoval();
    const QString key = identity(cookie);
    m_held.remove(key);
    // A cookie handed to the engine replaces the one it held: that is no deletion.
    if (m_handed.contains(key)) return;
    // Whether the site deleted the cookie or set it anew shows in the engine's next report:
    // the new cookie follows its removal at once. A removal no report follows is applied
    // after a moment.
    m_removed = cookie;
    const quint64 removal = ++m_removals;
    QTimer::singleShot(kRemovalWait, m_profile, [this, removal] {
        if (removal == m_removals) applyRemoval();
    });
}

void Profile::applyRemoval()
{
    if (!m_removed) return;
    const QNetworkCookie gone = *m_removed;
    m_removed.reset();
    m_jar.removeCookie(ownerOf(gone), gone);
}

QString Profile::literal(const QString &text)
{
    return fnd::json::writeText(fnd::Value(text));
}

} // namespace web
