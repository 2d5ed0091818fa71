// The text reader across a change of the typesetting (the font size as the settings panel sets it,
// the record's spacing, margins and indent as the typesetting list sets them) and of the
// window's size: the place is the first character of the page the person turned to; the page
// shown after any number of changes holds it, and the typesetting it was turned to in shows
// that very page again. Only a turn or a jump moves it.

#include "text_reader_fixture.h"

#include "engine/records/ReadingRecord.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/typesetting/LCFontManager.h"

namespace {

class TypesettingChangeTest : public TextReaderTest
{
protected:
    // The chapter's pages as ranges of its characters, the indents' U+3000 left out (the
    // chapter's own text has none): the same characters whatever the typesetting.
    template <typename Container>
    static std::vector<std::pair<qint64, qint64>> pageRanges(Container *pages, qint64 cp)
    {
        std::vector<std::pair<qint64, qint64>> out;
        qint64 at = 0;
        for (const std::any &entry : *pages->dicContents().at(cp)) {
            const qint64 start = at;
            for (const text::AttributedString &column : std::any_cast<const PaibanPage &>(entry))
                at += column.length() - column.string().count(QChar(0x3000));
            out.emplace_back(start, at);
        }
        return out;
    }
    // What the typesetting list does with a value: stores it and has the reader set again.
    static void setValue(const char *key, const fnd::Value &value)
    {
        PaibanManager::sharedInstance().setCurPaibanValue(value, QString::fromLatin1(key));
        fnd::NotificationCenter &center = fnd::NotificationCenter::defaultCenter();
        center.post(TextRPageContainerPage::kResetContentPos);
        center.post(TextRPageContainerPage::kResetContent);
    }
};

// One change: what it does, and what takes it back.
struct Change
{
    const char *name;
    std::function<void(TextReadVC3 *)> apply;
    std::function<void(TextReadVC3 *)> undo;
};

} // namespace

TEST_F(TypesettingChangeTest, AChangeAndItsUndoShowThePageTurnedTo)
{
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    auto value = [record](const char *key, const fnd::Value &to) {
        return Change{key, [key, to](TextReadVC3 *) { setValue(key, to); },
                      [key, record](TextReadVC3 *) { setValue(key, record.value(key)); }};
    };
    // The panel's font buttons store the size and have the reader set again (the size the
    // pagination reads is the shared settings', which the panel's are in the app).
    auto fontSize = [](const char *name, int to) {
        auto set = [](const fnd::Value &size) {
            return [size](TextReadVC3 *) {
                LCSettingManager::sharedInstance().setObject(size, QStringLiteral("tr_fontSize"));
                fnd::NotificationCenter::defaultCenter().post(
                    TextRPageContainerPage::kResetContent);
            };
        };
        return Change{name, set(to), set(fnd::Value())};
    };
    const std::vector<Change> changes{
        fontSize("font three sizes larger", 23),
        fontSize("font two sizes smaller", 18),
        value("lineSpacing", 3),
        value("lineSpacing", 20),
        value("paraSpacing", 30),
        value("lMargin", 60),
        value("tMargin", 120),
        value("headIndent", 0),
        value("headIndent", 4),
    };
    for (const Change &change : changes) {
        for (const qint64 start : {qint64(3), qint64(-2)}) {
            TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
            answer(2, 60);
            TextRPageContainer *pages = reader->pageContainerA();
            ASSERT_TRUE(pages);
            const auto before = pageRanges(pages, 2);
            ASSERT_GE(before.size(), 8u);
            const qint64 page = start >= 0 ? start : qint64(before.size()) + start;
            for (qint64 i = 0; i < page; ++i) {
                pages->gotoNextPage(true);
                settle();
            }
            ASSERT_EQ(shown(reader)->nPageIndex(), page);
            const qint64 first = before[size_t(page)].first;
            tapZone(reader, 4);
            toolBarEvent(reader, 3);

            change.apply(reader);
            settle();
            answerAll(60);
            const ReadPageModel *model = shown(reader);
            ASSERT_EQ(model->pageStatus(), ReadPageModel::StatusContent) << change.name;
            ASSERT_EQ(model->nCpIndex(), 2) << change.name;
            const auto after = pageRanges(pages, 2);
            EXPECT_NE(after, before) << change.name << " changes nothing";
            const auto [from, to] = after[size_t(model->nPageIndex())];
            EXPECT_TRUE(from <= first && first < to)
                << change.name << ", page " << page << ": page " << model->nPageIndex() << " shows "
                << from << ".." << to << ", not " << first;

            change.undo(reader);
            settle();
            answerAll(60);
            EXPECT_EQ(pageRanges(pages, 2), before) << change.name << " taken back";
            EXPECT_EQ(shown(reader)->nPageIndex(), page) << change.name << " taken back";
            pop();
        }
    }
}

