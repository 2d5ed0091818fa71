/*
 * Tests the source list from its grouping function up to the drawn screen. The first tests call
 * groupSources and the share file functions directly; the fixture tests fill the store, open the
 * list with showList, and then call its handlers or drive taps, swipes and keys. List and store
 * share the same models, so an edit is looked for in both, while what reaches the disk is checked
 * by leaving the list and reading the files again. The clock moves only when a test advances it,
 * which makes pin order and save times comparable.
 */
#include "workshop_fixture.h"

#include "screen_text.h"

#include "engine/records/BookSourceRecord.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/lists/table_index_bar.h"
#include "platform/kit/controls/text_input.h"
#include "workshop/list/SourceShareFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

using Filter = ConfigSourceListBase::Filter;
const QStringList kTypes{"text", "comic", "audio", "video"};

// Joins the sections in order, so comparing the result checks the order of sections and rows, but
// not where one section ends; the counts and at() checks cover that.
QStringList flat(const fnd::Value &sections)
{
    QStringList names;
    for (const fnd::Value &section : sections.array())
        for (const fnd::Value &name : section.array())
            names.append(name.toString());
    return names;
}

} // namespace

// Each model differs in what a filter looks at: weight, enable, type, password, pin or an action's
// configuration. The table then runs one filter per case over the same six models.
TEST(SourceGrouping, SectionsAndFilters)
{
    fnd::Dict searchOk{{"validConfig", ""}, {"actionID", "searchBook"}};
    fnd::Dict models{
        {"a", fnd::Dict{{"enable", true},
                        {"weight", 3},
                        {"sourceUrl", "https://alpha.example"},
                        {"searchBook", searchOk}}},
        {"b", fnd::Dict{{"enable", true},
                        {"weight", 0},
                        {"sourceType", "comic"},
                        {"shudanList", fnd::Array()}}},
        {"c", fnd::Dict{{"enable", false},
                        {"weight", 3},
                        {"sourceType", "audio"},
                        {"shudanList", fnd::Dict{{"热门", searchOk}}},
                        {"searchBook", fnd::Dict{{"actionID", "x"}}}}},
        {"locked", fnd::Dict{{"enable", true},
                             {"weight", 2},
                             {"password", "pw"},
                             {"sourceUrl", "https://secret.example"},
                             {"help", "hidden words"},
                             {"desc", "公开"}}},
        {"pinned",
         fnd::Dict{{"enable", true}, {"weight", 1}, {"toTop", "5.0"}, {"sourceType", "video"}}},
        {"odd", fnd::Dict{{"enable", true}, {"weight", 1}, {"sourceType", "radio"}}},
    };
    // The store's order holds only within a section. "c" stands before "locked" here, yet comes
    // last in the full result, because audio is the fourth section and a source without a
    // sourceType, like "a" and "locked", goes to text.
    const QStringList order{"pinned", "a", "c", "locked", "b", "odd"};
    struct Case
    {
        const char *what;
        // Its parts are, in order, the segment (0 all, 1 usable, 2 the others), the action a
        // source must have, and the search text.
        Filter filter;
        QStringList names;
    };
    const Case cases[] = {
        {"all: the unknown type is in no section", {}, {"pinned", "a", "locked", "b", "c"}},
        {"usable only hides weight 0 and disabled", {1, {}, {}}, {"pinned", "a", "locked"}},
        {"the others show weight 0", {2, {}, {}}, {"b", "c"}},
        {"search by host", {0, {}, "alpha.ex"}, {"a"}},
        {"a locked source hides its host", {0, {}, "secret"}, {}},
        {"a locked source hides its help", {0, {}, "hidden"}, {}},
        {"a locked source is found by desc", {0, {}, "公开"}, {"locked"}},
        {"search is case-sensitive", {0, {}, "ALPHA"}, {}},
        {"an empty shudanList hides the source", {0, "shudanList", {}}, {"c"}},
        {"a config without validConfig hides it", {0, "searchBook", {}}, {"a"}},
    };
    for (const Case &c : cases) {
        const fnd::Value sections =
            ConfigSourceListBase::groupSources(order, models, kTypes, c.filter);
        // The pinned section and one for each of the four types are there even when the filter
        // empties them, so a section's number means the same type under every filter.
        ASSERT_EQ(sections.array().size(), 5) << c.what;
        EXPECT_EQ(flat(sections), c.names) << c.what;
    }
    const fnd::Value all = ConfigSourceListBase::groupSources(order, models, kTypes, {});
    // The pinned video is in section 0 only; the full list above names it once.
    EXPECT_EQ(all.at(0).array().size(), 1);
    EXPECT_EQ(all.at(2).at(0).toString(), "b");
    // An empty order gives nil instead of five empty sections, which lets a caller tell an empty
    // store from a filter that keeps nothing.
    EXPECT_TRUE(ConfigSourceListBase::groupSources({}, models, kTypes, {}).isNil())
        << "an empty store has no sections";
}

