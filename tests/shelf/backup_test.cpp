// The backup documents and the automatic backups over a real folder drive, real shelf and
// store files, the real history table and a manual clock.

#include "backup_fixture.h"

#include "shelf/backup/CloudItemDocument.h"
#include "shelf/backup/CloudItemListVCs.h"

namespace {

using testsupport::waitUntil;

std::shared_ptr<CloudItemDocument> openDocument(CloudDocumentClass cls, const QString &name,
                                                bool fromVC, bool *ok)
{
    auto doc = cls(cloud::Container::current(), name);
    doc->setFromVC(fromVC);
    std::optional<bool> opened;
    doc->open([&](bool success) { opened = success; });
    EXPECT_TRUE(waitUntil([&] { return opened.has_value(); }));
    *ok = opened.value_or(false);
    return doc;
}

fnd::Dict source(const QString &name, const QString &type, int weight, double modified = 0)
{
    fnd::Dict s{
        {"sourceName", name}, {"sourceUrl", "https://" + name + ".example"}, {"weight", weight}};
    if (!type.isEmpty()) s.set("sourceType", type);
    if (modified > 0) s.set("lastModifyTime", modified);
    return s;
}

using BackupDocumentTest = BackupTest;

TEST_F(BackupDocumentTest, EmptyListsAndTheirBytes)
{
    CloudItemDocument shelfDoc(drive, "qvBookShelf.json");
    shelfDoc.setItemList(fnd::Array());
    EXPECT_EQ(shelfDoc.itemData(), QByteArray("[]"));
    CloudItemDocSource sourceDoc(drive, "qvBookSource.qbs");
    sourceDoc.setItemList(fnd::Array());
    EXPECT_EQ(LCViewLayerDraw::decrypt(*sourceDoc.itemData(), LCViewLayerDraw::defaultKey()),
              QByteArray("{}"));

    // Both load back as empty lists.
    writeCloud("qvBookShelf.json", "[]");
    writeCloud("qvBookSource.qbs", *sourceDoc.itemData());
    bool ok = false;
    EXPECT_TRUE(openDocument(&makeCloudDocument<CloudItemDocument>, "qvBookShelf.json", false, &ok)
                    ->itemList() == fnd::Value(fnd::Array()));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(openDocument(&makeCloudDocument<CloudItemDocSource>, "qvBookSource.qbs", true, &ok)
                    ->itemList() == fnd::Value(fnd::Array()));
    EXPECT_TRUE(ok);
}

TEST_F(BackupDocumentTest, ContentsThatDoNotLoad)
{
    struct Case
    {
        CloudDocumentClass cls;
        const char *file;
        QByteArray bytes;
    };
    const Case cases[] = {
        {&makeCloudDocument<CloudItemDocument>, "qvBookShelf.json", R"({"bookName":"x"})"},
        {&makeCloudDocument<CloudItemDocument>, "qvBookShelf.json", "[1,"},
        {&makeCloudDocument<CloudItemDocSource>, "qvBookSource.qbs", "not enciphered"},
        {&makeCloudDocument<CloudItemDocSource>, "qvBookSource.qbs",
         LCViewLayerDraw::encrypt("[1,2]", LCViewLayerDraw::defaultKey())},
    };
    for (const Case &c : cases) {
        writeCloud(c.file, c.bytes);
        bool ok = true;
        auto doc = openDocument(c.cls, c.file, false, &ok);
        EXPECT_FALSE(ok) << c.bytes.toStdString();
        EXPECT_TRUE(doc->itemList().isNil());
    }
}

TEST_F(BackupDocumentTest, SourceDocumentKeepsTheLaterOfOneNameAndListsByTypeAndWeight)
{
    CloudItemDocSource doc(drive, "qvBookSource.qbs");
    doc.setItemList(fnd::Array{source("a", "video", 9), source("b", "", 1), source("c", "comic", 5),
                               source("a", "audio", 2), source("d", "text", 7),
                               source("e", "comic", 8), source("f", "other", 3)});
    const fnd::Value stored =
        fnd::json::parse(*LCViewLayerDraw::decrypt(*doc.itemData(), LCViewLayerDraw::defaultKey()));
    EXPECT_EQ(stored.dict().keys(), (QStringList{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(stored["a"]["sourceType"].toString(), "audio");

    writeCloud("qvBookSource.qbs", *doc.itemData());
    bool ok = false;
    // A screen lists text (and untyped or unknown), comic, audio, video, heavier first.
    const auto screen =
        openDocument(&makeCloudDocument<CloudItemDocSource>, "qvBookSource.qbs", true, &ok);
    EXPECT_EQ(names(screen->itemList(), "sourceName"), (QStringList{"d", "f", "b", "e", "c", "a"}));
    // The automatic backup keeps the document's order.
    const auto automatic =
        openDocument(&makeCloudDocument<CloudItemDocSource>, "qvBookSource.qbs", false, &ok);
    EXPECT_EQ(names(automatic->itemList(), "sourceName"),
              (QStringList{"a", "b", "c", "d", "e", "f"}));

    // A list that is not JSON (bytes inside) makes no document.
    CloudItemDocument bad(drive, "qvBookShelf.json");
    bad.setItemList(fnd::Array{fnd::Dict{{"cover", QByteArray("\x89PNG")}}});
    EXPECT_FALSE(bad.itemData());
    EXPECT_EQ(CloudBookShelfAutoBackup::sharedInstance().backupByCloudItemList(bad.itemList(),
                                                                               false, nullptr),
              CloudItemAutoBackup::InvalidList);
}

TEST_F(BackupTest, ResultsOfABackup)
{
    CloudReadHistoryAutoBackup &history = CloudReadHistoryAutoBackup::sharedInstance();
    const fnd::Array rows{fnd::Dict{
        {"bookKey", "k"}, {"bookName", "书"}, {"author", ""}, {"createdTime", "5.000000"}}};
    EXPECT_EQ(backup(history, fnd::Array(), false, false), CloudItemAutoBackup::NothingToWrite);
    services.reachability.setStatus(net::Reachability::Status::NotReachable);
    EXPECT_EQ(backup(history, rows, false, false), CloudItemAutoBackup::NoNetwork);
    services.reachability.setStatus(net::Reachability::Status::Unknown);
    cloud::Container::setCurrent(nullptr);
    EXPECT_EQ(backup(history, rows, false, false), CloudItemAutoBackup::DriveUnavailable);
    cloud::Container::setCurrent(drive);
    bool saved = false;
    EXPECT_EQ(backup(history, rows, false, false, &saved), CloudItemAutoBackup::SaveStarted);
    EXPECT_TRUE(saved);
    EXPECT_EQ(cloudBytes("qvReadHistory.json"), fnd::json::write(rows));

    // Clearing writes an empty list.
    EXPECT_EQ(backup(history, {}, false, true, &saved), CloudItemAutoBackup::SaveStarted);
    EXPECT_TRUE(saved);
    EXPECT_EQ(cloudBytes("qvReadHistory.json"), QByteArray("[]"));
}

TEST_F(BackupTest, AutomaticShelfBackupWaitsForItsConditions)
{
    CloudBookShelfAutoBackup &b = CloudBookShelfAutoBackup::sharedInstance();
    shelve(readBook("甲", kStart));
    // Within ten seconds of launch nothing starts.
    b.start();
    settle();
    EXPECT_FALSE(QFile::exists(cloudPath("qvBookShelf.json")));

    clock.advance(10);
    b.start();
    settle();
    EXPECT_EQ(names(cloudJson("qvBookShelf.json")), QStringList{"甲"});
    EXPECT_EQ(b.lastBackupTime(), clock.now());
    EXPECT_FALSE(shelf->needCloud());

    // A new book, but within the 600 s interval: nothing; after it, the new book goes up.
    shelve(readBook("乙", kStart + 20));
    clock.advance(500);
    b.start();
    settle();
    EXPECT_EQ(cloudJson("qvBookShelf.json").array().size(), 1);
    clock.advance(101);
    b.start();
    settle();
    EXPECT_EQ(names(cloudJson("qvBookShelf.json")), (QStringList{"乙", "甲"}));

    // No new book: due only after 1800 s; never with automatic backup off or no network.
    writeCloud("qvBookShelf.json", "[]");
    clock.advance(1700);
    b.start();
    settle();
    EXPECT_EQ(cloudBytes("qvBookShelf.json"), "[]");
    clock.advance(101);
    setSettings(false, false);
    b.start();
    services.reachability.setStatus(net::Reachability::Status::NotReachable);
    setSettings(true, false);
    b.start();
    settle();
    EXPECT_EQ(cloudBytes("qvBookShelf.json"), "[]");
    services.reachability.setStatus(net::Reachability::Status::Unknown);
    b.start();
    settle();
    EXPECT_EQ(cloudJson("qvBookShelf.json").array().size(), 2);
}

TEST_F(BackupTest, IncrementalBackupMergesOnlyIntoACloudCopy)
{
    setSettings(true, true);
    CloudBookShelfAutoBackup &b = CloudBookShelfAutoBackup::sharedInstance();
    shelf->bookShelf().addGroupByGroupKey("7", "收藏");
    shelve(readBook("甲", kStart + 5), "7");
    clock.advance(10);
    // No cloud copy: nothing is made and no time is kept, so the next start looks again.
    b.start();
    settle();
    EXPECT_FALSE(QFile::exists(cloudPath("qvBookShelf.json")));
    EXPECT_EQ(b.lastBackupTime(), 0);

    // The cloud's copy of 甲 was read at the same time but shelved elsewhere: the local book
    // and its group stay. The cloud's 丙 comes along.
    fnd::Dict cloudSame = readBook("甲", kStart + 5);
    cloudSame.set("_cloudGroupKey", "0");
    cloudSame.set("_cloudGroupTitle", "默认");
    fnd::Dict cloudOther = readBook("丙", kStart - 100);
    cloudOther.set("_cloudGroupKey", "0");
    writeCloud("qvBookShelf.json", fnd::json::write(fnd::Array{cloudSame, cloudOther}));
    shelf->setNeedCloud(true);
    b.start();
    settle();
    fnd::Value written = cloudJson("qvBookShelf.json");
    ASSERT_EQ(names(written), (QStringList{"甲", "丙"}));
    EXPECT_EQ(written.at(0)["_cloudGroupKey"].toString(), "7");
    EXPECT_EQ(written.at(0)["_cloudGroupTitle"].toString(), "收藏");

    // A later reading in the cloud wins.
    cloudSame.set("_lRecord", fnd::Dict{{"cpIndex", 9}, {"time", kStart + 50}});
    writeCloud("qvBookShelf.json", fnd::json::write(fnd::Array{cloudSame}));
    clock.advance(1801);
    b.start();
    settle();
    written = cloudJson("qvBookShelf.json");
    EXPECT_EQ(written.at(0)["_lRecord"]["cpIndex"].toInt(), 9);
    EXPECT_EQ(written.at(0)["_cloudGroupKey"].toString(), "0");
}

TEST_F(BackupTest, EmptyShelfWritesTheCloudListBackUnchanged)
{
    const fnd::Array cloudList{readBook("丙", kStart)};
    EXPECT_EQ(
        CloudBookShelfAutoBackup::sharedInstance().addLocalItemListWithCloudItemList(cloudList),
        fnd::Value(cloudList));
    EXPECT_EQ(
        CloudReadHistoryAutoBackup::sharedInstance().addLocalItemListWithCloudItemList(cloudList),
        fnd::Value(cloudList));
}

TEST_F(BackupTest, SourceBackupFollowsTheStoresChanges)
{
    CloudBookSourceAutoBackup &b = CloudBookSourceAutoBackup::sharedInstance();
    clock.advance(100);
    // The last backup is newer than the store's last change: never, whatever the interval.
    services.defaults->set(b.backupTimeKey(), store->lastChangeTime() + 1);
    clock.advance(100000);
    b.start();
    settle();
    EXPECT_FALSE(QFile::exists(cloudPath("qvBookSource.qbs")));

    store->save();
    b.start();
    settle();
    EXPECT_EQ(cloudSources().dict().keys(), (QStringList{"site", "comics"}));
}

TEST_F(BackupTest, SourceAndHistoryMerges)
{
    store->dicModelList().value("site").dict().set("lastModifyTime", 100.0);
    store->dicModelList().value("comics").dict().set("lastModifyTime", 100.0);
    const fnd::Array cloud{source("site", "text", 1, 100.0), source("comics", "comic", 1, 200.0),
                           source("new", "audio", 1, 50.0)};
    const fnd::Value merged =
        CloudBookSourceAutoBackup::sharedInstance().addLocalItemListWithCloudItemList(cloud);
    fnd::Dict byName;
    for (const fnd::Value &s : merged.array())
        byName.set(s["sourceName"].toString(), s);
    EXPECT_EQ(byName.size(), 3);
    EXPECT_EQ(byName["site"]["weight"].toInt(), 5); // equal times keep the local source
    EXPECT_EQ(byName["comics"]["weight"].toInt(), 1);

    services.books->addReadHistory("a", "书A", "", "100.000000");
    services.books->addReadHistory("b", "书B", "某", "300.000000");
    const fnd::Array cloudRows{
        fnd::Dict{{"bookKey", "a"}, {"bookName", "书A"}, {"createdTime", "400.000000"}},
        fnd::Dict{{"bookKey", "b"}, {"bookName", "旧B"}, {"createdTime", "300.000000"}},
        fnd::Dict{{"bookKey", "c"}, {"bookName", "书C"}, {"createdTime", "200.000000"}}};
    const fnd::Value rows =
        CloudReadHistoryAutoBackup::sharedInstance().addLocalItemListWithCloudItemList(cloudRows);
    EXPECT_EQ(names(rows), (QStringList{"书A", "书B", "书C"}));
}

TEST_F(BackupTest, FailedSaveIsNotShownAsABackup)
{
    CloudBookShelfAutoBackup &b = CloudBookShelfAutoBackup::sharedInstance();
    shelve(readBook("甲", kStart));
    clock.advance(10);
    writeCloud("qvBookShelf.json", "[\"previous\"]");
    // The synced folder cannot take the document: the Documents folder became a file.
    QDir(cloudDir.path() + "/Documents").removeRecursively();
    ASSERT_TRUE(fnd::files::writeAtomically(cloudDir.path() + "/Documents", "in the way"));
    b.start();
    settle();
    EXPECT_EQ(b.lastBackupTime(), 0);
    EXPECT_EQ(b.lastAttemptTime(), clock.now());
    // The attempt still spaces the next one by the interval.
    QFile::remove(cloudDir.path() + "/Documents");
    clock.advance(599);
    b.start();
    settle();
    EXPECT_FALSE(QFile::exists(cloudPath("qvBookShelf.json")));
    clock.advance(1);
    b.start();
    settle();
    EXPECT_EQ(names(cloudJson("qvBookShelf.json")), QStringList{"甲"});
    EXPECT_EQ(b.lastBackupTime(), clock.now());
}

// Two machines' homes share one synced folder: what the second read further, and its own
// group, reach the first through an incremental backup and a restore.
TEST_F(BackupTest, TwoMachinesSharingOneFolder)
{
    const QString homeB = services.root() + "/machineB";
    fnd::UserDefaults defaultsB(homeB + "/defaults.plist");
    LCRecordManagerV2 recordsB(homeB + "/records");
    LCCommonDb dbB(homeB + "/lcdatabase.sqlite");
    BookDbManager booksB(dbB);
    BookShelfManager shelfB(homeB + "/qvfolder/bookShelf.plist",
                            BookShelfManager::Services{*services.app, *services.settings,
                                                       *services.device, defaultsB, recordsB,
                                                       booksB});
    const ShelfServices machineA = ShelfServices::current();
    ShelfServices machineB = machineA;
    machineB.shelf = &shelfB;
    machineB.db = &booksB;
    machineB.defaults = &defaultsB;
    CloudBookShelfAutoBackup &b = CloudBookShelfAutoBackup::sharedInstance();

    // A shelves 甲 in its "收藏" and backs up.
    shelf->bookShelf().addGroupByGroupKey("5", "收藏");
    shelve(readBook("甲", kStart), "5");
    ASSERT_TRUE(drive->isAvailable())
        << drive->documentsUrl().toStdString() << " " << drive->identityToken().toStdString();
    ASSERT_EQ(backup(b, {}, true, false), CloudItemAutoBackup::SaveStarted);

    // B, incremental, read 甲 further and keeps 乙 in a group of its own.
    ShelfServices::install(machineB);
    useFolder(cloudDir.path());
    setSettings(true, true);
    shelfB.bookShelf().addGroupByGroupKey("9", "悬疑");
    shelfB.addBook(readBook("甲", kStart + 100));
    shelfB.addBook(readBook("乙", kStart + 50), "9");
    clock.advance(10);
    b.start();
    settle();
    const fnd::Value cloud = cloudJson("qvBookShelf.json");
    ASSERT_EQ(names(cloud), (QStringList{"甲", "乙"}));
    EXPECT_EQ(cloud.at(0)["_lRecord"]["time"].toDouble(), kStart + 100);

    // A backs up incrementally (the cloud's reading wins) and restores.
    ShelfServices::install(machineA);
    useFolder(cloudDir.path());
    clock.advance(1801);
    b.start();
    settle();
    EXPECT_EQ(cloudJson("qvBookShelf.json").at(0)["_lRecord"]["time"].toDouble(), kStart + 100);
    auto *screen = CloudBookShelfVC::create();
    for (const fnd::Value &book : cloudJson("qvBookShelf.json").array())
        screen->recoveryBook(book);
    QString group;
    EXPECT_EQ(shelf
                  ->getBookByBookKey(services.app->getBookKey(readBook("甲", 0)).toString(),
                                     &group)["_lRecord"]["time"]
                  .toDouble(),
              kStart + 100);
    EXPECT_EQ(group, "5");
    ASSERT_TRUE(
        shelf->getBookByBookKey(services.app->getBookKey(readBook("乙", 0)).toString(), &group)
            .isDict());
    EXPECT_EQ(group, "9");
    EXPECT_EQ(shelf->bookShelf().titleByGroupKey("9").toString(), "悬疑");
    kit::releaseController(screen);
}

} // namespace
