#pragma once
// One hidden page of the web-view fetcher. It loads one task at a time: the page (GET with
// the rule's header fields, user agent and content rules, or a form POST through a page
// script), waits for it, and delivers once: the first address of a sub-request that
// matches the rule's "sourceRegex" (sniffing), else the result of the rule's script after
// the page finished, or nothing at the time limit.
//
// Main thread only; the delivery runs on the global queue and the view goes back to its
// pool on the main queue. A view is handed out again only after a blank page has replaced
// the finished task's page, so no event or timer of one task reaches the next.
//
// The page is of its task's source's cookie partition (web::Page): a task of another source
// than the last gets a new page, and the old one goes (with its source's web profile, when it
// was that profile's last page).

#include "engine/network/WebViewFetcher.h"

#include <QObject>
#include <QRegularExpression>
#include <QSize>

#include <optional>
#include <vector>

namespace web {
class Page;
class ContentRules;
} // namespace web

class LPWebViewManager;

class LPWebView : public QObject
{
    Q_OBJECT
public:
    // The load's time limit, in seconds.
    static constexpr double kTimeLimit = 60;
    // How long the page may take to answer the result script or to show a blank page.
    static constexpr double kScriptLimit = 10;

    // Starts with a blank page of the cookie partition (a source's name, "" for none).
    LPWebView(LPWebViewManager &manager, const QString &partition, bool sniffing, QSize screen);
    ~LPWebView() override;

    void startWithUrl(const QString &url, const fnd::Dict &requestInfo, const fnd::Dict &config,
                      const fnd::Dict &userInfo, WebViewFetcher::Completion done);
    // Whether the address may be loaded; delivers it when it is the sniffed address.
    bool canLoadUrl(const QUrl &url, bool fromSniff);
    void onLoadCompletion();

    bool isSniffing() const { return m_sniffing; }
    // The cookie partition of the page: its last task's source.
    const QString &partition() const;
    // Seconds since 1970 when the view became idle; 0 while in use.
    double idleTime() const { return m_idleTime; }
    void setIdleTime(double t) { m_idleTime = t; }
    // The address being loaded; empty once the result is delivered.
    const QString &url() const { return m_url; }
    float delayRunJS() const { return m_delayRunJS; }
    QSize frameSize() const;
    // Replaces the finished task's page by a blank one; ready() follows once it shows.
    void clear();

Q_SIGNALS:
    void ready(LPWebView *view);

private:
    enum class End { Finished, Failed, TimeLimit };
    // Replaces the page by a blank one of the partition; the old one goes.
    void makePage(const QString &partition);
    void readSkipLists();
    void readSourceRegex();
    void readDelay();
    void fitHeight();
    void startPost(const fnd::Value &encode);
    void startGet(const fnd::Value &encode);
    void onPageLoaded(bool ok, const QUrl &url);
    void loadCompletion(End end);
    void onCallBack(const std::optional<QVariant> &result);
    void showBlank();
    void schedule(double seconds, void (*fn)(LPWebView *));
    void cancelScheduled();
    void log(const QString &address);
    bool refuse(const QString &address);
    UrlResponse currentResponse() const;

    LPWebViewManager &m_manager;
    web::Page *m_page = nullptr;
    const bool m_sniffing;
    const QSize m_screen;
    double m_idleTime = 0;
    QString m_url;
    fnd::Dict m_config, m_requestInfo, m_userInfo;
    WebViewFetcher::Completion m_done;
    std::optional<QRegularExpression> m_sourceRegex;
    QStringList m_skipUrls, m_skipUrlsUnless;
    std::optional<fnd::Array> m_recordSkipUrls;
    float m_delayRunJS = 1;
    // The view decides its page's navigations (the navigation delegate of the task).
    bool m_delegate = false;
    bool m_finished = false;
    bool m_clearing = false;
    bool m_blankShown = false;
    // Which task a scheduled call belongs to; a call of an earlier task does nothing.
    quint64 m_task = 0;
    std::vector<quint64> m_scheduled;
};
