/*
 * Turns the outcome of a test query into plain text, one function for each result page, without
 * keeping any state. parsedPage and replyPage try their sources in order of usefulness and return
 * the first that gives text, and replyPage takes the text of parsedPage as one of its fallbacks,
 * so that one is built first. protocolPage instead appends a section for each piece found in
 * userInfo. The small helpers above them format values, header fields and requests.
 */
#include "workshop/console/NetTestPages.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "platform/foundation/json.h"

namespace workshop {

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

QString text(const fnd::Value &value)
{
    return LCCommonTool::parseObjectToString(value).value_or(QString());
}

// Expects an array; protocolPage checks that before calling.
QString lines(const fnd::Value &list)
{
    QStringList out;
    for (const fnd::Value &item : list.array())
        out.append(text(item));
    return out.join(u'\n');
}

// Header fields one a line, "Name: value".
QString fields(const fnd::Value &headers)
{
    QStringList out;
    if (headers.isDict())
        for (const auto &[name, value] : headers.dict())
            out.append(name + QStringLiteral(": ") + text(value));
    return out.join(u'\n');
}

// The status line, then the header fields.
QString reply(const fnd::Value &status, const fnd::Value &headers)
{
    // Both texts go in with one arg call, so a "%1" inside a header value is not taken for a
    // placeholder. Status 200 without header fields gives "HTTP 200" and a line break.
    return QStringLiteral("HTTP %1\n%2").arg(text(status), fields(headers));
}

QString request(const QString &title, const fnd::Value &hop)
{
    // A request that was not recorded gives an empty text, so its title does not appear on the
    // page either.
    if (!hop.isDict()) return {};
    // All four texts are filled in by a single arg call. With chained calls a percent escape in
    // the address, such as "%20", could be taken for a placeholder.
    return QStringLiteral("%1:\n%2 %3\n%4\n\n\n")
        .arg(title, hop[QStringLiteral("method")].toString(), hop[QStringLiteral("url")].toString(),
             fields(hop[QStringLiteral("headers")]));
}

} // namespace

QString parsedPage(const fnd::Value &response, const fnd::Dict &userInfo, const LPNetWork1 &engine)
{
    QString page;
    if (!response.isNil()) {
        page = LCCommonTool::parseObjectToJson(response).value_or(QString());
    } else {
        const fnd::Value data = userInfo.value(QStringLiteral("test_processData"));
        // JSON is tried first and plain text second; the introducing sentence is added only when
        // one of them worked, so page otherwise stays empty for the fallback below.
        std::optional<QString> raw = LCCommonTool::parseObjectToJson(data);
        if (!raw) raw = LCCommonTool::parseObjectToString(data);
        if (raw) page = s(u"格式化后的数据为nil，下面是原始解析数据：\n%1").arg(*raw);
    }
    // Reached with a response that could not be written as JSON, which is then described, or with
    // neither response nor parsed data, where the engine's error is shown.
    if (page.isEmpty())
        page = response.isNil() ? engine.getErrorByUserInfo(userInfo) : response.description();
    return page;
}

QString replyPage(const fnd::Value &response, const fnd::Dict &userInfo, const QString &parsed)
{
    const fnd::Value data = userInfo.value(QStringLiteral("test_oriData"));
    if (data.isBytes()) {
        const fnd::Value json = fnd::json::parse(data.bytes());
        // Bytes that are no JSON, an HTML page for instance, fall through to the decoded text.
        if (std::optional<QString> pretty = LCCommonTool::parseObjectToJson(json)) return *pretty;
        return LCCommonTool::parseDataToString(data.bytes(), 0).value_or(QString()).trimmed();
    }
    if (!response.isNil()) return parsed;
    return userInfo.value(QStringLiteral("netError")).toString();
}

QString protocolPage(const fnd::Dict &userInfo)
{
    QString page;
    const fnd::Value params = userInfo.value(QStringLiteral("test_httpparams"));
    if (!params.isNil()) page += QStringLiteral("httpParams:\n%1\n\n\n").arg(text(params));
    const fnd::Value parserParams = userInfo.value(QStringLiteral("parserParams"));
    const fnd::Value last = parserParams[QStringLiteral("responseUrl")];
    if (!last.isNil())
        page += QStringLiteral("params.responseUrl(last):\n%1\n\n\n").arg(text(last));
    const fnd::Value urls = parserParams[QStringLiteral("requestUrls")];
    if (urls.isArray())
        page += QStringLiteral("params.requestUrls(contain skipUrls):\n%1\n\n\n").arg(lines(urls));
    const fnd::Value skip = parserParams[QStringLiteral("skipUrls")];
    if (skip.isArray()) page += QStringLiteral("skipUrls:\n%1\n\n\n").arg(lines(skip));
    const fnd::Value task = userInfo.value(QStringLiteral("test_urlTask"));
    page += request(s(u"原始请求"), task[QStringLiteral("originalRequest")]);
    page += request(s(u"当前请求"), task[QStringLiteral("currentRequest")]);
    if (task.isDict())
        page += s(u"响应结果:\n%1")
                    .arg(reply(task[QStringLiteral("statusCode")],
                               task[QStringLiteral("responseHeaders")]));
    const fnd::Value urlResponse = userInfo.value(QStringLiteral("test_urlResponse"));
    if (urlResponse.isDict()) {
        // The task's reply ends in its last header field without a line break, so the gap is added
        // here. When that reply had no fields, the page already ends in a break and no gap is
        // added.
        if (!page.isEmpty() && !page.endsWith(u'\n')) page += QStringLiteral("\n\n\n");
        page += s(u"响应结果:\n%1")
                    .arg(reply(urlResponse[QStringLiteral("statusCode")],
                               urlResponse[QStringLiteral("headers")]));
    }
    return page;
}

} // namespace workshop
