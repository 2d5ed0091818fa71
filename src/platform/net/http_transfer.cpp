/*
 * Carries one HTTP request through a curl easy handle per hop, following redirects here instead of
 * leaving them to curl. The event loop calls startHop(), adds the handle to its multi handle and,
 * once curl is done, calls finishHop(): true means another hop is ready to start, false that the
 * request has ended and response() describes it. During a hop the static callbacks get the object
 * through their user pointer and fill the reply state startHop() reset. m_original stays as the
 * caller gave it, m_hop changes from hop to hop, and m_chainHeaders holds the caller's fields that
 * still travel along.
 */
#include "platform/net/http_transfer.h"

#include "platform/net/http_client.h"

#include <algorithm>
#include <QStringDecoder>
#include <QUrl>

namespace net {

namespace {

const QString kCookie = QStringLiteral("Cookie");

bool isHttpUrl(const QUrl &u)
{
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

// The address as curl gets it: printable ASCII is sent as written (so escapes the caller
// made in some encoding stay byte for byte); anything else is percent-encoded as UTF-8.
QByteArray wireUrl(const QString &text, const QUrl &parsed)
{
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return parsed.toEncoded();
    }
    return text.toLatin1();
}

// A field that would break the request's framing or smuggle a second field is dropped.
bool isSendable(const QString &name, const QString &value)
{
    static const QString bad = QStringLiteral(":\r\n\t ");
    // A NUL would cut the line short, since applyHeaders() hands it to curl as a C string.
    if (name.isEmpty() || value.contains(u'\r') || value.contains(u'\n') ||
        value.contains(QChar(0)))
        return false;
    for (QChar c : name) {
        if (bad.contains(c) || c.unicode() < 0x20 || c.unicode() >= 0x7f) return false;
    }
    // curl computes these from the body it sends.
    return name.compare(u"Content-Length", Qt::CaseInsensitive) != 0 &&
           name.compare(u"Transfer-Encoding", Qt::CaseInsensitive) != 0;
}

QString headerText(const QByteArray &bytes)
{
    // The decoder object reports invalid bytes. One error makes the whole value Latin-1, which has
    // a character for every byte: E9 74 is not UTF-8 and reads as "ét".
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// The caller's own Cookie field comes first; the jar adds the cookies it does not name.
QString mergedCookies(const QString &given, const QList<QNetworkCookie> &fromJar)
{
    // Given "a=1; b=2" and a jar holding a=9 and c=3, the result is "a=1; b=2; c=3".
    QStringList parts;
    QList<QByteArray> names;
    for (const QString &part : given.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty()) continue;
        parts.append(trimmed);
        names.append(trimmed.section(u'=', 0, 0).trimmed().toUtf8());
    }
    // Only the caller's names are compared, so two jar cookies of one name but different paths
    // both go, in the jar's order.
    for (const QNetworkCookie &c : fromJar) {
        if (!names.contains(c.name())) parts.append(QString::fromUtf8(c.name() + '=' + c.value()));
    }
    return parts.join(QStringLiteral("; "));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

} // namespace

Transfer::Transfer(const Request &request, std::function<void(const Response &)> done)
    : m_original(request), m_hop(request), m_done(std::move(done))
{
    // Zero or less selects the default for either limit; a longer deadline than kMaxDeadline is
    // cut to it.
    if (!(m_hop.timeout > 0)) m_hop.timeout = kDefaultTimeout;
    m_deadlineSeconds =
        m_hop.deadline > 0 ? std::min(m_hop.deadline, kMaxDeadline) : kDefaultDeadline;
    const QUrl url(request.url);
    m_host = url.scheme().toLower() + QStringLiteral("://") + url.host() + u':' +
             QString::number(
                 url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80));
    if (!(m_hop.maxBodyBytes > 0) || m_hop.maxBodyBytes > kMaxBodyBytes)
        m_hop.maxBodyBytes = kMaxBodyBytes;
    if (m_hop.method == Method::Get) m_hop.body.clear();
    // Filtered once for all hops; m_original keeps even the dropped fields, and response() returns
    // them with it.
    for (const Headers::Field &f : request.headers.fields()) {
        if (isSendable(f.first, f.second)) m_chainHeaders.append(f.first, f.second);
    }
}

Transfer::~Transfer()
{
    releaseHandle();
}

void Transfer::releaseHandle()
{
    // The handle goes before the list because curl keeps a pointer to the list, not a copy. The
    // handle must already be out of the multi handle, which the loop's detach() sees to. Clearing
    // both pointers makes repeated calls harmless: startHop(), the loop's complete() and the
    // destructor all come here.
    if (m_easy) curl::curl_easy_cleanup(m_easy);
    m_easy = nullptr;
    if (m_headerList) curl::curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
}

void Transfer::applyHeaders(const CookieJar &jar)
{
    // Rebuilt from m_chainHeaders at each hop, so jar cookies merged for one address are not taken
    // for the caller's own at the next.
    m_hop.headers = m_chainHeaders;
    if (!m_hop.forbidCookie) {
        const QString cookies = mergedCookies(m_chainHeaders.value(kCookie),
                                              jar.cookiesForUrl(m_hop.partition, m_hop.url));
        // When the merged field is empty or not sendable, a Cookie field of the caller's stays as
        // copied above. With forbidCookie it is also sent, without the jar's cookies.
        if (!cookies.isEmpty() && isSendable(kCookie, cookies)) m_hop.headers.set(kCookie, cookies);
    }
    // No "Expect: 100-continue" round trip before a body.
    m_headerList = curl::curl_slist_append(m_headerList, "Expect:");
    for (const Headers::Field &f : m_hop.headers.fields()) {
        // "Name;" is curl's way to send a field with an empty value.
        const QByteArray line = f.second.isEmpty()
                                    ? f.first.toUtf8() + ';'
                                    : (f.first + QStringLiteral(": ") + f.second).toUtf8();
        // curl copies the line into the list, so the temporary may go.
        m_headerList = curl::curl_slist_append(m_headerList, line.constData());
    }
}

CURL *Transfer::startHop(const CookieJar &jar, QString *error)
{
    // Each hop gets a new handle. Kept-alive connections belong to the multi handle, so a redirect
    // to the same host can still reuse one.
    releaseHandle();
    const QUrl url(m_hop.url);
    if (!isHttpUrl(url)) {
        *error = QStringLiteral("不支持的URL。");
        // Null tells the loop to complete the request with the error at once; nothing was added to
        // its multi handle.
        return nullptr;
    }
    // Everything a hop collects starts over, so response() reports the last hop alone.
    m_status = 0;
    m_replyHeaders = Headers();
    m_body.clear();
    m_bodyBytes = 0;
    m_toSink = false;
    m_headSeen = false;
    m_abortReason.clear();
    m_seenDown = m_seenUp = 0;
    m_lastActivity = Clock::now();
    // Set on the first hop only: all redirects share one deadline, while the inactivity clock
    // above restarts with each hop. Time spent waiting in the queue counts towards neither.
    if (m_redirects == 0)
        m_deadline = m_lastActivity + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(m_deadlineSeconds));

