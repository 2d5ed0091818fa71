/*
 * Carries a query from a source's rules to a request. queryConfig leaves the main thread, and
 * queryConfigInThread then builds the request, completes and checks its address, tries the cache
 * and sends. A step that ends the query reports through queryConfigFail or queryConfigFinish,
 * whose bodies are empty here. Dict copies share their contents: userInfo is passed by value, yet
 * what one step sets in it is seen by the next.
 */
#include "engine/network/LPNetWork1.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/NetworkHud.h"
#include "engine/network/NetWorkKeys.h"
#include "engine/script/LCJSExecute.h"
#include "engine/script/LCJSTool.h"
#include "engine/source/SourceData.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/limit_note.h"
#include "platform/net/request_body.h"
#include "storage/cache/LCDiskCacheManager.h"

#include <QDir>

#include <algorithm>

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

namespace {

// The indicator of one query. The worker puts the slot into the userInfo before the main
// queue shows the HUD, so the main thread never writes the userInfo; only the main thread
// touches the slot's contents.
class LoadingSlot final : public fnd::Object
{
public:
    QString typeName() const override { return QStringLiteral("LoadingSlot"); }
    // Null until the main queue has shown the HUD, and again once it is hidden.
    fnd::ObjectPtr indicator;
};

// Characters a URL may hold as it stands; anything else (spaces, quotes, non-ASCII text)
// should have been percent-escaped by the rules.
bool isUrlCharacter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    static const QString marks = QStringLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return marks.contains(QChar(c));
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Checks characters and escapes only, not the structure of the address. "a%20b" passes; "a%4"
// fails because two hex digits must follow the percent sign. An empty text passes, so refuseUrl
// tests for that beforehand.
bool isParseableUrl(const QString &url)
{
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url.at(i);
        if (!isUrlCharacter(c.unicode())) return false;
        if (c == u'%' &&
            (i + 2 >= url.size() || !isHexDigit(url.at(i + 1)) || !isHexDigit(url.at(i + 2))))
            return false;
    }
    return url.count(u'#') <= 1;
}

// A stable text of parameters for the cache key: dictionaries print their keys sorted, so
// equal parameters give equal text whatever order they were built in.
QString printedParams(const Value &v)
{
    if (v.isDict()) {
        // The pairs b=2 and a=1 print as "{a = 1; b = 2;}".
        QStringList keys = v.dict().keys();
        keys.sort();
        QStringList parts;
        for (const QString &k : keys)
            parts.append(k + QStringLiteral(" = ") + printedParams(v.dict().value(k)) + u';');
        return u'{' + parts.join(u' ') + u'}';
    }
    // Arrays keep their order, as it is part of their meaning: 1 and 2 print as "(1, 2)".
    if (v.isArray()) {
        QStringList parts;
        for (const Value &item : v.array())
            parts.append(printedParams(item));
        return u'(' + parts.join(QStringLiteral(", ")) + u')';
    }
    return v.description();
}

} // namespace

LPNetWork1::LPNetWork1() : m_jsExecute(std::make_shared<LCJSExecute>())
{
    const Value forbid =
        LCLocalConfigBase::sharedInstance().getConfig(QStringLiteral("LPNetWork_ForbidUrls"), {});
    // The deep copy detaches this table from the shared configuration, so worker threads read a
    // table that later configuration changes do not touch.
    m_dicForbidUrl = forbid.dict().deepCopy();
}

LPNetWork1::~LPNetWork1() = default;

bool LPNetWork1::existConfig(const Value &config)
{
    return QueryConfig::existConfig(config);
}

Value LPNetWork1::getDefaultHttpHeaders()
{
    return {};
}

// Without a parser, a rule set that is not a script yields an empty request, which ends in
// refuseUrl as a missing address.
LPNetWorkParser *LPNetWork1::getParser(const QString &)
{
    return nullptr;
}

qint64 LPNetWork1::getCacheTime(const QString &)
{
    return 0;
}

