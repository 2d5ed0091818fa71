#include "engine/webview/LPWebView.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/records/QueryRecords.h"
#include "engine/webview/LPWebViewManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/json.h"
#include "platform/web/page.h"
#include "platform/web/profile.h"

#include <QJsonDocument>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const QString kSourceRegex = QStringLiteral("sourceRegex");
const QString kWebViewSniff = QStringLiteral("webViewSniff");
const QString kSkipUrls = QStringLiteral("webViewSkipUrls");
const QString kSkipUrlsUnless = QStringLiteral("webViewSkipUrlsUnless");
const QString kWebViewJs = QStringLiteral("webViewJs");
const QString kWebViewJsDelay = QStringLiteral("webViewJsDelay");
const QString kDefaultJs = QStringLiteral("document.documentElement.outerHTML");

// Builds a form of the fields of params and submits it to path in charset.
const QString kFormScript =
    QStringLiteral("function wkwebview_post(path, charset, params) {"
                   "var form = document.createElement('form');"
                   "form.setAttribute('method', 'POST');"
                   "form.setAttribute('action', path);"
                   "form.setAttribute('accept-charset', charset);"
                   "for (var key in params) {"
                   "if (!Object.prototype.hasOwnProperty.call(params, key)) continue;"
                   "var field = document.createElement('input');"
                   "field.setAttribute('type', 'hidden');"
                   "field.setAttribute('name', key);"
                   "field.setAttribute('value', params[key]);"
                   "form.appendChild(field);"
                   "}"
                   "document.body.appendChild(form);"
                   "form.submit();"
                   "}");

QStringList nonEmptyTexts(const Value &v)
{
    QStringList out;
    for (const Value &item : v.array()) {
        if (!item.toString().isEmpty()) out.append(item.toString());
    }
    return out;
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The page's own blank documents (the view's clear, the form of a POST).
bool isBlankDocument(const QUrl &url)
{
    return url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about") ||
           url.isEmpty();
}

// Bytes of a result: texts as UTF-8, lists and maps as JSON, other values as their text.
std::optional<QByteArray> resultBytes(const std::optional<QVariant> &result)
{
    if (!result || !result->isValid() || result->isNull()) return std::nullopt;
    switch (result->typeId()) {
    case QMetaType::QByteArray:
        return result->toByteArray();
    case QMetaType::QString:
        return result->toString().toUtf8();
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap: {
        const QJsonDocument doc = QJsonDocument::fromVariant(*result);
        if (doc.isNull()) return std::nullopt;
        return doc.toJson(QJsonDocument::Compact);
    }
    case QMetaType::Double: {
        const double d = result->toDouble();
        return Value(d == qint64(d) ? Value(qint64(d)) : Value(d)).description().toUtf8();
    }
    default:
        return result->toString().toUtf8();
    }
}

} // namespace

LPWebView::LPWebView(LPWebViewManager &manager, const QString &partition, bool sniffing,
                     QSize screen)
    : m_manager(manager), m_sniffing(sniffing), m_screen(screen)
{
    makePage(partition);
}

void LPWebView::makePage(const QString &partition)
{
    if (m_page) {
        // The old page may be the one whose signal brought the new task.
        m_page->disconnect(this);
        m_page->deleteLater();
    }
    m_page = new web::Page(partition, this);
    m_page->resize(m_screen);
    connect(m_page, &web::Page::loadFinished, this, &LPWebView::onPageLoaded);
    // Navigations of the page while it runs a task are the task's to decide; the rest is
    // the view's own blank pages. Local files are never loaded.
    m_page->setNavigationFilter([this](const QUrl &url) {
        if (url.isLocalFile()) return false;
        return !m_delegate || isBlankDocument(url) || canLoadUrl(url, false);
    });
    // Sniffing pages see every request; outside a task a page fetches nothing.
    m_page->setRequestFilter([this](const QUrl &url) {
        if (isBlankDocument(url)) return true;
        return !m_url.isEmpty() && (!m_sniffing || canLoadUrl(url, true));
    });
}

const QString &LPWebView::partition() const
{
    return m_page->partition();
}

// Calls still scheduled find the view gone (they hold it weakly).
LPWebView::~LPWebView() = default;

QSize LPWebView::frameSize() const
{
    return m_page->size();
}

void LPWebView::startWithUrl(const QString &url, const Dict &requestInfo, const Dict &config,
                             const Dict &userInfo, WebViewFetcher::Completion done)
{
    ++m_task;
    m_url = url;
    m_requestInfo = requestInfo;
    m_config = config;
    m_userInfo = userInfo;
    m_done = std::move(done);
    m_finished = false;
    // A page sees the cookies of its source only: another source's task gets a page of its own.
    const QString partition = QueryUserInfo{userInfo}.sourceName();
    if (partition != m_page->partition()) makePage(partition);
    readSkipLists();
    readSourceRegex();
    m_delegate = true;
    schedule(kTimeLimit, [](LPWebView *v) { v->loadCompletion(End::TimeLimit); });
    readDelay();
    fitHeight();
    const Value encode = RequestInfo{requestInfo}.overriding(QueryConfig{config},
                                                             QStringLiteral("requestParamsEncode"));
    if (RequestInfo{requestInfo}.isPOST())
        startPost(encode);
    else
        startGet(encode);
}