    m_easy = curl::curl_easy_init();
    applyHeaders(jar);
    curl::curl_easy_setopt(m_easy, CURLOPT_URL, wireUrl(m_hop.url, url).constData());
    curl::curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for time-outs, which do not work with several threads.
    curl::curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Large bodies (a stream's blocks) come in fewer, larger reads; a small reply touches only
    // the part of the buffer it fills.
    curl::curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // collectFinished() gets the transfer back from the finished handle through this pointer.
    curl::curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    // curl unpacks the reply itself, so onBody() receives, counts and limits decompressed bytes.
    curl::curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    curl::curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    curl::curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl::curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl::curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl::curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl::curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl::curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default; without them onProgress() would never run and an upload
    // would not count as activity.
    curl::curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    // Verify gives 1 for the peer and 2 for the host name, the value with which curl checks the
    // name; the other mode gives 0 for both.
    const long verify = m_hop.tls == TlsMode::Verify ? 1L : 0L;
    curl::curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, verify);
    curl::curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, verify * 2);
    if (m_hop.method != Method::Get) {
        // Every other method sends its body (perhaps empty) the way POST does, under its own name.
        curl::curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl::curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_hop.body.size()));
        // curl keeps this pointer without copying the data, so m_hop.body must stay unchanged
        // while the hop runs.
        curl::curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_hop.body.constData());
        if (m_hop.method != Method::Post) {
            m_methodName = m_hop.methodName().toLatin1();
            curl::curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_methodName.constData());
        }
    } else {
        curl::curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    }
    return m_easy;
}

