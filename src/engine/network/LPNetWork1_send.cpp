// Sending a page: over HTTP on the app's client, or through the hidden web-view fetcher.
//
// The three channels of a request map onto the one HTTP client: channel 0 and below is the
// engine's session (certificates not checked, replies outside the 200s fail on the plain
// road), 1 the same session's raw tasks (any reply counts), 2 and above the platform's
// shared session (certificates checked, any reply counts).

#include "core/device/LCDeviceInfoManager.h"
#include "engine/network/LPNetWork1.h"
#include "engine/network/WebViewFetcher.h"
#include "engine/network/NetWorkKeys.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/http_client.h"
#include "platform/net/request_body.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

namespace {

// Seconds of silence before a request gives up, and seconds the whole request may take
// however steadily a site trickles its bytes.
constexpr double kRequestTimeout = 10;
constexpr double kRequestDeadline = 60;

Dict requestRecord(const net::Request &request)
{
    return Dict{{"method", request.methodName()},
                {"url", request.url},
                {"headers", request.headers.toDict()}};
}

// What test mode keeps of a finished exchange: the request as first asked for, the last hop
// as it was sent (after redirects, with the jar's cookies), and the reply.
Dict taskRecord(const net::Response &r)
{
    return Dict{{"originalRequest", requestRecord(r.request)},
                {"currentRequest", requestRecord(r.finalRequest)},
                {"statusCode", r.status},
                {"responseHeaders", r.headers.toDict()},
                {"error", r.error}};
}

struct HttpPlan
{
    net::Request request;
    // Replies outside the 200s are failures (the session's own serializer checks them).
    bool checkStatus = true;
    QString error;
};

// Puts the parameters into the request as the request's create type says.
HttpPlan planRequest(const RequestInfo &info, const Dict &headers, const Value &paramsEncode,
                     const QString &fullUrl, const QString &source)
{
    HttpPlan plan;
    net::Request &request = plan.request;
    request.method = info.isPOST() ? net::Method::Post : net::Method::Get;
    request.url = fullUrl;
    request.forbidCookie = info.forbidCookie();
    request.partition = source;
    request.timeout = kRequestTimeout;
    request.deadline = kRequestDeadline;
    request.maxBodyBytes = LPNetWork1::kMaxReplyBytes;
    request.tls = info.requestChannel() >= 2 ? net::TlsMode::Verify : net::TlsMode::AcceptAny;
    for (const auto &[name, value] : headers)
        request.headers.set(name, value.toString());

    QString contentType = headers.value(QStringLiteral("Content-Type")).toString();
    if (contentType.isEmpty())
        contentType = headers.value(QStringLiteral("content-type")).toString();
    const bool json = contentType.contains(u"json");
    const bool plist = contentType.contains(u"plist");
    const bool utf8 = paramsEncode.isNil() || paramsEncode.toInt() == 4;
    int createType = info.requestCreateType();
    const Value params = info.httpParams();

    if (!json && !plist && createType <= 0 && info.requestChannel() <= 0 && utf8) {
        if (params.isText())
            net::body::setFormattedParameters(request, params.text(), 4);
        else
            net::body::setParameters(request, params, net::body::Kind::Form, &plan.error);
        return plan;
    }
    plan.checkStatus = false;
    if (!paramsEncode.isNil() && !utf8 && createType == 0) createType = 1;
    if (createType == 0) {
        const auto kind = json    ? net::body::Kind::Json
                          : plist ? net::body::Kind::Plist
                                  : net::body::Kind::Form;
        net::body::setParameters(request, params, kind, &plan.error);
        return plan;
    }
    const bool post = request.method == net::Method::Post;
    const Value formatted = LPNetWork1::getCustomFormatHttpParams(params, paramsEncode, post);
    if (!post && formatted.isNonEmptyText()) request.url += u'?' + formatted.text();
    if (post && formatted.isBytes()) request.body = formatted.bytes();
    return plan;
}

} // namespace

