// A cloud copy that is there but cannot be read, on both stores: a folder, and a WebDAV share
// served by a real WebDAV server behind a relay that can fail chosen replies. For each case
// and each of the three documents, the backup screen says which document and why, and no
// button of it, nor the automatic backup, changes the cloud copy; once the copy reads again,
// the screen lists it and backs up as before.

#include "backup_screens_fixture.h"
#include "dav_relay.h"

#include "platform/cloud/webdav_store.h"
#include "platform/net/http_client.h"
#include "support/webdav_server.h"
#include "ui/widgets/EmptyStateView.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>

#include <functional>

namespace {

using testsupport::DavRelay;
using testsupport::waitUntil;
using testsupport::WebDavServer;

enum class Fault {
    // Over the size the stores read.
    TooLarge,
    // A folder where the document should be.
    NotAFile,
    // The last three bytes missing, as a copy still being written.
    Truncated,
    // Sound bytes of another kind.
    NotTheFormat,
    // The share lists the document but answers its GET with 500 ...
    GetFails,
    // ... or closes the GET's reply before its announced end ...
    GetCutShort,
    // ... or answers the listing itself with 500.
    ListingFails
};

struct Row
{
    Fault fault;
    const char *name;
    QString reason;
};

// One of the three documents: a sound copy, one of the wrong kind, its screen and backup.
struct Doc
{
    QString file;
    QString title;
    QByteArray sound;
    QByteArray foreign;
    std::function<CloudItemListVC *()> open;
    CloudItemAutoBackup *backup;
};

class UnreadableCopyTest : public BackupScreensTest
{
protected:
    void SetUp() override
    {
        BackupScreensTest::SetUp();
        // Local data for each document, so that any backup would have something to write.
        shelve(readBook("本地书", kStart));
        services.books->addReadHistory("local", "本地书", "某人", QString::asprintf("%f", kStart));
        docPath = [this](const QString &name) { return cloudPath(name); };

        const fnd::Array books{cloudBook("甲", "某", kStart, "0", "默认"),
                               cloudBook("乙", "某", kStart, "0", "默认")};
        CloudItemDocSource sources(drive, "qvBookSource.qbs");
        const fnd::Array sourceList{
            fnd::Dict{{"sourceName", "甲站"}, {"sourceUrl", "https://a"}, {"weight", 1}},
            fnd::Dict{{"sourceName", "乙站"}, {"sourceUrl", "https://b"}, {"weight", 2}}};
        sources.setItemList(sourceList);
        const fnd::Array history{fnd::Dict{{"bookKey", "k1"},
                                           {"bookName", "甲"},
                                           {"createdTime", QString::asprintf("%f", kStart)}},
                                 fnd::Dict{{"bookKey", "k2"},
                                           {"bookName", "乙"},
                                           {"createdTime", QString::asprintf("%f", kStart)}}};
        docs = {
            {"qvBookShelf.json", "书架", fnd::json::write(books),
             fnd::json::write(fnd::Dict{{"books", books}}),
             [this] { return open<CloudBookShelfVC>("书架"); },
             &CloudBookShelfAutoBackup::sharedInstance()},
            // The plain JSON of the sources, not enciphered.
            {"qvBookSource.qbs", "站点", *sources.itemData(),
             fnd::json::write(fnd::Dict{{"甲站", sourceList.at(0)}}),
             [this] { return open<CloudBookSourceVC>("站点"); },
             &CloudBookSourceAutoBackup::sharedInstance()},
            {"qvReadHistory.json", "阅读记录", fnd::json::write(history),
             fnd::json::write(fnd::Dict{{"rows", history}}),
             [this] { return open<CloudReadHistoryVC>("阅读记录"); },
             &CloudReadHistoryAutoBackup::sharedInstance()},
        };
    }

    // Serves the documents from a WebDAV share through the relay.
    void useShare()
    {
        QDir().mkpath(server.folder() + "/dav");
        ASSERT_TRUE(server.start());
        relay = std::make_unique<DavRelay>("127.0.0.1", QUrl(server.url()).port());
        ASSERT_TRUE(relay->start());
        auto share = connected(relay->url());
        ASSERT_TRUE(share);
        cloud::Container::setCurrent(share);
        // The server's own view of its folder is what counts: the copies are put through it.
        direct = connected(server.url());
        ASSERT_TRUE(direct);
        docPath = [this](const QString &name) {
            return server.folder() + "/dav/Documents/" + name;
        };
    }

