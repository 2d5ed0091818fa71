#pragma once
// One request on its way through the redirect chain: the curl easy handle of the hop in
// flight, what its reply has brought so far, and the rules for the next hop. Used only
// by the client's event thread.

#include "platform/net/cookie_jar.h"
#include "platform/net/http_types.h"

#include "platform/net/curl_api.h"

#include <chrono>
#include <functional>

namespace net {

class Transfer
{
public:
    using Clock = std::chrono::steady_clock;

    Transfer(const Request &request, std::function<void(const Response &)> done);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // Makes the easy handle of the current hop, with the jar's cookies unless the request
    // forbids them. Nil and *error set when the address cannot be sent.
    CURL *startHop(const CookieJar &jar, QString *error);
    // The hop is over with code: stores its cookies and answers whether a redirect
    // hop follows (then startHop() again). *error is set when the request failed.
    bool finishHop(CURLcode code, CookieJar &jar, QString *error);
    // Drops the easy handle (after it has left the multi handle).
    void releaseHandle();

    CURL *handle() const { return m_easy; }
    // Scheme, name and port of the address asked for: the host the queue counts it under,
    // redirects or not.
    const QString &host() const { return m_host; }
    // Seconds left before the inactivity limit or the overall deadline, whichever comes
    // first; negative once it has passed. Both run from the first hop's start: a request
    // waiting in the queue has not begun.
    double secondsLeft(Clock::time_point now) const;
    // The result, once the last hop is over (or the request failed with error).
    Response response(const QString &error) const;
    const std::function<void(const Response &)> &completion() const { return m_done; }

private:
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    bool prepareRedirect(QString *error);
    bool isFollowedRedirect() const;
    void applyHeaders(const CookieJar &jar);

    Request m_original;
    QString m_host;
    // The hop in flight as sent; its headers are m_chainHeaders plus the jar's cookies.
    Request m_hop;
    Headers m_chainHeaders;
    std::function<void(const Response &)> m_done;
    int m_redirects = 0;

    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    QString m_abortReason;

    int m_status = 0;
    Headers m_replyHeaders;
    QByteArray m_body;
    // Body bytes of the hop in flight, and whether they go to the request's onBody.
    qsizetype m_bodyBytes = 0;
    bool m_toSink = false;
    // The hop's head has been looked at (its body has begun).
    bool m_headSeen = false;
    // The method name curl sends for a method it has no option of its own for.
    QByteArray m_methodName;
    Clock::time_point m_lastActivity;
    double m_deadlineSeconds = 0;
    Clock::time_point m_deadline;
    curl_off_t m_seenDown = 0;
    curl_off_t m_seenUp = 0;
};

// The Chinese failure text for a curl result.
QString failureText(CURLcode code);

} // namespace net