// Names with separators, parent steps or a leading dot must all end as a visible file directly
// inside the folder.
TEST(SourceShareFiles, NamesStayInTheFolder)
{
    QTemporaryDir folder;
    for (const QString &name :
         {QStringLiteral("../../etc/x"), QStringLiteral(".."), QStringLiteral("a/b"),
          QStringLiteral(".hidden"), QStringLiteral("..\\up"), QStringLiteral("")}) {
        const QString path = workshop::oneSourceFilePath(folder.path(), name);
        EXPECT_EQ(QFileInfo(path).absoluteDir().absolutePath(), QDir(folder.path()).absolutePath())
            << qPrintable(name);
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(u'.')) << qPrintable(name);
        ASSERT_TRUE(
            workshop::writeSourceFile(path, fnd::Dict{{name, fnd::Dict{{"sourceName", name}}}}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Only the file's name is changed to fit the folder. The key inside the file is still the
        // source's name as given, so importing it brings back the same source.
        EXPECT_EQ(BookSourceModelManager::modelsFromQbs(file.readAll()).dict().keys(),
                  QStringList{name});
    }
}

TEST_F(WorkshopTest, TwelveSourcesOfFourTypesGiveFiveSectionsAndTheTitleCountsRows)
{
    addTwelve();
    showList();
    ASSERT_EQ(list->arrBaseData().array().size(), 5);
    // Section 0 holds pinned sources and none is pinned yet; the other four add up to the 12 in
    // the title: 5 + 3 + 2 + 2.
    EXPECT_EQ(section(0).size(), 0);
    EXPECT_EQ(section(1).size(), 5);
    EXPECT_EQ(section(2).size(), 3);
    EXPECT_EQ(section(3).size(), 2);
    EXPECT_EQ(section(4).size(), 2);
    EXPECT_EQ(list->title(), "站点(12)");
    EXPECT_EQ(list->searchBar()->textField()->placeholder(), u"搜索名称或网址"_qs);
    list->searchBar()->setText("h1");
    // The handler is called by hand after the text is set. The search matches part of a name or
    // address, so "h1" finds h1, h10 and h11.
    list->searchBar()->textDidChange(list->searchBar(), "h1");
    EXPECT_EQ(list->title(), "站点(3)") << "h1, h10, h11";
    // A source committed to the store while the search is on is found at the next key.
    store->setModel("源12", source("源12", "audio", "https://h12.example"));
    list->searchBar()->setText("h12");
    list->searchBar()->textDidChange(list->searchBar(), "h12");
    EXPECT_EQ(section(3), QStringList{"源12"});
    list->searchBar()->setText("h1");
    list->searchBar()->textDidChange(list->searchBar(), "h1");
    // The source added above, at h12, contains "h1" too, so the same search that gave 3 now gives
    // 4.
    EXPECT_EQ(list->title(), "站点(4)");
    list->searchBar()->setText("");
    list->searchBar()->textDidChange(list->searchBar(), "");
    // The index: the marks after "视" all lead to the last type section.
    const QStringList titles = list->sectionIndexTitlesForTableView(list->tableView());
    // There are far more marks than sections, so several marks share one: mark 5 leads to section
    // 1, and 20, 21 and 23 to section 4, like "视" at 17.
    ASSERT_EQ(titles.size(), 24);
    EXPECT_EQ(titles[1], u"顶"_qs);
    EXPECT_EQ(titles[17], "视");
    for (int i : {20, 21, 23})
        EXPECT_EQ(
            list->tableViewSectionForSectionIndexTitleAtIndex(list->tableView(), titles[i], i), 4);
    EXPECT_EQ(list->tableViewSectionForSectionIndexTitleAtIndex(list->tableView(), titles[5], 5),
              1);
}

// The index is there to jump between sources: a list without any, or whose filter keeps
// none, shows none beside its hint.
TEST_F(WorkshopTest, AnEmptyListShowsNoSectionIndex)
{
    showList();
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()), QStringList())
        << "no sources";
    // The list is closed before the source is added and opened again, so the next check reads a
    // list built with one source.
    leaveList();
    add(fnd::Dict{{"off", source("off", "text", "https://off.example", false, 5)}});
    showList();
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()).size(), 24);
    // Segment 1 keeps usable sources only. The source is disabled, so the list is empty although
    // the store is not, and the index has to go in this case as well.
    list->onSegmentEvent(1);
    EXPECT_EQ(list->title(), "站点(0)");
    EXPECT_EQ(list->sectionIndexTitlesForTableView(list->tableView()), QStringList())
        << "usable only, and the one source is disabled";
    // A new list starts with the last filter chosen, so it is set back to "all".
    list->onSegmentEvent(0);
}