// Changes one after the other, the next before the chapter is typeset for the one before:
// the place stays on screen, and the changes taken back the same way show the page turned to.
TEST_F(TypesettingChangeTest, ChangesInARowKeepTheTextOfTheFirst)
{
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
    answer(2, 60);
    TextRPageContainer *pages = reader->pageContainerA();
    ASSERT_TRUE(pages);
    const auto before = pageRanges(pages, 2);
    ASSERT_GE(before.size(), 10u);
    for (int i = 0; i < 6; ++i) {
        pages->gotoNextPage(true);
        settle();
    }
    const qint64 first = before[6].first;
    tapZone(reader, 4);
    toolBarEvent(reader, 3);

    setValue("lineSpacing", 24);
    settle();
    LCSettingManager &settings = LCSettingManager::sharedInstance();
    settings.setObject(fnd::Value(24), QStringLiteral("tr_fontSize"));
    fnd::NotificationCenter::defaultCenter().post(TextRPageContainerPage::kResetContent);
    settle();
    setValue("headIndent", 5);
    settle();
    answerAll(60);
    const auto after = pageRanges(pages, 2);
    const auto [from, to] = after[size_t(shown(reader)->nPageIndex())];
    EXPECT_TRUE(from <= first && first < to) << from << ".." << to << ", not " << first;
    ASSERT_LT(from, first) << "the pages start where they did: the test shows nothing";

    setValue("headIndent", record.value("headIndent"));
    settle();
    settings.setObject(fnd::Value(), QStringLiteral("tr_fontSize"));
    fnd::NotificationCenter::defaultCenter().post(TextRPageContainerPage::kResetContent);
    settle();
    setValue("lineSpacing", record.value("lineSpacing"));
    settle();
    answerAll(60);
    EXPECT_EQ(pageRanges(pages, 2), before);
    EXPECT_EQ(shown(reader)->nPageIndex(), 6);
}

