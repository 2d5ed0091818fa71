#pragma once
// The in-app browser's screen: one web page of a cookie partition on screen, loading an
// address (with extra request fields, the first of which named User-Agent also becomes the
// page's user agent) or an HTML text; back, refresh and forward bar buttons, a spinner
// while loading, and the settings of the navigation rules, which the subclass applies.
// Opened by class name with its property names as parameter keys.
//
// A page that no server answers (offline, an unknown host, a refused connection, nothing in
// the first request's time limit) is covered by a notice saying so, with a retry.
//
// Local files: an address starting with "/" is a file path. Only files inside the app's
// bundled resources ("dir_res") load, and a page may read no file outside them: remote
// data can set the address, so nothing else of the disk is reachable through it.
//
// Main thread only.

#include "ui/bases/LCViewControllerBase.h"
#include "ui/widgets/EmptyStateView.h"

#include <QPointer>
#include <QUrl>

namespace kit {
class ActivityIndicator;
class BarButtonItem;
} // namespace kit
namespace web {
class Page;
}

class WebViewController_Base : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl)
    Q_PROPERTY(QString host READ host WRITE setHost)
    Q_PROPERTY(QString html READ html WRITE setHtml)
    Q_PROPERTY(fnd::Value httpHeaders READ httpHeaders WRITE setHttpHeaders)
    Q_PROPERTY(bool bLockHost READ bLockHost WRITE setBLockHost)
    Q_PROPERTY(bool bLockItunesUrl READ bLockItunesUrl WRITE setBLockItunesUrl)
    Q_PROPERTY(bool bShowNvBtn READ bShowNvBtn WRITE setBShowNvBtn)
    Q_PROPERTY(bool bScaleEnable READ bScaleEnable WRITE setBScaleEnable)
    Q_PROPERTY(bool bUseLoadingTip READ bUseLoadingTip WRITE setBUseLoadingTip)
    Q_PROPERTY(int nShadeTopHeight READ nShadeTopHeight WRITE setNShadeTopHeight)
    Q_PROPERTY(int nShadeBottomHeight READ nShadeBottomHeight WRITE setNShadeBottomHeight)
    Q_PROPERTY(float fDelayShowOnFinish READ fDelayShowOnFinish WRITE setFDelayShowOnFinish)
    Q_PROPERTY(fnd::Value arrJs READ arrJs WRITE setArrJs)
    Q_PROPERTY(fnd::Value arrRemoveKeyword READ arrRemoveKeyword WRITE setArrRemoveKeyword)
    Q_PROPERTY(fnd::Value arrReplaceKeyword READ arrReplaceKeyword WRITE setArrReplaceKeyword)
    Q_PROPERTY(fnd::Value arrHighlightKeyword READ arrHighlightKeyword WRITE setArrHighlightKeyword)
    Q_PROPERTY(fnd::Value dicForbidUrl READ dicForbidUrl WRITE setDicForbidUrl)