// Follows a pin through its whole life: the row moves at once, a reload gives the same order, and
// the store is written when the list is left, but only if something changed.
TEST_F(WorkshopTest, PinMovesToTheTopAndIsSavedOnceWhenTheListGoes)
{
    addTwelve();
    const double savedAt = store->lastChangeTime();
    showList();
    // The last comic: its section is left empty but present.
    list->togglePin({2, 2});
    // Pins are ordered by the time they were made, so the clock has to move between two of them.
    // 源07 is pinned first and 源04 five seconds later, which puts 源04 on top.
    clock.advance(5);
    list->togglePin({1, 4});
    EXPECT_EQ(section(0), (QStringList{"源04", "源07"})) << "the later pin on top";
    EXPECT_EQ(section(2).size(), 2);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2) << "rows moved, not reloaded";
    // The rows were moved by hand until now. A reload groups them afresh from the models, and must
    // arrive at the same order.
    list->reloadData();
    EXPECT_EQ(section(0), (QStringList{"源04", "源07"}));
    EXPECT_EQ(store->lastChangeTime(), savedAt) << "nothing written while the list is open";
    // Without this step a save would carry the same time as the one before, and the comparison
    // below could not see it.
    clock.advance(5);
    leaveList();
    EXPECT_GT(store->lastChangeTime(), savedAt);
    // A second store read from disk, so the pins are found there and not merely in the memory of
    // the first.
    auto again = reopenedStore();
    EXPECT_TRUE(again->dicModelList().value("源07").dict().contains("toTop"));
    EXPECT_TRUE(again->dicModelList().value("源04").dict().contains("toTop"));

    // Leaving without a change writes nothing.
    const double second = store->lastChangeTime();
    clock.advance(5);
    showList();
    // Unpinning goes back into the comic section, at row 0 of the one that was emptied.
    ASSERT_EQ(section(2), (QStringList{"源05", "源06"}));
    // Once 源05 is pinned, 源06 slides up to row 0, so the same index path pins both, a second
    // apart. Row 3 of the pinned section is then 源07, the oldest pin, and unpinning it fills the
    // comic section that the two pins emptied.
    list->togglePin({2, 0});
    clock.advance(1);
    list->togglePin({2, 0});
    EXPECT_EQ(section(0), (QStringList{"源06", "源05", "源04", "源07"}));
    list->togglePin({0, 3});
    EXPECT_EQ(section(2), QStringList{"源07"});
    leaveList();
    EXPECT_GT(store->lastChangeTime(), second);
    const double third = store->lastChangeTime();
    // The clock moves on, so an unneeded write on leaving would show as a later change time.
    clock.advance(5);
    showList();
    leaveList();
    EXPECT_EQ(store->lastChangeTime(), third);
}

