// The web screen on the real web engine: a loopback page with the given request fields and
// user agent, the bar buttons through a link and back, the navigation rules, the delayed
// showing, the first request's time limit, key words through the page script, an HTML text,
// and the page of a book source's cookies.

#include "web_screen_fixture.h"

#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/store_page.h"
#include "platform/net/cookie_jar.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QWheelEvent>

using namespace webscreen;

namespace {

// Drives the web screen through whole visits: a test makes a screen by class name with its
// parameters, pushes it, waits for the load to end and then reads the screen, the page and the
// server's own record of requests. Page work runs in real time and is polled for, while the
// screen's delay and time limit run on the fixture's clock, which the tests move by hand. Refusals
// are mostly shown by what follows them, since a refused navigation gives no sign to wait for.
const QString kTitle = QStringLiteral("网页");

// Stands for the desktop's handler of a scheme.
class ExternalHandler : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were handed over; empty means that nothing left the app.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name "open" given to setUrlHandler, so it has to stay a
    // slot of that name taking one QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

TEST_F(WebScreenTest, ShowsAPageWithTheGivenFieldsAndFollowsLinksBackAndForward)
{
    // The field name is in odd case on purpose: it must still be known as the user agent, both in
    // the request and in the page's script.
    WebViewController_WK *screen = open(
        fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/echo"))},
                  {QStringLiteral("title"), kTitle},
                  {QStringLiteral("httpHeaders"),
                   fnd::Dict{{QStringLiteral("user-AGENT"), QStringLiteral("QuorvelScreen/1")},
                             {QStringLiteral("Referer"), server.url(QStringLiteral("/from"))}}}});
    ASSERT_TRUE(screen);
    EXPECT_TRUE(ends.back().ok);
    // Read from the headers the /echo handler stored, so this is what reached the server and not
    // what the screen meant to send.
    EXPECT_EQ(seenHeader("User-Agent"), "QuorvelScreen/1");
    EXPECT_EQ(seenHeader("Referer"), server.url(QStringLiteral("/from")).toStdString());
    EXPECT_EQ(eval(screen, QStringLiteral("navigator.userAgent")).toString(),
              QStringLiteral("QuorvelScreen/1"))
        << "a User-Agent field becomes the page's user agent";
    EXPECT_EQ(barTitle(), kTitle);
    ASSERT_TRUE(screen->loadingView());
    EXPECT_FALSE(screen->loadingView()->isAnimating())
        << "the spinner stops when the page has finished";

    // Back, refresh, forward from left to right; back and forward wait for a history.
    const auto &items = screen->navigationItem()->rightBarButtonItems();
    // The list runs from the right edge inwards, so forward, the rightmost button, comes first.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], screen->btnForawd());
    EXPECT_EQ(items[1], screen->btnFresh());
    EXPECT_EQ(items[2], screen->btnBack());
    EXPECT_FALSE(screen->btnBack()->isEnabled());
    EXPECT_FALSE(screen->btnForawd()->isEnabled());

    // Loaded on the page itself to give the history a second entry. With the tap below it reads
    // /echo, /index.html, /next.html.
    screen->myWebView()->load(QUrl(server.url(QStringLiteral("/index.html"))));
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/index.html")));
    tapElement(screen, QStringLiteral("next"));
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/next.html")));
    // The path can be right a moment before the button changes, so the button is waited for on its
    // own.
    ASSERT_TRUE(waitUntil([&] { return screen->btnBack()->isEnabled(); }));

