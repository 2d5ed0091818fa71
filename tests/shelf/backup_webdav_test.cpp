// Backups on a WebDAV share served by a real WebDAV server on loopback: the choice in the
// settings screen (the password never written down), backup and listing through the share,
// and a refused login or a lost server that loses nothing.

#include "backup_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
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
    // Chooses the share as the settings do; answers whether it became the location.
    bool connect(const cloud::DavAccount &a)
    {
        std::optional<bool> connected;
        CloudStoreChoice::useWebDav(a, net::HttpClient::shared(),
                                    [&](bool ok, const QString &) { connected = ok; });
        EXPECT_TRUE(waitUntil([&] { return connected.has_value(); }));
        return connected.value_or(false);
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
    bool hudShows(const QString &title) const { return hudDetails(title).has_value(); }
    // The details of the HUD showing the title, if one does.
    std::optional<QString> hudDetails(const QString &title) const
    {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const auto *hud = dynamic_cast<const kit::Hud *>(w);
            if (hud && hud->isShowing() && hud->labelText() == title) return hud->detailsText();
        }
        return std::nullopt;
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
    // The prompt takes the password typed and Enter; the share's address is plain http, and
    // the prompt says the password goes in clear.
    auto *again = CloudSettingVC::create();
    show(again);
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), "WebDAV密码");
    EXPECT_TRUE(driver.saveScreenshot(screenshotPath("backup_webdav_password.png")));
    EXPECT_TRUE(driver.topAlert()->message().endsWith("\n这个地址以http://开头，密码会明文发送"))
        << driver.topAlert()->message().toStdString();
    driver.typeText(WebDavServer::kPassword);
    driver.pressReturn();
    ASSERT_TRUE(waitUntil([&] { return hudShows("已连接"); }));
    EXPECT_FALSE(driver.topAlert());
    EXPECT_FALSE(CloudStoreChoice::needsPassword());
    ASSERT_TRUE(cloud::Container::current());
    EXPECT_TRUE(cloud::Container::current()->isAvailable());

    // A wrong password says the connection failed and why, and takes nothing: the prompt's
    // share still waits for its password.
    restart();
    auto *wrong = CloudSettingVC::create();
    show(wrong);
    driver.typeText("wrong");
    driver.pressReturn();
    ASSERT_TRUE(waitUntil([&] { return hudShows("连接失败"); }));
    EXPECT_EQ(hudDetails("连接失败"), "用户名或密码错误（401）\n存储位置没有改变");
    EXPECT_TRUE(CloudStoreChoice::needsPassword());
    EXPECT_FALSE(cloud::Container::current());
}

