#include "platform/net/cookie_jar.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkCookieJar>
#include <QUrl>

#include <QHash>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace net {

namespace {

bool isLive(const QNetworkCookie &c, const QDateTime &now)
{
    return c.isSessionCookie() || c.expirationDate() > now;
}

// RFC 6265 path matching, as Qt's own jar does it.
bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath) return true;
    const QString prefix = cookiePath.endsWith(u'/') ? cookiePath : cookiePath + u'/';
    return requestPath.startsWith(prefix);
}

// Qt's jar knows the public suffixes: it refuses a cookie for a domain that is one. A domain
// cookie for d sent from a host below d passes its check exactly when d is no public suffix.
class SuffixRules : public QNetworkCookieJar
{
public:
    bool isPublicSuffix(const QString &domain) const
    {
        // The domain as the URL spells its host (an IDN in Unicode), so the two compare.
        const QUrl from(QStringLiteral("http://x.") + domain + u'/');
        QNetworkCookie probe("p", "1");
        probe.setDomain(from.host().mid(1));
        return !validateCookie(probe, from);
    }
};

// A line of the file is a cookie's raw form; an owned cookie's line starts with "&", its
// owner in Base64 (URL alphabet) and a space. Files written before cookies had owners hold
// raw forms only; a raw form that itself starts with "&" is written with an empty owner.
QByteArray fileLine(const QNetworkCookie &cookie, const QString &owner)
{
    const QByteArray raw = cookie.toRawForm(QNetworkCookie::Full);
    if (owner.isEmpty() && !raw.startsWith('&')) return raw;
    return '&' +
           owner.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
           ' ' + raw;
}

// The raw form of a line and its owner; a line whose "&" opens no owner is a raw form whole.
std::pair<QByteArray, QString> splitLine(const QByteArray &line)
{
    if (!line.startsWith('&')) return {line, {}};
    const qsizetype space = line.indexOf(' ');
    if (space < 0) return {line, {}};
    const auto owner = QByteArray::fromBase64Encoding(line.mid(1, space - 1),
                                                      QByteArray::Base64UrlEncoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!owner) return {line, {}};
    return {line.mid(space + 1), QString::fromUtf8(*owner)};
}

} // namespace

struct CookieJar::Owned
{
    QNetworkCookie cookie;
    QString owner; // empty: none
};

// Cookies are kept in buckets by the domain they were stored under (".example.com" for a
// domain cookie, "www.example.com" for a host-only one), so a reply or a request touches only
// the buckets of its own host's domains, never the whole list. Buckets and the whole store are
// capped; past a cap the oldest cookie goes, as browsers do. Qt's jar is kept only for its
// validation rules (foreign domains, public suffixes).
class CookieJar::Store : public QNetworkCookieJar
{
public:
    static constexpr int kPerDomain = 50;
    static constexpr int kTotal = 3000;

    // Stores a cookie received from url in a reply for owner when the rules allow it.
    void receive(QNetworkCookie cookie, const QUrl &url, const QString &owner)
    {
        cookie.normalize(url);
        if (isClean(cookie) && validateCookie(cookie, url)) put(cookie, owner);
    }

