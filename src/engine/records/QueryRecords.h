#pragma once
// The records a rule-driven query travels as: the config (one action of a book source), the
// request info (how to fetch one page), the parser params (the query's inputs), the user
// info (the query context that returns to the caller) and the response. Each view wraps the
// caller's own dictionary (handles alias), so every key it does not know survives as it came.
//
// Reading rules: "present" means any value that is not nil or null; "boolean" a number or a
// text read as a truth value; "integer" and "seconds" a number or a numeric text.

#include "platform/foundation/value.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace queryrec {

using fnd::Array;
using fnd::Dict;
using fnd::Value;

bool isPresent(const Value &v);
// A number or a text: the kinds a boolean or an integer key may hold.
bool isScalar(const Value &v);

// The pattern that strips HTML from texts when no other is asked for: script elements, any
// tag, the three space entities and tabs.
const QString &defRemoveHtmlRegex();

} // namespace queryrec

// "cachePolicy" values.
enum class CachePolicy {
    FreshOrFetch = 0, // a stored reply younger than its cache time, else fetch
    NoRead = 1,       // never read the store
    AnyStored = 2,    // any stored reply, expired ones marked "expireCache"
    StoreOnly = 3,    // stored reply or fail with "找不到缓存", never fetch
};

struct QueryConfig
{
    fnd::Dict d;

    // A dictionary holding "validConfig".
    static bool existConfig(const fnd::Value &config);

    QString actionID() const { return d.value(QStringLiteral("actionID")).toString(); }
    QString parserID() const { return d.value(QStringLiteral("parserID")).toString(); }
    bool isJS() const { return parserID() == QLatin1String("JS"); }
    QString host() const { return d.value(QStringLiteral("host")).toString(); }
    fnd::Value httpHeaders() const { return d.value(QStringLiteral("httpHeaders")); }
    int requestParamsEncode() const;
    QString responseDecryptType() const;
    QString responseFormatType() const;
    quint32 responseEncode() const;
};

struct RequestInfo
{
    fnd::Dict d;

    // A text becomes {"url": text}; a dictionary is cleaned in place of a copy (keys of the
    // wrong kind removed, headers reduced to text values, empty headers removed); anything
    // else is no request info.
    static std::optional<RequestInfo> clean(const fnd::Value &raw);
    // Header fields with text keys and every value as text; empty when none.
    static fnd::Dict cleanHeaders(const fnd::Value &headers);

    QString url() const { return d.value(QStringLiteral("url")).toString(); }
    bool isPOST() const { return d.value(QStringLiteral("POST")).toBool(); }
    fnd::Value httpParams() const { return d.value(QStringLiteral("httpParams")); }
    bool hasHttpHeaders() const { return d.contains(QStringLiteral("httpHeaders")); }
    fnd::Dict httpHeaders() const { return d.value(QStringLiteral("httpHeaders")).dict(); }
    bool forbidCookie() const { return d.value(QStringLiteral("forbidCookie")).toBool(); }
    std::optional<qint64> cacheTime() const;
    QString cacheKey() const { return d.value(QStringLiteral("cacheKey")).toString(); }
    int requestChannel() const { return int(d.value(QStringLiteral("requestChannel")).toInt()); }
    int requestCreateType() const
    {
        return int(d.value(QStringLiteral("requestCreateType")).toInt());
    }
    bool hasReadyResponse() const { return d.contains(QStringLiteral("response")); }
    bool usesWebView() const { return queryrec::isPresent(d.value(QStringLiteral("webView"))); }

    // The request info's own value of a config key ("requestParamsEncode",
    // "responseFormatType", "responseDecryptType", "responseEncode") when it has one,
    // else the config's.
    fnd::Value overriding(const QueryConfig &config, const QString &key) const;
};

struct ParserParams
{
    fnd::Dict d;

    qint64 pageIndex() const; // 1 when absent
    qint64 offset() const { return d.value(QStringLiteral("offset")).toInt(); }
    fnd::Value lastResponse() const { return d.value(QStringLiteral("lastResponse")); }
    // The list of fetched URLs, made when absent.
    fnd::Array requestUrls();
    QString keyWord() const { return d.value(QStringLiteral("keyWord")).toString(); }
    fnd::Value queryInfo() const { return d.value(QStringLiteral("queryInfo")); }
};

class LPNetWorkDelegate;

struct QueryUserInfo
{
    fnd::Dict d;

    // The parser params, made (and stored) when absent or not a dictionary.
    ParserParams parserParams();
    CachePolicy cachePolicy() const;
    QString cacheDirPath() const { return d.value(QStringLiteral("cacheDirPath")).toString(); }
    LPNetWorkDelegate *callbackTarget() const;
    QString callbackNotify() const { return d.value(QStringLiteral("callback_notify")).toString(); }
    bool callbackInThread() const { return has(QStringLiteral("callback_inThread")); }
    bool dontFormatResponse() const { return has(QStringLiteral("callback_dontFormatResponse")); }
    qint64 tryCount() const { return d.value(QStringLiteral("tryCount")).toInt(); }
    qint64 tryCounter() const { return d.value(QStringLiteral("tryCounter")).toInt(); }
    double requestDelay() const { return d.value(QStringLiteral("requestDelay")).toDouble(); }
    QString loadingViewTitle() const
    {
        return d.value(QStringLiteral("loadingViewTitle")).toString();
    }
    bool testMode() const { return has(QStringLiteral("testMode")); }
    // The book source the query runs for (empty: none); its cookies are that source's.
    QString sourceName() const { return d.value(QStringLiteral("querySourceName")).toString(); }
    QString netError() const { return d.value(QStringLiteral("netError")).toString(); }
    QString configError() const { return d.value(QStringLiteral("configError")).toString(); }

    bool has(const QString &key) const { return queryrec::isPresent(d.value(key)); }
};

// Protocol of the parser that builds requests and reads replies (the DOM parser).
class LPNetWorkParser
{
public:
    virtual ~LPNetWorkParser() = default;
    // A dictionary or a URL text; nil with *error set refuses the page.
    virtual fnd::Value getRequestInfoForConfig(const fnd::Dict &config,
                                               const fnd::Dict &parserParams, QString *error) = 0;
    // The response; nil, a dictionary holding "error", or *error set refuses the page. The
    // parser may keep per-reply state in userInfo (the query's own handle) while it works.
    virtual fnd::Value getResponseInfoForResponse(const fnd::Value &response,
                                                  const fnd::Dict &config, fnd::Dict userInfo,
                                                  QString *error) = 0;
};

// Protocol of a query's caller ("callback_target").
class LPNetWorkDelegate
{
public:
    virtual ~LPNetWorkDelegate() = default;
    // response is nil when the query failed; userInfo holds "netError" / "configError".
    virtual void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                              const fnd::Dict &userInfo) = 0;

    // The value to store under "callback_target". With a guard, the target is reached only
    // while the guard lives (a closed screen hears nothing).
    static fnd::Value targetValue(LPNetWorkDelegate *delegate, QObject *guard = nullptr);
};