TEST_F(BackupWebDavTest, AShareThatRefusesTheLoginLeavesTheFolderInUseAndTheFormAsTyped)
{
    std::optional<bool> taken;
    CloudStoreChoice::useFolder(cloudDir.path(), [&](bool ok) { taken = ok; });
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
    ASSERT_TRUE(*taken);
    const std::shared_ptr<cloud::Container> folder = cloud::Container::current();
    services.defaults->set("iCloudTime_bookShelf", kStart - 2 * 86400);
    services.defaults->set("iCloudTime_bookShelf_attempt", kStart - 2 * 86400);
    auto *screen = CloudSettingVC::create();
    show(screen);
    kit::TableView *table = screen->tableView();
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "书架(2天前)");

    // The location row asks where; the share's alert says an http address sends the
    // password in clear.
    auto chooseShare = [&](const QString &password) {
        driver.tap(table->cellForRowAtIndexPath({0, 0}));
        driver.waitForAnimations();
        ASSERT_TRUE(driver.answerAlert("WebDAV"));
        kit::AlertController *alert = driver.topAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->message().contains("请用https://开头的地址：http://会把密码明文发送"));
        const QString typed[] = {account().url, WebDavServer::kUser, password};
        for (int i = 0; i < 3; ++i) {
            kit::TextField *field = alert->textFields()[size_t(i)];
            field->setText(QString());
            driver.tap(field);
            driver.typeText(typed[i]);
            EXPECT_EQ(field->text(), typed[i]);
        }
        EXPECT_TRUE(driver.saveScreenshot(screenshotPath("backup_webdav_account.png")));
        ASSERT_TRUE(driver.answerAlert("连接"));
    };

    chooseShare("wrong");
    ASSERT_TRUE(waitUntil([&] { return hudShows("连接失败"); }));
    EXPECT_EQ(hudDetails("连接失败"), "用户名或密码错误（401）\n存储位置没有改变");
    EXPECT_EQ(CloudStoreChoice::kind(), CloudStoreChoice::Kind::Folder);
    EXPECT_EQ(cloud::Container::current(), folder);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(),
              CloudStoreChoice::description());
    EXPECT_EQ(CloudStoreChoice::folderPath(), cloudDir.path());
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "书架(2天前)");

    // The form opens again with what was typed, to mend the wrong password.
    driver.hideHuds();
    auto formTexts = [&] {
        driver.tap(table->cellForRowAtIndexPath({0, 0}));
        driver.waitForAnimations();
        EXPECT_TRUE(driver.answerAlert("WebDAV"));
        QStringList texts;
        if (kit::AlertController *alert = driver.topAlert())
            for (kit::TextField *field : alert->textFields())
                texts << field->text();
        driver.answerAlert("取消");
        return texts;
    };
    EXPECT_EQ(formTexts(), QStringList({account().url, WebDavServer::kUser, "wrong"}));

    // The right password: the share is the location, and the folder's times are gone with it.
    chooseShare(WebDavServer::kPassword);
    ASSERT_TRUE(waitUntil([&] { return hudShows("已连接"); }));
    EXPECT_EQ(CloudStoreChoice::kind(), CloudStoreChoice::Kind::WebDav);
    EXPECT_NE(cloud::Container::current(), folder);
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "书架");
    EXPECT_FALSE(services.defaults->contains("iCloudTime_bookShelf"));
    EXPECT_FALSE(services.defaults->contains("iCloudTime_bookShelf_attempt"));
    // Connected, the form shows the share in use and holds no password any more.
    driver.hideHuds();
    EXPECT_EQ(formTexts(), QStringList({account().url, WebDavServer::kUser, ""}));
}

TEST(CloudStoreChoiceUrl, AnAddressWithoutSchemeIsHttps)
{
    const std::pair<QString, QString> cases[] = {
        {" dav.example.com/remote.php/dav/ ", "https://dav.example.com/remote.php/dav/"},
        {"192.168.1.5:8080/dav", "https://192.168.1.5:8080/dav"},
        {"https://dav.example.com/", "https://dav.example.com/"},
        // Asked for: taken as typed (the prompts warn about it).
        {"http://nas.local/dav", "http://nas.local/dav"},
        {"", ""},
    };
    for (const auto &[typed, used] : cases)
        EXPECT_EQ(CloudStoreChoice::davUrl(typed), used) << typed.toStdString();
}

TEST_F(BackupWebDavTest, KeyringKeepsThePasswordForTheNextStart)
{
    ASSERT_TRUE(secretService.startKeyring());
    // A mistyped password is not kept, nor is the share it was typed for.
    EXPECT_FALSE(connect(account("wrong")));
    settle();
    restart();
    EXPECT_EQ(CloudStoreChoice::kind(), CloudStoreChoice::Kind::None);
    EXPECT_FALSE(cloud::Container::current());
    std::optional<std::optional<QString>> kept;
    cloud::SecretStore(secretService.address())
        .lookup(account().url, WebDavServer::kUser, [&](std::optional<QString> p) { kept = p; });
    ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }, 30000));
    EXPECT_FALSE(kept->has_value());

    ASSERT_TRUE(connect(account()));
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
    ASSERT_TRUE(connect(account()));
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

    // The share refuses the login (its password changed since): the drive is unavailable and
    // nothing changes on either side.
    const std::shared_ptr<cloud::Container> inUse = cloud::Container::current();
    auto refused = cloud::WebDavStore::create(account("wrong"), net::HttpClient::shared());
    bool checked = false;
    refused->refresh([&] { checked = true; });
    ASSERT_TRUE(waitUntil([&] { return checked; }));
    cloud::Container::setCurrent(refused);
    EXPECT_FALSE(cloud::Container::current()->isAvailable());
    EXPECT_EQ(backup(b, {}, true, false), CloudItemAutoBackup::DriveUnavailable);
    EXPECT_EQ(shared("qvBookShelf.json"), second);

    // The server goes away: the save fails, the last backup stays what it was, the shelf
    // and the share's copy stay whole.
    cloud::Container::setCurrent(inUse);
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
