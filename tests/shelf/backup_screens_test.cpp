// The backup screens over a real folder drive: the three lists with their ages, the "管理"
// menu, backup, clear, deletion and restore; the settings screen; screenshots of each.

#include "backup_screens_fixture.h"

#include "platform/kit/navigation/registry.h"
#include "shelf/backup/CloudSettingVC.h"

namespace {

using testsupport::waitUntil;

// Follows one shelf screen through listing, a cancelled overwrite, an empty backup, an incremental
// backup and a clear. Each stage starts from the cloud copy the one before left, so their order
// matters.
TEST_F(BackupScreensTest, ShelfListShowsTheCloudCopyAndItsMenu)
{
    putCloud("qvBookShelf.json",
             fnd::json::write(fnd::Array{cloudBook("三体", "刘某", kStart, "0", "默认"),
                                         cloudBook("长夜", "王某", kStart - 10, "0", "默认"),
                                         cloudBook("白鹿", "陈某", kStart - 20, "0", "默认")}),
             3 * 3600);
    // Taken before the screen opens, because waitLoaded moves the manual clock on by one second,
    // far more than the 0.01 tolerance below.
    const double changed = clock.now() - 3 * 3600;
    auto *screen = open<CloudBookShelfVC>("书架");
    EXPECT_EQ(screen->title(), "书架(3)");
    // The rows keep the document's order, which here also runs from the latest reading time to the
    // earliest.
    EXPECT_EQ(rows(screen->tableView()), (QStringList{"三体|刘某", "长夜|王某", "白鹿|陈某"}));
    EXPECT_EQ(screen->backupTimeStr(), "最后备份时间：3小时前");
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(screen->tableView(), 0),
              "最后备份时间：3小时前");
    // Listing takes the document's change time as the last backup.
    EXPECT_NEAR(services.defaults->doubleValue("iCloudTime_bookShelf"), changed, 0.01);
    ASSERT_TRUE(screen->barBtn());
    EXPECT_TRUE(screen->barBtn()->isEnabled());
    save("backup_shelf_list.png");

    screen->barBtn()->trigger();
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), "请选择");
    EXPECT_EQ(alertTitles(), (QStringList{"取消", "备份到云端", "同步到本地", "清空云备份"}));
    save("backup_menu.png");

    // Not incremental: overwriting asks first.
    ASSERT_TRUE(driver.answerAlert("备份到云端"));
    driver.waitForAnimations();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->title(), "备份到云端");
    EXPECT_EQ(driver.topAlert()->message(),
              "当前为非增量备份，将用本地数据完整地覆盖云端数据(如果存在)");
    ASSERT_TRUE(driver.answerAlert("取消"));
    driver.waitForAnimations();
    // Cancelling must leave the three listed books in the file.
    EXPECT_EQ(cloudJson("qvBookShelf.json").array().size(), 3);

    // An empty shelf has nothing to put over the cloud copy.
    screen->barBtn()->trigger();
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert("备份到云端"));
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert("覆盖"));
    driver.waitForAnimations();
    // Nothing has been shelved in this test yet, so even a confirmed overwrite stops here. The
    // trailing bar is huds() joining an empty detail text.
    EXPECT_TRUE(huds().contains("无需要备份的数据|"));

    // Incremental: the shelf's book joins the listed ones.
    setSettings(true, true);
    shelve(readBook("新书", kStart));
    // No alert is answered this time: an incremental backup goes ahead without the overwrite
    // question.
    screen->onBackupEvent();
    ASSERT_TRUE(waitUntil([&] { return huds().contains("备份成功|"); }));
    waitLoaded(screen);
    // Three listed books plus the shelved one make four; a full overwrite would have left one.
    EXPECT_EQ(screen->title(), "书架(4)");

    // Clearing empties the cloud copy.
    screen->onClearEvent();
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert()->message(), "清空云备份，请慎重操作");
    ASSERT_TRUE(driver.answerAlert("清空"));
    // The write finishes in the background, so the file is read only after settling.
    settle();
    // Clearing leaves a document with an empty list, not a missing file.
    EXPECT_EQ(cloudBytes("qvBookShelf.json"), "[]");
    waitLoaded(screen);
    EXPECT_EQ(screen->title(), "书架(0)");
}