void LPWebView::readSkipLists()
{
    m_skipUrls = nonEmptyTexts(m_requestInfo.value(kSkipUrls));
    m_skipUrlsUnless = nonEmptyTexts(m_requestInfo.value(kSkipUrlsUnless));
    m_recordSkipUrls.reset();
    if ((!m_skipUrls.isEmpty() || !m_skipUrlsUnless.isEmpty()) &&
        QueryUserInfo{m_userInfo}.testMode()) {
        m_recordSkipUrls = Array();
        QueryUserInfo{m_userInfo}.parserParams().d.set(QStringLiteral("skipUrls"),
                                                       *m_recordSkipUrls);
    }
}

void LPWebView::readSourceRegex()
{
    m_sourceRegex.reset();
    QString pattern = m_requestInfo.value(kSourceRegex).toString();
    if (pattern.size() >= 3 && pattern.startsWith(u'/') && pattern.endsWith(u'/'))
        pattern = pattern.mid(1, pattern.size() - 2);
    m_sourceRegex = LCCommonTool::sharedInstance().compiledRegex(pattern, true);
}

void LPWebView::readDelay()
{
    m_delayRunJS = m_sourceRegex ? 3 : 1;
    const Value delay = m_requestInfo.value(kWebViewJsDelay);
    bool ok = delay.isNumber();
    double seconds = delay.toDouble();
    if (delay.isText()) seconds = delay.text().trimmed().toDouble(&ok);
    // The time limit ends the load anyway; a negative wait is no wait.
    if (ok) m_delayRunJS = float(qBound(0.0, seconds, kTimeLimit));
}

void LPWebView::fitHeight()
{
    // Pages that load more as they are scrolled show more of it on a tall page.
    const QSize size = m_page->size();
    if (m_delayRunJS > 3 && size.height() < 2 * m_screen.height())
        m_page->resize(QSize(m_screen.width(), 20 * m_screen.height()));
    else if (m_delayRunJS <= 3 && size.height() > 2 * m_screen.height())
        m_page->resize(m_screen);
}

void LPWebView::startPost(const Value &encode)
{
    Value params = RequestInfo{m_requestInfo}.httpParams();
    if (!params.isNil() && !params.isText())
        params = Value(LCCommonTool::parseObjectToJson(params).value_or(QString()));
    if (params.toString().isEmpty()) {
        schedule(1, [](LPWebView *v) { v->onLoadCompletion(); });
        return;
    }
    // The fields go into the script as a JSON object; any other text cannot be submitted.
    QString error;
    const Value fields = fnd::json::parse(params.toString(), &error);
    if (!error.isEmpty() || !fields.isDict()) {
        qWarning("web view: POST parameters are not a JSON object: %s", qPrintable(m_url));
        onCallBack(std::nullopt);
        return;
    }
    const bool utf8 = encode.isNil() || encode.toInt() == 4;
    const QString call =
        QStringLiteral("wkwebview_post(%1, %2, %3);")
            .arg(web::Profile::literal(m_url),
                 web::Profile::literal(utf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK")),
                 fnd::json::writeText(fields));
    // The form is built by the blank page that carries it; "</" is escaped so that no text
    // of the fields can end the script element.
    QString script = kFormScript + call;
    script.replace(QLatin1String("</"), QLatin1String("<\\/"));
    m_page->setUserAgent(QString());
    m_page->setContentRules(nullptr);
    m_page->setHtml(QStringLiteral("<html><body><script>") + script +
                    QStringLiteral("</script></body></html>"));
}

void LPWebView::startGet(const Value &encode)
{
    QString address = m_url;
    const Value params = RequestInfo{m_requestInfo}.httpParams();
    if (queryrec::isPresent(params)) {
        const Value formatted = LPNetWork1::getCustomFormatHttpParams(params, encode, false);
        if (formatted.isNonEmptyText()) address += u'?' + formatted.text();
    }
    const QUrl url(address);
    if (!isWebAddress(url)) {
        qWarning("web view: not a web address: %s", qPrintable(address));
        onCallBack(std::nullopt);
        return;
    }
    web::Page::Headers headers;
    QString userAgent;
    const Dict fields = RequestInfo{m_requestInfo}.httpHeaders();
    for (const auto &[name, value] : fields) {
        headers.append({name.toUtf8(), value.toString().toUtf8()});
        if (name.toLower() == QLatin1String("user-agent")) userAgent = value.toString();
    }
    m_page->setUserAgent(userAgent);
    m_page->setContentRules(m_manager.contentRules(m_requestInfo));
    m_page->load(url, headers);
}

bool LPWebView::canLoadUrl(const QUrl &url, bool fromSniff)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (address.isEmpty() || m_url.isEmpty()) return false;
    const Value sniff = m_requestInfo.value(kWebViewSniff);
    if (fromSniff || (!sniff.isNil() && !sniff.toBool())) log(address);
    auto contains = [&](const QStringList &texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString &t) { return address.contains(t); });
    };
    if (!m_skipUrls.isEmpty()) {
        if (contains(m_skipUrls)) return refuse(address);
    } else if (!m_skipUrlsUnless.isEmpty()) {
        if (contains(m_skipUrlsUnless)) return true;
        return refuse(address);
    }
    if (m_sourceRegex && m_sourceRegex->match(address).hasMatch()) {
        onCallBack(QVariant(address));
        return false;
    }
    return true;
}