// Picks the text to show once a query has ended. A successful query gets the text for an empty
// result. A failed one gets the network error first, then the query's own failure tip, and the
// configuration error last.
QString LPNetWork1::getErrorByUserInfo(const Dict &userInfo) const
{
    auto text = [&](const QString &key) { return userInfo.value(key).toString(); };
    if (userInfo.value(kSuccess).toBool()) {
        const QString empty = text(kLoadFinishTipEmpty);
        return empty.isEmpty() ? QStringLiteral("无相关内容") : empty;
    }
    if (!text(kNetError).isEmpty()) return text(kNetError);
    if (!text(kLoadFinishTipFail).isEmpty()) return text(kLoadFinishTipFail);
    return text(kConfigError);
}

// Completes an address found in a source's rules. One that is empty or begins with "http" comes
// back unchanged, as does any address when the host has fewer than 11 characters.
// "://cdn.example.com/x" only takes the host's scheme.
QString LPNetWork1::getFullUrlByHost(const QString &host, const QString &url)
{
    if (url.isEmpty() || url.startsWith(u"http") || host.size() < 11) return url;
    const QString scheme =
        host.startsWith(u"https") ? QStringLiteral("https") : QStringLiteral("http");
    if (url.startsWith(u"://")) return scheme + url;
    if (url.startsWith(u"//")) {
        // "//cdn.example.com/x" is protocol-relative; "//path/file.html" is not.
        const QString rest = url.mid(2);
        const qsizetype dot = rest.indexOf(u'.');
        // Only the part before the first dot is tested for a slash. Without a dot the whole rest
        // is tested, so "//img/x" is joined to the host as a path.
        if (!(dot < 0 ? rest : rest.left(dot)).contains(u'/')) return scheme + u':' + url;
    }
    const bool hostSlash = host.endsWith(u'/');
    const bool urlSlash = url.startsWith(u'/');
    if (hostSlash && urlSlash) return host.chopped(1) + url;
    if (!hostSlash && !urlSlash) return host + u'/' + url;
    return host + url;
}

// An explicit key wins; otherwise the key comes from the completed address and the parameters, so
// a relative and an absolute spelling of one address share a reply. An empty result means there is
// no key.
QString LPNetWork1::getCacheKeyByConfig(const Dict &config, const Dict &requestInfo,
                                        const QString &source) const
{
    const Value explicitKey = requestInfo.value(kCacheKey);
    const Value url = requestInfo.value(QStringLiteral("url"));
    QString text;
    if (explicitKey.isNonEmptyText()) {
        text = explicitKey.text();
    } else if (url.isText()) {
        text = getFullUrlByHost(QueryConfig{config}.host(), url.text());
        const Value params = requestInfo.value(kHttpParams);
        if (queryrec::isPresent(params)) text += printedParams(params);
    }
    if (text.isEmpty()) return {};
    // The source's name, led by its length so no name and text of another source spell the
    // same: a source never reads a reply stored for another (a book's folder holds the
    // replies of every source the book was read from).
    text = QString::number(source.size()) + u':' + source + text;
    // Source "ab" with text "c" hashes "2:abc", while source "a" with text "bc" hashes "1:abc". A
    // failed hash also gives an empty key.
    return LCCommonTool::sharedInstance().getMd5String(text, false).value_or(QString());
}

QString LPNetWork1::replyCacheDirPath(const Dict &userInfo)
{
    const QueryUserInfo info{userInfo};
    const QString dir = info.cacheDirPath();
    return dir.isEmpty() ? replyCacheDirOfSource(info.sourceName()) : dir;
}

QString LPNetWork1::replyCacheDirOfSource(const QString &source)
{
    return LCDiskCacheManager::sharedInstance().cacheRootPath() + u'/' +
           sourcedata::folderName(source);
}

// Removes the source's default folder only; replies kept in a directory that a query named itself
// stay.
void LPNetWork1::forgetReplies(const QString &source)
{
    QDir(replyCacheDirOfSource(source)).removeRecursively();
}