// Changes of the typesetting and of the window's size, alternating ten times each way and
// mixed, from a page turned to: every step shows the page holding the place, and every step
// back at the typesetting and size turned in shows the very page turned to. A turn between
// changes moves the place to the page turned to.
TEST_F(TypesettingChangeTest, AlternatingChangesDoNotDrift)
{
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    auto fontSize = [](const fnd::Value &size) {
        LCSettingManager::sharedInstance().setObject(size, QStringLiteral("tr_fontSize"));
        fnd::NotificationCenter::defaultCenter().post(TextRPageContainerPage::kResetContent);
    };
    const struct
    {
        const char *name;
        std::function<void()> apply, undo;
    } cases[] = {
        {"paragraph spacing", [] { setValue("paraSpacing", 30); },
         [&] { setValue("paraSpacing", record.value("paraSpacing")); }},
        {"font size", [&] { fontSize(23); }, [&] { fontSize(fnd::Value()); }},
        {"window size", [&] { window->transitionToSize(QSizeF(600, 844)); },
         [&] { window->transitionToSize(QSizeF(390, 844)); }},
        {"size and spacing",
         [&] {
             setValue("lineSpacing", 3);
             settle();
             window->transitionToSize(QSizeF(600, 700));
         },
         [&] {
             window->transitionToSize(QSizeF(390, 844));
             settle();
             setValue("lineSpacing", record.value("lineSpacing"));
         }},
    };
    for (const auto &c : cases) {
        TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
        answer(2, 60);
        TextRPageContainer *pages = reader->pageContainerA();
        ASSERT_TRUE(pages);
        const auto before = pageRanges(pages, 2);
        ASSERT_GE(before.size(), 8u);
        for (int i = 0; i < 5; ++i) {
            pages->gotoNextPage(true);
            settle();
        }
        const qint64 place = before[5].first;
        auto step = [&](const std::function<void()> &change) {
            change();
            settle();
            answerAll(60);
            const ReadPageModel *model = shown(reader);
            EXPECT_EQ(model->pageStatus(), ReadPageModel::StatusContent);
            return std::pair{model->nPageIndex(), pageRanges(pages, 2)};
        };
        for (int i = 1; i <= 10; ++i) {
            const auto [page, ranges] = step(i % 2 ? c.apply : c.undo);
            const auto [from, to] = ranges[size_t(page)];
            EXPECT_TRUE(from <= place && place < to)
                << c.name << ", change " << i << ": " << from << ".." << to << ", not " << place;
            if (i % 2 == 1) {
                // Broken elsewhere, or the test shows nothing: the page starts before the place.
                EXPECT_LT(from, place) << c.name << ", change " << i;
            } else {
                EXPECT_EQ(page, 5) << c.name << ", change " << i;
            }
        }

        // Changed, a turn moves the place to the page turned to; taken back, the page holds it.
        step(c.apply);
        pages->gotoNextPage(true);
        settle();
        const auto changed = pageRanges(pages, 2);
        const qint64 turnedTo = changed[size_t(shown(reader)->nPageIndex())].first;
        const auto [page, ranges] = step(c.undo);
        const auto [from, to] = ranges[size_t(page)];
        EXPECT_TRUE(from <= turnedTo && turnedTo < to)
            << c.name << " after a turn: " << from << ".." << to << ", not " << turnedTo;
        pop();
    }
}

// The scroll list: the place is where the row the person scrolled to starts; changes of the
// typesetting, alternating, show that row's text at the reading position, and the
// typesetting it was scrolled in shows that very row again.
TEST_F(TypesettingChangeTest, TheScrollListKeepsThePlaceScrolledTo)
{
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 3);
    answer(2, 60);
    TextRScrollContainer *list = reader->pageContainerB();
    ASSERT_TRUE(list);
    const auto before = pageRanges(list, 2);
    ASSERT_GE(before.size(), 8u);
    // Scrolled by a drag to the chapter's sixth row, a little way into it.
    kit::TableView *table = list->tableView();
    table->setContentOffset(
        QPointF(0, table->rectForRowAtIndexPath(kit::IndexPath{0, 5}).top() + 30));
    list->scrollViewDidEndDragging(table, false);
    settle();
    ASSERT_EQ(list->curPageModel()->nPageIndex(), 5);
    const qint64 place = before[5].first;
    for (int i = 1; i <= 10; ++i) {
        setValue("lineSpacing", i % 2 ? fnd::Value(24) : record.value("lineSpacing"));
        settle();
        answerAll(60);
        list = reader->pageContainerB();
        ASSERT_TRUE(list);
        const ReadPageModel *model = list->curPageModel();
        ASSERT_TRUE(model) << "change " << i;
        ASSERT_EQ(model->pageStatus(), ReadPageModel::StatusContent) << "change " << i;
        ASSERT_EQ(model->nCpIndex(), 2) << "change " << i;
        const auto [from, to] = pageRanges(list, 2)[size_t(model->nPageIndex())];
        EXPECT_TRUE(from <= place && place < to)
            << "change " << i << ": " << from << ".." << to << ", not " << place;
        if (i % 2 == 0) {
            EXPECT_EQ(model->nPageIndex(), 5) << "change " << i;
        }
    }
}