    screen->btnBack()->trigger();
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/index.html")));
    EXPECT_EQ(eval(screen, QStringLiteral("document.title")).toString(),
              QStringLiteral("书城首页"));
    // Buttons are only ever enabled, the back one first: forward waits for the start of
    // the history.
    EXPECT_FALSE(screen->btnForawd()->isEnabled());
    // From /index.html to /echo, the first entry, which is where the forward button comes on.
    screen->btnBack()->trigger();
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/echo")));
    ASSERT_TRUE(waitUntil([&] { return screen->btnForawd()->isEnabled(); }));
    EXPECT_TRUE(screen->btnBack()->isEnabled());
    // Nothing lies before /echo, so this step back has nowhere to go and the forward step after it
    // lands on /index.html. Had the first one moved the page, the path below would differ.
    screen->btnBack()->trigger();
    screen->btnForawd()->trigger();
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/index.html")));
    // The loads so far have all added to the list and to the server's count, so the refresh is
    // measured from the values just before it.
    const size_t before = ends.size();
    const int hits = server.hits("/index.html");
    screen->btnFresh()->trigger();
    ASSERT_TRUE(waitForEnds(before + 1));
    EXPECT_EQ(screen->myWebView()->url().path(), QStringLiteral("/index.html"));
    EXPECT_EQ(server.hits("/index.html"), hits + 1) << "refresh asks the server again";

    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // The links' own blue (#1a6fd1) is on this page only: its frame has reached the screen.
    ASSERT_TRUE(waitForPixel(screen, [](QRgb c) {
        // Each channel may be off by at most 11, which gives red 15 to 37, green 100 to 122 and
        // blue 198 to 220.
        return std::abs(qRed(c) - 0x1a) < 12 && std::abs(qGreen(c) - 0x6f) < 12 &&
               std::abs(qBlue(c) - 0xd1) < 12;
    })) << "the page shows";
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/web_screen.png")));
}

TEST_F(WebScreenTest, RefusesForbiddenAddressesAndLinksOffTheLockedHost)
{
    const QString forbidden = server.url(QStringLiteral("/forbidden.html"));
    // The host to lock to is not given: the screen takes it from the first address. The forbidden
    // addresses are the keys of the dictionary.
    WebViewController_WK *screen =
        open(fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/index.html"))},
                       {QStringLiteral("bLockHost"), true},
                       {QStringLiteral("dicForbidUrl"), fnd::Dict{{forbidden, 1}}}});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ends.back().ok);
    EXPECT_EQ(screen->host(), QStringLiteral("127.0.0.1"));

    // A refused navigation leaves the page where it was; the next allowed one goes through,
    // so the refused one would have been seen before it.
    eval(screen, QStringLiteral("document.getElementById('forbidden').click(); 1"));
    // One more round trip through the page, to give the click's refusal time to come before the
    // checks below.
    eval(screen, QStringLiteral("1"));
    EXPECT_FALSE(screen->loadingView()->isAnimating()) << "a refused link shows nothing";
    EXPECT_FALSE(screen->loadError()) << "a refused link is no failed page";
    // localhost leads to the same machine but is another host by name, so the lock has to refuse
    // it. The page would have loaded otherwise, and the hit count of 0 further down shows that it
    // was never asked for.
    eval(screen,
         QStringLiteral("location.href = 'http://localhost:' + location.port + '/next.html'; 1"));
    // This link leads to the forbidden path with page=2 added. It is allowed because the whole
    // address is compared, query included.
    eval(screen, QStringLiteral("document.getElementById('same').click(); 1"));
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/forbidden.html")));
    EXPECT_EQ(screen->myWebView()->url().query(), QStringLiteral("page=2"))
        << "the forbidden address with an extra query is another address";
    EXPECT_EQ(server.hits("/next.html"), 0);
    EXPECT_EQ(screen->myWebView()->url().host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(screen->loadError());

    // The rules one by one.
    EXPECT_FALSE(screen->canLoadUrl(QUrl()));
    EXPECT_FALSE(screen->canLoadUrl(QUrl(forbidden)));
    EXPECT_TRUE(screen->canLoadUrl(QUrl(server.url(QStringLiteral("/next.html")))));
    EXPECT_FALSE(screen->canLoadUrl(QUrl(QStringLiteral("http://localhost/next.html"))));
    // The lock works through the host alone, so emptying it lets the address refused just above
    // pass.
    screen->setHost(QString());
    EXPECT_TRUE(screen->canLoadUrl(QUrl(QStringLiteral("http://localhost/next.html"))))
        << "no host: nothing locked";
}