// Turns parameters into a request body for a post, or into escaped query text otherwise. Text is
// taken as it is, and a dictionary becomes "a=1&b=2". Any other type, or text that the encoding
// cannot express, gives an empty Value.
Value LPNetWork1::getCustomFormatHttpParams(const Value &params, const Value &paramsEncode,
                                            bool post)
{
    QString text;
    if (params.isText()) {
        text = params.text();
    } else if (params.isDict()) {
        // Pairs go out as the source wrote them: neither keys nor values are escaped here.
        bool first = true;
        for (const auto &[key, value] : params.dict()) {
            // The three-argument arg() substitutes in a single pass, so a "%1" inside a key or
            // value is left alone.
            text += QStringLiteral("%1%2=%3").arg(first ? QString() : QStringLiteral("&"), key,
                                                  value.description());
            first = false;
        }
    } else {
        return {};
    }
    const quint32 encoding = queryrec::isScalar(paramsEncode) ? quint32(paramsEncode.toInt()) : 4;
    if (post) {
        const auto bytes = net::body::encodeText(text, encoding);
        return bytes ? Value(*bytes) : Value();
    }
    const auto escaped = net::body::escapeQuery(text, encoding);
    return escaped ? Value(QString::fromLatin1(*escaped)) : Value();
}

// Gives null, where shared_from_this() would throw, for an instance not held by a shared_ptr. Such
// an instance must itself outlive its queries.
std::shared_ptr<LPNetWork1> LPNetWork1::keepAlive()
{
    return weak_from_this().lock();
}

void LPNetWork1::queryConfig(const Dict &config, Dict userInfo)
{
    const double delay = std::min(QueryUserInfo{userInfo}.requestDelay(), kMaxRequestDelay);
    // self keeps the object alive until the queued work has run; this alone would not. The copy of
    // userInfo still refers to the caller's dictionary.
    auto run = [self = keepAlive(), this, config, userInfo] {
        queryConfigInThread(config, userInfo);
    };
    // A delayed query goes to the global queue whatever the calling thread. Without a delay, a
    // call from a worker runs at once and returns only when queryConfigInThread does, while the
    // main thread hands the work over.
    if (delay > 0)
        fnd::dispatch::after(delay, fnd::dispatch::Queue::Global, std::move(run));
    else if (!fnd::dispatch::isMainThread())
        run();
    else
        fnd::dispatch::global(std::move(run));
}

void LPNetWork1::queryConfigInThread(const Dict &config, Dict userInfo)
{
    QueryUserInfo info{userInfo};
    // These parameters are the ones held in userInfo: prepareRequest reads them from there again,
    // so the page index and the bridge set below reach the script.
    ParserParams params = info.parserParams();
    if (!queryrec::isPresent(params.d.value(kPageIndex))) params.d.set(kPageIndex, 1);
    // Each run of the query gives its scripts a bridge of their own, which reads the cookies
    // of the query's source's partition and no others.
    params.d.set(kNativeTool, LCJSTool::valueForSource(info.sourceName()));

    if (!existConfig(config)) {
        queryConfigFail(config, userInfo, QStringLiteral("站点配置/用户信息/请求代码错误"));
        return;
    }
    std::optional<Prepared> prepared = prepareRequest(config, userInfo);
    // prepareRequest has already reported the failure; reporting here would end the query twice.
    if (!prepared) return;
    const RequestInfo request{prepared->requestInfo};
    if (request.hasReadyResponse()) {
        // A ready result: nothing is fetched, cached or parsed.
        const Value ready = request.d.value(kResponse);
        if (info.testMode()) userInfo.set(kTestProcessData, ready);
        queryConfigFinish(config, userInfo, ready);
        return;
    }
    prepared->fullUrl = getFullUrlByHost(QueryConfig{config}.host(), request.url());
    // The address is checked before it is logged, because refuseUrl logs a refused address with
    // its own mark. The list thus gets one line for it, not two.
    if (refuseUrl(config, userInfo, prepared->fullUrl)) return;
    params.requestUrls().append(prepared->fullUrl);
    if (answerFromCache(config, userInfo, prepared->requestInfo, prepared->cacheTime)) return;
    send(config, userInfo, *prepared);
}

