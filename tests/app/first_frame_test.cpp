// With QUORVEL_EXIT_AFTER_FIRST_FRAME set, the app says when its first frame showing the shelf
// has been painted, with the shelf's row count, and quits normally: the start-up benchmark
// times that line.

#include "core/constants/AppConfig.h"
#include "platform/foundation/plist.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// The covers are asked for over TLS right after the first frame, and the app quits then: the
// network setting itself up while the program exits must not keep it from ending (it once
// hung there now and then), so the start is made several times.
TEST(FirstFrame, TheAppReportsItsFirstShelfFrameAndQuits)
{
    QTemporaryDir home;
    fnd::Dict items;
    for (const char *name : {"书甲", "书乙", "书丙"}) {
        const fnd::Dict book{
            {"bookName", name}, {"author", "某"}, {"cover", "https://127.0.0.1:1/c.jpg"}};
        items.set(AppConfig::sharedInstance().getBookKey(book).toString(), book);
    }
    const QString folder = home.path() + QStringLiteral("/Library/appdata/qvfolder");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(fnd::plist::writeFile(
        folder + QStringLiteral("/bookShelf.plist"),
        fnd::Dict{{"0", fnd::Dict{{"title", "默认书架"}, {"items", items}}}}));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_HOME"), home.path());
    env.insert(QStringLiteral("QUORVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(start);
        app.start(QStringLiteral(QUORVEL_APP_BINARY), {});
        ASSERT_TRUE(app.waitForFinished(60000)) << "the app did not quit after its first frame";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(app.readAllStandardOutput().trimmed(), QByteArray("first shelf frame: 3 rows"));
    }
}