bool LPWebView::refuse(const QString &address)
{
    if (m_recordSkipUrls) m_recordSkipUrls->append(address);
    return false;
}

void LPWebView::log(const QString &address)
{
    QueryUserInfo{m_userInfo}.parserParams().requestUrls().append(address);
}

void LPWebView::onPageLoaded(bool ok, const QUrl &url)
{
    if (m_clearing) {
        if (!m_blankShown) {
            showBlank();
            return;
        }
        if (!isBlankDocument(url)) return;
        m_clearing = false;
        m_blankShown = false;
        cancelScheduled();
        Q_EMIT ready(this);
        return;
    }
    // The form page of a POST, or a load the view no longer decides.
    if (!m_delegate || m_url.isEmpty() || isBlankDocument(url)) return;
    m_delegate = false;
    if (!ok) {
        schedule(1, [](LPWebView *v) { v->loadCompletion(End::Failed); });
        return;
    }
    m_finished = true;
    schedule(m_delayRunJS, [](LPWebView *v) { v->loadCompletion(End::Finished); });
    log(QStringLiteral("webViewFinish"));
}

void LPWebView::onLoadCompletion()
{
    loadCompletion(End::Finished);
}

void LPWebView::loadCompletion(End end)
{
    cancelScheduled();
    m_delegate = false;
    if (m_url.isEmpty()) return;
    // A page that never finished gives no page: the limit ends it as a failure.
    if (m_sourceRegex || (end == End::TimeLimit && !m_finished)) {
        if (end == End::TimeLimit)
            qWarning("web view: no result within %g s: %s", kTimeLimit, qPrintable(m_url));
        onCallBack(std::nullopt);
        return;
    }
    const Value js = m_requestInfo.value(kWebViewJs);
    const QString script = js.isNonEmptyText() ? js.text() : kDefaultJs;
    // A page busy for ever would hold the view: its answer is awaited for a while only.
    schedule(kScriptLimit, [](LPWebView *v) { v->onCallBack(std::nullopt); });
    const quint64 task = m_task;
    m_page->runJavaScript(script, [self = QPointer<LPWebView>(this), task](const QVariant &r) {
        if (self && self->m_task == task) self->onCallBack(r);
    });
}

void LPWebView::onCallBack(const std::optional<QVariant> &result)
{
    if (m_url.isEmpty()) return;
    m_url.clear();
    cancelScheduled();
    const UrlResponse response = currentResponse();
    // The result may come from inside the engine's own call (a sniffed request): the page
    // is changed after it returns, and stopped when the view is cleared.
    fnd::dispatch::main(this, [this] { m_page->setUserAgent(QString()); });
    fnd::dispatch::global(
        [self = QPointer<LPWebView>(this), result, response, done = std::move(m_done)] {
            if (done) done(resultBytes(result), response);
            fnd::dispatch::main([self] {
                if (!self) return;
                self->m_config = Dict();
                self->m_userInfo = Dict();
                self->m_requestInfo = Dict();
                self->m_manager.setWebViewIdle(self);
            });
        });
    m_done = nullptr;
}

UrlResponse LPWebView::currentResponse() const
{
    const QUrl url = m_page->url();
    if (isBlankDocument(url)) return UrlResponse{};
    return UrlResponse{url.toString(QUrl::FullyEncoded), Dict(), m_page->statusCode()};
}

void LPWebView::clear()
{
    m_delegate = false;
    m_clearing = true;
    cancelScheduled();
    // A page that does not give way is not waited for beyond the script limit.
    schedule(kScriptLimit, [](LPWebView *v) {
        v->m_clearing = false;
        v->m_blankShown = false;
        Q_EMIT v->ready(v);
    });
    m_page->setContentRules(nullptr);
    // The engine drops a new load that comes while a document is still loading: the old
    // load is stopped and its end awaited first.
    if (m_page->isLoading())
        m_page->stop();
    else
        showBlank();
}

void LPWebView::showBlank()
{
    m_blankShown = true;
    // The empty page keeps the page's engine process (a document of its own would not).
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void LPWebView::schedule(double seconds, void (*fn)(LPWebView *))
{
    const quint64 task = m_task;
    QPointer<LPWebView> self(this);
    m_scheduled.push_back(fnd::Clock::current().schedule(seconds, [self, task, fn] {
        if (self && self->m_task == task) fn(self);
    }));
}

void LPWebView::cancelScheduled()
{
    for (quint64 id : m_scheduled)
        fnd::Clock::current().cancel(id);
    m_scheduled.clear();
}
