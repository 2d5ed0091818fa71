#include "platform/net/cookie_jar.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QNetworkCookieJar>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace net {

namespace {

bool isLive(const QNetworkCookie &c, const QDateTime &now)
{
    return c.isSessionCookie() || c.expirationDate() > now;
}

bool isDeletion(const QNetworkCookie &c)
{
    return !c.isSessionCookie() && c.expirationDate() < QDateTime::currentDateTimeUtc();
}

// RFC 6265 path matching, as Qt's own jar does it.
bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath) return true;
    const QString prefix = cookiePath.endsWith(u'/') ? cookiePath : cookiePath + u'/';
    return requestPath.startsWith(prefix);
}

// Control characters in a name or value could break the Cookie field it is sent in; a cookie
// longer than browsers keep is refused as they refuse it.
bool isClean(const QNetworkCookie &cookie)
{
    auto clean = [](const QByteArray &bytes) {
        return std::none_of(bytes.begin(), bytes.end(), [](char c) {
            return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f;
        });
    };
    return cookie.name().size() + cookie.value().size() <= CookieJar::kMaxCookieBytes &&
           clean(cookie.name()) && clean(cookie.value());
}

// Qt's jar is kept only for its validation rules (foreign domains, public suffixes). Its
// checks read nothing of the jar, so one instance serves every thread.
class Rules : public QNetworkCookieJar
{
public:
    static const Rules &instance()
    {
        static const auto *rules = new Rules; // used from any thread, never destroyed
        return *rules;
    }

    // Whether a cookie received from url may be stored; normalizes its domain and path.
    bool accepts(QNetworkCookie &cookie, const QUrl &url) const
    {
        cookie.normalize(url);
        return isClean(cookie) && validateCookie(cookie, url);
    }

    // A domain cookie for d sent from a host below d passes the check exactly when d is no
    // public suffix.
    bool isPublicSuffix(const QString &domain) const
    {
        // The domain as the URL spells its host (an IDN in Unicode), so the two compare.
        const QUrl from(QStringLiteral("http://x.") + domain + u'/');
        QNetworkCookie probe("p", "1");
        probe.setDomain(from.host().mid(1));
        return !validateCookie(probe, from);
    }
};

// A line of the file is "&", the partition's name in Base64 (URL alphabet), a space and the
// cookie's raw form. Older files hold lines of a raw form only, of cookies of no source.
QByteArray fileLine(const QString &partition, const QNetworkCookie &cookie)
{
    return '&' +
           partition.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                       QByteArray::OmitTrailingEquals) +
           ' ' + cookie.toRawForm(QNetworkCookie::Full);
}

// The partition of a line and its raw form; a line whose "&" opens no partition's name is a
// raw form whole.
std::pair<QString, QByteArray> splitLine(const QByteArray &line)
{
    if (!line.startsWith('&')) return {{}, line};
    const qsizetype space = line.indexOf(' ');
    if (space < 0) return {{}, line};
    const auto name = QByteArray::fromBase64Encoding(line.mid(1, space - 1),
                                                     QByteArray::Base64UrlEncoding |
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!name) return {{}, line};
    return {QString::fromUtf8(*name), line.mid(space + 1)};
}

} // namespace

struct CookieJar::Kept
{
    QString partition;
    QNetworkCookie cookie;
};

// One partition's cookies, in buckets by the domain they were stored under (".example.com"
// for a domain cookie, "www.example.com" for a host-only one), so a reply or a request touches
// only the buckets of its own host's domains, never the whole list. Past a cap the oldest
// cookie goes, as browsers do.
class CookieJar::Partition
{
public:
    // Stores a cookie, or deletes the stored one of its identity when it has expired. A
    // cookie that replaces another keeps the old one's place, so that cookies of equal path
    // length go out in the order they were first set.
    void put(const QNetworkCookie &cookie)
    {
        const QString key = cookie.domain().toLower();
        const bool deletion = isDeletion(cookie);
        auto bucketIt = m_byDomain.find(key);
        if (bucketIt != m_byDomain.end()) {
            auto &bucket = bucketIt.value();
            auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry &e) {
                return e.cookie.hasSameIdentifier(cookie);
            });
            if (it != bucket.end()) {
                if (deletion)
                    erase(key, it - bucket.begin());
                else
                    it->cookie = cookie;
                return;
            }
        }
        if (deletion) return;
        const quint64 seq = m_nextSeq++;
        auto &bucket = m_byDomain[key];
        bucket.push_back({cookie, seq});
        m_order.emplace(seq, key);
        if (int(bucket.size()) > kPerDomain)
            erase(key, 0); // a bucket is in the order its cookies were first set
        if (int(m_order.size()) > kPerPartition) erase(m_order.begin()->second, 0);
    }

    // What a request to url carries: longest path first, then in the order first set.
    QList<QNetworkCookie> forUrl(const QUrl &url) const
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
                    pathMatches(path, e.cookie.path()))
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

    // Every stored cookie, expired ones included, in the order first set.
    QList<QNetworkCookie> all() const
    {
        QList<QNetworkCookie> out;
        out.reserve(qsizetype(m_order.size()));
        for (const auto &[seq, key] : m_order) {
            for (const Entry &e : m_byDomain.value(key)) {
                if (e.seq == seq) {
                    out.append(e.cookie);
                    break;
                }
            }
        }
        return out;
    }

    bool isEmpty() const { return m_order.empty(); }

private:
    struct Entry
    {
        QNetworkCookie cookie;
        quint64 seq;
    };

    // The key by value: a caller may pass the one held by the order entry this erases.
    void erase(const QString key, std::ptrdiff_t index)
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

