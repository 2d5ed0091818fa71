#pragma once
// The web-view fetcher: two pools of hidden pages (plain pages, and sniffing pages that
// see every sub-request), at most kMaxViews each, each page of its task's source's cookie
// partition (a web profile per source). A task starts on an idle view of its kind (one whose
// page is already of its source when there is one), or waits in arrival order for one to
// come back. A view left idle for kIdleClose goes, and its page with it: the web profiles of
// sources no longer in use are released.
//
// Main thread only; replies go to each task's own completion on the global queue.

#include "engine/network/WebViewFetcher.h"

#include <QSize>

#include <deque>
#include <memory>
#include <vector>

namespace web {
class ContentRules;
}

class LPWebView;

class LPWebViewManager final : public WebViewFetcher
{
public:
    static constexpr int kMaxViews = 10;
    // How long a view may stay idle, in seconds.
    static constexpr double kIdleClose = 120;

    // The app's fetcher (pages the size of the screen).
    static std::shared_ptr<LPWebViewManager> sharedInstance();
    explicit LPWebViewManager(QSize screen);
    ~LPWebViewManager() override;

    void requestWithUrl(const QString &url, const fnd::Dict &requestInfo, const fnd::Dict &config,
                        const fnd::Dict &userInfo, Completion done) override;
    // An idle view of the kind requestInfo asks for, for a task of the cookie partition (the
    // source's name): one whose page is of that partition, else the one idle longest, else
    // one made when the pool has room; nil when the pool is full and busy.
    LPWebView *getIdleWebView(const fnd::Dict &requestInfo, const QString &partition);
    // A view whose task is delivered: cleared, then idle (or on to the oldest waiting task).
    void setWebViewIdle(LPWebView *view);
    // Drops every waiting task; each completes at once with no data.
    void cleanTask() override;

    // Whether requestInfo asks for a sniffing view.
    static bool wantsSniffing(const fnd::Dict &requestInfo);
    // The content rules of the load ("webViewContentRules", else images and style sheets
    // blocked); nil for none or rules that do not compile.
    std::shared_ptr<const web::ContentRules> contentRules(const fnd::Dict &requestInfo);

    const std::vector<std::unique_ptr<LPWebView>> &arrWebViewBase() const { return m_base; }
    const std::vector<std::unique_ptr<LPWebView>> &arrWebViewSniff() const { return m_sniff; }
    int waitingTaskCount() const { return int(m_waitTask.size()); }

private:
    struct Task
    {
        QString url;
        fnd::Dict config, userInfo, requestInfo;
        Completion done;
    };
    void viewReady(LPWebView *view);
    // Drops the view after kIdleClose unless it has had a task since.
    void closeWhenLeftIdle(LPWebView *view);

    QSize m_screen;
    std::deque<Task> m_waitTask;
    std::vector<std::unique_ptr<LPWebView>> m_base, m_sniff;
    // The last rules compiled, by their text: sources send the same rules again and again.
    QString m_rulesText;
    std::shared_ptr<const web::ContentRules> m_rules;
};