// Returning fewer bytes than given makes curl end the transfer with an error, and finishHop() then
// reports m_abortReason in place of curl's own text. Each refusal therefore sets the reason before
// it returns 0.
size_t Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t n = size * count;
    t->m_lastActivity = Clock::now();
    if (t->m_bodyBytes == 0 && !t->m_headSeen) {
        // The head is complete once the body begins: whether this hop ends the request is known.
        t->m_headSeen = true;
        const bool final = !t->isFollowedRedirect();
        // The body of a redirect about to be followed never reaches the caller's sink; it is
        // gathered in m_body, which the next startHop() clears.
        t->m_toSink = t->m_original.onBody && final;
        long status = 0;
        curl::curl_easy_getinfo(t->m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (final && t->m_original.onHead &&
            !t->m_original.onHead(int(status), t->m_replyHeaders)) {
            t->m_abortReason = QStringLiteral("已取消。");
            return 0;
        }
    }
    // Checked before the piece is taken, for the sink as well: with a limit of 100 and 90 counted,
    // 10 more bytes pass and 20 are refused whole.
    if (t->m_bodyBytes + qsizetype(n) > t->m_hop.maxBodyBytes) {
        t->m_abortReason = QStringLiteral("回复数据过大。");
        return 0;
    }
    if (t->m_bodyBytes == 0) {
        // Stays negative when the reply announces no length. The length is that of the compressed
        // body, so an unpacked one can outgrow the room; the upper bound keeps an announcement
        // from reserving more than the limit.
        curl_off_t length = -1;
        curl::curl_easy_getinfo(t->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Room for the announced length at once: a body grown piece by piece is copied again
        // at every growth.
        if (!t->m_toSink && length > 0 && length <= t->m_hop.maxBodyBytes)
            t->m_body.reserve(qsizetype(length));
    }
    t->m_bodyBytes += qsizetype(n);
    if (!t->m_toSink) {
        t->m_body.append(data, qsizetype(n));
    } else if (!t->m_original.onBody(data, qsizetype(n))) {
        t->m_abortReason = QStringLiteral("已取消。");
        return 0;
    }
    return n;
}

size_t Transfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t n = size * count;
    t->m_lastActivity = Clock::now();
    // curl passes one complete line per call, without a terminating NUL, so the length must come
    // from n.
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new status line (after "100 Continue" or a proxy's answer) starts the fields anew.
        t->m_replyHeaders = Headers();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->m_replyHeaders.append(QString::fromLatin1(line.left(colon).trimmed()),
                                 headerText(line.mid(colon + 1).trimmed()));
    }
    return n;
}

int Transfer::onProgress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t,
                         curl_off_t ulNow)
{
    auto *t = static_cast<Transfer *>(self);
    // curl also calls this while nothing moves. Only a changed count renews m_lastActivity;
    // otherwise a stalled transfer would never reach its inactivity limit.
    if (dlNow != t->m_seenDown || ulNow != t->m_seenUp) {
        if (dlNow != t->m_seenDown && t->m_original.onProgress)
            t->m_original.onProgress(qint64(dlNow), qint64(dlTotal));
        t->m_seenDown = dlNow;
        t->m_seenUp = ulNow;
        t->m_lastActivity = Clock::now();
    }
    return 0;
}

double Transfer::secondsLeft(Clock::time_point now) const
{
    // The nearer limit wins: a time-out of 30 with the last activity 12 seconds ago leaves 18, but
    // a deadline 5 seconds away makes it 5. Below zero, the loop's expireIdle() ends the request
    // as timed out.
    const double idle = m_hop.timeout - std::chrono::duration<double>(now - m_lastActivity).count();
    return std::min(idle, std::chrono::duration<double>(m_deadline - now).count());
}