// A row shows an age only for a time someone can have edited the source at: no made-up,
// zero or negative time ("57年前" for the time 1), none before such sources were written, and
// none in the future beyond a day of clock skew.
TEST_F(WorkshopTest, ARowShowsAnAgeOnlyForATimeTheSourceCanHaveBeenEditedAt)
{
    // The limit itself still shows an age and one second less shows none, so the lower bound is
    // inclusive.
    const double earliest = ConfigSourceModelListCon::kEarliestEditTime;
    // Times are in seconds and may come as a number or as a string of digits. An hour ahead of
    // kStart reads as "just now", a day and one second ahead shows nothing, and a time in
    // milliseconds (kStart * 1000) falls far in the future and is dropped as well.
    const struct
    {
        fnd::Value time;
        QString shown;
    } cases[] = {
        {fnd::Value(), "n"},
        {0, "n"},
        {-86400, "n"},
        {1, "n"},
        {earliest - 1, "n"},
        {earliest, "n(9年前)"},
        {QString::number(kStart - 86400 * 3, 'f', 0), "n(3天前)"},
        {kStart - 86400 * 3, "n(3天前)"},
        {kStart + 3600, "n(刚刚)"},
        {kStart + 86400 + 1, "n"},
        {kStart * 1000, "n"},
    };
    for (const auto &c : cases) {
        fnd::Dict model{{"enable", true}};
        // The nil case leaves the key out, to cover a source that never had a time.
        if (!c.time.isNil()) model.set("lastModifyTime", c.time);
        EXPECT_EQ(ConfigSourceModelListCon::rowText("n", model, kStart), c.shown)
            << c.time.description().toStdString();
    }
}

TEST_F(WorkshopTest, TapTogglesEnableAndTheFilterFollows)
{
    addTwelve();
    add(fnd::Dict{{"zero", source("zero", "text", "https://zero.example", true, 0)},
                  {"off", source("off", "text", "https://off.example", false, 5)}});
    showList();
    // Passing kStart as the present fixes the age: these sources read as three days old whatever
    // the real date.
    const QString zero =
        ConfigSourceModelListCon::rowText("zero", store->dicModelList().value("zero"), kStart);
    EXPECT_EQ(zero, "zero(3天前)") << "weight 0 shows no prefix";
    EXPECT_TRUE(ConfigSourceModelListCon::rowText("off", store->dicModelList().value("off"), kStart)
                    .startsWith("(禁用中)off"));
    // The description takes the brackets when there is no time to show.
    const fnd::Value bare = fnd::Dict{{"enable", true}, {"desc", "说明"}};
    EXPECT_EQ(ConfigSourceModelListCon::rowText("n", bare, kStart), "n(说明)")
        << "a source without a time shows no age";

    const QStringList texts = section(1);
    const int row = int(texts.indexOf("源00"));
    // The row is found by name, then tapped through the table's delegate method. Outside edit mode
    // a tap switches enable, and the store, the row's prefix and its colour must all follow
    // without a reload.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {1, row});
    EXPECT_FALSE(booksource::isEnabled(store->modelByName("源00")))
        << "workers see the change at once";
    EXPECT_TRUE(list->tableView()->cellForRowAtIndexPath({1, row})->textLabel()->text().startsWith(
        "(禁用中)"));
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({1, row})->textLabel()->textColor(),
              ConfigSourceModelListCon::kDisabledText)
        << "a disabled source's row is greyed";
    // The second tap restores 源00, and the counts below rely on it: 14 sources less "zero" and
    // "off" leave 12 usable. Were it still disabled, the titles would read 11 and 3.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), {1, row});
    EXPECT_TRUE(booksource::isEnabled(store->modelByName("源00")));
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({1, row})->textLabel()->textColor(),
              ConfigSourceModelListCon::kEnabledText);

    list->segment()->setSelectedSegmentIndex(1);
    list->onSegmentEvent(1);
    EXPECT_EQ(list->title(), "站点(12)");
    list->onSegmentEvent(2);
    EXPECT_EQ(list->title(), "站点(2)");
    leaveList();
    showList();
    // The list was closed and built again, so the index can only come from a remembered choice,
    // not from the old control.
    EXPECT_EQ(list->segment()->selectedSegmentIndex(), 2)
        << "a new list starts with the last filter";
    // Puts the remembered filter back to "all" for lists opened later.
    list->onSegmentEvent(0);
}

