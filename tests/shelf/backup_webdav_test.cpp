// Backups on a WebDAV share served by a real WebDAV server on loopback: the choice in the
// settings screen (the password never written down), backup and listing through the share,
// and a refused login or a lost server that loses nothing.

#include "backup_fixture.h"

#include "platform/kit/alert_controller.h"
#include "platform/kit/hud.h"
#include "platform/kit/text_input.h"
#include "platform/net/http_client.h"
#include "shelf/backup/CloudSettingVC.h"
#include "shelf/backup/CloudStoreChoice.h"
#include "platform/cloud/secret_store.h"
#include "support/secret_service.h"
#include "support/webdav_server.h"

#include <QDirIterator>

namespace {

using testsupport::waitUntil;
using testsupport::WebDavServer;

class BackupWebDavTest : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        if (!WebDavServer::installed())
            GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh installs it)";
        QDir().mkpath(server.folder() + "/dav");
        ASSERT_TRUE(server.start());
        // Never the desktop's own keyring: a bus of the test's own, a keyring on it when a
        // test asks.
        if (!testsupport::SecretService::keyringInstalled())
            GTEST_SKIP() << "no D-Bus daemon or keyring (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(secretService.startBus());
        CloudStoreChoice::setSecretStore(
            std::make_shared<cloud::SecretStore>(secretService.address()));
    }
    void TearDown() override
    {
        BackupTest::TearDown();
        CloudStoreChoice::setSecretStore(std::make_shared<cloud::SecretStore>());
    }
    // Restores as a start does, and waits for the secret store's answer.
    void restart()
    {
        bool restored = false;
        CloudStoreChoice::restore([&] { restored = true; });
        ASSERT_TRUE(waitUntil([&] { return restored; }, 30000));
    }
    cloud::DavAccount account(const QString &password = WebDavServer::kPassword) const
    {
        return {server.url() + "dav/", WebDavServer::kUser, password};
    }
    void connect(const cloud::DavAccount &a)
    {
        CloudStoreChoice::useWebDav(a, net::HttpClient::shared());
        bool checked = false;
        cloud::Container::current()->refresh([&] { checked = true; });
        ASSERT_TRUE(waitUntil([&] { return checked; }));
    }
    QByteArray shared(const QString &name) const
    {
        return fnd::files::readAll(server.folder() + "/dav/Documents/" + name);
    }
    void show(kit::ViewController *vc)
    {
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        nav = new kit::NavigationController(vc);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.waitForAnimations();
    }
    bool hudShows(const QString &title) const
    {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const auto *hud = dynamic_cast<const kit::Hud *>(w);
            if (hud && hud->isShowing() && hud->labelText() == title) return true;
        }
        return false;
    }
    // True when no file under the folder holds the bytes.
    static bool nowhereIn(const QString &folder, const QByteArray &bytes)
    {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (fnd::files::readAll(it.next()).contains(bytes)) return false;
        }
        return true;
    }

    QTemporaryDir shareDir;
    WebDavServer server{shareDir.path() + "/share"};
    testsupport::SecretService secretService;
};

TEST_F(BackupWebDavTest, ChosenInTheSettingsWithoutWritingThePassword)
{
    auto *screen = CloudSettingVC::create();
    show(screen);
    screen->askDavAccount();
    driver.waitForAnimations();
    kit::AlertController *alert = driver.topAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 3u);
    alert->textFields()[0]->setText(account().url);
    alert->textFields()[1]->setText(WebDavServer::kUser);
    alert->textFields()[2]->setText(WebDavServer::kPassword);
    ASSERT_TRUE(driver.answerAlert("连接"));
    ASSERT_TRUE(waitUntil([&] { return hudShows("已连接"); }));
    EXPECT_EQ(CloudStoreChoice::kind(), CloudStoreChoice::Kind::WebDav);
    EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(),
              CloudStoreChoice::description());
    services.defaults->synchronize();
    EXPECT_TRUE(nowhereIn(services.root(), WebDavServer::kPassword));

    // No keyring answers: the next start has the share but not its password, and the
    // screen asks for it.
    restart();
    EXPECT_TRUE(CloudStoreChoice::needsPassword());
    EXPECT_FALSE(cloud::Container::current());
    auto *again = CloudSettingVC::create();
    show(again);
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), "WebDAV密码");
    driver.topAlert()->textFields()[0]->setText(WebDavServer::kPassword);
    ASSERT_TRUE(driver.answerAlert("确定"));
    ASSERT_TRUE(waitUntil([&] { return hudShows("已连接"); }));
    EXPECT_FALSE(CloudStoreChoice::needsPassword());

    // A wrong password says the connection failed.
    restart();
    auto *wrong = CloudSettingVC::create();
    show(wrong);
    driver.topAlert()->textFields()[0]->setText("wrong");
    ASSERT_TRUE(driver.answerAlert("确定"));
    ASSERT_TRUE(waitUntil([&] { return hudShows("连接失败"); }));
}