// The reading record names the place: stored after a change, a reader opened at it in that
// typesetting keeps it, and the typesetting the place was turned to in shows the page again.
TEST_F(TypesettingChangeTest, TheRecordAfterAChangeNamesThePlaceTurnedTo)
{
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
    answer(2, 60);
    TextRPageContainer *pages = reader->pageContainerA();
    ASSERT_TRUE(pages);
    for (int i = 0; i < 5; ++i) {
        pages->gotoNextPage(true);
        settle();
    }
    const qint64 place = pageRanges(pages, 2)[5].first;
    EXPECT_EQ(ReadingRecord{reader->getReadRecord()}.place(), place) << "turned to";
    setValue("paraSpacing", 30);
    settle();
    answerAll(60);
    // What the reader stores as the reading progress (on each page shown and on quitting).
    const fnd::Value stored = reader->getReadRecord();
    EXPECT_EQ(ReadingRecord{stored}.place(), place) << "the record after the change";
    pop();

    reader = openText3(10, stored, 0);
    answer(2, 60);
    pages = reader->pageContainerA();
    ASSERT_TRUE(pages);
    const auto ranges = pageRanges(pages, 2);
    const auto [from, to] = ranges[size_t(shown(reader)->nPageIndex())];
    EXPECT_TRUE(from < place && place < to)
        << "reopened: " << from << ".." << to << ", not inside it " << place;
    setValue("paraSpacing", record.value("paraSpacing"));
    settle();
    answerAll(60);
    EXPECT_EQ(shown(reader)->nPageIndex(), 5) << "the typesetting turned in, after reopening";
}

// The reading font or its size changes after a chapter's reply was set on its worker, before
// the chapter reaches the page: it is set again, in the font in force.
TEST_F(TypesettingChangeTest, AChapterSetInTheFontBeforeAChangeIsSetAgain)
{
    LCFontManager &fonts = LCFontManager::sharedInstance();
    LCSettingManager &settings = LCSettingManager::sharedInstance();
    const fnd::Dict record = PaibanManager::sharedInstance().curPaibanCopy();
    const fnd::Value fontInfo = fonts.curFontInfo();
    const struct
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"size", [&] { settings.setObject(fnd::Value(26), QStringLiteral("tr_fontSize")); }},
        {"family",
         [&] {
             fonts.setCurFontInfo(fnd::Dict{{"name", QStringLiteral("DejaVu Serif")}});
         }},
    };
    for (const auto &c : cases) {
        const text::Font before =
            fonts.fontBySize(settings.floatForKey(QStringLiteral("tr_fontSize")));
        TextReadVC3 *reader = openText3(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, 0);
        answer(2, 60);
        TextRPageContainer *pages = reader->pageContainerA();
        ASSERT_TRUE(pages);
        // A change of the record asks for the chapter again; its reply is set on the worker
        // in the font before, which changes before the chapter is handed over.
        setValue("lineSpacing", 24);
        settle();
        ASSERT_EQ(chapters.sent.back().cp, 2);
        answered = chapters.sent.size();
        chapters.reply(2, chapterText(2, 60));
        fnd::dispatch::waitForGlobal();
        c.change();
        fnd::NotificationCenter::defaultCenter().post(TextRPageContainerPage::kResetContent);
        settle();
        answerAll(60);
        ASSERT_EQ(shown(reader)->pageStatus(), ReadPageModel::StatusContent) << c.name;
        const auto &column =
            std::any_cast<const PaibanPage &>(pages->dicContents().at(2)->at(1)).front();
        const std::optional<text::Font> font = column.attributesAt(0).font;
        ASSERT_TRUE(font) << c.name;
        EXPECT_FALSE(*font == before) << c.name << ": set in the font before the change";
        settings.setObject(fnd::Value(), QStringLiteral("tr_fontSize"));
        fonts.setCurFontInfo(fontInfo);
        setValue("lineSpacing", record.value("lineSpacing"));
        pop();
    }
}
