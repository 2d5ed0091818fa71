/*
 * Each navigation is put to canLoadUrl(), whose answer lets the page load or stops it. A load that
 * starts shows the loading view; one that finishes or fails provisionally goes through
 * onFinishLoad(), at once or after a delay, to onFinishLoadDelay(), which updates the buttons and
 * hides the loading view again. Only a finished load goes on to runJavascript(). m_delayShow ties
 * the waiting timer to the destructor.
 */
#include "ui/web/WebViewController_WK.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "engine/webview/SearchWebView_WK.h"
#include "platform/foundation/clock.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/application/store_page.h"
#include "platform/web/page.h"
#include "ui/bases/UiServices.h"

WebViewController_WK::~WebViewController_WK()
{
    // Zero means that no timer is waiting: the timer's callback sets the field back to 0 before it
    // does its work.
    if (m_delayShow) fnd::Clock::current().cancel(m_delayShow);
}

QString WebViewController_WK::storeHost()
{
    return QUrl(kit::StoreProductViewController::addressTemplate()).host();
}

bool WebViewController_WK::hasPageScripts() const
{
    // The test is for nil, not for emptiness.
    return !arrJs().isNil() || !arrRemoveKeyword().isNil() || !arrHighlightKeyword().isNil() ||
           !arrReplaceKeyword().isNil();
}

void WebViewController_WK::viewDidLoad()
{
    WebViewController_Base::viewDidLoad();
    if (hasPageScripts() && myWebView()) SearchWebView_WK(*myWebView()).loadLocalJSFile();
}

void WebViewController_WK::runJavascript()
{
    if (!myWebView()) return;
    SearchWebView_WK page(*myWebView());
    // The functions the calls below use belong to the document: each new page needs them
    // again.
    if (hasPageScripts()) page.loadLocalJSFile();
    for (const fnd::Value &item : arrReplaceKeyword().array()) {
        const fnd::Value k = item[QStringLiteral("k")];
        const fnd::Value v = item[QStringLiteral("v")];
        // A k or v that is not text goes on as nullopt, not as an empty string, so the two cases
        // stay distinct for the callee.
        page.replaceAllOccurencesOfString(
            k.isText() ? std::optional<QString>(k.text()) : std::nullopt,
            v.isText() ? std::optional<QString>(v.text()) : std::nullopt);
    }
    for (const fnd::Value &word : arrRemoveKeyword().array())
        page.removeAllOccurencesOfString(word.toString());
    for (const fnd::Value &word : arrHighlightKeyword().array())
        page.highlightAllOccurencesOfString(word.toString());
    for (const fnd::Value &script : arrJs().array())
        page.runJavaScript(script.toString());
}

bool WebViewController_WK::canLoadUrl(const QUrl &url)
{
    if (url.isEmpty()) return false;
    // Remote data can name any address: files outside the bundled resources stay closed.
    if (!isAllowedFileUrl(url)) return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    // Runs the action as a side effect, and does so before the store, forbidden and host checks,
    // so those never see a link that was taken here.
    if (ui::UiServices::current().actions->openLocalLink(text)) return false;
    const QString store = storeHost();
    if (bLockItunesUrl() && !store.isEmpty() && text.contains(store)) {
        const QString outside = ui::UiServices::current()
                                    .configValue(QStringLiteral("webview_loaditunesurl"))
                                    .toString();
        const QUrl target(outside, QUrl::StrictMode);
        // The configured address is opened outside only if it is strictly valid and names a
        // scheme: "abcde" is long enough but has none. The navigation is refused either way.
        if (outside.size() >= 5 && target.isValid() && !target.scheme().isEmpty())
            kit::Application::shared().openURL(target);
        return false;
    }
    // The keys are whole encoded addresses, so the same page with another query is another key.
    if (dicForbidUrl().dict().contains(text)) return false;
    if (bLockHost() && !host().isNull()) return url.host() == host();
    return true;
}

bool WebViewController_WK::webViewDecidePolicyForNavigationAction(const QUrl &url)
{
    return canLoadUrl(url);
}

void WebViewController_WK::webViewDidStartProvisionalNavigation()
{
    showLoadingView();
}

void WebViewController_WK::webViewDidFinishNavigation()
{
    onFinishLoad();
    runJavascript();
}

void WebViewController_WK::webViewDidFailProvisionalNavigation()
{
    onFinishLoad();
}

void WebViewController_WK::onFinishLoad()
{
    if (fDelayShowOnFinish() <= 0) {
        onFinishLoadDelay();
        return;
    }
    QPointer<WebViewController_WK> guard(this);
    // The callback holds a guarded pointer, so it does nothing if the screen has gone by the time
    // it fires.
    m_delayShow = fnd::Clock::current().schedule(fDelayShowOnFinish(), [guard] {
        if (guard) {
            guard->m_delayShow = 0;
            guard->onFinishLoadDelay();
        }
    });
}

void WebViewController_WK::onFinishLoadDelay()
{
    web::Page *page = myWebView();
    if (page && page->canGoBack() && btnBack())
        btnBack()->setEnabled(true);
    else if (page && page->canGoForward() && btnForawd())
        btnForawd()->setEnabled(true);
    if (webScrollView() && webScrollView()->hidden()) webScrollView()->setHidden(false);
    hideLoadingView();
}