    std::shared_ptr<cloud::WebDavStore> connected(const QString &url)
    {
        auto share =
            cloud::WebDavStore::create({url + "dav/", WebDavServer::kUser, WebDavServer::kPassword},
                                       net::HttpClient::shared());
        bool checked = false;
        share->refresh([&] { checked = true; });
        EXPECT_TRUE(waitUntil([&] { return checked; }));
        return share->isAvailable() ? share : nullptr;
    }

    void put(const Doc &doc, const QByteArray &bytes)
    {
        if (!direct) {
            ASSERT_TRUE(fnd::files::writeAtomically(docPath(doc.file), bytes));
            return;
        }
        std::optional<bool> written;
        direct->write(doc.file, bytes, [&](bool ok) { written = ok; });
        ASSERT_TRUE(waitUntil([&] { return written.has_value(); }));
        ASSERT_TRUE(*written);
    }

    // The document as the store holds it, with the fault.
    void putWithFault(const Doc &doc, Fault fault)
    {
        const QString path = docPath(doc.file);
        if (!direct) QDir().mkpath(QFileInfo(path).path());
        if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
        QByteArray bytes = doc.sound;
        if (fault == Fault::Truncated) bytes.chop(3);
        if (fault == Fault::NotTheFormat) bytes = doc.foreign;
        put(doc, bytes);
        if (fault == Fault::TooLarge) {
            QFile file(path);
            ASSERT_TRUE(file.resize(cloud::Container::kMaxDocumentBytes + 1)); // sparse
        }
        if (fault == Fault::NotAFile) {
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path));
        }
        if (!relay) return;
        relay->clearFaults();
        relay->clearRequests();
        const QByteArray target = "/Documents/" + doc.file.toUtf8();
        if (fault == Fault::GetFails) relay->setFault("GET", target, DavRelay::Fault::ServerError);
        if (fault == Fault::GetCutShort) relay->setFault("GET", target, DavRelay::Fault::CutShort);
        if (fault == Fault::ListingFails)
            relay->setFault("PROPFIND", target, DavRelay::Fault::ServerError);
    }

    // What the store holds: kind, size, change time and (when small) a hash of the bytes.
    QString fingerprint(const QString &name) const
    {
        const QString path = docPath(name);
        const QFileInfo fi(path);
        if (fi.isDir()) return "folder:" + QDir(path).entryList(QDir::AllEntries).join(',');
        QString print = QStringLiteral("%1 bytes @%2")
                            .arg(fi.size())
                            .arg(fi.lastModified().toMSecsSinceEpoch());
        if (fi.size() <= (1 << 20))
            print += " " + QString::fromLatin1(QCryptographicHash::hash(fnd::files::readAll(path),
                                                                        QCryptographicHash::Sha1)
                                                   .toHex());
        return print;
    }

    static ui::EmptyStateView *failureView(CloudItemListVC *screen)
    {
        return dynamic_cast<ui::EmptyStateView *>(screen->tableView()->backgroundView());
    }

    void expectNothingWritten(const Row &row, const Doc &doc)
    {
        SCOPED_TRACE(std::string(row.name) + " / " + doc.file.toStdString());
        putWithFault(doc, row.fault);
        const QString before = fingerprint(doc.file);

        // The automatic backup, incremental, ends its attempt on the failed read.
        setSettings(true, true);
        clock.advance(4000);
        doc.backup->start();
        settle();

        CloudItemListVC *screen = doc.open();
        const QString why = doc.file + "\n" + row.reason + "\n";
        ui::EmptyStateView *failure = failureView(screen);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->title(), "无法读取云端的备份");
        EXPECT_TRUE(failure->hint().startsWith(why)) << failure->hint().toStdString();
        EXPECT_EQ(screen->title(), doc.title);
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);

        // Every option of "管理", incremental and not: each is refused and says why.
        const QString refusal = "无法读取云端的备份|" + why + "读取成功之前，不能备份、同步或清空";
        for (const bool incremental : {true, false}) {
            setSettings(true, incremental);
            for (const QString option : {"备份到云端", "同步到本地", "清空云备份"}) {
                SCOPED_TRACE(option.toStdString() + (incremental ? " (incremental)" : ""));
                driver.hideHuds();
                manage(option);
                EXPECT_FALSE(driver.topAlert()) << driver.topAlert()->title().toStdString();
                EXPECT_TRUE(huds().contains(refusal)) << huds().join(" / ").toStdString();
            }
        }
        // A retry that fails again says so again.
        click(failure, "重试");
        waitLoaded(screen);
        ASSERT_TRUE(failureView(screen));
        EXPECT_TRUE(failureView(screen)->hint().startsWith(why));

        settle();
        EXPECT_EQ(fingerprint(doc.file), before);
        if (relay) {
            EXPECT_EQ(relay->writes(), 0) << relay->requests().join(' ').toStdString();
        }
    }

    void runTable(const std::vector<Row> &rows)
    {
        for (const Row &row : rows) {
            for (const Doc &doc : docs)
                expectNothingWritten(row, doc);
        }
    }

    // Once the copy reads again, the list shows it and a backup by hand or by itself goes
    // through: the refusal lasts only while the copy cannot be read.
    void readsAgain(Fault fault, const QString &screenshot)
    {
        const Doc &shelfDoc = docs.front();
        putWithFault(shelfDoc, fault);
        CloudItemListVC *screen = shelfDoc.open();
        ASSERT_TRUE(failureView(screen));
        save(screenshot);
        manage("备份到云端");
        save(QString(screenshot).replace(".png", "_refused.png"));
        driver.hideHuds();

        put(shelfDoc, shelfDoc.sound);
        if (relay) relay->clearFaults();
        click(failureView(screen), "重试");
        waitLoaded(screen);
        EXPECT_FALSE(failureView(screen));
        EXPECT_EQ(screen->title(), "书架(2)");
        EXPECT_EQ(rows(screen->tableView()), (QStringList{"甲|某", "乙|某"}));

        setSettings(true, true);
        manage("备份到云端");
        ASSERT_TRUE(waitUntil([&] { return huds().contains("备份成功|"); }));
        QStringList held = names(fnd::json::parse(fnd::files::readAll(docPath(shelfDoc.file))));
        held.sort();
        EXPECT_EQ(held, (QStringList{"乙", "本地书", "甲"}));

        // The list reads the new copy again and takes its change time, on the file system's
        // clock, as the last backup. Let that read end, then forget the time, so that the
        // automatic backup is due on the test's clock and no late read overwrites its time.
        waitLoaded(screen);
        CloudItemAutoBackup::forgetBackupTimes();
        CloudItemAutoBackup &b = *shelfDoc.backup;
        clock.advance(4000);
        b.start();
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return b.lastBackupTime() == clock.now();
        }));
    }

    std::vector<Doc> docs;
    std::function<QString(const QString &)> docPath;
    QTemporaryDir shareDir;
    WebDavServer server{shareDir.path() + "/share"};
    std::unique_ptr<DavRelay> relay;
    std::shared_ptr<cloud::WebDavStore> direct;
};