void LPNetWork1::send(const Dict &config, Dict userInfo, const Prepared &prepared)
{
    // Said again by this try's failure, if it fails so.
    userInfo.remove(kNetUnreachable);
    const QueryUserInfo info{userInfo};
    if (!LCDeviceInfoManager::sharedInstance().networkEnable()) {
        failWithNetError(config, userInfo, QStringLiteral("无网络连接"), true);
        return;
    }
    userInfo.set(kTryCounter, info.tryCounter() + 1);
    showLoadingView(userInfo);
    if (info.testMode()) userInfo.set(kTestHttpParams, prepared.requestInfo.value(kHttpParams));
    if (RequestInfo{prepared.requestInfo}.usesWebView())
        sendToWebView(config, userInfo, prepared);
    else
        sendOverHttp(config, userInfo, prepared);
}

void LPNetWork1::sendOverHttp(const Dict &config, Dict userInfo, const Prepared &prepared)
{
    const RequestInfo info{prepared.requestInfo};
    const Value encode = info.overriding(QueryConfig{config}, kRequestParamsEncode);
    HttpPlan plan =
        planRequest(info, prepared.headers, queryrec::isPresent(encode) ? encode : Value(),
                    prepared.fullUrl, QueryUserInfo{userInfo}.sourceName());
    if (!plan.error.isEmpty()) {
        queryConfigFail(config, userInfo, plan.error);
        return;
    }
    const bool testMode = QueryUserInfo{userInfo}.testMode();
    auto done = [self = keepAlive(), this, config, userInfo, testMode,
                 checkStatus = plan.checkStatus](const net::Response &r) mutable {
        if (testMode) userInfo.set(kTestUrlTask, taskRecord(r));
        if (!r.ok()) {
            failWithNetError(config, userInfo,
                             r.error.isEmpty() ? QStringLiteral("网络错误") : r.error,
                             r.unreachable);
            return;
        }
        if (checkStatus && !r.hasSuccessStatus()) {
            failWithNetError(config, userInfo, net::statusErrorText(r.status));
            return;
        }
        const UrlResponse urlResponse{r.url(), r.headers.toDict(), r.status};
        queryConfigSuccessUserInfoUrlResponseReceiveData(config, userInfo, urlResponse, r.body);
    };
    net::HttpClient::shared().send(plan.request, std::move(done));
}

void LPNetWork1::sendToWebView(const Dict &config, Dict userInfo, const Prepared &prepared)
{
    // The fetcher logs the addresses it loads itself.
    Array urls = QueryUserInfo{userInfo}.parserParams().requestUrls();
    if (!urls.isEmpty()) urls.removeAt(urls.size() - 1);
    const std::shared_ptr<WebViewFetcher> fetcher = WebViewFetcher::shared();
    if (!fetcher) {
        failWithNetError(config, userInfo, QStringLiteral("网络错误"));
        return;
    }
    // The completion carries this engine, so the reply comes back to the engine that sent
    // the page, whichever engine used the fetcher first.
    auto done = [self = keepAlive(), this, config, userInfo](const std::optional<QByteArray> &data,
                                                             const UrlResponse &response) mutable {
        if (QueryUserInfo{userInfo}.testMode()) {
            userInfo.set(kTestUrlResponse, Dict{{"url", response.url},
                                                {"statusCode", response.statusCode},
                                                {"headers", response.headers}});
        }
        if (!data) {
            failWithNetError(config, userInfo, QStringLiteral("网络错误"));
            return;
        }
        queryConfigSuccessUserInfoUrlResponseReceiveData(config, userInfo, response, *data);
    };
    fnd::dispatch::main([fetcher, url = prepared.fullUrl, requestInfo = prepared.requestInfo,
                         config, userInfo, done = std::move(done)] {
        fetcher->requestWithUrl(url, requestInfo, config, userInfo, done);
    });
}