public:
    // The first request's time limit, in seconds.
    static constexpr double kTimeLimit = 90;

    WebViewController_Base() = default;
    ~WebViewController_Base() override;
    static WebViewController_Base *create() { return ui::createScreen<WebViewController_Base>(); }

    // The action of the three bar buttons.
    void onButtonEvent(kit::BarButtonItem *sender);
    void showLoadingView();
    void hideLoadingView();
    // Over the page: it could not load url (no server answered, or none in time) and why,
    // with a retry. A load that starts takes it away.
    void showLoadError(const QUrl &url, const QString &reason);
    void hideLoadError();
    // Shown while the page could not load, for tests.
    ui::EmptyStateView *loadError() const { return m_loadError; }
    // Nothing for a null text.
    void loadHtml(const QString &html, const QUrl &baseURL);
    void loadUrl(const QUrl &url);
    // An address as the "url" property takes it (a path for a text starting with "/"), for
    // callers by name.
    Q_INVOKABLE void loadUrl(const QString &address);
    // The book source the screen works for (a source's login page or its site's page): its
    // page sees that source's cookies only, and those it receives are the source's. Empty
    // (the default): the app's own pages, which see no source's. Not a property, so no data
    // that opens the screen can claim a source. Set before the screen shows, the page is made
    // with it; later, a page of another source replaces the page, which then loads nothing
    // until told to.
    Q_INVOKABLE void setCookiePartition(const QString &source);

    // Whether a file address lies inside the bundled resources (after resolving links and
    // "..": a path that does not exist is outside). Other addresses answer true.
    static bool isAllowedFileUrl(const QUrl &url);
    // The address the "url" property stands for.
    static QUrl urlFromText(const QString &text);

    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }
    QString host() const { return m_host; }
    void setHost(const QString &v) { m_host = v; }
    QString html() const { return m_html; }
    void setHtml(const QString &v) { m_html = v; }
    // A dictionary of texts, or nil.
    fnd::Value httpHeaders() const { return m_httpHeaders; }
    void setHttpHeaders(const fnd::Value &v) { m_httpHeaders = v.isDict() ? v : fnd::Value(); }
    bool bLockHost() const { return m_bLockHost; }
    void setBLockHost(bool v) { m_bLockHost = v; }
    bool bLockItunesUrl() const { return m_bLockItunesUrl; }
    void setBLockItunesUrl(bool v) { m_bLockItunesUrl = v; }
    bool bShowNvBtn() const { return m_bShowNvBtn; }
    void setBShowNvBtn(bool v) { m_bShowNvBtn = v; }
    bool bScaleEnable() const { return m_bScaleEnable; }
    void setBScaleEnable(bool v) { m_bScaleEnable = v; }
    bool bUseLoadingTip() const { return m_bUseLoadingTip; }
    void setBUseLoadingTip(bool v) { m_bUseLoadingTip = v; }
    int nShadeTopHeight() const { return m_nShadeTopHeight; }
    void setNShadeTopHeight(int v) { m_nShadeTopHeight = v; }
    int nShadeBottomHeight() const { return m_nShadeBottomHeight; }
    void setNShadeBottomHeight(int v) { m_nShadeBottomHeight = v; }
    float fDelayShowOnFinish() const { return m_fDelayShowOnFinish; }
    void setFDelayShowOnFinish(float v) { m_fDelayShowOnFinish = v; }
    // Lists (arrays) or nil; anything else counts as nil.
    fnd::Value arrJs() const { return m_arrJs; }
    void setArrJs(const fnd::Value &v) { m_arrJs = listOrNil(v); }
    fnd::Value arrRemoveKeyword() const { return m_arrRemoveKeyword; }
    void setArrRemoveKeyword(const fnd::Value &v) { m_arrRemoveKeyword = listOrNil(v); }
    fnd::Value arrReplaceKeyword() const { return m_arrReplaceKeyword; }
    void setArrReplaceKeyword(const fnd::Value &v) { m_arrReplaceKeyword = listOrNil(v); }
    fnd::Value arrHighlightKeyword() const { return m_arrHighlightKeyword; }
    void setArrHighlightKeyword(const fnd::Value &v) { m_arrHighlightKeyword = listOrNil(v); }
    fnd::Value dicForbidUrl() const { return m_dicForbidUrl; }
    void setDicForbidUrl(const fnd::Value &v) { m_dicForbidUrl = v.isDict() ? v : fnd::Value(); }

    // The parts of the screen, for its subclass and for tests.
    web::Page *myWebView() const { return m_myWebView; }
    kit::BarButtonItem *btnBack() const { return m_btnBack; }
    kit::BarButtonItem *btnForawd() const { return m_btnForawd; }
    kit::BarButtonItem *btnFresh() const { return m_btnFresh; }
    kit::ActivityIndicator *loadingView() const { return m_loadingView; }
    // The frame around the page (the platform's scroll view of the page): hidden while a
    // finished page waits to be shown.
    kit::View *webScrollView() const { return m_webScrollView; }

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // The page's navigation events, which the subclass handles.
    virtual void webViewDidStartProvisionalNavigation() {}
    virtual void webViewDidFinishNavigation() {}
    virtual void webViewDidFailProvisionalNavigation() {}
    // Whether the page may go to url (the main frame and its sub-frames).
    virtual bool webViewDecidePolicyForNavigationAction(const QUrl &) { return true; }

private:
    static fnd::Value listOrNil(const fnd::Value &v) { return v.isArray() ? v : fnd::Value(); }
    void installNavigationButtons();
    void readForbidUrls();
    void layoutWebView();
    void endTimeLimit();
    // Makes the page of the partition, in place of the one there is.
    void makePage();

    QString m_url;
    QString m_host;
    QString m_html;
    fnd::Value m_httpHeaders;
    bool m_bLockHost = false;
    bool m_bLockItunesUrl = true;
    bool m_bShowNvBtn = true;
    bool m_bScaleEnable = false;
    bool m_bUseLoadingTip = true;
    int m_nShadeTopHeight = 0;
    int m_nShadeBottomHeight = 0;
    float m_fDelayShowOnFinish = 0;
    fnd::Value m_arrJs;
    fnd::Value m_arrRemoveKeyword;
    fnd::Value m_arrReplaceKeyword;
    fnd::Value m_arrHighlightKeyword;
    fnd::Value m_dicForbidUrl;

    web::Page *m_myWebView = nullptr;
    QString m_partition;
    kit::View *m_webScrollView = nullptr;
    kit::BarButtonItem *m_btnBack = nullptr;
    kit::BarButtonItem *m_btnForawd = nullptr;
    kit::BarButtonItem *m_btnFresh = nullptr;
    QPointer<kit::ActivityIndicator> m_loadingView;
    QPointer<ui::EmptyStateView> m_loadError;
    // The pending time limit of the first request (0: none).
    quint64 m_timeLimit = 0;
};