CookieJar::CookieJar(QString path) : m_path(std::move(path))
{
    if (!m_path.isEmpty())
        m_writer = std::make_unique<fnd::dispatch::SerialQueue>(QStringLiteral("cookies"));
    load();
}

CookieJar::~CookieJar()
{
    save();
}

void CookieJar::putLocked(const QString &partition, const QNetworkCookie &cookie)
{
    auto it = m_partitions.find(partition);
    if (it == m_partitions.end()) {
        if (isDeletion(cookie)) return;
        it = m_partitions.emplace(partition, std::make_unique<Partition>()).first;
    }
    it->second->put(cookie);
    if (it->second->isEmpty()) m_partitions.erase(it);
}

QList<CookieJar::Kept> CookieJar::allLocked() const
{
    QList<Kept> out;
    for (const auto &[name, partition] : m_partitions) {
        for (const QNetworkCookie &c : partition->all())
            out.append({name, c});
    }
    return out;
}

QList<CookieJar::Kept> CookieJar::readCookies(bool *failed)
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
    QList<Kept> cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QByteArray &line : read.bytes.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        const auto [partition, raw] = splitLine(line);
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(raw);
        if (parsed.isEmpty() || parsed.first().domain().isEmpty()) {
            if (outcome == fnd::stored::Outcome::Read) {
                outcome = fnd::stored::Outcome::Failed;
                error = QStringLiteral("not a cookie file");
            }
            continue;
        }
        for (const QNetworkCookie &c : parsed) {
            if (!c.isSessionCookie() && isLive(c, now) && isClean(c))
                cookies.append({partition, c});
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
    const QList<Kept> cookies = readCookies(&failed);
    std::lock_guard lock(m_mutex);
    m_partitions.clear();
    for (const Kept &c : cookies)
        putLocked(c.partition, c.cookie);
}

bool CookieJar::retryRead()
{
    if (m_path.isEmpty()) return false;
    bool failed = false;
    const QList<Kept> cookies = readCookies(&failed);
    if (failed) return false;
    {
        std::lock_guard lock(m_mutex);
        // Cookies received since the failed read win over the file's.
        const QList<Kept> meanwhile = allLocked();
        m_partitions.clear();
        for (const Kept &c : cookies)
            putLocked(c.partition, c.cookie);
        for (const Kept &c : meanwhile)
            putLocked(c.partition, c.cookie);
    }
    changed();
    return true;
}

void CookieJar::storeFromReply(const QString &partition, const QString &url,
                               const QStringList &setCookieValues)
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
        for (QNetworkCookie &c : parsed) {
            if (Rules::instance().accepts(c, u)) putLocked(partition, c);
        }
    }
    changed();
}

QList<QNetworkCookie> CookieJar::cookiesForUrl(const QString &partition, const QString &url) const
{
    const QUrl u(url);
    if (!u.isValid()) return {};
    std::lock_guard lock(m_mutex);
    const auto it = m_partitions.find(partition);
    return it == m_partitions.end() ? QList<QNetworkCookie>() : it->second->forUrl(u);
}

QString CookieJar::cookieHeader(const QString &partition, const QString &url) const
{
    QStringList pairs;
    for (const QNetworkCookie &c : cookiesForUrl(partition, url))
        pairs.append(QString::fromUtf8(c.name() + '=' + c.value()));
    return pairs.join(QStringLiteral("; "));
}

QList<QNetworkCookie> CookieJar::cookiesNamed(const QString &partition, const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    QList<QNetworkCookie> out;
    for (const QNetworkCookie &c : allCookies(partition)) {
        if (c.name() == wanted) out.append(c);
    }
    return out;
}

QList<QNetworkCookie> CookieJar::allCookies(const QString &partition) const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> out;
    std::lock_guard lock(m_mutex);
    const auto it = m_partitions.find(partition);
    if (it == m_partitions.end()) return out;
    for (const QNetworkCookie &c : it->second->all()) {
        if (isLive(c, now)) out.append(c);
    }
    return out;
}

void CookieJar::importCookies(const QString &partition, const QList<QNetworkCookie> &cookies)
{
    if (cookies.isEmpty()) return;
    {
        std::lock_guard lock(m_mutex);
        for (const QNetworkCookie &c : cookies) {
            if (!c.domain().isEmpty() && isClean(c)) putLocked(partition, c);
        }
    }
    changed();
}

void CookieJar::removeCookie(const QString &partition, const QNetworkCookie &cookie)
{
    // An expired copy deletes the cookie of its identity.
    QNetworkCookie gone = cookie;
    gone.setExpirationDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    importCookies(partition, {gone});
}

void CookieJar::removePartition(const QString &partition)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_partitions.erase(partition) == 0) return;
    }
    changed();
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
    // Under the list's default rule a last label is always a public suffix.
    for (qsizetype n = 2; n <= labels.size(); ++n) {
        const QString candidate = labels.sliced(labels.size() - n).join(u'.');
        if (!Rules::instance().isPublicSuffix(candidate)) return candidate;
    }
    return ace;
}

QString CookieJar::siteOf(const QNetworkCookie &cookie)
{
    return siteOf(cookie.domain());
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
        for (const Kept &c : allLocked()) {
            if (!c.cookie.isSessionCookie() && isLive(c.cookie, now))
                text += fileLine(c.partition, c.cookie) + '\n';
        }
    }
    return fnd::files::writeAtomically(m_path, text);
}

} // namespace net