    // Whether a cookie received from url is stored, owned by owner and holding its value.
    bool holds(QNetworkCookie cookie, const QUrl &url, const QString &owner) const
    {
        cookie.normalize(url);
        if (!isClean(cookie) || !validateCookie(cookie, url)) return false;
        const auto bucket = m_byDomain.constFind(cookie.domain().toLower());
        if (bucket == m_byDomain.cend()) return false;
        return std::any_of(bucket->begin(), bucket->end(), [&](const Entry &e) {
            return e.cookie.hasSameIdentifier(cookie) && e.cookie.value() == cookie.value() &&
                   e.owner == owner && isLive(e.cookie, QDateTime::currentDateTimeUtc());
        });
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
    // path length go out in the order they were first set. Its owner goes with its value: a
    // new value is owner's (none's when owner is empty), the value it holds set again changes
    // no owner (a site sending its session back on every reply, the web engine reporting back
    // a cookie it was handed).
    void put(const QNetworkCookie &cookie, const QString &owner)
    {
        const QString key = cookie.domain().toLower();
        const bool deletion =
            !cookie.isSessionCookie() && cookie.expirationDate() < QDateTime::currentDateTimeUtc();
        auto bucketIt = m_byDomain.find(key);
        if (bucketIt != m_byDomain.end()) {
            auto &bucket = bucketIt.value();
            auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry &e) {
                return e.cookie.hasSameIdentifier(cookie);
            });
            if (it != bucket.end()) {
                if (deletion) {
                    erase(key, it - bucket.begin());
                    return;
                }
                if (it->cookie.value() != cookie.value()) it->owner = owner;
                it->cookie = cookie;
                return;
            }
        }
        if (deletion) return;
        const quint64 seq = m_nextSeq++;
        auto &bucket = m_byDomain[key];
        bucket.push_back({cookie, seq, owner});
        m_order.emplace(seq, key);
        if (int(bucket.size()) > kPerDomain)
            erase(key, 0); // a bucket is in the order its cookies were first set
        if (int(m_order.size()) > kTotal) {
            const QString oldest = m_order.begin()->second;
            erase(oldest, 0);
        }
    }

    // What a request to url carries: longest path first, then in the order first set. With
    // an owner, only the cookies it owns.
    QList<QNetworkCookie> forUrl(const QUrl &url, const QString *owner = nullptr) const
    {
        const QString host = url.host().toLower();
        if (host.isEmpty()) return {};
        const bool secure = url.scheme() == u"https";
        const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        std::vector<const Entry *> hits;
        auto collect = [&](const QString &key) {
            auto it = m_byDomain.constFind(key);
            if (it == m_byDomain.cend()) return;
            for (const Entry &e : it.value()) {
                if ((!e.cookie.isSecure() || secure) && isLive(e.cookie, now) &&
                    pathMatches(path, e.cookie.path()) && (!owner || e.owner == *owner))
                    hits.push_back(&e);
            }
        };
        collect(host);
        for (qsizetype dot = -1;;) {
            collect(u'.' + host.mid(dot + 1));
            dot = host.indexOf(u'.', dot + 1);
            if (dot < 0) break;
        }
        std::sort(hits.begin(), hits.end(), [](const Entry *a, const Entry *b) {
            const auto la = a->cookie.path().size(), lb = b->cookie.path().size();
            return la != lb ? la > lb : a->seq < b->seq;
        });
        QList<QNetworkCookie> out;
        out.reserve(qsizetype(hits.size()));
        for (const Entry *e : hits)
            out.append(e->cookie);
        return out;
    }

    // Every stored cookie with its owner, in the order first set.
    QList<Owned> all() const
    {
        QList<Owned> out;
        out.reserve(qsizetype(m_order.size()));
        for (const auto &[seq, key] : m_order) {
            for (const Entry &e : m_byDomain.value(key)) {
                if (e.seq == seq) {
                    out.append({e.cookie, e.owner});
                    break;
                }
            }
        }
        return out;
    }

    void replaceAll(const QList<Owned> &cookies)
    {
        m_byDomain.clear();
        m_order.clear();
        for (const Owned &c : cookies)
            put(c.cookie, c.owner);
    }

private:
    struct Entry
    {
        QNetworkCookie cookie;
        quint64 seq;
        QString owner;
    };

    void erase(const QString &key, std::ptrdiff_t index)
    {
        auto &bucket = m_byDomain[key];
        m_order.erase(bucket[size_t(index)].seq);
        bucket.erase(bucket.begin() + index);
        if (bucket.empty()) m_byDomain.remove(key);
    }

    QHash<QString, std::vector<Entry>> m_byDomain;
    std::map<quint64, QString> m_order; // first-set order over every bucket
    quint64 m_nextSeq = 0;
};