// A script receives the rules and the parser parameters as its two arguments; other rules go to
// the parser named by their parser ID. Failures come back through error, which the caller must
// test before using the result.
Value LPNetWork1::requestInfoFromSource(const Dict &config, const Dict &parserParams,
                                        QString *error)
{
    const QueryConfig source{config};
    if (source.isJS()) {
        return jsExecute()->execute(config.value(QStringLiteral("requestFunction")).toString(),
                                    config.value(QStringLiteral("requestJavascript")).toString(),
                                    Array{config, parserParams}, error);
    }
    LPNetWorkParser *parser = getParser(source.parserID());
    return parser ? parser->getRequestInfoForConfig(config, parserParams, error) : Value();
}

std::optional<LPNetWork1::Prepared> LPNetWork1::prepareRequest(const Dict &config, Dict userInfo)
{
    QueryUserInfo info{userInfo};
    QString error;
    // Discards a note left by earlier work, so the one taken after the call tells of this request
    // alone.
    fnd::takeLimitNote();
    const Value raw = requestInfoFromSource(config, info.parserParams().d, &error);
    // A script stopped at a limit (or a text past its cap) explains an empty request better
    // than the missing address would.
    if (const QString note = fnd::takeLimitNote(); !note.isEmpty()) error = note;
    if (!error.isEmpty()) {
        queryConfigFail(config, userInfo, error);
        return std::nullopt;
    }
    // Headers come from the rules, or from the defaults if the rules name none.
    Value headers = config.value(kHttpHeaders);
    if (headers.isNothing()) headers = getDefaultHttpHeaders();

    Prepared p;
    p.cacheTime = getCacheTime(QueryConfig{config}.actionID());
    if (info.testMode() && info.has(kTestCacheDisable)) p.cacheTime = 0;
    // The request's own headers replace the others, even an empty set.
    const bool ownHeaders = raw[kHttpHeaders].isDict();
    // A request that cannot be cleaned becomes an empty one, so it fails later for its missing
    // address and not here.
    RequestInfo request = RequestInfo::clean(raw).value_or(RequestInfo{Dict()});
    // A cache time given by the request is applied last and so wins over the action's.
    if (const auto cacheTime = request.cacheTime()) p.cacheTime = *cacheTime;
    if (request.d.contains(kTryCount)) userInfo.set(kTryCount, request.d.value(kTryCount).toInt());
    if (ownHeaders) headers = request.d.value(kHttpHeaders);
    p.headers = RequestInfo::cleanHeaders(headers);
    // The cleaned headers are written back, so the request stored in userInfo matches what
    // Prepared carries; an empty set leaves no key at all.
    if (p.headers.isEmpty())
        request.d.remove(kHttpHeaders);
    else
        request.d.set(kHttpHeaders, p.headers);
    userInfo.set(kRequestInfo, request.d);
    p.requestInfo = request.d;
    return p;
}

bool LPNetWork1::refuseUrl(const Dict &config, Dict userInfo, const QString &fullUrl)
{
    Array urls = QueryUserInfo{userInfo}.parserParams().requestUrls();
    auto refuse = [&](const QString &text, const QString &logLine) {
        if (!logLine.isEmpty()) urls.append(logLine);
        queryConfigFail(config, userInfo, text);
        return true;
    };
    const QString notFound = QStringLiteral("找不到URL\n");
    if (fullUrl.isEmpty()) return refuse(notFound, {});
    if (!fullUrl.startsWith(u"http"))
        return refuse(notFound + fullUrl, fullUrl + QStringLiteral("--->fail"));
    if (!isParseableUrl(fullUrl))
        return refuse(QStringLiteral("URL错误,没有URL编码?\n") + fullUrl,
                      fullUrl + QStringLiteral("--->fail"));
    for (const auto &[fragment, message] : m_dicForbidUrl) {
        // An empty fragment is skipped because every address contains it, which would forbid them
        // all. The first match in the table's order supplies the message.
        if (fragment.isEmpty() || !fullUrl.contains(fragment)) continue;
        const QString text = message.toString();
        return refuse((text.isEmpty() ? QStringLiteral("禁止访问该URL") : text) + u'\n' + fullUrl,
                      fullUrl + QStringLiteral("--->forbid"));
    }
    return false;
}