TEST_F(WebScreenTest, StorePagesOpenOutsideAndAppLinksRunTheirAction)
{
    configure(fnd::Dict{{QStringLiteral("webview_loaditunesurl"),
                         QStringLiteral("https://store.quorvel.test/app/7")}});
    // The template is shared by the whole program, so the old one is kept here and put back at the
    // end.
    const QString oldTemplate = kit::StoreProductViewController::addressTemplate();
    kit::StoreProductViewController::setAddressTemplate(
        QStringLiteral("https://store.quorvel.test/app/%1"));
    QList<QUrl> opened;
    // Stands in for the system's opener: it records the address and answers true, so no browser
    // starts during the test.
    kit::Application::shared().setURLOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    QStringList links;
    LCQuorvelConfig::Hooks hooks;
    hooks.appLinks = [&](const QString &link) {
        links.append(link);
        return true;
    };
    engine->setHooks(hooks);

    // Only made, not pushed: canLoadUrl is asked directly, without a page having to navigate.
    WebViewController_WK *screen =
        make(fnd::Dict{{QStringLiteral("html"), QStringLiteral("<p>x</p>")}});
    ASSERT_TRUE(screen);
    const QUrl store(QStringLiteral("https://store.quorvel.test/app/99"));
    EXPECT_FALSE(screen->canLoadUrl(store));
    // What opens is the configured address, app/7, and not the app/99 that was asked for.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://store.quorvel.test/app/7"))});
    // With the block off, the same store address is an ordinary page that may load in the screen.
    screen->setBLockItunesUrl(false);
    EXPECT_TRUE(screen->canLoadUrl(store));

    // Too short or no address: refused, and nothing opens.
    configure(fnd::Dict{{QStringLiteral("webview_loaditunesurl"), QStringLiteral("a:b")}});
    screen->setBLockItunesUrl(true);
    // Still holds app/7 from the first call, so it is emptied before checking that nothing new
    // opens.
    opened.clear();
    EXPECT_FALSE(screen->canLoadUrl(store));
    EXPECT_TRUE(opened.isEmpty());

    // Set again after the second configure, so the next check does not depend on the hooks
    // outliving it.
    engine->setHooks(hooks);
    // An app link is refused as a page even though its action runs; the hook gets the whole link,
    // scheme included.
    EXPECT_FALSE(screen->canLoadUrl(QUrl(QStringLiteral("locallinkcontactus://hello"))));
    EXPECT_EQ(links, QStringList{QStringLiteral("locallinkcontactus://hello")});
    // This screen was never pushed, so no navigation stack owns it and the test deletes it.
    delete screen;

    // A link of the app's own in a page runs the app's action; the page stays.
    links.clear();
    WebViewController_WK *shown =
        open(fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/next.html"))}});
    ASSERT_TRUE(shown);
    ExternalHandler external;
    QDesktopServices::setUrlHandler(QStringLiteral("quorvelext"), &external, "open");
    // The order matters: the unknown scheme is tapped first, so once the app link has arrived, the
    // earlier tap has had its turn and an empty list means something.
    tapElement(shown, QStringLiteral("outside"));
    tapElement(shown, QStringLiteral("applink"));
    ASSERT_TRUE(waitUntil([&] { return !links.isEmpty(); }, 30000));
    // The handler is a local object, so it is unregistered before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("quorvelext"));
    EXPECT_TRUE(external.opened.isEmpty())
        << "a scheme the app does not know opens no other program";
    EXPECT_EQ(links, QStringList{QStringLiteral("locallinkcontactus://from-page")});
    EXPECT_EQ(shown->myWebView()->url().path(), QStringLiteral("/next.html"));

    kit::StoreProductViewController::setAddressTemplate(oldTemplate);
    // The opener holds a reference to a list of this function and must not outlive it.
    kit::Application::shared().setURLOpener({});
}

TEST_F(WebScreenTest, AFinishedPageStaysHiddenForTheDelay)
{
    WebViewController_WK *screen =
        open(fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/next.html"))},
                       {QStringLiteral("fDelayShowOnFinish"), 1.5}});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ends.back().ok);
    EXPECT_TRUE(screen->webScrollView()->hidden());
    EXPECT_TRUE(screen->loadingView()->isAnimating());
    // The load has ended and the clock stands still until moved, so 1.49 is just short of the
    // delay and the 0.01 after it makes exactly 1.5.
    clock.advance(1.49);
    EXPECT_TRUE(screen->webScrollView()->hidden());
    clock.advance(0.01);
    EXPECT_FALSE(screen->webScrollView()->hidden());
    EXPECT_FALSE(screen->loadingView()->isAnimating());
}

