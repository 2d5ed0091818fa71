/*
 * Drives the theme, typesetting, page-turn and settings screens through taps, direct delegate
 * calls and stepper events, then compares ticks, stored values and the recorded notifications.
 * Within a test each stage starts from the state the one before left, so stages cannot be
 * reordered freely; posted is cleared between those that check it. A list put into a reader's view
 * is left to that view, and one that is never attached is deleted by its test.
 */
#include "lists_fixture.h"

#include "readerui/lists/SwatchStrip.h"
#include "readerui/lists/TextReadPagingTypeList.h"
#include "readerui/lists/TextReadPaibanList.h"
#include "readerui/lists/TextReadSettingVC.h"

using namespace readerui;

// The stages build on each other: a theme chosen by tap, a colour that replaces an image theme,
// then that colour theme saved, chosen and kept from deletion.
TEST_F(ListsTest, ThemeListChoosesAndColours)
{
    RecordingReader *reader = openRecording(shelvedBook());
    themeList = new TextReadThemeList(listFrame());
    // The list only reports the tag; the fixture plays the reader's part, making the theme
    // current, posting and reloading the list.
    themeList->themeEvent = [this](qint64 tag) { readerThemeEvent(tag); };
    reader->view()->addSubview(themeList);
    themeList->reloadData();
    driver.waitForAnimations();
    // Three sections, because SetUp emptied the saved themes.
    EXPECT_EQ(themeList->numberOfSections(), 3);
    // The selection ring is a single view moved into the chosen swatch, so its superview tells
    // which one is chosen, and no superview means none. The next check reads through that pointer,
    // hence the ASSERT.
    ASSERT_NE(themeList->selectedView()->superview(), nullptr)
        << ThemeManager::sharedInstance()
               .curTheme()
               .value(QStringLiteral("themeId"))
               .toString()
               .toStdString()
        << " swatches " << swatches(themeList->chunThemeScrollView()).size();
    EXPECT_EQ(themeList->selectedView()->superview()->tag(), 200);

    // A plain-colour swatch: the reader makes theme 201 current.
    kit::View *swatch201 = themeList->chunThemeScrollView()->viewWithTag(201);
    ASSERT_NE(swatch201, nullptr);
    driver.tap(swatch201);
    // Read from the user defaults and not from the manager, which shows that the choice was stored
    // as well as applied.
    EXPECT_EQ(fnd::UserDefaults::standard()
                  .dictionary(QStringLiteral("tr_themeInfo"))
                  .value(QStringLiteral("themeId"))
                  .toInt(),
              201);
    EXPECT_EQ(posted, QStringList{QStringLiteral("dNotifyName_ReadView_ResetTheme")});
    EXPECT_EQ(themeList->selectedView()->superview(), swatch201);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("theme_list.png"))));

    // The background strip shows the colours reversed; a colour there drops the image.
    ThemeManager::sharedInstance().setCurThemeId(101);
    // Makes sure theme 101 starts with an image; otherwise finding none after the colour is chosen
    // would prove nothing.
    ASSERT_FALSE(
        ThemeManager::sharedInstance().curTheme().value(QStringLiteral("img")).isNothing());
    const auto bgSwatches = swatches(themeList->bgColorScrollView());
    const auto textSwatches = swatches(themeList->textColorScrollView());
    // The sizes are asserted first because front() and back() on an empty vector are undefined.
    ASSERT_EQ(bgSwatches.size(), 9u);
    ASSERT_EQ(textSwatches.size(), 9u);
    LCAdaptionControl_Button *firstBg = bgSwatches.front();
    LCAdaptionControl_Button *lastText = textSwatches.back();
    // With nine colours in each strip and one of them reversed, the first background swatch
    // carries the same colour as the ninth text swatch.
    EXPECT_EQ(firstBg->objParam1(), lastText->objParam1());
    themeList->onScrollViewBtnEvent(firstBg);
    const fnd::Dict cur = ThemeManager::sharedInstance().curTheme();
    // The result is a theme of its own, without image or id, so the ring can no longer be placed
    // by theme id and sits on the colour swatch.
    EXPECT_TRUE(cur.value(QStringLiteral("img")).isNothing());
    EXPECT_TRUE(cur.value(QStringLiteral("themeId")).isNothing());
    EXPECT_EQ(cur.value(QStringLiteral("bg")), firstBg->objParam1());
    EXPECT_EQ(themeList->selectedView()->superview(), firstBg);

    // A saved theme adds the fourth section; it is ticked when chosen, and the ring leaves
    // the swatches; the theme in use cannot be deleted.
    fnd::Dict custom = cur.deepCopy();
    // The title goes into a deep copy, so the dictionary obtained from the manager is not changed
    // through it.
    custom.set(QStringLiteral("title"), QStringLiteral("我的"));
    ThemeManager::sharedInstance().addCusTheme(custom);
    themeList->reloadData();
    EXPECT_EQ(themeList->numberOfSections(), 4);
    // Section 3, row 0 is the first saved theme. The delegate method is called directly, so the
    // row need not be on screen yet.
    themeList->tableViewDidSelectRowAtIndexPath(themeList, kit::IndexPath{3, 0});
    themeList->scrollToRowAtIndexPath(kit::IndexPath{3, 0}, kit::ScrollPosition::Bottom, false);
    kit::TableViewCell *customRow = themeList->cellForRowAtIndexPath(kit::IndexPath{3, 0});
    ASSERT_NE(customRow, nullptr);
    EXPECT_EQ(customRow->accessoryType(), kit::AccessoryType::Checkmark);
    EXPECT_EQ(themeList->selectedView()->superview(), nullptr);
    // A right click on the saved theme opens its actions (分享, 删除).
    ASSERT_NO_FATAL_FAILURE(rightClick(customRow->convertPoint(QPointF(60, 22), nullptr)));
    driver.waitForAnimations();
    EXPECT_EQ(themeList->swipedRow(), std::optional(kit::IndexPath{3, 0}));
    // The index counts within the saved themes, not within the list. This theme was chosen above,
    // so the call must leave the one entry in place.
    themeList->deleteCustomTheme(0);
    EXPECT_EQ(ThemeManager::sharedInstance().arrThemeCus().size(), 1);
}

