#pragma once
// The base of the query engine: it runs one rule-driven query up to the moment a reply (or
// a failure) is in hand. It fills the query's defaults, gets the request from the parser or
// from the source's script, completes the URL, refuses forbidden URLs, consults the reply
// cache and sends the request over HTTP or hands it to the web-view fetcher. Replies and
// failures leave through three hooks that LPNetWork2 implements.
//
// An engine keeps no per-query state: everything of a query lives in its userInfo, so one
// engine runs many queries at once, and a retry or a next page re-enters queryConfig() with
// the same userInfo. One query's steps never run at the same time, so its userInfo is
// handed between threads without locks; the main thread writes it only while the query
// waits on the web-view fetcher (the loading indicator lives in a slot object the worker
// puts there first).
//
// Lifetime: an engine owned by a std::shared_ptr is kept alive by its queries until they
// are delivered; an engine owned otherwise must outlive its queries.
//
// Threads: queryConfig() may be called from any thread; the worker body runs on the global
// queue (or the caller's background thread); HTTP replies arrive on the global queue.

#include "engine/records/QueryRecords.h"

#include <memory>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

class LCJSExecute;
class NetworkHud;

// What a reply said about itself: its final address and header fields.
struct UrlResponse
{
    QString url;
    fnd::Dict headers;
    int statusCode = 0;
};

class LPNetWork1 : public std::enable_shared_from_this<LPNetWork1>
{
public:
    // A longer "requestDelay" counts as this, so a page cannot hold its query (and its
    // loading indicator) for ever.
    static constexpr double kMaxRequestDelay = 60;
    // A reply body past this many bytes fails its request: no page or chapter of a real site
    // comes near it.
    static constexpr qsizetype kMaxReplyBytes = qsizetype(32) << 20;

    LPNetWork1();
    virtual ~LPNetWork1();
    LPNetWork1(const LPNetWork1 &) = delete;
    LPNetWork1 &operator=(const LPNetWork1 &) = delete;

    // A dictionary holding "validConfig".
    static bool existConfig(const fnd::Value &config);

    // ---- Hooks for subclasses

    // Headers of configs without "httpHeaders"; nil: none.
    virtual fnd::Value getDefaultHttpHeaders();
    // The parser of configs whose "parserID" is not "JS"; null: such configs get no request.
    virtual LPNetWorkParser *getParser(const QString &parserID);
    // Seconds a reply of the action stays fresh in the reply cache; 0: not cached.
    virtual qint64 getCacheTime(const QString &actionID);

    // ---- Operations

    // The tip text of a finished query.
    QString getErrorByUserInfo(const fnd::Dict &userInfo) const;
    // A relative URL completed against the host (unchanged when absolute, or when the host
    // has fewer than 11 characters).
    static QString getFullUrlByHost(const QString &host, const QString &url);
    // The digest of the source's name and the page's cache text ("cacheKey", else the full
    // URL and the printed parameters); empty when there is nothing to make it from.
    QString getCacheKeyByConfig(const fnd::Dict &config, const fnd::Dict &requestInfo,
                                const QString &source) const;
    // Where the query's replies are stored: the book's folder of a chapter query, else its
    // source's own folder in the disk cache's expendable root.
    static QString replyCacheDirPath(const fnd::Dict &userInfo);
    static QString replyCacheDirOfSource(const QString &source);
    // Drops the replies stored in the source's own folder (the source was deleted).
    static void forgetReplies(const QString &source);
    // Parameters as "key=value" pairs joined by "&" (a text is used as it is), in the
    // encoding (UTF-8 when nil): POST gives the bytes, GET the percent-escaped text. Nil for
    // other kinds of parameters or text the encoding cannot carry.
    static fnd::Value getCustomFormatHttpParams(const fnd::Value &params,
                                                const fnd::Value &paramsEncode, bool post);

