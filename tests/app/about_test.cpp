// The about screen: its title, and the log archive of the files that exist, readable only
// with the password.

#include "app/screens/AboutController.h"
#include "platform/kit/application/window.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/views/animation.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

namespace {

// The content of the archived file, or "<no password>" / "<none>" when it cannot be read.
QByteArray readEntry(const QString &archive, const char *name, const char *password)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip) return "<none>";
    zip_file_t *file =
        password ? zip_fopen_encrypted(zip, name, 0, password) : zip_fopen(zip, name, 0);
    QByteArray out = "<no password>";
    if (file) {
        char buffer[256];
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        out = n >= 0 ? QByteArray(buffer, int(n)) : QByteArray("<no password>");
        zip_fclose(file);
    }
    zip_close(zip);
    return out;
}

} // namespace

TEST(About, TheLogArchiveHoldsWhatExistsBehindThePassword)
{
    QTemporaryDir dir;
    const QString shelf = dir.filePath(QStringLiteral("bookShelf.plist"));
    QFile f(shelf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist/>");
    f.close();
    const QString archive = dir.filePath(QStringLiteral("tovanel.log"));
    QFile old(archive);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older archive");
    old.close();

    ASSERT_TRUE(AboutController::writeLogArchive(
        archive, {shelf, dir.filePath(QStringLiteral("missing.qbs"))}));
    EXPECT_EQ(readEntry(archive, "bookShelf.plist", "蓝桥夜雨听风落叶qpzvm"),
              QByteArray("<plist/>"));
    EXPECT_EQ(readEntry(archive, "bookShelf.plist", nullptr), QByteArray("<no password>"));
    EXPECT_EQ(readEntry(archive, "bookShelf.plist", "wrong"), QByteArray("<no password>"));
    EXPECT_EQ(readEntry(archive, "missing.qbs", "蓝桥夜雨听风落叶qpzvm"),
              QByteArray("<no password>"));
}

// The screen is titled with the app's name, and the bar shows it.
TEST(About, TheBarShowsTheAppsName)
{
    kit::setAnimationsEnabled(false);
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    kit::Window window(kit::DeviceProfile::phone());
    auto *nav = new kit::NavigationController(new kit::ViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    AboutController *about = AboutController::create();
    nav->pushViewController(about, false);
    kit::Driver driver(&window);
    driver.waitForAnimations();
    EXPECT_EQ(about->title(), QStringLiteral("Quorvel"));
    QStringList shown;
    // The kit's views share QWidget's meta-object, so findChildren cannot tell a label apart.
    for (const QWidget *child : nav->navigationBar()->findChildren<QWidget *>())
        if (const auto *label = dynamic_cast<const kit::Label *>(child);
            label && label->isVisible())
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quorvel"))) << shown.join(u'|').toStdString();
}
