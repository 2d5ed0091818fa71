#pragma once
// A web page of one cookie partition (a book source's name, or "" for the app's own pages),
// on that partition's profile (Profile): its scripts and requests see that partition's
// cookies and no other's, and the cookies it receives are that partition's. The partition is
// the page's for its life. Made hidden: laid out at a given size though it is
// never on screen, it loads, runs its scripts and lays out as if it were shown (the
// engine does not slow down its timers). showIn() puts it on screen inside a widget. Each page
// decides its own requests: a filter sees every request (the document, frames and every
// sub-request) and may refuse it; a navigation filter decides each navigation; content rules block
// requests and hide elements; a user agent of its own goes out in the request field and shows in
// navigator.userAgent. Scripts run in the page's own world and return their results.
//
// Main thread only.

#include "platform/web/content_rules.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWebEngineView;
class QWidget;

namespace net {
class CookieJar;
}

namespace web {

class Profile;

class Page : public QObject
{
    Q_OBJECT
public:
    // Answers false to refuse the address.
    using Filter = std::function<bool(const QUrl &url)>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Over the app's cookie jar.
    explicit Page(const QString &partition, QObject *parent = nullptr);
    Page(net::CookieJar &jar, const QString &partition, QObject *parent = nullptr);
    ~Page() override;

    void setRequestFilter(Filter filter) { m_requestFilter = std::move(filter); }
    // Decides the navigations of the main frame, and of sub-frames once
    // setFiltersSubFrames(true).
    void setNavigationFilter(Filter filter) { m_navigationFilter = std::move(filter); }
    void setFiltersSubFrames(bool filters) { m_filtersSubFrames = filters; }
    // Empty: the profile's own.
    void setUserAgent(const QString &userAgent);
    QString userAgent() const { return m_userAgent; }
    // Whether a file page may load other local files (the profile says no): each request
    // still passes the request filter, which then decides which files are readable.
    void setLocalFilesReadable(bool readable);
    // Null: none. Applies from the next load.
    void setContentRules(std::shared_ptr<const ContentRules> rules);
    const QString &partition() const;

    void resize(const QSize &size);
    QSize size() const;

    // Puts the page on screen as a child of parent; the caller places it with widget().
    // Escape pressed in the page goes to parent and the widgets around it, not to the page.
    void showIn(QWidget *parent);
    // The engine's view of the page (null once the engine is gone).
    QWidget *widget() const;
    // While not zoomable, the page stays at its own scale: zoom keys, control-wheel and
    // pinches do nothing.
    void setZoomable(bool zoomable);
    bool isZoomable() const { return m_zoomable; }
    qreal zoomFactor() const;

    // Loads url with extra request fields, once the engine has the partition's cookies as the
    // jar has them now.
    void load(const QUrl &url, const Headers &headers = {});
    // Shows html as the document of baseUrl (blank for about:blank).
    void setHtml(const QString &html, const QUrl &baseUrl = QUrl());
    void stop();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void back();
    void forward();

    // Runs script in the page; done (when given) gets its result, converted as the engine
    // does (texts, numbers, booleans, lists, maps; an invalid value for null, undefined
    // and what cannot be converted).
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done = {});

    QUrl url() const;
    QString title() const;
    // 200 once a document loaded, the status of an HTTP error page the engine reported,
    // 0 before a load or when it failed.
    int statusCode() const { return m_statusCode; }
    // Why the last load failed before any server answered (no connection, no such host, a bad
    // certificate ...), as the engine words it; empty after a load that reached a server,
    // one that was stopped, and before any.
    QString failure() const { return m_failure; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // A load of the main frame began (a navigation the filter let through).
    void loadStarted(const QUrl &url);
    // Each load's end: ok when its document loaded; url is the document's address (a
    // data: address for setHtml()). A load that is stopped or replaced ends not ok.
    void loadFinished(bool ok, const QUrl &url);

private:
    friend class Profile;
    // Deletes the engine's objects of the page (the application is going); the page then does
    // nothing and reports no load, so screens that hold it may still stop it as they close.
    void releaseEngine();

    class EnginePage;
    class Interceptor;
    bool acceptRequest(const QUrl &url, ResourceType type, const QUrl &pageUrl);
    bool acceptNavigation(const QUrl &url, bool isMainFrame);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::shared_ptr<Profile> m_profile;
    QPointer<QWebEngineView> m_view;
    EnginePage *m_page = nullptr;
    Interceptor *m_interceptor = nullptr;
    Filter m_requestFilter;
    Filter m_navigationFilter;
    QString m_userAgent;
    // The referrer of the next document request.
    QByteArray m_referer;
    std::shared_ptr<const ContentRules> m_rules;
    int m_statusCode = 0;
    QString m_failure;
    bool m_loading = false;
    bool m_filtersSubFrames = false;
    bool m_zoomable = true;
};

} // namespace web