void LPNetWork1::queryConfigSuccessUserInfoUrlResponseReceiveData(const Dict &config, Dict userInfo,
                                                                  const UrlResponse &urlResponse,
                                                                  const QByteArray &receiveData)
{
    ParserParams params = QueryUserInfo{userInfo}.parserParams();
    // The address and headers of the response go into the shared parameters before the data is
    // handed on, so the handling of the reply can read them there.
    params.d.set(kResponseUrl, urlResponse.url.isEmpty() ? Value() : Value(urlResponse.url));
    params.d.set(kResponseHeaders, urlResponse.headers);
    queryConfigSuccessConfigUserInfoFromCache(config, userInfo, receiveData, false);
}

void LPNetWork1::queryConfigFail(const Dict &, Dict, const std::optional<QString> &) {}

void LPNetWork1::queryConfigSuccessConfigUserInfoFromCache(const Dict &, Dict,
                                                           const std::optional<QByteArray> &, bool)
{
}

// Does nothing at this level, like the failure and reply handlers above; the result is passed on
// only where these are given a body.
void LPNetWork1::queryConfigFinish(const Dict &, Dict, const Value &) {}

void LPNetWork1::failWithNetError(const Dict &config, Dict userInfo, const QString &text,
                                  bool unreachable)
{
    userInfo.set(kNetError, text);
    if (unreachable) userInfo.set(kNetUnreachable, true);
    // No text is passed because it already stands in userInfo under kNetError, which
    // getErrorByUserInfo reads first for a failed query.
    queryConfigFail(config, userInfo, std::nullopt);
}

void LPNetWork1::showLoadingView(Dict userInfo)
{
    const QueryUserInfo info{userInfo};
    // A query without a title runs with no indicator, and one that already holds a slot does not
    // get a second.
    if (!info.has(kLoadingViewTitle) || info.has(kLoadingView)) return;
    auto slot = std::make_shared<LoadingSlot>();
    userInfo.set(kLoadingView, fnd::ObjectPtr(slot));
    const QString title = info.loadingViewTitle();
    const bool dim = info.has(kLoadingViewBgStyle);
    // The HUD and the texts are captured here, so the main queue needs neither userInfo nor this
    // object.
    fnd::dispatch::main(
        [slot, hud = hud(), title, dim] { slot->indicator = hud->showLoading(title, dim); });
}

void LPNetWork1::hideLoadingView(Dict userInfo)
{
    auto slot = userInfo.value(kLoadingView).objectAs<LoadingSlot>();
    // The slot leaves userInfo at once, so a second call finds nothing to hide and a later
    // showLoadingView can start anew.
    userInfo.remove(kLoadingView);
    if (!slot) return;
    // Hiding is posted to the same main queue as showing, so the worker never touches the
    // indicator itself. It may be null if no HUD was shown.
    fnd::dispatch::main([slot, hud = hud()] {
        if (slot->indicator) hud->hideLoading(slot->indicator);
        slot->indicator.reset();
    });
}

// Returns a shared copy taken under the lock, so a script already running keeps its runner alive
// when setJsExecute swaps in another.
std::shared_ptr<LCJSExecute> LPNetWork1::jsExecute() const
{
    std::lock_guard lock(m_mutex);
    return m_jsExecute;
}

void LPNetWork1::setJsExecute(std::shared_ptr<LCJSExecute> runner)
{
    std::lock_guard lock(m_mutex);
    m_jsExecute = std::move(runner);
}

std::shared_ptr<NetworkHud> LPNetWork1::hud() const
{
    std::lock_guard lock(m_mutex);
    // A HUD set on this instance goes before the installed one; setting null returns to the
    // latter.
    return m_hud ? m_hud : NetworkHud::installed();
}

void LPNetWork1::setHud(std::shared_ptr<NetworkHud> hud)
{
    std::lock_guard lock(m_mutex);
    m_hud = std::move(hud);
}
