#include "platform/web/page.h"

#include "platform/net/cookie_jar.h"
#include "platform/web/load_failure.h"
#include "platform/web/profile.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

namespace web {

namespace {

const QString kUserAgentScript = QStringLiteral("quorvel-user-agent");
const QString kHidingScript = QStringLiteral("quorvel-content-rules");

bool loadsScheme(const QString &scheme)
{
    static const QStringList builtIn = {QStringLiteral("http"),  QStringLiteral("https"),
                                        QStringLiteral("file"),  QStringLiteral("data"),
                                        QStringLiteral("about"), QStringLiteral("blob"),
                                        QStringLiteral("qrc")};
    return builtIn.contains(scheme) ||
           QWebEngineUrlScheme::schemeByName(scheme.toLatin1()).name() == scheme.toLatin1();
}

// Escape belongs to the app (it closes or leaves the screen), never to a page on screen.
bool isAppKey(const QKeyEvent &key)
{
    return key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier;
}

ResourceType resourceType(QWebEngineUrlRequestInfo::ResourceType type)
{
    using T = QWebEngineUrlRequestInfo;
    switch (type) {
    case T::ResourceTypeMainFrame:
    case T::ResourceTypeSubFrame:
        return ResourceType::Document;
    case T::ResourceTypeStylesheet:
        return ResourceType::StyleSheet;
    case T::ResourceTypeScript:
    case T::ResourceTypeWorker:
    case T::ResourceTypeSharedWorker:
    case T::ResourceTypeServiceWorker:
        return ResourceType::Script;
    case T::ResourceTypeImage:
    case T::ResourceTypeFavicon:
        return ResourceType::Image;
    case T::ResourceTypeFontResource:
        return ResourceType::Font;
    case T::ResourceTypeMedia:
    case T::ResourceTypeObject:
    case T::ResourceTypePluginResource:
        return ResourceType::Media;
    default:
        return ResourceType::Raw;
    }
}

void replaceScript(QWebEngineScriptCollection &scripts, const QString &name, const QString &source,
                   QWebEngineScript::InjectionPoint point, quint32 world)
{
    for (const QWebEngineScript &old : scripts.find(name))
        scripts.remove(old);
    if (source.isEmpty()) return;
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(world);
    script.setRunsOnSubFrames(true);
    scripts.insert(script);
}

} // namespace

class Page::EnginePage : public QWebEnginePage
{
public:
    EnginePage(Page &owner, QWebEngineProfile *profile) : QWebEnginePage(profile), m_owner(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_owner.acceptNavigation(url, isMainFrame);
    }
    // Page scripts log what they like; none of it is ours.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {
    }

private:
    Page &m_owner;
};

// Runs on the main thread, before each request leaves.
class Page::Interceptor : public QWebEngineUrlRequestInterceptor
{
public:
    explicit Interceptor(Page &owner) : m_owner(owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_owner.m_userAgent.isEmpty())
            info.setHttpHeader("User-Agent", m_owner.m_userAgent.toUtf8());
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            !m_owner.m_referer.isEmpty()) {
            info.setHttpHeader("Referer", m_owner.m_referer);
            m_owner.m_referer.clear();
        }
        const QUrl page = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                              ? info.requestUrl()
                              : info.firstPartyUrl();
        const ResourceType type = resourceType(info.resourceType());
        if (!m_owner.acceptRequest(info.requestUrl(), type, page)) {
            info.block(true);
            return;
        }
    }

private:
    Page &m_owner;
};

Page::Page(const QString &partition, QObject *parent)
    : Page(net::CookieJar::shared(), partition, parent)
{
}

Page::Page(net::CookieJar &jar, const QString &partition, QObject *parent)
    : QObject(parent), m_profile(Profile::of(jar, partition))
{
    m_page = new EnginePage(*this, m_profile->engineProfile());
    m_interceptor = new Interceptor(*this);
    m_page->setUrlRequestInterceptor(m_interceptor);
    m_view = new QWebEngineView();
    m_view->setPage(m_page);
    // The engine gives the view the widget it draws into when the page first starts, and a
    // window already made is then made again for it, shown on the screen whatever the view's
    // attributes say: a black window of the page's size that takes the keyboard. Started
    // here (a script runs before any load), the page has that widget before the view's
    // window is made.
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld);
    // Shown as far as the engine is concerned (so it lays out and runs timers at full
    // speed), never on a screen.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->show();
    m_profile->addPage(this);
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &i) {
        switch (i.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_loading = true;
            m_failure.clear();
            Q_EMIT loadStarted(i.url());
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_statusCode = 200;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            const bool answered = i.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
            m_statusCode = answered ? i.errorCode() : 0;
            if (!answered)
                m_failure = loadFailureText(i.errorCode(), i.errorString(),
                                            i.errorDomain() ==
                                                QWebEngineLoadingInfo::CertificateErrorDomain);
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_statusCode = 0;
            break;
        }
        m_loading = false;
        Q_EMIT loadFinished(i.status() == QWebEngineLoadingInfo::LoadSucceededStatus, i.url());
    });
    // A page whose process died is a failed load: whoever waits on it hears so.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status == QWebEnginePage::NormalTerminationStatus || !m_loading) return;
                m_loading = false;
                m_statusCode = 0;
                m_failure = QStringLiteral("网页的进程意外结束");
                Q_EMIT loadFinished(false, m_page->url());
            });
}

