// The text reader across a change of the typesetting (the font size as the settings panel sets it,
// the record's spacing, margins and indent as the typesetting list sets them) and of the
// window's size: the page shown after each holds the character first on screen just before
// it, after any number of changes.

#include "text_reader_fixture.h"

#include "reader/containers/TextRPageContainer.h"
#include "reader/typesetting/LCFontManager.h"

namespace {

class TypesettingChangeTest : public TextReaderTest
{
protected:
    // The chapter's pages as ranges of its characters, the indents' U+3000 left out (the
    // chapter's own text has none): the same characters whatever the typesetting.
    static std::vector<std::pair<qint64, qint64>> pageRanges(TextRPageContainer *pages, qint64 cp)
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

TEST_F(TypesettingChangeTest, ThePageShownHoldsTheTextThatWasFirstOnScreen)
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

            // Taken back, a second change: the page holds what the first one showed first.
            change.undo(reader);
            settle();
            answerAll(60);
            EXPECT_EQ(pageRanges(pages, 2), before) << change.name << " taken back";
            const auto [backFrom, backTo] = before[size_t(shown(reader)->nPageIndex())];
            EXPECT_TRUE(backFrom <= from && from < backTo)
                << change.name << " taken back shows " << backFrom << ".." << backTo << ", not "
                << from;
            pop();
        }
    }
}

// Changes one after the other, the next before the chapter is typeset for the one before:
// the text first on screen before the first stays on screen (nothing else showed meanwhile);
// the changes taken back the same way show the text first on screen after them.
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
    const auto [backFrom, backTo] = before[size_t(shown(reader)->nPageIndex())];
    EXPECT_TRUE(backFrom <= from && from < backTo)
        << backFrom << ".." << backTo << ", not " << from;
}

// A change of the window's size after a change of the typesetting, and the typesetting taken
// back after a change of size: each keeps the text first on screen just before it.
TEST_F(TypesettingChangeTest, ASizeAndATypesettingChangeKeepTheTextOnScreenNow)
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
    // The start of the page shown, after checking that it holds the place given.
    auto shownFrom = [&](qint64 place, const char *step) {
        const ReadPageModel *model = shown(reader);
        EXPECT_EQ(model->pageStatus(), ReadPageModel::StatusContent) << step;
        const auto [from, to] = pageRanges(pages, 2)[size_t(model->nPageIndex())];
        EXPECT_TRUE(from <= place && place < to)
            << step << ": " << from << ".." << to << ", not " << place;
        return from;
    };
    qint64 first = pageRanges(pages, 2)[5].first;
    tapZone(reader, 4);
    toolBarEvent(reader, 3);

    setValue("lineSpacing", 24);
    settle();
    answerAll(60);
    first = shownFrom(first, "line spacing 24");
    window->transitionToSize(QSizeF(600, 844));
    settle();
    answerAll(60);
    first = shownFrom(first, "a wider window");
    setValue("lineSpacing", record.value("lineSpacing"));
    settle();
    answerAll(60);
    first = shownFrom(first, "line spacing taken back");
    window->transitionToSize(QSizeF(390, 844));
    settle();
    answerAll(60);
    shownFrom(first, "the phone's size again");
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