    // Starts a query and returns at once; after "requestDelay" seconds when it has one.
    void queryConfig(const fnd::Dict &config, fnd::Dict userInfo);
    // The worker body: request, URL checks, cache, send.
    void queryConfigInThread(const fnd::Dict &config, fnd::Dict userInfo);
    // A network reply: notes its address and the header fields its scripts see in the
    // parser params, then hands the data on.
    void queryConfigSuccessUserInfoUrlResponseReceiveData(const fnd::Dict &config,
                                                          fnd::Dict userInfo,
                                                          const UrlResponse &urlResponse,
                                                          const QByteArray &receiveData);

    // ---- Hooks LPNetWork2 implements (the base does nothing)

    // A send failed: configError is the text of a configuration failure, or nil for a
    // network failure whose text is in userInfo "netError".
    virtual void queryConfigFail(const fnd::Dict &config, fnd::Dict userInfo,
                                 const std::optional<QString> &configError);
    // Reply data (nil when none) to process; fromCache when it came from the reply cache.
    virtual void queryConfigSuccessConfigUserInfoFromCache(const fnd::Dict &config,
                                                           fnd::Dict userInfo,
                                                           const std::optional<QByteArray> &data,
                                                           bool fromCache);
    // The query's result (nil on failure) to deliver.
    virtual void queryConfigFinish(const fnd::Dict &config, fnd::Dict userInfo,
                                   const fnd::Value &response);

    // ---- The loading indicator

    // With "loadingViewTitle" and no indicator yet, one is shown on the main queue.
    void showLoadingView(fnd::Dict userInfo);
    // Hides the query's indicator (on the main queue) and forgets it.
    void hideLoadingView(fnd::Dict userInfo);

    // ---- Properties

    std::shared_ptr<LCJSExecute> jsExecute() const;
    void setJsExecute(std::shared_ptr<LCJSExecute> runner);
    // The HUD operations the indicator and the tips go through (the installed NetworkHud
    // unless set).
    std::shared_ptr<NetworkHud> hud() const;
    void setHud(std::shared_ptr<NetworkHud> hud);
    // Forbidden URL fragments -> message, from the configuration "LPNetWork_ForbidUrls".
    const fnd::Dict &dicForbidUrl() const { return m_dicForbidUrl; }

protected:
    // Keeps this engine alive while a callback of one of its queries is pending (null when
    // the engine is not owned by a shared_ptr).
    std::shared_ptr<LPNetWork1> keepAlive();

private:
    // One page's request, ready to go.
    struct Prepared
    {
        fnd::Dict requestInfo;
        fnd::Dict headers;
        qint64 cacheTime = 0;
        QString fullUrl;
    };
    std::optional<Prepared> prepareRequest(const fnd::Dict &config, fnd::Dict userInfo);
    fnd::Value requestInfoFromSource(const fnd::Dict &config, const fnd::Dict &parserParams,
                                     QString *error);
    bool refuseUrl(const fnd::Dict &config, fnd::Dict userInfo, const QString &fullUrl);
    // Step of the reply cache before sending: true when the query went on without a send.
    bool answerFromCache(const fnd::Dict &config, fnd::Dict userInfo, const fnd::Dict &requestInfo,
                         qint64 cacheTime);
    void send(const fnd::Dict &config, fnd::Dict userInfo, const Prepared &prepared);
    void sendToWebView(const fnd::Dict &config, fnd::Dict userInfo, const Prepared &prepared);
    void sendOverHttp(const fnd::Dict &config, fnd::Dict userInfo, const Prepared &prepared);
    // unreachable: the site could not be reached at all (userInfo "netUnreachable").
    void failWithNetError(const fnd::Dict &config, fnd::Dict userInfo, const QString &text,
                          bool unreachable = false);

    fnd::Dict m_dicForbidUrl;
    mutable std::mutex m_mutex; // guards the two replaceable properties
    std::shared_ptr<LCJSExecute> m_jsExecute;
    std::shared_ptr<NetworkHud> m_hud;
};