TEST_F(WebScreenTest, ThePageSitsBelowTheBarWithItsShadesCutAway)
{
    WebViewController_WK *screen =
        open(fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/next.html"))},
                       {QStringLiteral("nShadeTopHeight"), 40},
                       {QStringLiteral("nShadeBottomHeight"), 30}});
    ASSERT_TRUE(screen);
    const QRectF bar = nav->navigationBar()->frame();
    const kit::View *frame = screen->webScrollView();
    // The page's frame and the bar have different parents, so the frame's top left corner is
    // turned into the navigation view's coordinates before the two are compared.
    EXPECT_DOUBLE_EQ(frame->convertPoint(QPointF(), nav->view()).y(), bar.bottom());
    const double homeIndicator = window->profile().safeArea.bottom;
    EXPECT_DOUBLE_EQ(frame->frame().bottom(), screen->view()->bounds().bottom() - homeIndicator);
    // The page is larger than the frame that clips it: it starts 40 above the frame and reaches 30
    // below it. A frame 600 high would hold a page 670 high, whose first 40 and last 30 rows are
    // cut off.
    const QRect page = screen->myWebView()->widget()->geometry();
    EXPECT_EQ(page.top(), -40);
    EXPECT_EQ(page.height(), qRound(frame->frame().height()) + 40 + 30);
    // The spinner sits just below the translucent bar and the status bar.
    EXPECT_DOUBLE_EQ(screen->loadingView()->center().y(),
                     kit::NavigationBar::kHeight + 22 + window->profile().safeArea.top);
}

// A book source named by name before the screen shows has the page made for it; named once
// the page is there, a new page of that source takes the old one's place. Either way the page
// sends that source's cookies and no other's.
TEST_F(WebScreenTest, ASourceNamedByNameHasAPageOfItsCookies)
{
    const QString source = QStringLiteral("s1");
    // The cookie is stored under the source's name, as if a reply from the server had set it, so
    // only a page of that partition should send it.
    net::CookieJar::shared().storeFromReply(source, server.url(QStringLiteral("/echo")),
                                            {"sid=S1; Path=/"});
    const fnd::Dict params{{QStringLiteral("url"), server.url(QStringLiteral("/echo"))}};
    // Not through make(), which loads the view and with it the page; here the source has to be
    // named before the page exists.
    kit::ViewController *early =
        LCControllerManager::sharedInstance().get(QStringLiteral("WebViewController_WK"), params);
    // invokeMethod finds the method by its text name at run time and returns false if there is
    // none, so renaming it breaks this test and not the build.
    ASSERT_TRUE(QMetaObject::invokeMethod(early, "setCookiePartition", Q_ARG(QString, source)));
    push(early);
    // Nothing records this screen's load ends, since make() was not used, so the address is
    // watched instead.
    ASSERT_TRUE(waitForPath(qobject_cast<WebViewController_WK *>(early), QStringLiteral("/echo")));
    EXPECT_EQ(seenHeader("Cookie"), "sid=S1");

    WebViewController_WK *screen = open(params);
    ASSERT_TRUE(screen);
    // Each /echo request replaces the stored headers, so this is the second screen's request and
    // not a leftover of the first.
    EXPECT_EQ(seenHeader("Cookie"), "(none)") << "the app's own page";
    // Kept from the old page, since the new one must take over exactly this place.
    const QRect place = screen->myWebView()->widget()->geometry();
    ASSERT_TRUE(QMetaObject::invokeMethod(screen, "setCookiePartition", Q_ARG(QString, source)));
    // myWebView() is asked anew each time from here on, because the call above put another page
    // behind it; a pointer kept from before would be the old page.
    EXPECT_EQ(screen->myWebView()->partition(), source);
    EXPECT_EQ(screen->myWebView()->widget()->geometry(), place);
    EXPECT_TRUE(screen->myWebView()->widget()->isVisible());
    ASSERT_TRUE(QMetaObject::invokeMethod(screen, "loadUrl",
                                          Q_ARG(QString, server.url(QStringLiteral("/echo")))));
    // make() watched the page that has since been replaced, so the new page's load adds nothing to
    // the list of ends and the address is waited for.
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/echo")));
    EXPECT_EQ(seenHeader("Cookie"), "sid=S1");
}