CookieJar &CookieJar::shared()
{
    static CookieJar *jar =
        new CookieJar(fnd::paths::file(fnd::paths::Library, QStringLiteral("Cookies/cookies.txt")));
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

QList<CookieJar::Owned> CookieJar::readCookies(bool *failed)
{
    const fnd::stored::FileBytes read = fnd::stored::readFile(m_path);
    fnd::stored::Outcome outcome = read.outcome;
    QString error = read.error;
    // Every line is written whole with its line end: a file without one at its end was cut
    // short, and a line that is no cookie with a domain is not this file's format. The
    // cookies of the sound lines are kept either way.
    if (outcome == fnd::stored::Outcome::Read && !read.bytes.isEmpty() &&
        !read.bytes.endsWith('\n')) {
        outcome = fnd::stored::Outcome::Failed;
        error = QStringLiteral("cut short");
    }
    QList<Owned> cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QByteArray &line : read.bytes.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const auto [raw, owner] = splitLine(line);
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(raw);
        if (parsed.isEmpty() || parsed.first().domain().isEmpty()) {
            if (outcome == fnd::stored::Outcome::Read) {
                outcome = fnd::stored::Outcome::Failed;
                error = QStringLiteral("not a cookie file");
            }
            continue;
        }
        for (const QNetworkCookie &c : parsed) {
            if (!c.isSessionCookie() && isLive(c, now) && Store::isClean(c))
                cookies.append({c, owner});
        }
    }
    m_guard.noteRead(m_path, outcome, error, [this] { retryRead(); });
    *failed = outcome == fnd::stored::Outcome::Failed;
    return cookies;
}

void CookieJar::load()
{
    if (m_path.isEmpty()) return;
    bool failed = false;
    const QList<Owned> cookies = readCookies(&failed);
    std::lock_guard lock(m_mutex);
    m_store->replaceAll(cookies);
}

bool CookieJar::retryRead()
{
    if (m_path.isEmpty()) return false;
    bool failed = false;
    const QList<Owned> cookies = readCookies(&failed);
    if (failed) return false;
    {
        std::lock_guard lock(m_mutex);
        // Cookies received since the failed read win over the file's; one received with the
        // value the file holds keeps the file's owner.
        const QList<Owned> meanwhile = m_store->all();
        m_store->replaceAll(cookies);
        for (const Owned &c : meanwhile)
            m_store->put(c.cookie, c.owner);
    }
    changed();
    return true;
}

void CookieJar::storeFromReply(const QString &url, const QStringList &setCookieValues,
                               const QString &owner)
{
    const QUrl u(url);
    if (setCookieValues.isEmpty() || !u.isValid()) return;
    QList<QNetworkCookie> parsed;
    // One field is one cookie; parsing each on its own keeps a comma in a value from
    // splitting it.
    for (const QString &value : setCookieValues)
        parsed.append(QNetworkCookie::parseCookies(value.toUtf8()));
    if (parsed.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        for (const QNetworkCookie &c : parsed)
            m_store->receive(c, u, owner);
    }
    changed();
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QString &url) const
{
    const QUrl u(url);
    if (!u.isValid()) return {};
    std::lock_guard lock(m_mutex);
    return m_store->forUrl(u);
}

QString CookieJar::cookieHeader(const QString &url) const
{
    QStringList pairs;
    for (const QNetworkCookie &c : cookiesForUrl(url))
        pairs.append(QString::fromUtf8(c.name() + '=' + c.value()));
    return pairs.join(QStringLiteral("; "));
}

QList<QNetworkCookie> CookieJar::cookiesNamed(const QString &name) const
{
    return named(name, nullptr);
}

QList<QNetworkCookie> CookieJar::ownCookiesNamed(const QString &owner, const QString &name) const
{
    if (owner.isEmpty()) return {};
    return named(name, &owner);
}

QList<QNetworkCookie> CookieJar::named(const QString &name, const QString *owner) const
{
    const QByteArray wanted = name.toUtf8();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    std::lock_guard lock(m_mutex);
    for (const Owned &c : m_store->all()) {
        if (c.cookie.name() == wanted && isLive(c.cookie, now) && (!owner || c.owner == *owner))
            out.append(c.cookie);
    }
    return out;
}