TEST_F(WorkshopTest, DeleteUnusableWorksOnTheListedSourcesAndLeavesShelfBooks)
{
    addTwelve();
    add(fnd::Dict{{"zero", source("zero", "text", "https://zero.example", true, 0)},
                  {"off", source("off", "text", "https://off.example", false, 5)}});
    fnd::Dict record{{"bookName", "书"}, {"author", "作者"}};
    // The book gets two sources: "off", which the deletion removes, and 源00, which stays. That
    // shows later that only the deleted one is taken off the shelf.
    books.addSuccessSource("off", fnd::Dict{{"detailUrl", "/d"}}, record);
    books.addSuccessSource("源00", fnd::Dict{{"detailUrl", "/d"}}, record);
    shelf->addBook(record, {});
    ASSERT_EQ(shelf->getBooksByGroupKey().at(0)["_sourceIL"].dict().keys(),
              (QStringList{"off", "源00"}));
    showList();
    // With usable sources only, neither "zero" nor "off" is listed. The count is therefore 0, and
    // even a confirmed deletion leaves all 14 in the store.
    list->onSegmentEvent(1);
    list->onDeleteDisableEvent();
    ASSERT_TRUE(driver.topAlert());
    EXPECT_TRUE(driver.topAlert()->message().contains("(0个)"));
    driver.answerAlert("删除");
    EXPECT_EQ(store->dicModelList().size(), 14);

    // With every source listed the same call finds two: "zero" for its weight and "off" because it
    // is disabled. 14 - 2 = 12.
    list->onSegmentEvent(0);
    list->onDeleteDisableEvent();
    EXPECT_TRUE(driver.topAlert()->message().contains("(2个)"));
    driver.answerAlert("删除");
    EXPECT_EQ(store->dicModelList().size(), 12);
    EXPECT_EQ(list->title(), "站点(12)");

    // The selected rows in edit mode; none outside it.
    list->onDeleteSelectEvent();
    EXPECT_EQ(driver.topAlert()->message(), "删除被选中站点(0个)");
    // Confirming with nothing selected must remove nothing; the count of 10 further down, 12 less
    // the two chosen rows, depends on it.
    driver.answerAlert("删除");
    list->onChangeEditStatus();
    // The names are read before the deletion, since afterwards the same index paths would point to
    // other rows.
    const QStringList chosen{list->nameAt({2, 0}), list->nameAt({3, 0})};
    list->tableView()->selectRowAtIndexPath({2, 0}, false, kit::ScrollPosition::None);
    list->tableView()->selectRowAtIndexPath({3, 0}, false, kit::ScrollPosition::None);
    list->onDeleteSelectEvent();
    EXPECT_EQ(driver.topAlert()->message(), "删除被选中站点(2个)");
    driver.answerAlert("删除");
    EXPECT_EQ(store->dicModelList().size(), 10);
    for (const QString &name : chosen)
        EXPECT_FALSE(store->dicModelList().contains(name)) << name.toStdString();
    clock.advance(1);
    leaveList();
    // Read from disk again, as the deletion has to outlive the list.
    EXPECT_FALSE(reopenedStore()->dicModelList().contains("off"));
    fnd::dispatch::waitForGlobal(); // the shelf writes on a worker
    // A second manager on the same file shows what was really saved. It may be built only after
    // the wait above, or it could read the file before the worker has written it.
    BookShelfManager again(services.root() + QStringLiteral("/qvfolder/bookShelf.plist"),
                           BookShelfManager::Services{*services.app, *services.settings,
                                                      *services.device, *services.defaults,
                                                      *services.records, *services.books});
    const fnd::Value shelved = again.getBooksByGroupKey().at(0);
    EXPECT_FALSE(shelved["_sourceIL"].dict().contains("off"))
        << "the shelf was saved when the list went";
    // The chosen rows were a comic and an audio source, so 源00, a text source, is still in the
    // store and has to stay with the book.
    EXPECT_TRUE(shelved["_sourceIL"].dict().contains("源00"));
}