// A row of colours wider than the list fades out at an edge past which more colours lie, and
// a plain mouse wheel scrolls it across; at its end the wheel scrolls the list again.
TEST_F(ListsTest, ColourRowsFadeWhereMoreLieAndScrollAcrossUnderTheWheel)
{
    RecordingReader *reader = openRecording(shelvedBook());
    themeList = new TextReadThemeList(listFrame());
    reader->view()->addSubview(themeList);
    themeList->reloadData();
    driver.waitForAnimations();
    // Both strips must really be SwatchStrip objects, since the fade state is only reachable
    // through that type; a failed cast gives null and stops the test below.
    auto *strip = dynamic_cast<SwatchStrip *>(themeList->bgColorScrollView());
    auto *fitting = dynamic_cast<SwatchStrip *>(themeList->chunThemeScrollView());
    ASSERT_TRUE(strip && fitting);
    EXPECT_FALSE(fitting->fadesLeft() || fitting->fadesRight()) << "a row that fits";
    // The swatch the edge cuts is drawn over by the list's colour there.
    const QImage shot = strip->snapshot(false, 1);
    // Samples a pixel just inside the right edge at mid height, where a swatch is cut. Its green
    // value may differ from the list background by at most 2, which leaves room for rounding in
    // the blend.
    const QColor edge = shot.pixelColor(shot.width() - 2, shot.height() / 2);
    EXPECT_LE(std::abs(edge.green() - ReaderListBase::kBackground.green()), 2)
        << "the cut swatch shows sharp: " << edge.name().toStdString();
    // At offset 0 nothing lies to the left, so only the right edge fades.
    EXPECT_FALSE(strip->fadesLeft());
    EXPECT_TRUE(strip->fadesRight());

    const QPointF over = strip->convertRect(strip->bounds(), nullptr).center();
    // The baseline for both halves: the first wheel turn must leave the list exactly here, the
    // last must move it past this point.
    const double listOffset = themeList->contentOffset().y();
    // The turn is purely vertical (x is 0), yet the strip has to answer it by moving sideways.
    driver.wheel(over, QPoint(0, -120));
    driver.waitForDeceleration();
    EXPECT_GT(strip->contentOffset().x(), 0) << "the wheel did not scroll the row";
    EXPECT_EQ(themeList->contentOffset().y(), listOffset) << "the wheel scrolled the list";
    EXPECT_TRUE(strip->fadesLeft());

    // Ten times the first turn, to run the row to its end. The offset must stop exactly at the
    // maximum, where the right fade goes away.
    driver.wheel(over, QPoint(0, -1200));
    driver.waitForDeceleration();
    EXPECT_EQ(strip->contentOffset().x(), strip->maximumContentOffset().x());
    EXPECT_FALSE(strip->fadesRight()) << "nothing lies past the last colour";
    // The list itself needs room to scroll, or the last check could fail for a reason that has
    // nothing to do with the strip.
    ASSERT_GT(themeList->maximumContentOffset().y(), listOffset);
    driver.wheel(over, QPoint(0, -120));
    driver.waitForDeceleration();
    EXPECT_GT(themeList->contentOffset().y(), listOffset) << "at its end the row kept the wheel";
}