TEST_F(WebScreenTest, TheFirstRequestEndsAfterNinetySeconds)
{
    WebViewController_WK *screen =
        make(fnd::Dict{{QStringLiteral("url"), server.url(QStringLiteral("/hang"))}});
    // make() and a separate push, because open() would wait for an end that comes only when the
    // clock is moved.
    ASSERT_TRUE(screen);
    push(screen);
    // The request must have reached the server before the clock moves, so that the time limit is
    // tested on a load that is truly under way.
    ASSERT_TRUE(waitUntil([&] { return hangStarted(); }, 30000));
    clock.advance(89.9);
    // Lets a timeout that came too early be delivered, so that it would show in the checks below.
    testsupport::drainEvents();
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(screen->myWebView()->isLoading());
    // 89.9 and 0.1 make the 90 seconds.
    clock.advance(0.1);
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_FALSE(ends.back().ok);
    EXPECT_FALSE(screen->loadingView()->isAnimating());
    ASSERT_TRUE(screen->loadError()) << "the page that never answered says nothing";
    EXPECT_TRUE(screen->loadError()->hint().contains(QStringLiteral("网页长时间没有响应")));
}

TEST_F(WebScreenTest, APageNoServerAnswersSaysSoWithARetryAndEscapeGoesBack)
{
    // A port of the loopback server once it has stopped: the connection is refused.
    const QString gone = server.url(QStringLiteral("/echo"));
    server.stop();
    WebViewController_WK *screen = open(fnd::Dict{{QStringLiteral("url"), gone}});
    ASSERT_TRUE(screen);
    EXPECT_FALSE(ends.back().ok);
    ASSERT_TRUE(screen->loadError()) << "the failed page is blank";
    EXPECT_FALSE(screen->loadError()->isHidden());
    EXPECT_EQ(screen->loadError()->title(), QStringLiteral("网页加载失败"));
    // The notice has two lines, the address without its query and then the reason with the
    // engine's own error name.
    const QStringList hint = screen->loadError()->hint().split(u'\n');
    ASSERT_EQ(hint.size(), 2);
    EXPECT_EQ(hint[0], QUrl(gone).toDisplayString(QUrl::RemoveQuery));
    EXPECT_EQ(hint[1], QStringLiteral("服务器拒绝了连接（net::ERR_CONNECTION_REFUSED）"));
    EXPECT_EQ(screen->loadError()->frame(), screen->webScrollView()->frame());

    // The retry loads the address again: the notice goes while it loads, and comes back
    // when it fails again.
    ASSERT_EQ(screen->loadError()->buttons().size(), 1u);
    // The notice goes during the tap itself, before the new load can end, which is why the next
    // line checks without waiting.
    driver.tap(screen->loadError()->buttons().front());
    EXPECT_FALSE(screen->loadError());
    // The failed first load is end number 1, so the retry's failure makes 2.
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_TRUE(screen->loadError());

    // Escape pressed in the page leaves it, as it does anywhere in the window.
    const size_t depth = nav->viewControllers().size();
    // The web view does not take the keys itself: its focus proxy, the engine's inner widget,
    // does. Sending the key there tests that it gets from the page to the window.
    QWidget *input = screen->myWebView()->widget()->focusProxy();
    ASSERT_TRUE(input);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &escape);
    // Escape starts the animated way back, and the stack is counted once that is over.
    driver.waitForAnimations();
    EXPECT_EQ(nav->viewControllers().size(), depth - 1);
}