// Action 0 of a swiped row is delete. It asks first, naming the source, and only the answer
// removes it.
TEST_F(WorkshopTest, SwipeDeleteAskAndRemoveTheRow)
{
    addTwelve();
    showList();
    list->onActionWithPaiban(0, {1, 0});
    ASSERT_TRUE(driver.topAlert());
    EXPECT_EQ(driver.topAlert()->message(), "此操作将会把书本中的'源00'站点一起删除");
    driver.answerAlert("删除");
    EXPECT_EQ(section(1).size(), 4);
    // The section's data and the table's own row count are checked separately: when a single row
    // is removed the two have to change together.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 4);
    EXPECT_FALSE(store->dicModelList().contains("源00"));
    // The lookup by name used by workers must forget the source along with the list's dictionary.
    EXPECT_TRUE(store->modelByName("源00").isNil());
}

// Opening a source and copying it share one password question. Here "locked" has a password and
// "open" has the key with an empty one.
TEST_F(WorkshopTest, LockedSourceAsksForItsPassword)
{
    fnd::Dict locked = source("locked", "text", "https://l.example");
    locked.set("password", "秘密");
    fnd::Dict open = source("open", "text", "https://o.example");
    open.set("password", "");
    add(fnd::Dict{{"locked", locked}, {"open", open}});
    showList();
    // Both sources are in the text section, so their rows are looked up by name instead of
    // assumed.
    const int lockedRow = int(section(1).indexOf("locked"));
    list->onActionWithPaiban(1, {1, int(section(1).indexOf("open"))});
    driver.waitForAnimations();
    ASSERT_EQ(EditorStandIn::opened().size(), 1) << "an empty password asks nothing";
    // Returns to the list, so the next alert belongs to it and not to the editor.
    nav->popViewController(false);

    list->openIndexPath({1, lockedRow}, false);
    ASSERT_TRUE(driver.topAlert());
    driver.topAlert()->textFields().front()->setText("错");
    driver.answerAlert("确定");
    EXPECT_TRUE(driver.hudTexts().contains("密码错误"));
    driver.hideHuds();
    // A wrong password opens nothing: the count is still the one from "open".
    EXPECT_EQ(EditorStandIn::opened().size(), 1);

    // The second argument asks for a copy. The editor is then opened as creating a new source, but
    // still gets the original model, whose sourceName is "locked".
    list->openIndexPath({1, lockedRow}, true);
    driver.topAlert()->textFields().front()->setText("秘密");
    driver.answerAlert("确定");
    driver.waitForAnimations();
    ASSERT_EQ(EditorStandIn::opened().size(), 2);
    EXPECT_TRUE(EditorStandIn::opened().last()->isCreateNew());
    EXPECT_EQ(EditorStandIn::opened().last()->dicOriModel()["sourceName"].toString(), "locked");
}

// Selects one row each in two sections, so the export has to gather names across sections, and
// reads the file back with the same decoder that imports use.
TEST_F(WorkshopTest, ExportOfTwoSelectedSourcesDecodesToThoseTwo)
{
    addTwelve();
    showList();
    list->onChangeEditStatus();
    list->tableView()->selectRowAtIndexPath({1, 0}, false, kit::ScrollPosition::None);
    list->tableView()->selectRowAtIndexPath({2, 1}, false, kit::ScrollPosition::None);
    list->onExportEvent();
    QFile file(LCCommonTool::sharedInstance().cacheDirPath() + "/mulShare.qbs");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const fnd::Value models = BookSourceModelManager::modelsFromQbs(file.readAll());
    // The keys show that just the selected sources were written; the next check compares one full
    // record, as matching names alone would not show lost fields.
    EXPECT_EQ(models.dict().keys(), (QStringList{section(1)[0], section(2)[1]}));
    EXPECT_EQ(models[section(1)[0]], store->dicModelList().value(section(1)[0]));
}