bool Transfer::finishHop(CURLcode code, CookieJar &jar, QString *error)
{
    long status = 0;
    // Read before the code is looked at, so a reply broken off midway still reports its status.
    curl::curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_status = int(status);
    if (code != CURLE_OK) {
        *error = m_abortReason.isEmpty() ? failureText(code) : m_abortReason;
        return false;
    }
    // Stored before prepareRedirect() replaces m_hop.url: the cookies belong to the address that
    // set them, and the next hop can already send them.
    if (!m_hop.forbidCookie)
        jar.storeFromReply(m_hop.partition, m_hop.url,
                           m_replyHeaders.values(QStringLiteral("Set-Cookie")));
    // False without an error text is the normal end of a request.
    if (!isFollowedRedirect()) return false;
    return prepareRedirect(error);
}

bool Transfer::isFollowedRedirect() const
{
    // Asked from curl because onBody() calls this before finishHop() has set m_status.
    long status = 0;
    curl::curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // Without a Location field a redirect status is an ordinary final reply, delivered with its
    // body.
    return redirect && m_replyHeaders.contains(QStringLiteral("Location"));
}

bool Transfer::prepareRedirect(QString *error)
{
    // Counted before the comparison: the 20th redirect is followed, the 21st fails.
    if (++m_redirects > HttpClient::kMaxRedirects) {
        *error = QStringLiteral("重定向次数过多。");
        return false;
    }
    const QUrl from(m_hop.url);
    const QUrl to = from.resolved(QUrl(m_replyHeaders.values(QStringLiteral("Location")).first()));
    if (!isHttpUrl(to)) {
        *error = QStringLiteral("不支持的URL。");
        return false;
    }
    // Browsers turn a POST into a GET on 301, 302 and 303; 307 and 308 repeat it.
    if (m_hop.method == Method::Post && (m_status == 301 || m_status == 302 || m_status == 303)) {
        m_hop.method = Method::Get;
        // The fields describing the body go with it, out of m_chainHeaders so that later hops do
        // not bring them back.
        m_hop.body.clear();
        for (const char *name :
             {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"})
            m_chainHeaders.remove(QString::fromLatin1(name));
    }
    // Credentials meant for one site never travel to another.
    if (!sameOrigin(from, to)) {
        // Gone for the rest of the chain, even if it returns to the first site. Jar cookies need
        // no such step, as applyHeaders() looks them up anew for each address.
        m_chainHeaders.remove(QStringLiteral("Authorization"));
        m_chainHeaders.remove(kCookie);
    }
    m_hop.url = QString::fromUtf8(to.toEncoded());
    return true;
}

Response Transfer::response(const QString &error) const
{
    Response r;
    r.request = m_original;
    // Holds the last address, method and fields, the merged Cookie field included.
    r.finalRequest = m_hop;
    r.status = m_status;
    r.headers = m_replyHeaders;
    r.body = m_body;
    r.error = error;
    // Only the text arrives here, so the cause is found by comparing texts; this also covers
    // expireIdle(), which passes the time-out text itself. Giving one of these four texts to
    // another code would mark that failure unreachable too.
    for (CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST,
                          CURLE_COULDNT_RESOLVE_PROXY, CURLE_OPERATION_TIMEDOUT})
        r.unreachable = r.unreachable || error == failureText(code);
    return r;
}

QString failureText(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("请求超时。");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("未能找到使用指定主机名的服务器。");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("未能连接到服务器。");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("此服务器的证书无效。");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return QStringLiteral("发生了SSL错误，无法建立与该服务器的安全连接。");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("网络连接已中断。");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("不支持的URL。");
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("无法解码原始数据。");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("重定向次数过多。");
    default:
        // Keeps the number visible for codes without a text of their own: CURLE_OUT_OF_MEMORY, 27,
        // gives "网络错误（27）".
        return QStringLiteral("网络错误（%1）").arg(int(code));
    }
}

} // namespace net