// The profile goes after the page's engine objects, with its last page.
Page::~Page()
{
    m_profile->removePage(this);
    releaseEngine();
}

void Page::releaseEngine()
{
    if (!m_page) return;
    m_page->disconnect(this);
    m_page->setUrlRequestInterceptor(nullptr);
    // A view put on screen may already have gone with the widget that held it.
    delete m_view.data();
    delete m_page;
    delete m_interceptor;
    m_view = nullptr;
    m_page = nullptr;
    m_interceptor = nullptr;
    m_loading = false;
}

void Page::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
    const QString script = userAgent.isEmpty()
                               ? QString()
                               : QStringLiteral("Object.defineProperty(navigator,'userAgent',"
                                                "{get:function(){return %1;},configurable:true});")
                                     .arg(Profile::literal(userAgent));
    replaceScript(m_page->scripts(), kUserAgentScript, script, QWebEngineScript::DocumentCreation,
                  QWebEngineScript::MainWorld);
}

void Page::setContentRules(std::shared_ptr<const ContentRules> rules)
{
    m_rules = std::move(rules);
    replaceScript(m_page->scripts(), kHidingScript, m_rules ? m_rules->hidingScript() : QString(),
                  QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld);
}

void Page::resize(const QSize &size)
{
    if (m_view) m_view->resize(size);
}

QSize Page::size() const
{
    return m_view ? m_view->size() : QSize();
}

void Page::setLocalFilesReadable(bool readable)
{
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, readable);
}

void Page::showIn(QWidget *parent)
{
    if (!m_view) return;
    m_view->hide();
    m_view->setParent(parent);
    m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
    // The engine makes the widgets that receive input as it renders: each is watched.
    m_view->installEventFilter(this);
    for (QWidget *child : m_view->findChildren<QWidget *>())
        child->installEventFilter(this);
    m_view->show();
}

QWidget *Page::widget() const
{
    return m_view.data();
}

void Page::setZoomable(bool zoomable)
{
    m_zoomable = zoomable;
    if (!zoomable && m_page) m_page->setZoomFactor(1);
}

qreal Page::zoomFactor() const
{
    return m_page ? m_page->zoomFactor() : 1;
}

bool Page::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child();
            child && child->isWidgetType())
            child->installEventFilter(this);
    }
    if (event->type() == QEvent::KeyPress && isAppKey(*static_cast<QKeyEvent *>(event))) {
        // The page would take it and tell nobody: the widgets around the page get it instead,
        // and with them the window.
        if (QWidget *around = m_view ? m_view->parentWidget() : nullptr) {
            const auto *key = static_cast<QKeyEvent *>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(around, &copy);
            return true;
        }
    }
    if (m_zoomable) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel:
        return static_cast<QWheelEvent *>(event)->modifiers() & Qt::ControlModifier;
    case QEvent::NativeGesture:
        return static_cast<QNativeGestureEvent *>(event)->gestureType() == Qt::ZoomNativeGesture;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        return key->matches(QKeySequence::ZoomIn) || key->matches(QKeySequence::ZoomOut);
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void Page::load(const QUrl &url, const Headers &headers)
{
    if (!m_page) return;
    m_profile->bringUpToDate();
    QWebEngineHttpRequest request(url);
    m_referer.clear();
    for (const auto &[name, value] : headers) {
        // The engine drops a referrer among a load's fields; it goes on the document's
        // request from the filter instead.
        if (name.compare("referer", Qt::CaseInsensitive) == 0)
            m_referer = value;
        else
            request.setHeader(name, value);
    }
    m_statusCode = 0;
    m_page->load(request);
}

void Page::setHtml(const QString &html, const QUrl &baseUrl)
{
    if (!m_page) return;
    m_statusCode = 0;
    m_page->setHtml(html, baseUrl);
}

void Page::stop()
{
    if (m_page) m_page->triggerAction(QWebEnginePage::Stop);
}

void Page::reload()
{
    if (m_page) m_page->triggerAction(QWebEnginePage::Reload);
}

bool Page::canGoBack() const
{
    return m_page && m_page->history()->canGoBack();
}

bool Page::canGoForward() const
{
    return m_page && m_page->history()->canGoForward();
}

void Page::back()
{
    if (m_page) m_page->triggerAction(QWebEnginePage::Back);
}

void Page::forward()
{
    if (m_page) m_page->triggerAction(QWebEnginePage::Forward);
}

void Page::runJavaScript(const QString &script, std::function<void(const QVariant &)> done)
{
    if (!m_page) return;
    if (done)
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
    else
        m_page->runJavaScript(script, QWebEngineScript::MainWorld);
}

QUrl Page::url() const
{
    return m_page ? m_page->url() : QUrl();
}

QString Page::title() const
{
    return m_page ? m_page->title() : QString();
}

const QString &Page::partition() const
{
    return m_profile->partition();
}

bool Page::acceptRequest(const QUrl &url, ResourceType type, const QUrl &pageUrl)
{
    if (m_rules && m_rules->blocks(url, type, pageUrl)) return false;
    return !m_requestFilter || m_requestFilter(url);
}

bool Page::acceptNavigation(const QUrl &url, bool isMainFrame)
{
    if ((isMainFrame || m_filtersSubFrames) && m_navigationFilter && !m_navigationFilter(url))
        return false;
    // The engine would hand an address it cannot load to another program of the desktop;
    // the filter has seen it (the app's own links are handled there), and it goes nowhere.
    return loadsScheme(url.scheme());
}

} // namespace web