// Each kind of change has its own slice of kReaderNotes: a preset posts the first three names,
// line spacing the second and third, a widget key the first alone.
TEST_F(ListsTest, TypesettingStepsPostInOrder)
{
    // The first call reconfigures the services, so it comes before a reader is opened on them.
    PaibanManager &paiban = testPaiban();
    RecordingReader *reader = openRecording(shelvedBook());
    auto *list = new TextReadPaibanList(listFrame(), &paiban);
    reader->view()->addSubview(list);
    list->reloadData();
    driver.waitForAnimations();
    EXPECT_EQ(list->numberOfSections(), 5);
    // Sections 0 and 1 hold the recommended and the saved presets; the adjustable keys are spread
    // over the other three, so their total is checked.
    EXPECT_EQ(list->numberOfRowsInSection(2) + list->numberOfRowsInSection(3) +
                  list->numberOfRowsInSection(4),
              19);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("typesetting_list.png"))));

    // Choosing a preset posts all three, in order, and ticks it.
    const fnd::Array rmd = paiban.arrPaibanRmd().array();
    // Row 0 of section 0 is chosen next, which needs at least one recommended preset.
    ASSERT_GE(rmd.size(), 1);
    list->tableViewDidSelectRowAtIndexPath(list, kit::IndexPath{0, 0});
    EXPECT_EQ(posted, kReaderNotes.mid(0, 3));
    EXPECT_EQ(list->cellForRowAtIndexPath(kit::IndexPath{0, 0})->accessoryType(),
              kit::AccessoryType::Checkmark);

    // A line-spacing step: pages laid out again, then the text; no preset is ticked.
    posted.clear();
    // The row is scrolled into view before its cell is asked for; the cast and the null check then
    // guard the stepper calls.
    list->scrollToRowAtIndexPath(kit::IndexPath{2, 1}, kit::ScrollPosition::Middle, false);
    auto *cell =
        dynamic_cast<TextReadPaibanListCell *>(list->cellForRowAtIndexPath(kit::IndexPath{2, 1}));
    ASSERT_NE(cell, nullptr);
    // The steps below compare the stored lineSpacing, so a reordered section should fail here and
    // not further down.
    EXPECT_EQ(cell->key(), QStringLiteral("lineSpacing"));
    const double before = paiban.curPaiban().value(QStringLiteral("lineSpacing")).toDouble();
    cell->stepper()->setValue(before + cell->stepper()->stepValue);
    // The value is set and the event then sent by hand, as a user's step would do. The exact
    // comparison that follows also shows that the step was handled once, not twice.
    cell->stepper()->sendActions(kit::ValueChanged);
    EXPECT_EQ(posted, kReaderNotes.mid(1, 2));
    EXPECT_GT(paiban.curPaiban().value(QStringLiteral("lineSpacing")).toDouble(), before);
    // The stepped values are no longer those of the preset, so the current settings drop its id,
    // and with it the tick.
    EXPECT_TRUE(paiban.curPaiban().value(QStringLiteral("paibanId")).isNothing());
    list->scrollToRowAtIndexPath(kit::IndexPath{0, 0}, kit::ScrollPosition::Top, false);
    EXPECT_NE(list->cellForRowAtIndexPath(kit::IndexPath{0, 0})->accessoryType(),
              kit::AccessoryType::Checkmark);
    // A step back: the values are the preset's own again, and it is ticked.
    list->scrollToRowAtIndexPath(kit::IndexPath{2, 1}, kit::ScrollPosition::Middle, false);
    // Fetched again and not reused: the list has scrolled away and back, so the earlier pointer
    // may no longer stand for this row.
    cell =
        dynamic_cast<TextReadPaibanListCell *>(list->cellForRowAtIndexPath(kit::IndexPath{2, 1}));
    ASSERT_NE(cell, nullptr);
    // Starts from the value the stepper shows now, so the step lands on the old spacing only if
    // the cell was filled with the stepped value.
    cell->stepper()->setValue(cell->stepper()->value() - cell->stepper()->stepValue);
    cell->stepper()->sendActions(kit::ValueChanged);
    list->scrollToRowAtIndexPath(kit::IndexPath{0, 0}, kit::ScrollPosition::Top, false);
    EXPECT_EQ(list->cellForRowAtIndexPath(kit::IndexPath{0, 0})->accessoryType(),
              kit::AccessoryType::Checkmark);

    // A widget key places the widgets only.
    posted.clear();
    // The limits come from the list's own key table, so the test stays valid when the range
    // changes.
    const fnd::Dict info = list->dicPaibanKeyInfo().value(QStringLiteral("widgetBottom")).dict();
    EXPECT_TRUE(list->setKeyValue(QStringLiteral("widgetBottom"),
                                  info.value(QStringLiteral("kv_valueMin"))));
    EXPECT_EQ(posted, QStringList{kReaderNotes[0]});

    // Typed values: the maximum is accepted, just above it is refused and nothing is posted.
    posted.clear();
    const double max = info.value(QStringLiteral("kv_valueMax")).toDouble();
    // The limit is inclusive: max passes, max + 0.5 does not. The single post counted at the end
    // covers both calls, so it belongs to the accepted one.
    EXPECT_TRUE(list->setKeyValueText(QStringLiteral("widgetBottom"), QString::number(max), 4));
    EXPECT_FALSE(
        list->setKeyValueText(QStringLiteral("widgetBottom"), QString::number(max + 0.5), 4));
    EXPECT_EQ(posted.size(), 1);
}

