/*
 * Runs one web page inside a frame view and reports how its loading goes. loadView builds the
 * frame and then the page, which needs the frame to be shown in; the first appearance starts the
 * load, and the page's signals end the time limit and lead to the virtual hooks or the error
 * notice. Timer and page belong together: a new load or a replaced page first cancels the old
 * timer, which would otherwise stop the wrong load.
 */
#include "ui/web/WebViewController_Base.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/paths.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"
#include "platform/web/page.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/EmptyStateView.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString kForbidUrlsKey = QStringLiteral("webViewForbidUrls");
const QString kForbidUrlsFile = QStringLiteral("dir_res/plist_webviewforbidurls.plist");
const QString kFileRefused = QStringLiteral("无法打开该地址");
const QString kLoadFailed = QStringLiteral("网页加载失败");
const QString kNoAnswer = QStringLiteral("网页长时间没有响应");

// The folder of the bundled resources, links resolved.
QString resourcesRoot()
{
    return QFileInfo(fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res")))
        .canonicalFilePath();
}

kit::BarButtonItem *imageButton(const QString &name, kit::BarButtonItem::Action action)
{
    // Negative sides ask for the image's own size, redrawn at the device's scale.
    const QImage image =
        LCInterfaceTool::sharedInstance().loadBundleImage(name, false, QSizeF(-1, -1), true);
    return kit::BarButtonItem::withImage(kit::templateImage(image), kit::BarButtonItem::Plain,
                                         std::move(action));
}

} // namespace

WebViewController_Base::~WebViewController_Base()
{
    endTimeLimit();
    // The page is not deleted here, and its handlers and navigation filter capture this object, so
    // both are cut before stop could trigger them.
    if (m_myWebView) {
        // The page answers to nobody from here on.
        m_myWebView->disconnect(this);
        m_myWebView->setNavigationFilter({});
        if (m_myWebView->isLoading()) m_myWebView->stop();
    }
}