// Deletes one book through the row's menu and the next by a direct call, then repeats the call
// with no drive to see the failure path.
TEST_F(BackupScreensTest, DeletingTheLastEntryEmptiesTheCloudCopy)
{
    putCloud("qvBookShelf.json",
             fnd::json::write(fnd::Array{cloudBook("甲", "某", kStart, "0", "默认"),
                                         cloudBook("乙", "某", kStart, "0", "默认")}),
             60);
    auto *screen = open<CloudBookShelfVC>("书架");
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, 0});
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert()->title(), "甲");
    ASSERT_TRUE(driver.answerAlert("从云端删除"));
    settle();
    EXPECT_EQ(names(cloudJson("qvBookShelf.json")), QStringList{"乙"});
    // With 甲 gone, 乙 has moved up to row 0.
    screen->deleteFromCloud(0);
    settle();
    EXPECT_EQ(cloudBytes("qvBookShelf.json"), "[]");
    EXPECT_EQ(screen->title(), "书架(0)");

    // A write that fails says so and shows the cloud copy again.
    putCloud("qvBookShelf.json",
             fnd::json::write(fnd::Array{cloudBook("丙", "某", kStart, "0", "默认")}), 60);
    // The file was rewritten behind the screen, which still lists nothing, so it has to be asked
    // to load again.
    screen->refreshControl_manualRefreshData();
    waitLoaded(screen);
    // An assertion, because the deletion below needs a row 0.
    ASSERT_EQ(screen->title(), "书架(1)");
    // With no current container the write can't succeed. The fixture's own pointer keeps the drive
    // alive, so it can be put back.
    cloud::Container::setCurrent(nullptr);
    screen->deleteFromCloud(0);
    EXPECT_TRUE(huds().contains("删除失败|"));
    // The drive must be back before the clock advances in waitLoaded, or the reload would find no
    // cloud copy.
    cloud::Container::setCurrent(drive);
    waitLoaded(screen);
    EXPECT_EQ(screen->title(), "书架(1)");
}

// Restores one new book, then the whole list, then the same list and a single row again, so that a
// repeat is seen to change nothing.
TEST_F(BackupScreensTest, RestoringShelfBooks)
{
    shelf->bookShelf().addGroupByGroupKey("5", "收藏");
    fnd::Dict shelved = readBook("甲", kStart - 100);
    // 甲 is shelved in group 5 with a record 100 seconds older than its cloud copy, which names
    // group 0.
    shelve(shelved, "5");
    // 甲 was read further elsewhere and shelved in another group there; 乙 is new here and
    // knows a source the store lacks and its own local text.
    fnd::Dict further = cloudBook("甲", "某人", kStart, "0", "默认");
    fnd::Dict fresh = cloudBook("乙", "某人", kStart, "9", "悬疑");
    // The dictionary is edited in place, so both additions join the sources that the book already
    // has.
    fresh.value("_sourceIL").dict().set("gone", fnd::Dict{{"detailUrl", "/x"}});
    fresh.value("_sourceIL")
        .dict()
        .set("localSourceText", fnd::Dict{{"lastChapterTitle", "第9章"}});
    putCloud("qvBookShelf.json", fnd::json::write(fnd::Array{further, fresh}), 60);
    auto *screen = open<CloudBookShelfVC>("书架");

    // Row 1 is 乙, as the list keeps the document's order.
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, 1});
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert("同步到本地"));
    driver.waitForAnimations();
    EXPECT_TRUE(huds().contains("已同步到本地|已同步到书架'悬疑'"));
    QString group;
    const fnd::Value added =
        shelf->getBookByBookKey(services.app->getBookKey(fresh).toString(), &group);
    ASSERT_TRUE(added.isDict());
    // Group 9 didn't exist on this shelf; the restore creates it from the key and title carried by
    // the cloud book.
    EXPECT_EQ(group, "9");
    EXPECT_EQ(shelf->bookShelf().titleByGroupKey("9").toString(), "悬疑");
    // The source unknown to the store is dropped, while the local text is kept though it isn't a
    // site.
    EXPECT_EQ(added["_sourceIL"].dict().keys(), (QStringList{"site", "localSourceText"}));
    // The group keys serve to place the book and don't stay in the shelved copy.
    EXPECT_FALSE(added.dict().contains("_cloudGroupKey"));

    // Every row: 甲 takes the later reading record (its group stays), 乙 is here already.
    driver.hideHuds();
    manage("同步到本地");
    EXPECT_TRUE(huds().contains("已同步到本地|更新阅读进度1本，1本本地已是最新"))
        << huds().join(" / ").toStdString();
    save("backup_shelf_restored.png");
    const fnd::Value mine =
        shelf->getBookByBookKey(services.app->getBookKey(shelved).toString(), &group);
    // The cloud record at kStart replaces the local one at kStart - 100.
    EXPECT_EQ(mine["_lRecord"]["time"].toDouble(), kStart);
    EXPECT_EQ(group, "5");

    // Again: nothing is newer in the cloud, and the screen says so instead of a check mark.
    driver.hideHuds();
    // Both books now carry the same reading time as their cloud copies, and an equal time doesn't
    // count as newer.
    manage("同步到本地");
    EXPECT_TRUE(huds().contains("没有需要同步的内容|2本本地已是最新"))
        << huds().join(" / ").toStdString();
    driver.hideHuds();
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), {0, 0});
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert("同步到本地"));
    // For a single row the message also names the group holding the book, here 甲's own group 5 and
    // not the cloud's.
    EXPECT_TRUE(huds().contains("没有需要同步的内容|本地的阅读进度已是最新（书架'收藏'）"))
        << huds().join(" / ").toStdString();
}