TEST_F(BackupWebDavTest, KeyringKeepsThePasswordForTheNextStart)
{
    ASSERT_TRUE(secretService.startKeyring());
    // A mistyped password is not kept.
    connect(account("wrong"));
    settle();
    restart();
    EXPECT_TRUE(CloudStoreChoice::needsPassword());

    connect(account());
    ASSERT_TRUE(waitUntil(
        [&] {
            restart();
            return !CloudStoreChoice::needsPassword();
        },
        30000));
    ASSERT_TRUE(cloud::Container::current());
    bool checked = false;
    cloud::Container::current()->refresh([&] { checked = true; });
    ASSERT_TRUE(waitUntil([&] { return checked; }));
    EXPECT_TRUE(cloud::Container::current()->isAvailable());
    services.defaults->synchronize();
    EXPECT_TRUE(nowhereIn(services.root(), WebDavServer::kPassword));

    // The screen asks for nothing.
    show(CloudSettingVC::create());
    EXPECT_FALSE(driver.topAlert());
}

TEST_F(BackupWebDavTest, BackupOnTheShareAndFailuresThatLoseNothing)
{
    connect(account());
    ASSERT_TRUE(cloud::Container::current()->isAvailable());
    CloudBookShelfAutoBackup &b = CloudBookShelfAutoBackup::sharedInstance();
    shelve(readBook("甲", kStart));
    bool saved = false;
    ASSERT_EQ(backup(b, {}, true, false, &saved), CloudItemAutoBackup::SaveStarted);
    EXPECT_TRUE(saved);
    const QByteArray first = shared("qvBookShelf.json");
    EXPECT_EQ(names(fnd::json::parse(first)), QStringList{"甲"});

    // Incremental, over the share: the cloud copy is found, read and merged.
    setSettings(true, true);
    shelve(readBook("乙", kStart + 1));
    clock.advance(700);
    b.start();
    // Saved once the backup time is the attempt's.
    ASSERT_TRUE(waitUntil([&] { return b.lastBackupTime() == clock.now(); }));
    EXPECT_EQ(names(fnd::json::parse(shared("qvBookShelf.json"))), (QStringList{"乙", "甲"}));
    const QByteArray second = shared("qvBookShelf.json");

    // A refused login: the drive is unavailable and nothing changes on either side.
    connect(account("wrong"));
    EXPECT_FALSE(cloud::Container::current()->isAvailable());
    EXPECT_EQ(backup(b, {}, true, false), CloudItemAutoBackup::DriveUnavailable);
    EXPECT_EQ(shared("qvBookShelf.json"), second);

    // The server goes away: the save fails, the last backup stays what it was, the shelf
    // and the share's copy stay whole.
    connect(account());
    const double lastBackup = b.lastBackupTime();
    server.stop();
    shelve(readBook("丙", kStart + 2));
    clock.advance(10);
    ASSERT_EQ(backup(b, {}, true, false, &saved), CloudItemAutoBackup::SaveStarted);
    EXPECT_FALSE(saved);
    EXPECT_EQ(b.lastBackupTime(), lastBackup);
    EXPECT_EQ(shared("qvBookShelf.json"), second);
    EXPECT_EQ(shelf->getBooksByGroupKey().size(), 3);
}

} // namespace
