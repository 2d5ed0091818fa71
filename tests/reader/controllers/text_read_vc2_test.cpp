// The text reader's tap zones, its settings panel and lists, the values on its bars and
// its bookmarks, over the real page-turn container.

#include "text_reader_fixture.h"

#include <clocale>
#include <QLocale>

namespace {

// The plain tests call static functions of TextReadVC2 directly, for stored zone layouts, zone
// borders, bookmark excerpts and bookmark keys. The fixture tests open a TextReadVC3, tap its
// zones or send toolbar tags, move the clock past the turn delay and then read the shown page, the
// bars and the record store. Zones are numbered down the columns, so 0 to 2 are the left column, 4
// is the centre and 6 to 8 are the right column. Bookmarks stay in memory until the reader closes,
// so the tests look at the store first and the file later.
bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A high half followed by its low half is a whole character, and the index skips both. A
        // surrogate found in any other place has lost its partner, such as a low half at the start
        // of a string.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

} // namespace

TEST(TextReaderZones, StoredLayoutsAreTakenOnlyWhole)
{
    // The layout used when a stored one is refused. Read down the columns it is 2 2 3, then 2 1 3,
    // then 3 3 3; the tap test below shows 2 turning back, 3 turning on and 1 showing the bars.
    const std::vector<int> fallback{2, 2, 3, 2, 1, 3, 3, 3, 3};
    // A layout counts only with nine codes, each a known type, and a 1 among them, since without a
    // 1 no zone could bring up the bars. Nine digits and eight underscores make 17 characters, so
    // the length alone does not show that a string is good.
    const struct
    {
        const char *stored;
        std::vector<int> types;
    } cases[] = {
        {"1_1_1_1_1_1_1_1_1", {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // every zone shows the bars
        {"0_3_2_0_1_0_2_3_0", {0, 3, 2, 0, 1, 0, 2, 3, 0}},
        {"2_2_3_2_2_3_3_3_3", fallback},   // the default with its centre changed: no menu
        {"1_1_1_1_1_1_1_1_1_1", fallback}, // ten codes
        {"1_9_9_9_9_9_9_9_9", fallback},   // 17 characters with a "1", codes past the types
        {"", fallback},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextReadVC2::zoomTypesFromSetting(QString::fromLatin1(c.stored)), c.types)
            << c.stored;
}

TEST(TextReaderZones, ABorderBelongsToTheZoneRightOfItOrBelow)
{
    const std::vector<QRectF> rects = TextReadVC2::zoomRectsBySize(QSizeF(390, 844));
    // The column times three plus the row gives the index: rects[5] is column 1, row 2, and starts
    // at x 130 and two thirds down.
    ASSERT_EQ(rects.size(), 9u);
    // Thirds in single precision, zones running down the columns.
    const double third = double(844.f / 3);
    EXPECT_EQ(rects[1], QRectF(0, third, 130, third));
    EXPECT_EQ(rects[5], QRectF(130, 2 * third, 130, third));
    // A zone includes its left and top edges but not its right and bottom ones, so x 130 falls in
    // zone 3 and x 129.99 in zone 0. The width divides exactly, 390 / 3 = 130, so x 390 is
    // outside, and the result is -1.
    const struct
    {
        QPointF at;
        int zone;
    } cases[] = {{{0, 0}, 0},     {{129.99, 10}, 0}, {{130, 10}, 3},  {{10, third}, 1},
                 {{260, 843}, 8}, {{390, 10}, -1},   {{10, 845}, -1}, {{-0.5, 10}, -1},
                 {{10, 844}, 2}}; // three single-precision thirds reach just past 844
    for (const auto &c : cases)
        EXPECT_EQ(TextReadVC2::zoneAt(rects, c.at), c.zone) << c.at.x() << "," << c.at.y();
}

TEST(TextReaderBookmarks, ExcerptsAreAHundredUnitsOfWholeCharacters)
{
    const QString emoji = QString::fromUtf8("😀"); // two UTF-16 units
    // Exactly at the limit: a text of 100 units comes back whole, and one more unit starts the
    // search for an excerpt.
    const QString hundred = QString(100, QLatin1Char('a'));
    // In the trimmed case the mark is at unit 150, so the window takes the next 100 units: a line
    // break, a wide space, 96 y and two closing marks. Trimming both ends leaves the 96 y.
    const struct
    {
        const char *name;
        QString text;
        QString excerpt;
    } cases[] = {
        {"nothing", QString(), QStringLiteral("")},
        {"a hundred units whole", hundred, hundred},
        {"101 units from after the first mark",
         QStringLiteral("开头。") + QString(98, QLatin1Char('b')), QString(98, QLatin1Char('b'))},
        {"no mark: a hundred from the middle",
         QString(100, QLatin1Char('x')) + QString(100, QLatin1Char('y')) +
             QString(100, QLatin1Char('z')),
         QString(100, QLatin1Char('y'))},
        {"after the mark, trimmed",
         QString(150, QLatin1Char('x')) + QStringLiteral("。\n　") + QString(96, QLatin1Char('y')) +
             QStringLiteral("！”") + QString(60, QLatin1Char('z')),
         QString(96, QLatin1Char('y'))},
        // The window would start on the second half of a character: it starts after it.
        {"start inside a pair",
         QString(100, QLatin1Char('a')).left(99) + emoji + QString(200, QLatin1Char('b')),
         QString(100, QLatin1Char('b'))},
        // The window would end on the first half of a character: it ends before it.
        {"end inside a pair",
         QString(199, QLatin1Char('b')) + emoji + QString(100, QLatin1Char('c')),
         QString(99, QLatin1Char('b'))},
    };
    // The cases with a split pair are both 301 units long, so the window starts at (301 - 100) / 2
    // = 100. In the first that is the second half of the emoji and the start moves to 101; in the
    // second the window ends after unit 199, the first half, which is dropped, leaving 99.
    for (const auto &c : cases) {
        const QString excerpt = TextReadVC2::findBookMarkDesc(c.text);
        EXPECT_EQ(excerpt, c.excerpt) << c.name;
        // Qt treats a null and an empty string as equal, so the comparison above cannot tell them
        // apart. An empty text must still give a string that is not null.
        EXPECT_FALSE(excerpt.isNull()) << c.name;
        EXPECT_LE(excerpt.size(), 100) << c.name;
        EXPECT_FALSE(hasLoneSurrogate(excerpt)) << c.name;
    }
    // Characters outside the basic plane all through: never half of one.
    QString wide;
    for (int i = 0; i < 151; ++i)
        wide += emoji;
    // Dropping the first unit leaves 301 units that begin with half a character and puts every
    // later pair at an odd index, so a window cut at even positions would split pairs.
    const QString excerpt = TextReadVC2::findBookMarkDesc(wide.mid(1));
    EXPECT_FALSE(hasLoneSurrogate(excerpt));
    // At most one unit may be given up at each end of the hundred, which leaves 98.
    EXPECT_GE(excerpt.size(), 98);
}

TEST(TextReaderBookmarks, KeysUseThePointWhateverTheLocale)
{
    const QLocale before;
    // Qt's default locale and the C library's are separate settings, and either could turn the
    // point into a comma, as in 12_0,250. Both are set to German here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(TextReadVC2::bookMarkKey(12, 0.25f), QStringLiteral("12_0.250"));
    // A third is cut to three decimals, so places closer together than that can share a key.
    EXPECT_EQ(TextReadVC2::bookMarkKey(0, 1.0f / 3), QStringLiteral("0_0.333"));
    // Both locales belong to the whole process and would affect later tests. The checks above are
    // EXPECT, which carries on after a failure, so these lines are still reached.
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(before);
}

TEST_F(TextReaderTest, TapZonesTurnPagesAfterTheirDelayAndShowTheBars)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    ASSERT_EQ(shown(reader)->pageStatus(), ReadPageModel::StatusContent);
    // Page 2 must not be the last one, so that none of the turns below runs into the end of the
    // chapter.
    ASSERT_GT(shown(reader)->nPageCount(), 3);
    ASSERT_TRUE(reader->toolBarHidden());

    tapZone(reader, 6); // the right column turns on
    EXPECT_EQ(shown(reader)->nPageIndex(), 0) << "not before its 50 ms";
    advance(0.05);
    EXPECT_EQ(shown(reader)->nPageIndex(), 1);
    tapZone(reader, 2); // the left column's bottom zone turns on too
    advance(0.05);
    EXPECT_EQ(shown(reader)->nPageIndex(), 2);
    tapZone(reader, 0);
    advance(0.05);
    EXPECT_EQ(shown(reader)->nPageIndex(), 1);

    // The centre shows the bars; any tap while they show only hides them.
    tapZone(reader, 4);
    EXPECT_FALSE(reader->toolBarHidden());
    tapZone(reader, 6);
    // The delay is waited out although no turn is expected: a turn wrongly scheduled by the tap
    // would show only after it.
    advance(0.05);
    EXPECT_TRUE(reader->toolBarHidden());
    EXPECT_EQ(shown(reader)->nPageIndex(), 1);

    // A zone set to nothing does nothing.
    reader->arrZoomType()[6] = TextReadVC2::ZoneNone;
    tapZone(reader, 6);
    advance(0.05);
    EXPECT_EQ(shown(reader)->nPageIndex(), 1);
    EXPECT_TRUE(reader->toolBarHidden());
}

TEST_F(TextReaderTest, ASizeChangeKeepsTheZoneTypesAndMovesTheZones)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    reader->arrZoomType()[0] = TextReadVC2::ZoneMenu;
    // A copy, so the comparison after the resize is with the earlier values and not with the
    // reader's list itself.
    const std::vector<int> types = reader->arrZoomType();
    window->transitionToSize(QSizeF(600, 900));
    settle();
    EXPECT_EQ(reader->arrZoomType(), types);
    // Zone 8 is the bottom right one. A window of 600 x 900 has thirds of 200 and 300, which puts
    // its corner at (400, 600).
    EXPECT_EQ(reader->arrZoomRect()[8], QRectF(400, 600, 200, 300));
}

