// The cloud backup over a WebDAV share. Its shelf list where the copy of the shelf cannot be
// read (the share answers its GET with an error): restoring every book, like a backup, says
// which document could not be read and why, and nothing else. A wrong password at the start
// says that the share refused it and why, long enough to be read.

#include "road_fixture.h"

#include "shelf/dav_relay.h"
#include "support/event_loop.h"
#include "support/webdav_server.h"

#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"

#include <QElapsedTimer>
#include <QUrl>

using namespace road;

namespace {

using CloudRestoreJourney = RoadTest;

const QPoint kCloudBackupRow(100, 67);
const QPoint kPasswordOk(kPhone.width() * 2 / 3, 488);
const QPoint kShelfCopyRow(100, 436);
const QPoint kManageButton(kPhone.width() - 28, kNavBarY);
const QPoint kBackupOption(kPhone.width() / 2, 603);
const QPoint kRestoreOption(kPhone.width() / 2, 660);

// Makes the share at the address the chosen backup location of the home; the start then asks
// for its password (no keyring holds it).
void chooseShare(const QString &home, const QString &davUrl)
{
    const QString preferences = home + QStringLiteral("/Library/Preferences");
    ASSERT_TRUE(QDir().mkpath(preferences));
    ASSERT_TRUE(
        fnd::plist::writeFile(preferences + QStringLiteral("/quorvel.plist"),
                              fnd::Dict{{"cloudStoreType", "webdav"},
                                        {"cloudDavUrl", davUrl},
                                        {"cloudDavUser", testsupport::WebDavServer::kUser}}));
}

} // namespace

TEST_F(CloudRestoreJourney, RestoringAnUnreadableCopyNamesItAndWhy)
{
    if (!testsupport::WebDavServer::installed())
        GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh installs it)";
    QElapsedTimer timer;
    timer.start();

    // The share holds a sound copy of a shelf; the relay in front of it fails its GET.
    QTemporaryDir shareDir;
    testsupport::WebDavServer server(shareDir.path() + QStringLiteral("/share"));
    const QString documents = server.folder() + QStringLiteral("/dav/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    const fnd::Array books{fnd::Dict{{"bookName", "甲"}, {"author", "某"}}};
    // A share used before: its account id is there.
    QFile id(server.folder() + QStringLiteral("/dav/.quorvel-cloud-id"));
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write("0f4c2a5e-road");
    id.close();
    QFile shelfCopy(documents + QStringLiteral("/qvBookShelf.json"));
    ASSERT_TRUE(shelfCopy.open(QIODevice::WriteOnly));
    shelfCopy.write(fnd::json::write(books));
    shelfCopy.close();
    ASSERT_TRUE(server.start());
    testsupport::DavRelay relay(QStringLiteral("127.0.0.1"), QUrl(server.url()).port());
    ASSERT_TRUE(relay.start());
    relay.setFault("GET", "/Documents/qvBookShelf.json", testsupport::DavRelay::Fault::ServerError);

    ASSERT_NO_FATAL_FAILURE(chooseShare(home.path(), relay.url() + QStringLiteral("dav/")));
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("password"));
    ASSERT_NO_FATAL_FAILURE(
        typeAndSettle(QString::fromLatin1(testsupport::WebDavServer::kPassword)));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPasswordOk, "password given"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kCloudBackupRow, "cloud settings"));
    shot(QStringLiteral("cloud_settings"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfCopyRow, "cloud shelf"));
    shot(QStringLiteral("cloud_shelf"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kManageButton, "manage"));
    shot(QStringLiteral("manage"));
    // Restoring every book is refused as a backup is, with the document and the reason; the
    // shelf stays as it was and the share is never written.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kRestoreOption, "restore all"));
    shot(QStringLiteral("restore_all"));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("refusal gone"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kManageButton, "manage again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackupOption, "backup"));
    shot(QStringLiteral("backup"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    EXPECT_TRUE(shelvedBooks(home.path()).isEmpty());
    EXPECT_EQ(relay.writes(), 0) << relay.requests().join(' ').toStdString();

    std::printf("cloud restore journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

TEST_F(CloudRestoreJourney, AWrongPasswordSaysTheShareRefusedIt)
{
    if (!testsupport::WebDavServer::installed())
        GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh installs it)";
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir shareDir;
    testsupport::WebDavServer server(shareDir.path() + QStringLiteral("/share"));
    ASSERT_TRUE(QDir().mkpath(server.folder() + QStringLiteral("/dav")));
    ASSERT_TRUE(server.start());
    ASSERT_NO_FATAL_FAILURE(chooseShare(home.path(), server.url() + QStringLiteral("dav/")));

    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(QStringLiteral("not-the-password")));
    ASSERT_TRUE(display.click(window.frame.topLeft() + kPasswordOk));
    // "连接失败", then the reason and that the location stayed as it was: three lines.
    HudBezel bezel;
    QImage refused;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            refused = grab();
            bezel = hudBezel(refused);
            return bezel.shown();
        },
        kStepMs))
        << "the wrong password said nothing";
    // Read as drawn: the title in the HUD's label font, the reason in its details font.
    EXPECT_TRUE(bezelShowsLine(refused, bezel, QStringLiteral("连接失败"), 16));
    EXPECT_TRUE(bezelShowsLine(refused, bezel, QStringLiteral("用户名或密码错误（401）"), 12))
        << "the refusal does not say that the password was wrong";
    QElapsedTimer shown;
    shown.start();
    shot(QStringLiteral("refused"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hudBezel(grab()).shown(); }, kStepMs));
    const qint64 readableMs = shown.elapsed();
    std::printf("the refusal was readable for %lld ms, its bezel %d points high\n",
                static_cast<long long>(readableMs), bezel.box.height());
    EXPECT_GE(bezel.box.height(), 88) << "the refusal gives no reason";
    // Counted as the share's outcome is (see the sources journey).
    EXPECT_GE(readableMs, 4000 - 50) << "the reason went before it could be read";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("wrong password journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
