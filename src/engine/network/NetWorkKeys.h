/*
 * Names the entries through which the stages of a query pass data to one another: userInfo carries
 * callbacks, cache state, errors and test captures, while the other groups cover parser input,
 * request settings, the parsed response and disk-cache entries. DomModelParser.cpp spells several
 * of these strings itself, among them "list", "success" and "maxPage", so changing a value here
 * means changing it there too.
 */
#pragma once
// The record keys the query engine reads and writes, spelled once.

#include <QString>

namespace netkey {

// userInfo
inline const QString kParserParams = QStringLiteral("parserParams");
inline const QString kRequestInfo = QStringLiteral("requestInfo");
inline const QString kCachePolicy = QStringLiteral("cachePolicy");
inline const QString kCacheKey = QStringLiteral("cacheKey");
inline const QString kCacheKeys = QStringLiteral("cacheKeys");
inline const QString kCacheTime = QStringLiteral("cacheTime");
inline const QString kExpireCache = QStringLiteral("expireCache");
inline const QString kFromCache = QStringLiteral("fromCache");
inline const QString kTryCount = QStringLiteral("tryCount");
inline const QString kTryCounter = QStringLiteral("tryCounter");
inline const QString kRequestDelay = QStringLiteral("requestDelay");
inline const QString kResponse = QStringLiteral("response");
// Used in two records: callBackResponse() reads it from userInfo to pick a tip, and
// checkParserResponse() reads it from the parsed response, where a missing value counts as
// success.
inline const QString kSuccess = QStringLiteral("success");
inline const QString kConfigError = QStringLiteral("configError");
// Supplies the tip's detail line ahead of "configError", which showTip() reads only when this one
// is empty.
inline const QString kNetError = QStringLiteral("netError");
// Set with "netError" when the site could not be reached at all (no network, connection
// refused, no such host, timed out).
inline const QString kNetUnreachable = QStringLiteral("netUnreachable");
inline const QString kLoadingView = QStringLiteral("loadingView");
inline const QString kLoadingViewTitle = QStringLiteral("loadingViewTitle");
inline const QString kLoadingViewBgStyle = QStringLiteral("loadingViewBgStyle");
// Shown for a rejected result when userInfo has "success" set to true; otherwise the tip needs
// "loadFinishTipFail".
inline const QString kLoadFinishTipEmpty = QStringLiteral("loadFinishTipEmpty");
inline const QString kLoadFinishTipFail = QStringLiteral("loadFinishTipFail");
inline const QString kRemoveHtmlKeys = QStringLiteral("removeHtmlKeys");
inline const QString kRemoveHtmlRegex = QStringLiteral("removeHtmlRegex");
// Derived from "removeHtmlKeys" by formatCallBackResponse() as a lookup table, which has to be in
// place before removeHtml() starts its walk.
inline const QString kRemoveHtmlKeysDic = QStringLiteral("removeHtmlKeysDic");
inline const QString kNotifyOriConfig = QStringLiteral("callback_notify_oriConfig");
inline const QString kTestCacheDisable = QStringLiteral("test_cacheDisble");
inline const QString kTestOriData = QStringLiteral("test_oriData");
// Written twice in processReceiveData(), first with the formatted reply and then with the parsed
// result, so after a parse that gives nil it still holds the formatted reply.
inline const QString kTestProcessData = QStringLiteral("test_processData");
inline const QString kTestHttpParams = QStringLiteral("test_httpparams");
inline const QString kTestUrlTask = QStringLiteral("test_urlTask");
inline const QString kTestUrlResponse = QStringLiteral("test_urlResponse");

// parserParams
inline const QString kPageIndex = QStringLiteral("pageIndex");
inline const QString kOffset = QStringLiteral("offset");
inline const QString kLastResponse = QStringLiteral("lastResponse");
inline const QString kNativeTool = QStringLiteral("nativeTool");
inline const QString kRequestUrls = QStringLiteral("requestUrls");
inline const QString kResponseUrl = QStringLiteral("responseUrl");
inline const QString kResponseHeaders = QStringLiteral("responseHeaders");

// config and requestInfo
inline const QString kHttpHeaders = QStringLiteral("httpHeaders");
inline const QString kHttpParams = QStringLiteral("httpParams");
inline const QString kRequestParamsEncode = QStringLiteral("requestParamsEncode");
// The value in "requestInfo" or config selects a branch of formatReply(); a form it doesn't list
// is decoded as plain text.
inline const QString kResponseFormatType = QStringLiteral("responseFormatType");
inline const QString kResponseDecryptType = QStringLiteral("responseDecryptType");
inline const QString kResponseEncode = QStringLiteral("responseEncode");

// response
inline const QString kList = QStringLiteral("list");
inline const QString kContent = QStringLiteral("content");
// The mere presence of this key makes checkParserResponse() reject a dictionary, even beside a
// true "success".
inline const QString kError = QStringLiteral("error");
inline const QString kAutoRequestMore = QStringLiteral("autoRequestMore");
inline const QString kMore = QStringLiteral("more");
inline const QString kTotal = QStringLiteral("total");
inline const QString kMaxPage = QStringLiteral("maxPage");

// disk-cache entries
inline const QString kEntryData = QStringLiteral("lccache_data");
inline const QString kEntryExtraData = QStringLiteral("lccache_extradata");

} // namespace netkey