// Workers read the store while the list edits it: a reader never sees a half-edited record.
TEST_F(WorkshopTest, WorkersNeverReadAHalfEditedSource)
{
    addTwelve();
    showList();
    // The record starts in a whole state ("enable" on, "desc" "on"), so a reader that comes
    // before the first edit does not count the fixture as torn.
    fnd::Dict start = store->dicModelList().value("源00").dict().deepCopy();
    start.set("desc", "on");
    store->setModel("源00", start);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    // The reader only counts what it sees and the main thread judges it after the join, so no test
    // assertion runs on the worker.
    std::thread reader([&] {
        while (!done) {
            const fnd::Value model = store->modelByName("源00");
            // An edit writes "enable" and "desc" together; both come from one edit. The
            // record as added, before the first edit, has no "desc".
            if (model.isDict() && model.dict().contains("desc") &&
                booksource::isEnabled(model) != (model["desc"].toString() == "on"))
                ++torn;
            ++reads;
        }
    });
    // The edits overlap the reads: they start once the reader is reading and go on until it
    // has read a hundred times more (a loaded machine may start the thread late).
    while (reads == 0)
        std::this_thread::yield();
    const int readsBefore = reads;
    // At least 2000 edits, and more until the reader has caught up. With readsBefore at 7, for
    // example, the loop goes on until reads reaches 107.
    for (int i = 0; i < 2000 || reads < readsBefore + 100; ++i) {
        fnd::Dict record = store->dicModelList().value("源00").dict().deepCopy();
        // Odd rounds switch the source on and even ones off, so the two fields change in every
        // round. A record with enable 1 and desc "off" could only come from a mix of two edits.
        const bool on = i % 2 == 1;
        record.set("enable", on ? 1 : 0);
        record.set("desc", on ? "on" : "off");
        // The copy is finished first and handed over in one call. Changing the fields one by one
        // in the stored record would let the reader in between them.
        store->setModel("源00", record);
    }
    // Must be set before the join, as the reader loops until it sees it.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(WorkshopTest, ScreenshotsOfEditModeAndSwipeActions)
{
    addTwelve();
    fnd::Dict described = source("说明源", "text", "https://d.example", false);
    described.set("desc", "带说明");
    add(fnd::Dict{{"说明源", described}});
    showList();
    // Pins one row first, so that the pinned section shows its title and the swipe at the end has
    // a pinned row to open.
    swipeOpen(list->tableView(), {1, 2});
    tapButton("置顶");
    // A long press enters edit mode; a tap then chooses a row.
    kit::TableViewCell *first = list->tableView()->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(first, nullptr);
    driver.longPress(first->convertPoint(first->bounds().center(), nullptr));
    driver.waitForAnimations();
    ASSERT_TRUE(list->tableView()->isEditing());
    // In edit mode a tap selects the row instead of switching enable, and getUseSourceNames
    // returns the selection.
    driver.tap(list->tableView()->cellForRowAtIndexPath({1, 0}));
    EXPECT_EQ(list->getUseSourceNames(), QStringList{list->nameAt({1, 0})});
    EXPECT_TRUE(list->tableView()->cellForRowAtIndexPath({1, 0})->isSelected());
    const QStringList shown = screentext::shownTexts(window.get());
    // All five titles are expected: the pinned section shows its own only because a row was pinned
    // above.
    for (const char *title : {"置顶", "文字", "漫画", "音频", "视频"})
        EXPECT_TRUE(shown.contains(title)) << title;
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_list_edit.png")));
    // The same gesture leaves edit mode again; swiping a row comes after that.
    driver.longPress(first->convertPoint(first->bounds().center(), nullptr));
    driver.waitForAnimations();
    ASSERT_FALSE(list->tableView()->isEditing());

    // The pinned row's five actions show whole.
    swipeOpen(list->tableView(), {0, 0});
    ASSERT_EQ(list->tableView()->swipedRow(), kit::IndexPath({0, 0}));
    // For a pinned row the last action reads 取消置顶 in place of 置顶, which the first swipe tapped.
    for (const char *title : {"删除", "编辑", "副本", "分享", "取消置顶"})
        EXPECT_NE(shownButton(title), nullptr) << title;
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_list_swipe.png")));
}

// Each section is titled; an emptied one takes no room; a pinned source wears a pin.
TEST_F(WorkshopTest, SectionsAreTitledAndAnEmptiedOneTakesNoRoom)
{
    addTwelve();
    showList();
    kit::TableView *table = list->tableView();
    EXPECT_EQ(table->rectForSection(0).height(), 0) << "nothing pinned yet";
    for (int i = 0; i < 3; ++i) {
        // The comic section has three rows. Each pin lifts the next one to row 0, so three rounds
        // on the same path empty it.
        swipeOpen(table, {2, 0});
        tapButton("置顶");
        if (i > 0) continue;
        // The row moved to the top wears its pin at once.
        kit::TableViewCell *moved = table->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(moved, nullptr);
        EXPECT_FALSE(moved->imageView()->image().isNull());
    }
    EXPECT_EQ(section(2), QStringList());
    EXPECT_EQ(table->rectForSection(2).height(), 0) << "the emptied comic section";
    // Audio begins exactly where text ends, so the emptied section leaves neither a title nor a
    // gap between them.
    EXPECT_EQ(table->rectForSection(3).top(), table->rectForSection(1).bottom());
    // Scrolls to the very top, which lies above zero by the inset, so the pinned section's title
    // is on screen for the check.
    table->setContentOffset(QPointF(0, -table->adjustedContentInset().top));
    driver.waitForAnimations();
    QStringList shown = screentext::shownTexts(window.get());
    EXPECT_TRUE(shown.contains("置顶"));
    EXPECT_FALSE(shown.contains("漫画"));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(table->cellForRowAtIndexPath({0, row})->imageView()->image().isNull())
            << "pinned row " << row;
    // The first text row is not pinned and has no picture, so the pins above don't come from a
    // picture on every row.
    EXPECT_TRUE(table->cellForRowAtIndexPath({1, 0})->imageView()->image().isNull());
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_list_sections.png")));
}

// Ctrl+F in the list goes to its own search field, not to the window's book search; typing
// there narrows the list and leaves the field clear of the section index.
TEST_F(WorkshopTest, CtrlFSearchesTheList)
{
    addTwelve();
    showList();
    int bookSearches = 0;
    // Stands for the window's own command on the same keys; the counter tells which of the two
    // ran.
    window->addKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_F), [&] { ++bookSearches; });
    // Looked up anew at each call, because the bar comes and goes with the search. A hidden bar
    // counts as none.
    auto indexBar = [&]() -> kit::View * {
        for (QObject *child : list->tableView()->children())
            if (auto *bar = dynamic_cast<kit::TableIndexBar *>(child); bar && bar->isVisible())
                return bar;
        return nullptr;
    };
    ASSERT_NE(indexBar(), nullptr);
    EXPECT_FALSE(screentext::inWindow(indexBar())
                     .intersects(screentext::inWindow(list->searchBar()->textField())));
    driver.pressKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bookSearches, 0);
    EXPECT_TRUE(list->searchBar()->textField()->isFirstResponder());
    // Typed keys go to the field that has the focus, so the title narrowing to 3 also shows that
    // the shortcut put it there.
    driver.typeText("h1");
    EXPECT_EQ(list->title(), "站点(3)");
    EXPECT_EQ(indexBar(), nullptr);
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_list_search.png")));

    // Over another screen the window's command runs.
    swipeOpen(list->tableView(), {1, 0});
    tapButton("编辑");
    ASSERT_NE(nav->topViewController(), list);
    // With the editor on top the list must no longer take the keys, so the window's counter goes
    // from 0 to 1.
    driver.pressKey(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bookSearches, 1);
}

// In a wide window the filter and the search field span the window.
TEST_F(WorkshopTest, TheHeaderFollowsTheWindowsWidth)
{
    addTwelve();
    showList();
    window->resize(QSize(1000, 760));
    // The resize has to be delivered and laid out before any frame is measured.
    QCoreApplication::processEvents();
    driver.waitForAnimations();
    ASSERT_EQ(list->view()->frame().width(), 1000);
    const double index = kit::TableIndexBar::kWidth;
    // The section index keeps its strip at the side, so both widths are the window's less kWidth,
    // and the filter's is a further 16 smaller.
    EXPECT_EQ(list->segment()->frame().width(), 1000 - 16 - index);
    EXPECT_EQ(list->searchBar()->frame().width(), 1000 - index);
    EXPECT_GT(list->searchBar()->textField()->frame().width(), 900);
    EXPECT_EQ(screentext::unreadableTexts(window.get()), "");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath("source_list_wide.png")));
}
