#pragma once
// The web screen that is opened (class name "WebViewController_WK"): it decides each
// navigation of its page (the app's own links run their action here and load nothing;
// store pages, forbidden addresses, hosts other than the locked one and files outside the
// bundled resources are refused without a word), ends the loading state when a page has
// finished or failed (buttons, delayed showing, spinner), and runs the key-word
// operations and scripts it was given on every finished page.
//
// Main thread only.

#include "ui/web/WebViewController_Base.h"

class WebViewController_WK : public WebViewController_Base
{
    Q_OBJECT

public:
    WebViewController_WK() = default;
    ~WebViewController_WK() override;
    static WebViewController_WK *create() { return ui::createScreen<WebViewController_WK>(); }

    // Replacements, removals, highlights, then the scripts, on the page shown.
    void runJavascript();
    bool canLoadUrl(const QUrl &url);
    void onFinishLoad();
    void onFinishLoadDelay();

    // The store's web pages: the host of the store page address, empty when the app has
    // none (nothing is then taken for a store page).
    static QString storeHost();

protected:
    void viewDidLoad() override;
    void webViewDidStartProvisionalNavigation() override;
    void webViewDidFinishNavigation() override;
    void webViewDidFailProvisionalNavigation() override;
    bool webViewDecidePolicyForNavigationAction(const QUrl &url) override;

private:
    bool hasPageScripts() const;
    quint64 m_delayShow = 0;
};