TEST_F(TextReaderTest, ThePanelAndItsListsSlideInAndOutTogether)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    tapZone(reader, 4);
    toolBarEvent(reader, 3);
    kit::View *panel = reader->toolBarSetting();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->superview(), reader->view());
    EXPECT_FLOAT_EQ(static_cast<kit::Slider *>(panel->viewWithTag(15))->value(), 0.6f);
    // Centred 150 above the bottom edge, the panel has the lower part of the screen. The next
    // checks show that the bars have made way for it, with the header ending exactly at the top
    // edge.
    EXPECT_EQ(panel->center(), QPointF(195, 844 - 150));
    EXPECT_EQ(reader->toolBarBottom()->center().y(), 844 + 30);
    EXPECT_EQ(reader->toolBarPageSlider()->center().y(), 844 + 25);
    EXPECT_EQ(reader->toolBarHeader()->frame().bottom(), 0);

    toolBarEvent(reader, 19);
    toolBarEvent(reader, 20);
    toolBarEvent(reader, 299);
    // The lists open on top of one another without closing the one before, so all three can be
    // compared with the panel at once. Tag 21 must simply leave the font list null.
    toolBarEvent(reader, 21); // this program has no font list
    for (kit::TableView *list :
         {reader->toolBarPagingT(), reader->toolBarPaiban(), reader->toolBarTheme()}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->center(), panel->center());
        EXPECT_EQ(list->frame().size(), panel->frame().size());
        // With the same resizing mask the lists keep to the panel when the window changes size.
        EXPECT_EQ(list->autoresizingMask(), panel->autoresizingMask());
    }
    EXPECT_EQ(reader->toolBarFont(), nullptr);
    using List = TextChromeHooks::List;
    EXPECT_EQ(chrome.reloads, std::vector<List>{List::Theme})
        << "the theme list reloads as it arrives";

    // A tap on a list is the list's, not the reader's.
    driver.tapAt(reader->toolBarTheme()->center());
    settle();
    EXPECT_FALSE(reader->toolBarHidden());

    // Hiding the bars takes the panel and every list below the screen.
    reader->changeToolBar();
    EXPECT_TRUE(reader->toolBarHidden());
    EXPECT_TRUE(panel->hidden());
    // The centre now lies as far below the screen's edge as it lay above it, a move of 300 in all.
    EXPECT_EQ(panel->center().y(), 844 + 150);
    for (kit::TableView *list :
         {reader->toolBarPagingT(), reader->toolBarPaiban(), reader->toolBarTheme()}) {
        EXPECT_TRUE(list->hidden());
        EXPECT_EQ(list->center(), panel->center());
    }

    // Made once: shown again, the same panel and lists; the typesetting list reloads first.
    tapZone(reader, 4);
    toolBarEvent(reader, 3);
    toolBarEvent(reader, 20);
    EXPECT_EQ(chrome.panelsMade, 1);
    // Nothing was made a second time, although the panel and the typesetting list were opened
    // twice. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(chrome.made, (std::vector<List>{List::PagingType, List::Paiban, List::Theme}));
    EXPECT_EQ(chrome.reloads, (std::vector<List>{List::Theme, List::Paiban}));
    EXPECT_FALSE(panel->hidden());
    EXPECT_FALSE(reader->toolBarPaiban()->hidden());
    EXPECT_EQ(reader->toolBarPaiban()->center(), QPointF(195, 844 - 150));
}

