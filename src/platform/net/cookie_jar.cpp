#include "platform/net/cookie_jar.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"

#include <QDateTime>
#include <QNetworkCookieJar>
#include <QUrl>

#include <algorithm>

namespace net {

// Qt's jar already implements the storage model; it is wrapped so that every call goes
// through one lock and the list can be read and replaced for persistence.
class CookieJar::Store : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;

    // Stores a cookie received from url when the rules allow it.
    void receive(QNetworkCookie cookie, const QUrl &url)
    {
        cookie.normalize(url);
        if (isClean(cookie) && validateCookie(cookie, url))
            put(cookie);
    }

    // Control characters in a name or value could break the Cookie field it is sent in.
    static bool isClean(const QNetworkCookie &cookie)
    {
        auto clean = [](const QByteArray &bytes) {
            return std::none_of(bytes.begin(), bytes.end(), [](char c) {
                return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f;
            });
        };
        return clean(cookie.name()) && clean(cookie.value());
    }

    // A cookie that replaces another keeps the old one's place, so that cookies of equal
    // path length go out in the order they were first set.
    void put(const QNetworkCookie &cookie)
    {
        QList<QNetworkCookie> cookies = allCookies();
        const bool deletion = !cookie.isSessionCookie() && cookie.expirationDate() < QDateTime::currentDateTimeUtc();
        auto it = std::find_if(cookies.begin(), cookies.end(),
                               [&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
        if (it != cookies.end() && deletion)
            cookies.erase(it);
        else if (it != cookies.end())
            *it = cookie;
        else if (!deletion)
            cookies.append(cookie);
        setAllCookies(cookies);
    }
};

namespace {

bool isLive(const QNetworkCookie &c, const QDateTime &now)
{
    return c.isSessionCookie() || c.expirationDate() > now;
}

} // namespace

CookieJar &CookieJar::shared()
{
    static CookieJar *jar = new CookieJar(fnd::paths::file(fnd::paths::Library, QStringLiteral("Cookies/cookies.txt")));
    return *jar;
}

CookieJar::CookieJar(QString path) : m_path(std::move(path)), m_store(std::make_unique<Store>())
{
    if (!m_path.isEmpty())
        m_writer = std::make_unique<fnd::dispatch::SerialQueue>(QStringLiteral("cookies"));
    load();
}

CookieJar::~CookieJar()
{
    save();
}

void CookieJar::load()
{
    if (m_path.isEmpty())
        return;
    bool ok = false;
    const QByteArray text = fnd::files::readAll(m_path, &ok);
    if (!ok)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        for (const QNetworkCookie &c : QNetworkCookie::parseCookies(line)) {
            // A stored cookie always names its domain; a line without one is damage.
            if (!c.domain().isEmpty() && !c.isSessionCookie() && isLive(c, now) && Store::isClean(c))
                cookies.append(c);
        }
    }
    std::lock_guard lock(m_mutex);
    m_store->setAllCookies(cookies);
}

void CookieJar::storeFromReply(const QString &url, const QStringList &setCookieValues)
{
    const QUrl u(url);
    if (setCookieValues.isEmpty() || !u.isValid())
        return;
    QList<QNetworkCookie> parsed;
    // One field is one cookie; parsing each on its own keeps a comma in a value from
    // splitting it.
    for (const QString &value : setCookieValues)
        parsed.append(QNetworkCookie::parseCookies(value.toUtf8()));
    if (parsed.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (const QNetworkCookie &c : parsed)
            m_store->receive(c, u);
    }
    changed();
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QString &url) const
{
    const QUrl u(url);
    if (!u.isValid())
        return {};
    std::lock_guard lock(m_mutex);
    return m_store->cookiesForUrl(u);
}

QString CookieJar::cookieHeader(const QString &url) const
{
    QStringList pairs;
    for (const QNetworkCookie &c : cookiesForUrl(url))
        pairs.append(QString::fromUtf8(c.name() + '=' + c.value()));
    return pairs.join(QStringLiteral("; "));
}

std::optional<QNetworkCookie> CookieJar::cookieByName(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    for (const QNetworkCookie &c : m_store->allCookies()) {
        if (c.name() == wanted && isLive(c, now))
            return c;
    }
    return std::nullopt;
}

QList<QNetworkCookie> CookieJar::allCookies() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    std::lock_guard lock(m_mutex);
    for (const QNetworkCookie &c : m_store->allCookies()) {
        if (isLive(c, now))
            out.append(c);
    }
    return out;
}

void CookieJar::importCookies(const QList<QNetworkCookie> &cookies)
{
    if (cookies.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        for (const QNetworkCookie &c : cookies) {
            if (!c.domain().isEmpty() && Store::isClean(c))
                m_store->put(c);
        }
    }
    changed();
}

void CookieJar::changed()
{
    if (m_path.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_saveQueued)
            return;
        m_saveQueued = true;
    }
    m_writer->async([this] { writeFile(); });
}

bool CookieJar::save()
{
    if (!m_writer)
        return false;
    bool ok = false;
    m_writer->sync([&] { ok = writeFile(); });
    return ok;
}

bool CookieJar::writeFile()
{
    QByteArray text;
    {
        std::lock_guard lock(m_mutex);
        m_saveQueued = false;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QNetworkCookie &c : m_store->allCookies()) {
            if (!c.isSessionCookie() && isLive(c, now))
                text += c.toRawForm(QNetworkCookie::Full) + '\n';
        }
    }
    return fnd::files::writeAtomically(m_path, text);
}

} // namespace net