TEST_F(UnreadableCopyTest, OnAFolder)
{
    const QString unloadable = cloud::Document::notLoadableText();
    runTable({{Fault::TooLarge, "over the size limit", "文件大于128 MB"},
              {Fault::NotAFile, "a folder in its place", "同名的不是文件"},
              {Fault::Truncated, "cut short", unloadable},
              {Fault::NotTheFormat, "not the format", unloadable}});
    readsAgain(Fault::Truncated, "backup_unreadable_folder.png");
}

TEST_F(UnreadableCopyTest, OnAWebDavShare)
{
    if (!WebDavServer::installed())
        GTEST_SKIP() << "rclone is not installed (scripts/install-deps.sh installs it)";
    useShare();
    const QString unloadable = cloud::Document::notLoadableText();
    runTable({{Fault::Truncated, "cut short", unloadable},
              {Fault::NotTheFormat, "not the format", unloadable},
              {Fault::GetFails, "GET answers 500, PROPFIND works", net::statusErrorText(500)},
              {Fault::GetCutShort, "GET's reply cut short", "网络连接已中断。"},
              {Fault::ListingFails, "PROPFIND answers 500", net::statusErrorText(500)}});
    readsAgain(Fault::GetFails, "backup_unreadable_webdav.png");
}

} // namespace
