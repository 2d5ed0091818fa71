#include "platform/web/profile.h"

#include "platform/foundation/json.h"
#include "platform/net/cookie_jar.h"
#include "platform/web/page.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QSet>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcWebProfile, "quorvel.web")

namespace web {

namespace {

// The live profiles. Left to the end of the process: pages held by objects of static
// storage go after everything of this file.
std::vector<Profile *> &liveProfiles()
{
    static auto *profiles = new std::vector<Profile *>;
    return *profiles;
}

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

// The address the engine is told a cookie comes from: its own host for a host-only one.
QUrl originOf(const QNetworkCookie &cookie)
{
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(cookie.domain().startsWith(u'.') ? cookie.domain().mid(1) : cookie.domain());
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return origin;
}

// The engine takes any domain of a cookie for a domain cookie: a host-only one goes to it
// without, from its own host.
QNetworkCookie engineForm(const QNetworkCookie &cookie)
{
    QNetworkCookie form = cookie;
    if (!cookie.domain().startsWith(u'.')) form.setDomain(QString());
    return form;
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

std::shared_ptr<Profile> Profile::of(net::CookieJar &jar, const QString &partition)
{
    for (Profile *profile : liveProfiles()) {
        if (&profile->m_jar != &jar || profile->m_partition != partition) continue;
        if (std::shared_ptr<Profile> live = profile->weak_from_this().lock()) return live;
    }
    std::shared_ptr<Profile> made(new Profile(jar, partition));
    // Its cookies go in before any page of it loads.
    made->bringUpToDate();
    return made;
}

Profile::Profile(net::CookieJar &jar, QString partition)
    : m_jar(jar), m_partition(std::move(partition))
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

    liveProfiles().push_back(this);
    // The engine's pages must be gone while the application is still whole: once its
    // object is being destroyed, the graphics under the pages are already torn down.
    static const bool watchesQuit =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &Profile::shutDown);
    Q_UNUSED(watchesQuit);

    QWebEngineCookieStore *store = m_profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, m_profile,
                     [this](const QNetworkCookie &cookie) { engineAdded(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, m_profile,
                     [this](const QNetworkCookie &cookie) { engineRemoved(cookie); });
}

// Its pages hold it: none is left when it goes.
Profile::~Profile()
{
    std::vector<Profile *> &live = liveProfiles();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    delete m_profile;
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
    for (Profile *profile : liveProfiles()) {
        for (Page *page : std::vector<Page *>(profile->m_pages))
            page->releaseEngine();
        profile->m_pages.clear();
        delete profile->m_profile;
        profile->m_profile = nullptr;
    }
}

void Profile::bringUpToDate()
{
    if (!m_profile) return;
    QSet<QString> kept;
    for (const QNetworkCookie &cookie : m_jar.allCookies(m_partition)) {
        const QString key = identity(cookie);
        kept.insert(key);
        const auto held = m_held.constFind(key);
        const bool holds = held != m_held.cend() && sameInEngine(*held, cookie);
        if (!holds && !m_handed.contains(key)) hand(cookie);
    }
    for (const QNetworkCookie &held : QList<QNetworkCookie>(m_held.values())) {
        if (!kept.contains(identity(held)))
            m_profile->cookieStore()->deleteCookie(engineForm(held), originOf(held));
    }
}

void Profile::hand(const QNetworkCookie &cookie)
{
    QList<QNetworkCookie> &pending = m_handed[identity(cookie)];
    if (pending.size() >= kMaxPendingHands) pending.removeFirst();
    pending.append(cookie);
    m_profile->cookieStore()->setCookie(engineForm(cookie), originOf(cookie));
}

void Profile::engineAdded(const QNetworkCookie &cookie)
{
    const QString key = identity(cookie);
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
    m_jar.importCookies(m_partition, {cookie});
}

void Profile::engineRemoved(const QNetworkCookie &cookie)
{
    const QString key = identity(cookie);
    m_held.remove(key);
    // The engine removes what it held before taking a cookie handed to it: no deletion.
    if (m_handed.contains(key)) return;
    // A site that sets a cookie anew has it removed and added again: the jar drops it and
    // takes the new one at the next report.
    m_jar.removeCookie(m_partition, cookie);
}

QString Profile::literal(const QString &text)
{
    return fnd::json::writeText(fnd::Value(text));
}

} // namespace web