QList<QNetworkCookie> CookieJar::ownCookiesForUrl(const QString &owner, const QString &url) const
{
    const QUrl u(url);
    if (owner.isEmpty() || !u.isValid()) return {};
    std::lock_guard lock(m_mutex);
    return m_store->forUrl(u, &owner);
}

bool CookieJar::ownsSetCookie(const QString &owner, const QString &url,
                              const QString &setCookieValue) const
{
    const QUrl u(url);
    if (owner.isEmpty() || !u.isValid()) return false;
    const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(setCookieValue.toUtf8());
    std::lock_guard lock(m_mutex);
    return !parsed.isEmpty() && std::all_of(parsed.begin(), parsed.end(), [&](const auto &c) {
        return m_store->holds(c, u, owner);
    });
}

QString CookieJar::siteOf(const QString &host)
{
    QString name = host.toLower();
    if (name.startsWith(u'.')) name.remove(0, 1); // a domain cookie's domain
    if (name.endsWith(u'.')) name.chop(1);
    if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
    if (name.isEmpty() || !QHostAddress(name).isNull()) return name;
    const QString ace = QString::fromLatin1(QUrl::toAce(name));
    if (ace.isEmpty()) return name;
    const QStringList labels = ace.split(u'.');
    if (labels.contains(QString())) return ace;
    static const auto *rules = new SuffixRules; // used from any thread, never destroyed
    // Under the list's default rule a last label is always a public suffix.
    for (qsizetype n = 2; n <= labels.size(); ++n) {
        const QString candidate = labels.sliced(labels.size() - n).join(u'.');
        if (!rules->isPublicSuffix(candidate)) return candidate;
    }
    return ace;
}

QString CookieJar::siteOf(const QNetworkCookie &cookie)
{
    return siteOf(cookie.domain());
}

QList<QNetworkCookie> CookieJar::allCookies() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    std::lock_guard lock(m_mutex);
    for (const Owned &c : m_store->all()) {
        if (isLive(c.cookie, now)) out.append(c.cookie);
    }
    return out;
}

QList<std::pair<QNetworkCookie, QString>> CookieJar::cookiesOfSite(const QString &site) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString below = u'.' + site;
    QList<std::pair<QNetworkCookie, QString>> out;
    std::lock_guard lock(m_mutex);
    for (const Owned &c : m_store->all()) {
        QString domain = c.cookie.domain().toLower();
        if (domain.startsWith(u'.')) domain.remove(0, 1);
        if ((domain == site || domain.endsWith(below)) && isLive(c.cookie, now))
            out.append({c.cookie, c.owner});
    }
    return out;
}

void CookieJar::importCookies(const QList<QNetworkCookie> &cookies, const QString &owner)
{
    if (cookies.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        for (const QNetworkCookie &c : cookies) {
            if (!c.domain().isEmpty() && Store::isClean(c)) m_store->put(c, owner);
        }
    }
    changed();
}

void CookieJar::changed()
{
    if (m_path.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_saveQueued) return;
        m_saveQueued = true;
    }
    m_writer->async([this] { writeFile(); });
}

bool CookieJar::save()
{
    if (!m_writer) return false;
    bool ok = false;
    m_writer->sync([&] { ok = writeFile(); });
    return ok;
}

bool CookieJar::writeFile()
{
    if (!fnd::stored::Guard::mayWrite(m_path)) {
        std::lock_guard lock(m_mutex);
        m_saveQueued = false;
        return false;
    }
    QByteArray text;
    {
        std::lock_guard lock(m_mutex);
        m_saveQueued = false;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const Owned &c : m_store->all()) {
            if (!c.cookie.isSessionCookie() && isLive(c.cookie, now))
                text += fileLine(c.cookie, c.owner) + '\n';
        }
    }
    return fnd::files::writeAtomically(m_path, text);
}

} // namespace net