// Lists sources of three types, then restores them in both ways: for the whole list the
// modification times decide, for a single row they don't.
TEST_F(BackupScreensTest, SourceListAndItsRestore)
{
    // The local time equals the cloud entry's 100, which sets up the tie for the full restore.
    store->dicModelList().value("site").dict().set("lastModifyTime", 100.0);
    // The source document isn't plain JSON like the other two, so its bytes come from the document
    // class.
    CloudItemDocSource doc(drive, "qvBookSource.qbs");
    doc.setItemList(
        fnd::Array{fnd::Dict{{"sourceName", "site"},
                             {"sourceUrl", "https://a"},
                             {"weight", 1},
                             {"lastModifyTime", 100.0}},
                   fnd::Dict{{"sourceName", "影"},
                             {"sourceUrl", "https://v"},
                             {"sourceType", "video"},
                             {"weight", 3}},
                   fnd::Dict{{"sourceName", "漫"},
                             {"sourceUrl", "https://c"},
                             {"sourceType", "comic"},
                             {"weight", 2}},
                   fnd::Dict{{"sourceName", "文"}, {"sourceUrl", "https://t"}, {"weight", 4}}});
    putCloud("qvBookSource.qbs", *doc.itemData(), 2 * 86400);
    auto *screen = open<CloudBookSourceVC>("站点");
    // Text sources come first, then comic, then video; within a type the heavier leads, so 文 with
    // weight 4 precedes site with 1. The sources were written in another order.
    EXPECT_EQ(rows(screen->tableView()), (QStringList{"📄文|", "📄site|", "🏞漫|", "🎬影|"}));
    EXPECT_EQ(screen->backupTimeStr(), "最后备份时间：2天前");
    save("backup_source_list.png");

    // All rows: a local source at least as new stays.
    screen->onRecoveryEvent(std::nullopt);
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert(0));
    // The tie at 100 keeps the local source, whose weight is 5; the cloud's is 1.
    EXPECT_EQ(store->dicModelList()["site"]["weight"].toInt(), 5);
    EXPECT_TRUE(store->dicModelList().contains("影"));
    // One row replaces it.
    screen->onRecoveryEvent(kit::IndexPath{0, 1});
    driver.waitForAnimations();
    ASSERT_TRUE(driver.answerAlert(0));
    // Row 1 is site after the sorting. Picked alone, it takes the cloud's weight 1 despite the
    // equal times.
    EXPECT_EQ(store->dicModelList()["site"]["weight"].toInt(), 1);
}

TEST_F(BackupScreensTest, HistoryListAndItsRestore)
{
    // Creation times are stored as strings, so both sides are formatted with %f and can be
    // compared exactly below.
    services.books->addReadHistory("k1", "旧书", "甲", QString::asprintf("%f", kStart - 50));
    const fnd::Array cloudRows{fnd::Dict{{"bookKey", "k1"},
                                         {"bookName", "旧书"},
                                         {"author", "甲"},
                                         {"createdTime", QString::asprintf("%f", kStart - 100)}},
                               fnd::Dict{{"bookKey", "k2"},
                                         {"bookName", "新书"},
                                         {"createdTime", QString::asprintf("%f", kStart - 7200)}}};
    putCloud("qvReadHistory.json", fnd::json::write(cloudRows), 30 * 60);
    auto *screen = open<CloudReadHistoryVC>("阅读记录");
    // The list shows the cloud's own times: about 100 seconds reads as 2 minutes, so ages are
    // rounded, not cut down. The missing author leaves empty brackets.
    EXPECT_EQ(rows(screen->tableView()), (QStringList{"旧书(甲)|2分钟前", "新书()|2小时前"}));
    save("backup_history_list.png");

    manage("同步到本地");
    EXPECT_TRUE(huds().contains("已同步到本地|新增1条，1条本地已是最新"))
        << huds().join(" / ").toStdString();
    // The local row was newer and stays; the missing one comes.
    EXPECT_EQ(services.books->readHistory("k1")["createdTime"].toString(),
              QString::asprintf("%f", kStart - 50));
    EXPECT_EQ(services.books->readHistory("k2")["bookName"].toString(), "新书");
}

