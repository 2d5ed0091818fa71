#pragma once
// The web screen on the real web engine, opened by class name through the router against
// the loopback site "webscreen", in the phone window of the screen tests.

#include "ui/routing/LCControllerManager.h"
#include "platform/web/page.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"
#include "ui/ui_fixture.h"
#include "ui/web/WebScreens.h"
#include "ui/web/WebViewController_WK.h"

#include <QImage>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace webscreen {

using testsupport::waitUntil;

// One end of a load, as the page reported it.
struct LoadEnd
{
    bool ok = false;
    QUrl url;
};

class WebScreenTest : public UiTest
{
protected:
    WebScreenTest() : server(QStringLiteral("webscreen"))
    {
        // The engine keeps connections open between loads, as browsers do.
        server.server().set_keep_alive_timeout(1);
        server.server().Get("/echo", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard lock(m_mutex);
                m_seen = req.headers;
            }
            res.set_content("<html><head><title>echo</title></head><body>echo</body></html>",
                            "text/html");
        });
        server.addHangingPage("/hang");
    }
    void SetUp() override
    {
        UiTest::SetUp();
        configure({});
        ui::registerWebScreens();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        server.stop(); // ends the hanging page
        UiTest::TearDown();
    }

    // Made by class name with the parameters, its view loaded and its page watched; not
    // yet shown.
    WebViewController_WK *make(const fnd::Dict &params)
    {
        auto *screen =
            qobject_cast<WebViewController_WK *>(LCControllerManager::sharedInstance().get(
                QStringLiteral("WebViewController_WK"), params));
        if (!screen) return nullptr;
        screen->view();
        ends.clear();
        QObject::connect(screen->myWebView(), &web::Page::loadFinished, screen,
                         [this](bool ok, const QUrl &url) {
                             ends.push_back({ok, url});
                         });
        return screen;
    }
    // Made, pushed, and its first load ended.
    WebViewController_WK *open(const fnd::Dict &params)
    {
        WebViewController_WK *screen = make(params);
        if (!screen) return nullptr;
        push(screen);
        EXPECT_TRUE(waitForEnds(1)) << "the first load did not end";
        return screen;
    }
    bool waitForEnds(size_t n)
    {
        return waitUntil([&] { return ends.size() >= n; }, 30000);
    }
    // Waits until the page shows the address (a refused navigation never does).
    static bool waitForPath(WebViewController_WK *screen, const QString &path)
    {
        return waitUntil(
            [&] {
                return screen->myWebView()->url().path() == path &&
                       !screen->myWebView()->isLoading();
            },
            30000);
    }
    static QVariant eval(WebViewController_WK *screen, const QString &script)
    {
        QVariant result;
        bool done = false;
        screen->myWebView()->runJavaScript(script, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 30000)) << "no script result";
        return result;
    }
    // Taps the middle of the page's element as a person would (a navigation the user asked
    // for, unlike one a script starts).
    void tapElement(WebViewController_WK *screen, const QString &id)
    {
        const QVariantList box =
            eval(screen,
                 QStringLiteral(
                     "(function(){var r = document.getElementById('%1').getBoundingClientRect();"
                     "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                     .arg(id))
                .toList();
        ASSERT_EQ(box.size(), 2);
        driver.tap(screen->webScrollView(), QPointF(box[0].toDouble(), box[1].toDouble()));
    }
    // Waits until the page on screen shows a pixel that passes the test (the engine hands
    // its frames over on its own time).
    static bool waitForPixel(WebViewController_WK *screen, const std::function<bool(QRgb)> &test)
    {
        return waitUntil(
            [&] {
                const QImage shot = screen->webScrollView()->snapshot(true, 1).convertToFormat(
                    QImage::Format_RGB32);
                for (int y = 0; y < shot.height(); y += 2) {
                    const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
                    for (int x = 0; x < shot.width(); ++x)
                        if (test(line[x])) return true;
                }
                return false;
            },
            30000);
    }
    std::string seenHeader(const std::string &name)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_seen.find(name);
        return it == m_seen.end() ? std::string("(none)") : it->second;
    }
    // What the navigation bar shows as the title.
    QString barTitle() const
    {
        for (QWidget *widget : nav->navigationBar()->findChildren<QWidget *>()) {
            const auto *label = dynamic_cast<const kit::Label *>(widget);
            if (label && label->isVisible() && !label->text().isEmpty()) return label->text();
        }
        return {};
    }
    bool hangStarted() const { return server.hangingPageStarted(); }

    testsupport::LoopbackServer server;
    std::vector<LoadEnd> ends;

private:
    std::mutex m_mutex;
    httplib::Headers m_seen;
};

} // namespace webscreen
