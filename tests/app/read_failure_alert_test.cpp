// A file that failed to read is named to the user in an alert whose "重试" reads it again.

#include "app/read_failure_alert.h"
#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(ReadFailureAlert, NamesTheFileAndItsRetryReadsItAgain)
{
    kit::setAnimationsEnabled(false);
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    kit::Window window(kit::DeviceProfile::phone());
    window.setRootViewController(new kit::NavigationController(new kit::ViewController));
    window.makeKeyAndVisible();
    kit::Driver driver(&window);
    driver.waitForAnimations();

    // A shelf file of this case's own: the app's shelf is the test process's.
    const QString path =
        fnd::paths::file(fnd::paths::Library, QStringLiteral("appdata/alert_case/bookShelf.plist"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const fnd::Dict shelf{
        {"0", fnd::Dict{{"title", "默认书架"},
                        {"items", fnd::Dict{{"书_某", fnd::Dict{{"bookName", "书"}}}}}}}};
    const QByteArray whole = fnd::plist::writeXml(shelf);
    ASSERT_TRUE(fnd::files::writeAtomically(path, whole.left(whole.size() / 2)));

    // The failure is noted before the hook is installed, as one at start would be.
    LCRecordGroupManagerV3 store(path, QStringLiteral("默认书架"));
    QObject context;
    alertOnFailedReads(&context);
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }));
    kit::AlertController *alert = driver.topAlert();
    EXPECT_TRUE(alert->message().contains(QStringLiteral("bookShelf.plist")))
        << alert->message().toStdString();
    EXPECT_TRUE(alert->message().contains(QStringLiteral("bookShelf.plist.unread-")))
        << "the copy is named";
    // Announced too: still one alert for the file.
    testsupport::drainEvents();
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("稍后")));
    driver.waitForAnimations();
    testsupport::drainEvents();
    EXPECT_EQ(driver.topAlert(), nullptr);

    // A later failure of the file (a retry asked elsewhere) brings the alert back; with the
    // file mended, its "重试" reads it.
    ASSERT_TRUE(fnd::stored::retry(path));
    ASSERT_TRUE(testsupport::waitUntil([&] { return driver.topAlert() != nullptr; }));
    ASSERT_TRUE(fnd::files::writeAtomically(path, whole));
    ASSERT_TRUE(driver.answerAlert(QStringLiteral("重试")));
    driver.waitForAnimations();
    testsupport::drainEvents();
    EXPECT_FALSE(store.itemByGroupKey(QStringLiteral("0"), QStringLiteral("书_某")).isNil());
    EXPECT_TRUE(fnd::stored::heldFailures().empty());
    EXPECT_EQ(driver.topAlert(), nullptr);
}