// Saving, renaming and deleting act on one preset, followed by its index through the array of
// saved presets.
TEST_F(ListsTest, TypesettingPresetsSaveRenameDelete)
{
    PaibanManager &paiban = testPaiban();
    auto *list = new TextReadPaibanList(listFrame(), &paiban);
    // The array ends with an entry that stands for the save row, so this count includes it.
    const qsizetype count = paiban.arrPaibanCus().size();
    // A name of blanks only and one of 20 characters are refused. The count checked after the
    // third call shows that neither left an entry behind.
    EXPECT_FALSE(list->saveCurrentAs(QStringLiteral("   ")));
    EXPECT_FALSE(list->saveCurrentAs(QString(20, QLatin1Char('x'))));
    ASSERT_TRUE(list->saveCurrentAs(QStringLiteral("  紧凑  ")));
    const fnd::Array cus = paiban.arrPaibanCus();
    ASSERT_EQ(cus.size(), count + 1);
    // The save entry stays last, so a new preset is the last but one: with a count of 1 before,
    // the array now has 2 entries and the preset is at index 0.
    const fnd::Dict saved = cus.at(cus.size() - 2).dict();
    EXPECT_EQ(saved.value(QStringLiteral("title")), fnd::Value(QStringLiteral("紧凑")));
    // Saving also makes the new preset the one in use, which is why the deletion at the end is
    // refused.
    EXPECT_EQ(saved.value(QStringLiteral("paibanId")),
              paiban.curPaiban().value(QStringLiteral("paibanId")));
    EXPECT_EQ(cus.last().dict().value(QStringLiteral("cf_selectorname")),
              fnd::Value(QStringLiteral("savePaiban")));

    // A rename keeps the blanks as typed.
    const int row = int(cus.size() - 2);
    ASSERT_TRUE(list->renameCustom(row, QStringLiteral(" 新名")));
    EXPECT_EQ(paiban.arrPaibanCus().at(row).dict().value(QStringLiteral("title")),
              fnd::Value(QStringLiteral(" 新名")));

    // Row actions: none for the save row; share, delete and rename for a saved preset.
    EXPECT_TRUE(
        list->tableViewEditActionsForRowAtIndexPath(list, kit::IndexPath{1, int(cus.size() - 1)})
            .empty());
    // The titles are gathered in the order the list returns them, so the comparison also fixes the
    // order of the actions.
    QStringList titles;
    for (const kit::TableViewRowAction &action :
         list->tableViewEditActionsForRowAtIndexPath(list, kit::IndexPath{1, row}))
        titles << action.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("分享"), QStringLiteral("删除"),
                                   QStringLiteral("重命名")}));

    // The preset in use is not deleted.
    list->deleteCustom(row);
    EXPECT_EQ(paiban.arrPaibanCus().size(), count + 1);
    // This list was never added to a view, so the test has to free it.
    delete list;
}