TEST_F(TextReaderTest, ABookmarkOnPageThreeIsKeptUnderItsKeyAndWrittenWhenTheReaderCloses)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    // The bookmark button is a toggle, so a mark left under the same key would make the first
    // press remove it instead of adding one.
    clearBookMarks(reader);
    answer(1, 60);
    for (int i = 0; i < 2; ++i) {
        tapZone(reader, 6);
        advance(0.05);
    }
    // The model is copied, so the later checks do not depend on what the reader shows by then.
    const ReadPageModel page = *shown(reader);
    ASSERT_EQ(page.nPageIndex(), 2);
    const float progress = PaibanManager::pageProgressByPageCount(page.nPageCount(), 2, 0, true);
    // The key joins the chapter index and the progress to three decimals, so a progress of 0.25 in
    // chapter 1 gives 1_0.250. It is built separately here to check the reader's own key.
    const QString key = QStringLiteral("1_") + QString::number(double(progress), 'f', 3);
    const QString dir = reader->bookDirPath();
    const QString file = dir + QStringLiteral("/bookMark2.plist");
    const QString text = reader->curPageTV()->string();

    tapZone(reader, 4);
    EXPECT_EQ(bars.selectedState(reader->toolBarHeader(), 7), false);
    // A button outside the bars is enough: the handler goes by the sender's tag and sets the
    // selected state on the sender itself.
    kit::Button mark(kit::Button::Custom);
    mark.setTag(7);
    reader->onToolBarEvent(&mark);
    EXPECT_TRUE(mark.isSelected());
    EXPECT_TRUE(reader->existBookMark());
    const fnd::Value record =
        services->records->getRecordByFileName(QStringLiteral("bookMark2.plist"), key, dir);
    ASSERT_TRUE(record.isDict()) << key.toStdString();
    // The store wraps what it is given, so the bookmark's own fields lie one level down, beside
    // the key and the count read from the file later.
    const fnd::Value content = record["lcrecordkey_content"];
    EXPECT_EQ(content["cpIndex"].toInt(), 1);
    EXPECT_EQ(content["progress"].toFloat(), progress);
    EXPECT_EQ(content["cpTitle"].toString(), QStringLiteral("第2章"));
    const QString desc = content["desc"].toString();
    EXPECT_FALSE(desc.isEmpty());
    EXPECT_LE(desc.size(), 100);
    EXPECT_TRUE(text.contains(desc));
    EXPECT_FALSE(QFile::exists(file)) << "kept in memory while reading";

    // Shown again, the bars tell the page is marked and where it is in its chapter.
    reader->changeToolBar();
    reader->changeToolBar();
    EXPECT_EQ(bars.selectedState(reader->toolBarHeader(), 7), true);
    EXPECT_FLOAT_EQ(
        static_cast<kit::Slider *>(reader->toolBarPageSlider()->viewWithTag(14))->value(),
        progress);

    // Closing writes the file, even while the reader lives on.
    QPointer<TextReadVC3> kept(reader);
    reader->setParent(root);
    pop();
    // Writes are finished elsewhere, so the file can be read only after this wait.
    services->records->waitForWrites();
    ASSERT_TRUE(kept);
    const fnd::Value onDisk = fnd::plist::readFile(file)[key];
    EXPECT_EQ(onDisk["lcrecordkey_key"].toString(), key);
    EXPECT_EQ(onDisk["lcrecordkey_count"].toInt(), 1);
    EXPECT_EQ(onDisk["lcrecordkey_content"]["desc"].toString(), desc);

    // The second toggle on the same page removes it.
    push(reader);
    // changeBookMark() returns the new state: false after removing a mark, true after adding one,
    // as on the error page below.
    EXPECT_FALSE(reader->changeBookMark());
    EXPECT_TRUE(services->records->getRecordByFileName(QStringLiteral("bookMark2.plist"), key, dir)
                    .isNothing());
    EXPECT_FALSE(reader->existBookMark());
    // Undoes the setParent(root) made above for the closing check.
    reader->setParent(nullptr);
}

TEST_F(TextReaderTest, ABookmarkOnAnErrorPageIsKeptButNotShown)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
    clearBookMarks(reader);
    // The reply carries no chapter but an error text, which puts the reader on an error page for
    // chapter 2.
    chapters.reply(2, fnd::Value(), QStringLiteral("s1"), QStringLiteral("网络错误"));
    settle();
    ASSERT_EQ(shown(reader)->pageStatus(), ReadPageModel::StatusError);
    EXPECT_TRUE(reader->changeBookMark());
    // The answer is false even though the toggle has just stored a record, so a record in the
    // store does not by itself mean that the page counts as marked.
    EXPECT_FALSE(reader->existBookMark());
    // The mark is stored under chapter 2 with progress 0, so its key is 2_0.000.
    EXPECT_FALSE(services->records
                     ->getRecordByFileName(QStringLiteral("bookMark2.plist"),
                                           QStringLiteral("2_0.000"), reader->bookDirPath())
                     .isNothing());
}
