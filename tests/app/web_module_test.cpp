// The web engine comes with a plugin beside the program, loaded the first time a page needs a
// web view: the built app opens a link in its web screen, and the page is fetched from the
// loopback site through the module's web engine. The screen opens only when the module
// registered it in the program's own registry, so the two share the program's singletons.

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <csignal>

TEST(WebModule, TheAppLoadsItsWebEngineWhenALinkOpensTheWebScreen)
{
    testsupport::LoopbackServer site;
    site.server().Get("/page", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<html><body><p>页面</p></body></html>", "text/html; charset=utf-8");
    });
    ASSERT_TRUE(site.start());

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(QUORVEL_APP_BINARY),
              {QStringLiteral("locallinkunknown://") + site.url(QStringLiteral("/page"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return site.hits("/page") > 0; }, 90000))
        << "the web screen never fetched its page";
    // An app that has already ended has no id: kill(0) would end the whole process group.
    if (const qint64 pid = app.processId(); pid > 0) ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}