// Changes made on the settings screen are gathered while it is open and announced when it is
// popped. Each expected list keeps the order of kReaderNotes.
TEST_F(ListsTest, ReaderSettingsPostOnLeaveInOrder)
{
    // Empties the keys first: a value left by an earlier test could decide whether setting one
    // below counts as a change.
    for (const char *key : {"tr_showTime", "fanjianZi", "tr_iPadDoubleCol", "tr_showBatLabel"})
        services->settings->setObject(fnd::Value(), QString::fromLatin1(key)); // the run's files
    TextReadSettingVC *screen = TextReadSettingVC::create();
    push(screen);
    // Off and on again still counts; the text conversion and a widget key.
    EXPECT_TRUE(screen->keyValue_setValue(fnd::Value(false), QStringLiteral("tr_showTime")));
    EXPECT_TRUE(screen->keyValue_setValue(fnd::Value(true), QStringLiteral("tr_showTime")));
    EXPECT_TRUE(screen->keyValue_setValue(fnd::Value(qint64(1)), QStringLiteral("fanjianZi")));
    // The return value tells whether the setting changed, so the same value a second time gives
    // false.
    EXPECT_FALSE(screen->keyValue_setValue(fnd::Value(qint64(1)), QStringLiteral("fanjianZi")));
    EXPECT_TRUE(posted.isEmpty());
    pop();
    // The widget key accounts for the first name and the text conversion for the third; the second
    // is absent because neither of them moves the content.
    EXPECT_EQ(posted, (QStringList{kReaderNotes[0], kReaderNotes[2]}));

    posted.clear();
    screen = TextReadSettingVC::create();
    push(screen);
    EXPECT_TRUE(screen->keyValue_setValue(fnd::Value(false), QStringLiteral("tr_iPadDoubleCol")));
    EXPECT_TRUE(screen->keyValue_setValue(fnd::Value(true), QStringLiteral("tr_showBatLabel")));
    pop();
    EXPECT_EQ(posted, kReaderNotes.mid(0, 3));

    // Leaving without changes posts nothing; automatic night mode follows the appearance.
    posted.clear();
    // Switched on before the screen is created, so the whole visit runs under it.
    services->settings->setObject(fnd::Value(true), QStringLiteral("tr_autoDarkModel"));
    screen = TextReadSettingVC::create();
    screen->setOverrideUserInterfaceStyle(2);
    push(screen);
    pop();
    // No setting was touched during this visit, so the theme name alone is posted, and by now the
    // dark model is on.
    EXPECT_EQ(posted, QStringList{kReaderNotes[3]});
    EXPECT_TRUE(ThemeManager::sharedInstance().darkModel());
    // The theme manager outlives the test, so the dark model is put back together with the setting
    // that caused it.
    ThemeManager::sharedInstance().setDarkModel(false);
    services->settings->setObject(fnd::Value(false), QStringLiteral("tr_autoDarkModel"));
}