bool WebViewController_Base::isAllowedFileUrl(const QUrl &url)
{
    if (!url.isLocalFile()) return true;
    const QString root = resourcesRoot();
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // A canonical path is empty for a file that does not exist. An empty root must be refused too,
    // since the bare slash left in the test below would match every absolute path.
    if (root.isEmpty() || path.isEmpty()) return false;
    // The added slash keeps a sibling folder such as dir_res2 from counting as inside dir_res.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

QUrl WebViewController_Base::urlFromText(const QString &text)
{
    // A bare path parsed as a URL would have no scheme and so would not count as a local file.
    if (text.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(text);
    return QUrl(text);
}

void WebViewController_Base::setCookiePartition(const QString &source)
{
    m_partition = source;
    // A page keeps its partition for life: a screen already shown gets a new, empty page.
    if (m_myWebView && m_myWebView->partition() != source) makePage();
}

void WebViewController_Base::loadView()
{
    LCViewControllerBase::loadView();
    kit::View *root = view();
    m_webScrollView = new kit::View(root->bounds());
    m_webScrollView->setBackgroundColor(Qt::white);
    root->addSubview(m_webScrollView);

    makePage();

    // Nothing in this class reveals the frame again; that is left to the subclass.
    if (m_fDelayShowOnFinish > 0) m_webScrollView->setHidden(true);
    // A screen with only an HTML text stops here, without forbidden list, bar buttons, host lock
    // or offline message.
    if (m_url.isNull()) return;
    // A list set through the property wins over the configured one.
    if (m_dicForbidUrl.isNil()) readForbidUrls();
    if (m_bShowNvBtn) installNavigationButtons();
    // This replaces a host set through the property.
    if (m_bLockHost) m_host = urlFromText(m_url).host();
    if (!ui::UiServices::current().device->networkEnable())
        LCInterfaceTool::sharedInstance().showHudTextDelayView(QStringLiteral("无网络连接"), 2.0f,
                                                               view());
}

void WebViewController_Base::makePage()
{
    const bool replaces = m_myWebView;
    if (replaces) {
        // The old page is disconnected before it is stopped, so stopping it reaches neither the
        // hooks nor the error notice.
        endTimeLimit();
        m_myWebView->disconnect(this);
        m_myWebView->setNavigationFilter({});
        m_myWebView->stop();
        if (QWidget *old = m_myWebView->widget()) old->hide();
        // The partition may change from inside a signal of the old page.
        m_myWebView->deleteLater();
    }
    m_myWebView = new web::Page(m_partition, this);
    m_myWebView->showIn(m_webScrollView);
    m_myWebView->setFiltersSubFrames(true);
    m_myWebView->setNavigationFilter(
        [this](const QUrl &u) { return webViewDecidePolicyForNavigationAction(u); });
    // Bundled pages may use the files beside them, and no request of any page reaches a
    // file outside the bundled resources.
    m_myWebView->setLocalFilesReadable(true);
    m_myWebView->setRequestFilter([](const QUrl &u) { return isAllowedFileUrl(u); });
    connect(m_myWebView, &web::Page::loadStarted, this, [this] {
        hideLoadError();
        webViewDidStartProvisionalNavigation();
    });
    connect(m_myWebView, &web::Page::loadFinished, this, [this](bool ok, const QUrl &url) {
        endTimeLimit();
        if (ok) {
            webViewDidFinishNavigation();
            return;
        }
        // A page no server answered stays blank: the screen says why instead.
        if (!m_myWebView->failure().isEmpty()) showLoadError(url, m_myWebView->failure());
        // The hook runs for each failed load, whether or not the page gave a failure text and the
        // notice is up.
        webViewDidFailProvisionalNavigation();
    });
    // The first page is placed by the layout pass; a replacement cannot count on one, so it is
    // placed here.
    if (replaces) layoutWebView();
}

void WebViewController_Base::readForbidUrls()
{
    const fnd::Value found =
        ui::UiServices::current().config->getConfig(kForbidUrlsKey, fnd::Value(), kForbidUrlsFile,
                                                    QStringLiteral("NSDictionary"), false, false);
    setDicForbidUrl(found);
}

void WebViewController_Base::installNavigationButtons()
{
    auto event = [this](kit::BarButtonItem *sender) { onButtonEvent(sender); };
    m_btnForawd = imageButton(QStringLiteral("lcweb_forword"), event);
    m_btnFresh = kit::BarButtonItem::withSystemItem(kit::SystemItem::Refresh, event);
    m_btnBack = imageButton(QStringLiteral("lcweb_back"), event);
    // Both start disabled, as a new page has no history. This class does not enable them later, so
    // that is up to the subclass.
    m_btnBack->setEnabled(false);
    m_btnForawd->setEnabled(false);
    // The first item is the outermost: back, refresh, forward from left to right.
    setRightBarButtons(BarItems{m_btnForawd, m_btnFresh, m_btnBack});
}

void WebViewController_Base::viewWillLayoutSubviews()
{
    LCViewControllerBase::viewWillLayoutSubviews();
    layoutWebView();
}

// The page starts below a translucent bar and ends above the home indicator, as the
// platform insets a screen's scroll view; the shade heights cut the page's top and bottom
// away by negative insets.
void WebViewController_Base::layoutWebView()
{
    if (!m_webScrollView) return;
    const QRectF bounds = view()->bounds();
    double top = 0;
    kit::NavigationController *nav = navigationController();
    // Only the part of the bar that covers this view counts: with the bar's bottom at 64, a view
    // starting at 0 is inset by 64 and one starting at 64 by nothing.
    if (nav && !nav->isNavigationBarHidden() && nav->navigationBar()->isTranslucent())
        top = std::max(0.0, nav->navigationBar()->frame().bottom() -
                                view()->convertPoint(QPointF(), nav->view()).y());
    const kit::Window *window = view()->window();
    const double bottom =
        (window ? window->profile() : kit::DeviceProfile::current()).safeArea.bottom;
    m_webScrollView->setFrame(
        QRectF(0, top, bounds.width(), std::max(0.0, bounds.height() - top - bottom)));
    if (m_loadError) m_loadError->setFrame(m_webScrollView->frame());
    QWidget *page = m_myWebView ? m_myWebView->widget() : nullptr;
    if (!page) return;
    // Shades apply only when an address is set, not to a screen that shows just an HTML text.
    const bool shaded = !m_url.isNull();
    const int shadeTop = shaded ? std::max(0, m_nShadeTopHeight) : 0;
    const int shadeBottom = shaded ? std::max(0, m_nShadeBottomHeight) : 0;
    const QSize size = m_webScrollView->size();
    // With shades of 40 and 30 in a frame 600 high, the page sits at -40 and is 670 high, so its
    // first 40 and last 30 fall outside the frame.
    page->setGeometry(0, -shadeTop, size.width(), size.height() + shadeTop + shadeBottom);
}

void WebViewController_Base::viewDidAppear(bool animated)
{
    LCViewControllerBase::viewDidAppear(animated);
    // Coming back to the screen does not load again. An address wins over an HTML text.
    if (!firstShow()) return;
    if (!m_url.isEmpty()) {
        showLoadingView();
        loadUrl(urlFromText(m_url));
    } else if (!m_html.isEmpty()) {
        loadHtml(m_html, QUrl());
    }
}

void WebViewController_Base::onButtonEvent(kit::BarButtonItem *sender)
{
    hideLoadingView();
    if (!m_myWebView) return;
    if (sender == m_btnFresh)
        m_myWebView->reload();
    else if (sender == m_btnBack && m_myWebView->canGoBack())
        m_myWebView->back();
    else if (sender == m_btnForawd && m_myWebView->canGoForward())
        m_myWebView->forward();
}

void WebViewController_Base::showLoadingView()
{
    // The setting is looked at only while no spinner exists; once made, the spinner is reused.
    if (!m_loadingView) {
        if (!m_bUseLoadingTip) return;
        m_loadingView = LCInterfaceTool::sharedInstance().showLoadingView(view());
        if (!m_loadingView) return;
        double y = 22;
        kit::NavigationController *nav = navigationController();
        // Below a translucent bar the view extends under it, so the spinner moves down by the
        // heights of both bars.
        if (nav && nav->navigationBar()->isTranslucent()) {
            const kit::Window *window = view()->window();
            const double statusBar =
                (window ? window->profile() : kit::DeviceProfile::current()).safeArea.top;
            y = kit::NavigationBar::kHeight + 22 + statusBar;
        }
        m_loadingView->setCenter(QPointF(m_loadingView->center().x(), y));
    }
    if (!m_loadingView->isAnimating()) m_loadingView->startAnimating();
}

void WebViewController_Base::hideLoadingView()
{
    if (m_loadingView && m_loadingView->isAnimating()) m_loadingView->stopAnimating();
}

void WebViewController_Base::loadHtml(const QString &html, const QUrl &baseURL)
{
    // A text that is empty but not null still loads, as a blank page.
    if (html.isNull() || !m_myWebView) return;
    m_myWebView->setZoomable(m_bScaleEnable);
    // One arg call with both values replaces them in a single pass, so a "%1" inside the HTML
    // stays as it is.
    m_myWebView->setHtml(
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, "
                       "user-scalable=%1, shrink-to-fit=yes\" />%2")
            .arg(m_bScaleEnable ? QStringLiteral("yes") : QStringLiteral("no"), html),
        baseURL);
}

void WebViewController_Base::loadUrl(const QUrl &url)
{
    if (!m_myWebView) return;
    // Refused before the page is touched: what it shows or loads, and its time limit, go on.
    if (!isAllowedFileUrl(url)) {
        hideLoadingView();
        LCInterfaceTool::sharedInstance().showHudTextDelayView(kFileRefused, 2.0f, view());
        return;
    }
    web::Page::Headers headers;
    const fnd::Dict fields = m_httpHeaders.dict();
    for (const auto &[name, value] : fields) {
        const QString text = value.toString();
        headers.append({name.toUtf8(), text.toUtf8()});
        // The name is matched in any case, and the field still goes out with the other headers.
        if (name.compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0)
            m_myWebView->setUserAgent(text);
    }
    // A limit left from an earlier load would otherwise stop this one.
    endTimeLimit();
    m_myWebView->load(url, headers);
    QPointer<WebViewController_Base> guard(this);
    m_timeLimit = fnd::Clock::current().schedule(kTimeLimit, [guard, url] {
        if (!guard) return;
        // Cleared first because this timer has fired: if stop leads to loadFinished, endTimeLimit
        // must find nothing to cancel.
        guard->m_timeLimit = 0;
        if (!guard->m_myWebView || !guard->m_myWebView->isLoading()) return;
        guard->m_myWebView->stop();
        guard->showLoadError(url, kNoAnswer);
    });
}

void WebViewController_Base::loadUrl(const QString &address)
{
    loadUrl(urlFromText(address));
}

void WebViewController_Base::endTimeLimit()
{
    if (m_timeLimit) fnd::Clock::current().cancel(m_timeLimit);
    m_timeLimit = 0;
}

void WebViewController_Base::showLoadError(const QUrl &url, const QString &reason)
{
    if (!m_webScrollView) return;
    hideLoadingView();
    hideLoadError();
    QPointer<WebViewController_Base> self(this);
    // The query is left off the address shown, but the retry loads the full one.
    m_loadError = new ui::EmptyStateView(
        kit::icons::AlertCircleOutline, kLoadFailed,
        QStringLiteral("%1\n%2").arg(url.toDisplayString(QUrl::RemoveQuery), reason),
        {{QStringLiteral("重试"),
          [self, url] {
              if (!self) return;
              self->hideLoadError();
              self->showLoadingView();
              self->loadUrl(url);
          }}},
        view());
    m_loadError->setBackgroundColor(Qt::white);
    m_loadError->setFrame(m_webScrollView->frame());
    m_loadError->setHidden(false);
    m_loadError->raise();
}

void WebViewController_Base::hideLoadError()
{
    if (!m_loadError) return;
    m_loadError->removeFromSuperview();
    // The retry button calls this from the notice's own action, so deleting at once would destroy
    // the callback while it runs.
    m_loadError->deleteLater();
    m_loadError = nullptr;
}