// Runs the three list screens over empty documents and expects the same message from each.
TEST_F(BackupScreensTest, RestoringAnEmptyCopySaysNothingCame)
{
    // An empty source list still needs its encoded form, so "[]" wouldn't do as its file content.
    CloudItemDocSource noSources(drive, "qvBookSource.qbs");
    noSources.setItemList(fnd::Array());
    struct Case
    {
        const char *file;
        QByteArray bytes;
        // Returning the base type lets three different screen classes share one table.
        std::function<CloudItemListVC *()> open;
    } const cases[] = {
        {"qvBookShelf.json", "[]", [this] { return open<CloudBookShelfVC>("书架"); }},
        {"qvBookSource.qbs", *noSources.itemData(),
         [this] { return open<CloudBookSourceVC>("站点"); }},
        {"qvReadHistory.json", "[]", [this] { return open<CloudReadHistoryVC>("阅读记录"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        putCloud(c.file, c.bytes, 60);
        c.open();
        // The final check compares the full list of HUDs, so one left from loading would break it.
        driver.hideHuds();
        manage("同步到本地");
        // With nothing to restore, no question is asked, not even for sources, whose restore
        // otherwise asks first.
        EXPECT_FALSE(driver.topAlert());
        EXPECT_EQ(huds(), QStringList{"没有需要同步的内容|云端的备份是空的"});
    }
}

TEST_F(BackupScreensTest, WithoutADriveTheListsSaySo)
{
    // Removed before the screen opens, since its first load is what reports the missing drive.
    cloud::Container::setCurrent(nullptr);
    auto *screen = open<CloudReadHistoryVC>("阅读记录");
    EXPECT_TRUE(huds().contains("云盘不可用|要使用云服务，请选择云盘的位置\n书架->云备份->"
                                "存储位置：同步文件夹或WebDAV"));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    cloud::Container::setCurrent(drive);
}

// Goes from the settings screen into two of its lists, once by a tap and once by a direct call,
// then shows new screens for a missing folder and for no chosen location.
TEST_F(BackupScreensTest, SettingsScreenShowsAgesAndTheDrive)
{
    // Only the sources get a backup time, so their row shows an age and the shelf's row has the
    // bare title.
    services.defaults->set("iCloudTime_bookSource", kStart - 2 * 86400);
    services.defaults->set("cloudStoreType", "folder");
    services.defaults->set("cloudFolderPath", cloudDir.path());
    // The left menu's "云备份" row names this screen.
    kit::ViewController *made = kit::Registry::shared().create("CloudSettingVC");
    // This assertion makes the static_cast below valid.
    ASSERT_TRUE(dynamic_cast<CloudSettingVC *>(made));
    auto *screen = static_cast<CloudSettingVC *>(made);
    show(screen);
    EXPECT_EQ(screen->title(), "云备份");
    settle();
    EXPECT_TRUE(huds().isEmpty());
    kit::TableView *table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), cloudDir.path());
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "书架");
    // The sources are "站点" here as in the source manager.
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 1})->textLabel()->text(), "站点(2天前)");
    save("backup_settings.png");
    driver.tap(table->cellForRowAtIndexPath({2, 1}));
    driver.waitForAnimations();
    auto *sources = dynamic_cast<CloudBookSourceVC *>(nav->topViewController());
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->listTitle(), "站点");
    waitLoaded(sources);
    EXPECT_TRUE(sources->title().startsWith("站点(")) << sources->title().toStdString();
    // Back to the settings screen before the next row is chosen, so the later check of the top
    // controller sees the list opened by that choice.
    nav->popViewController(false);
    driver.waitForAnimations();

    // A row opens its list by class name with its title.
    screen->tableViewDidSelectRowAtIndexPath(table, {2, 2});
    driver.waitForAnimations();
    auto *list = dynamic_cast<CloudReadHistoryVC *>(nav->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->listTitle(), "阅读记录");
    waitLoaded(list);

    // The chosen folder is gone: the screen still opens, with a warning.
    const QString gone = cloudDir.path() + "/gone";
    services.defaults->set("cloudFolderPath", gone);
    // The stored path and the current container are changed together, so both point to the missing
    // folder.
    cloud::Container::setCurrent(cloud::FolderStore::create(gone));
    show(CloudSettingVC::create());
    // The warning comes some time after the screen shows, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return huds().contains("云盘不可用|"); }));

    // No location chosen yet: nothing to warn about.
    services.defaults->remove("cloudStoreType");
    cloud::Container::setCurrent(nullptr);
    show(CloudSettingVC::create());
    // A late warning gets time to appear; otherwise the empty check could pass too early.
    settle();
    EXPECT_TRUE(huds().isEmpty()) << huds().join(" / ").toStdString();
    cloud::Container::setCurrent(drive);
}

} // namespace