TEST_F(ListsTest, PageTurnList)
{
    TestReader *reader = openReader(shelvedBook());
    auto *list = new TextReadPagingTypeList(listFrame());
    list->setReader(reader);
    reader->view()->addSubview(list);
    list->reloadData();
    driver.waitForAnimations();
    // Asks for the cell on every call, so it reads the state after the latest choice and not a
    // cell kept from before.
    auto tick = [list](int row) {
        return list->cellForRowAtIndexPath(kit::IndexPath{0, row})->accessoryType() ==
               kit::AccessoryType::Checkmark;
    };
    EXPECT_TRUE(tick(0)); // a fresh installation
    // Row 3 shows this text while it is not chosen; once it is, the text is gone.
    EXPECT_EQ(list->cellForRowAtIndexPath(kit::IndexPath{0, 3})->detailTextLabel()->text(),
              QStringLiteral("聊胜于无"));
    // Makes the reader build its page container, so that keeping or dropping it can be observed
    // below.
    reader->pageContainer();
    const int made = reader->containersMade;

    // The same row again changes nothing and keeps the pages.
    list->tableViewDidSelectRowAtIndexPath(list, kit::IndexPath{0, 0});
    // Both checks are needed: a container dropped and built again would also be non-null, but
    // would raise the count.
    EXPECT_NE(reader->container, nullptr);
    EXPECT_EQ(reader->containersMade, made);

    list->tableViewDidSelectRowAtIndexPath(list, kit::IndexPath{0, 3});
    EXPECT_TRUE(tick(3));
    EXPECT_TRUE(
        list->cellForRowAtIndexPath(kit::IndexPath{0, 3})->detailTextLabel()->text().isEmpty());
    EXPECT_EQ(reader->container, nullptr); // dropped; the reader reopens the position
}

// The tick follows the settings store, which drops the stored entry at the default: with a
// key table whose default is not 0, choosing the default still ticks that row.
TEST_F(ListsTest, PageTurnTickReadsThroughTheSettingsStore)
{
    // The table and the nested entry are both deep-copied before the edit, so the table in use
    // stays untouched until the changed one is handed over.
    fnd::Dict keyInfo = services->settings->dicKeyInfo().deepCopy();
    fnd::Dict turn = keyInfo.value(QStringLiteral("tr_turnPageType")).dict().deepCopy();
    turn.set(QStringLiteral("kv_defaultValue"), fnd::Value(qint64(2)));
    keyInfo.set(QStringLiteral("tr_turnPageType"), turn);
    services->settings->setDicKeyInfo(keyInfo);
    auto *list = new TextReadPagingTypeList(listFrame());
    // Row 1 first, so that there is a stored entry to drop. Row 2 equals the new default, so
    // choosing it removes that entry, and the tick can then only come from the default of 2.
    list->tableViewDidSelectRowAtIndexPath(list, kit::IndexPath{0, 1});
    list->tableViewDidSelectRowAtIndexPath(list, kit::IndexPath{0, 2});
    EXPECT_FALSE(services->defaults->contains(QStringLiteral("tr_turnPageType")));
    list->reloadData();
    EXPECT_EQ(list->cellForRowAtIndexPath(kit::IndexPath{0, 2})->accessoryType(),
              kit::AccessoryType::Checkmark);
    // A list that read the missing entry straight from the user defaults would get 0 and tick this
    // row.
    EXPECT_EQ(list->cellForRowAtIndexPath(kit::IndexPath{0, 0})->accessoryType(),
              kit::AccessoryType::None);
    delete list;
}