TEST_F(WebScreenTest, KeyWordsAndScriptsRunOnEveryFinishedPage)
{
    // The word to remove holds a quote and a call, so pasted raw into a script it would change
    // that script; the replacement has double quotes that must arrive unchanged. The script adds
    // one x for each run, so a second run on the same page would leave xx.
    WebViewController_WK *screen = open(fnd::Dict{
        {QStringLiteral("url"), server.url(QStringLiteral("/index.html"))},
        {QStringLiteral("title"), QStringLiteral("山海")},
        {QStringLiteral("arrHighlightKeyword"), fnd::Array{QStringLiteral("山海")}},
        {QStringLiteral("arrRemoveKeyword"), fnd::Array{QStringLiteral("古书')+alert(1)+('")}},
        {QStringLiteral("arrReplaceKeyword"),
         fnd::Array{fnd::Dict{{QStringLiteral("k"), QStringLiteral("地理")},
                              {QStringLiteral("v"), QStringLiteral("\"方位\"")}}}},
        {QStringLiteral("arrJs"),
         fnd::Array{QStringLiteral(
             "document.body.dataset.ran = (document.body.dataset.ran || '') + 'x'")}}});
    ASSERT_TRUE(screen);
    auto highlighted = [&] {
        return eval(screen,
                    QStringLiteral("document.querySelectorAll('span.MyAppHighlight').length"))
            .toInt();
    };
    // The key words are worked in after the load has ended, so the marks are polled for rather
    // than counted at once.
    ASSERT_TRUE(waitUntil([&] { return highlighted() == 2; }, 30000));
    const QString intro =
        eval(screen, QStringLiteral("document.getElementById('intro').textContent")).toString();
    EXPECT_TRUE(intro.contains(QStringLiteral("\"方位\""))) << intro.toStdString();
    EXPECT_EQ(eval(screen, QStringLiteral("document.body.dataset.ran")).toString(),
              QStringLiteral("x"));
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(waitForPixel(screen, [](QRgb c) {
        // Yellow: red and green nearly full, blue nearly none.
        return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) < 40;
    })) << "the highlight shows";
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/web_screen_keywords.png")));

    // The next page gets them too.
    eval(screen, QStringLiteral("document.getElementById('next').click(); 1"));
    ASSERT_TRUE(waitForPath(screen, QStringLiteral("/next.html")));
    EXPECT_TRUE(waitUntil(
        [&] {
            // A new document starts without the value, so the empty string stands in until the
            // script has run, and the x can only come from a run on this page.
            return eval(screen, QStringLiteral("document.body.dataset.ran || ''")).toString() ==
                   QStringLiteral("x");
        },
        30000));
}

TEST_F(WebScreenTest, AnHtmlTextHasNoButtonsAndDoesNotZoom)
{
    WebViewController_WK *screen =
        open(fnd::Dict{{QStringLiteral("html"), QStringLiteral("<p id='p'>纯文本页面</p>")},
                       {QStringLiteral("title"), kTitle}});
    ASSERT_TRUE(screen);
    EXPECT_TRUE(ends.back().ok);
    EXPECT_EQ(eval(screen, QStringLiteral("document.getElementById('p').textContent")).toString(),
              QStringLiteral("纯文本页面"));
    // The text given has no viewport tag of its own, so the one found here was added around it.
    EXPECT_TRUE(
        eval(screen, QStringLiteral("document.querySelector('meta[name=viewport]').content"))
            .toString()
            .contains(QStringLiteral("user-scalable=no")));
    // A text has no address to go back to or reload, so the buttons are not even made and the
    // getter gives null.
    EXPECT_TRUE(screen->navigationItem()->rightBarButtonItems().empty());
    EXPECT_FALSE(screen->btnBack());
    EXPECT_TRUE(screen->dicForbidUrl().isNil());
    EXPECT_FALSE(screen->myWebView()->isZoomable());
    ASSERT_TRUE(screen->loadingView());
    EXPECT_FALSE(screen->loadingView()->isAnimating());

    // Control and the wheel zoom a page on the desktop: not this text. Once the page may
    // zoom, the same wheel zooms it one step.
    QWidget *input = screen->myWebView()->widget()->focusProxy();
    ASSERT_TRUE(input);
    auto zoomWheel = [&] {
        // An angle of 120 is one notch of a common wheel; with Control held the engine takes it as
        // a zoom step and not as scrolling.
        QWheelEvent wheel(QPointF(50, 50), input->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(input, &wheel);
    };
    zoomWheel();
    // A round trip through the page: a wheel that reached the engine has zoomed by then.
    eval(screen, QStringLiteral("1"));
    // Exactly 1.0, since a factor that was never touched needs no tolerance.
    EXPECT_EQ(screen->myWebView()->zoomFactor(), 1.0);
    // Proves that the wheel event itself works: without this second half, the unchanged factor
    // above could mean only that the event went nowhere.
    screen->myWebView()->setZoomable(true);
    zoomWheel();
    // The engine zooms in its own time, so the change is waited for before its size is checked.
    ASSERT_TRUE(waitUntil([&] { return screen->myWebView()->zoomFactor() != 1.0; }, 30000));
    EXPECT_NEAR(screen->myWebView()->zoomFactor(), 1.1, 0.001) << "one step";
}

#include "web_screen_test.moc"
