// The text reader's container choice: page turns for the turn types 0 to 2, the scroll
// list for 3 and while auto-reading, nothing without a catalogue; the return to pages when
// auto-reading stops; the page slider in scroll mode; a size change typesets again at the
// saved position.

#include "engine/records/ReadingRecord.h"
#include "reader/containers/scroll_fixture.h"

using Style = kit::PageTransitionStyle;
using Orientation = kit::PageNavigationOrientation;

// These tests open a reader on a fixture book and check which page container it makes, then feed
// chapter replies, move the clock or resize the window and check where the reading position ends
// up. A reader holds a page container (pageContainerA) or a scroll list (pageContainerB), and
// changing between them goes through the record saved in the book. Each new container asks for its
// chapter again, so a test must answer once more before it looks at page content. Where a test
// does not set tr_turnPageType, it runs on the scroll list.
class TextReadVC1Test : public ScrollTest
{
};

TEST_F(TextReadVC1Test, TheTurnTypeChoosesTheContainer)
{
    // One row for each turn type. Style and orientation are compared only when pages is true, so
    // their values in the row for type 3 have no effect.
    struct Case
    {
        int type;
        bool pages;
        Style style;
        Orientation orientation;
    };
    const std::vector<Case> cases{{0, true, Style::Scroll, Orientation::Horizontal},
                                  {1, true, Style::PageCurl, Orientation::Horizontal},
                                  {2, true, Style::Scroll, Orientation::Vertical},
                                  {3, false, Style::Scroll, Orientation::Vertical}};
    for (const Case &k : cases) {
        // The setting is written before the reader opens, and the loop pops each reader at its
        // end, so every case starts with a container of its own.
        setSetting("tr_turnPageType", k.type);
        ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
        ReadPageContainerProtocol *container = reader->pageContainer();
        ASSERT_NE(container, nullptr) << k.type;
        // pageContainer() is called a second time on purpose: it must hand back the same object,
        // not make another container.
        EXPECT_EQ(container, reader->pageContainer()) << "made once";
        kit::ViewController *made = nullptr;
        // Both branches also check that the other container is absent, because the two must not
        // exist side by side.
        if (k.pages) {
            ASSERT_TRUE(reader->pageContainerA()) << k.type;
            EXPECT_FALSE(reader->pageContainerB());
            EXPECT_EQ(reader->pageContainerA()->transitionStyle(), k.style) << k.type;
            EXPECT_EQ(reader->pageContainerA()->navigationOrientation(), k.orientation) << k.type;
            made = reader->pageContainerA();
        } else {
            ASSERT_TRUE(reader->pageContainerB());
            EXPECT_FALSE(reader->pageContainerA());
            made = reader->pageContainerB();
        }
        // A child beneath the bars.
        EXPECT_EQ(made->parentViewController(), reader);
        // The front of the subviews list is drawn first, so the container lies under the bars and
        // they stay visible over it.
        EXPECT_EQ(reader->view()->subviews().front(), made->view());
        EXPECT_EQ(made->view()->frame(), reader->view()->bounds());
        // Only the last request counts here: whichever container was made, it must ask for chapter
        // 1, the one in the record.
        EXPECT_EQ(chapters.chapters().back(), 1) << k.type;
        pop();
    }
}

TEST_F(TextReadVC1Test, AnEmptyCatalogueMakesNoContainer)
{
    // Zero chapters, so the record's chapter 0 does not exist and there is nothing a container
    // could show.
    ScrollingReader *reader = openBook(0, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    EXPECT_EQ(reader->pageContainer(), nullptr);
    EXPECT_FALSE(reader->pageContainerA());
    EXPECT_FALSE(reader->pageContainerB());
    EXPECT_TRUE(reader->childViewControllers().empty());
    // What drives a container does nothing.
    for (int tag : {11, 12, 1303})
        toolBarEvent(reader, tag);
    // Removal must also cope with no container having been made, leaving no child controller and
    // sending no chapter request.
    reader->removePageContainer();
    EXPECT_TRUE(reader->childViewControllers().empty());
    EXPECT_TRUE(chapters.sent.empty());
}

TEST_F(TextReadVC1Test, StoppingAutoReadReturnsToPagesAtTheSameRecord)
{
    setSetting("tr_turnPageType", 0);
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    ASSERT_TRUE(reader->pageContainerA());
    answer(1, 60);
    // The first page must be typeset before auto-reading starts, otherwise the test would replace
    // a container that never showed text.
    ASSERT_EQ(reader->pageContainerA()->curPageModel()->pageStatus(), ReadPageModel::StatusContent);

    // Auto-read needs the scroll list: it replaces the pages at the saved position.
    ReaderServices::current().app->setAutoReadRate(14);
    toolBarEvent(reader, 1303);
    settle();
    EXPECT_FALSE(reader->pageContainerA());
    TextRScrollContainer *list = reader->pageContainerB();
    ASSERT_TRUE(list);
    // The list starts with the record's chapter alone. It does not take over the pages' typeset
    // text, which is why the same chapter is answered again below.
    EXPECT_EQ(list->arrCpIndex(), std::vector<qint64>{1});
    answer(1, 60);
    advance(1.0);
    ASSERT_NE(list->autoReadTimer(), nullptr);
    // At the 3 units a frame that the next test measures for rate 14, 600 frames come to about
    // 1800, well past one 844 high screen. The check on nPageIndex makes sure that a page other
    // than the first was reached.
    frames.step(600);
    const ReadPageModel *scrolled = list->curPageModel();
    ASSERT_NE(scrolled, nullptr);
    ASSERT_EQ(scrolled->nCpIndex(), 1);
    ASSERT_GT(scrolled->nPageIndex(), 0);
    // Worked out from the list's model before stopping, with the page count of the list. The saved
    // progress must equal it exactly, so both have to come from the same formula.
    const float progress = PaibanManager::pageProgressByPageCount(scrolled->nPageCount(),
                                                                  scrolled->nPageIndex(), 0, true);
    // The place scrolled to: where the row at the reading position starts.
    const qint64 place = textPlaceOfPage(list->dicContents().at(1), scrolled->nPageIndex());
    ASSERT_GT(place, 0);

    // Stopping saves the position, drops the list and brings the pages back. The values taken from
    // the list had to be read before this point, since the list is gone afterwards.
    toolBarEvent(reader, TextReadVC1::kStopAutoReadTag);
    EXPECT_FALSE(reader->autoReading());
    EXPECT_FALSE(reader->pageContainerB());
    const fnd::Value record = book.value("_lRecord");
    EXPECT_EQ(record["cpIndex"].toInt(), 1);
    EXPECT_EQ(record["progress"].toFloat(), progress);
    ASSERT_TRUE(reader->pageContainerA());
    // The new page container has no text yet. Until this reply its current page cannot have
    // content status.
    answer(1, 60);
    const ReadPageModel *page = reader->pageContainerA()->curPageModel();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->nCpIndex(), 1);
    EXPECT_EQ(page->pageStatus(), ReadPageModel::StatusContent);
    // The page holds the place scrolled to.
    EXPECT_EQ(ReadingRecord{record}.place(), place);
    // The expected page is looked up by place, not taken from the row number in the list, because
    // pages may break the text at other points than the list's rows do.
    EXPECT_EQ(page->nPageIndex(),
              textPageOfPlace(reader->pageContainerA()->dicContents().at(1), place));
    EXPECT_GT(page->nPageIndex(), 0);
}

TEST_F(TextReadVC1Test, StoppingAutoReadInScrollModeKeepsTheList)
{
    // The list is already the container for this turn type, so starting and stopping auto-reading
    // must leave the object itself in place.
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    TextRScrollContainer *list = reader->pageContainerB();
    ASSERT_TRUE(list);
    answer(1, 60);
    ReaderServices::current().app->setAutoReadRate(14);
    toolBarEvent(reader, 1303);
    advance(1.0);
    frames.step(100);
    const double y = offset(list);
    // 100 frames at rate 14 move the list by exactly 300, which is 3 a frame.
    EXPECT_EQ(y, 300);
    toolBarEvent(reader, TextReadVC1::kStopAutoReadTag);
    settle();
    // Comparing the pointer shows that the list was kept, not replaced by a new one at the same
    // position.
    EXPECT_EQ(reader->pageContainerB(), list);
    EXPECT_EQ(list->autoReadTimer(), nullptr);
    EXPECT_FALSE(list->autoRead());
    // Ten more frames would add 30 if anything were still driving the list, so an unchanged offset
    // proves that scrolling has stopped.
    frames.step(10);
    EXPECT_EQ(offset(list), y);
}

TEST_F(TextReadVC1Test, ThePageSliderDoesNotTurnInScrollMode)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    answer(1, 60);
    // One slider serves both halves of the test, so the same value of 0.8 reaches the scroll list
    // and the pages.
    kit::Slider slider;
    slider.setValue(0.8f);
    // A drag sends two events. While it moves, scroll mode must show no tip; when it ends, the
    // message appears and the list stays where it was.
    reader->onPageSliderEvent(&slider);
    EXPECT_TRUE(bars.tip.isEmpty());
    const double y = offset(reader->pageContainerB());
    reader->onPageSliderEndEvent(&slider);
    EXPECT_EQ(hudTexts(reader->view()), QStringList{QStringLiteral("上下滚动模式不支持翻页")});
    EXPECT_EQ(offset(reader->pageContainerB()), y);
    pop();

    // With pages the slider turns, and no such word.
    setSetting("tr_turnPageType", 0);
    reader = openBook(10, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    answer(1, 60);
    reader->onPageSliderEvent(&slider);
    EXPECT_FALSE(bars.tip.isEmpty());
    reader->onPageSliderEndEvent(&slider);
    EXPECT_TRUE(hudTexts(reader->view()).isEmpty());
}

TEST_F(TextReadVC1Test, ResizingTypesetsAgainAtTheSavedPosition)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0.5f}});
    answer(2, 60);
    TextRScrollContainer *list = reader->pageContainerB();
    const qint64 before = qint64(list->dicContents().at(2)->size());
    const float progress = book.value("_lRecord")["progress"].toFloat();
    // The saved progress need not be exactly the 0.5 asked for, so this only makes sure that the
    // position lies well inside the chapter.
    ASSERT_GT(progress, 0.3f);
    const qint64 place = ReadingRecord{book.value("_lRecord")}.place();
    // With place 0 the first row would match after any resize, and the check on the row at the end
    // would prove nothing.
    ASSERT_GT(place, 0);

    const size_t sent = chapters.sent.size();
    window->transitionToSize(QSizeF(600, 844));
    // The second size follows without a settle() in between, so the reopening must wait until the
    // changes are over. Two separate reopenings would send two requests.
    window->transitionToSize(QSizeF(700, 844));
    settle();
    // Both changes reopen the position once.
    EXPECT_EQ(chapters.sent.size(), sent + 1) << ::testing::PrintToString(chapters.chapters());
    EXPECT_EQ(list->widgetViewB()->frame().width(), 700);
    // The chapter is asked for again and typeset for the wider screen.
    EXPECT_EQ(list->arrCpIndex(), std::vector<qint64>{2});
    // The old rows were typeset for the old width, so they must be gone before the new reply
    // comes.
    EXPECT_TRUE(list->dicContents().empty());
    answer(2, 60);
    ASSERT_TRUE(list->dicContents().count(2));
    const qint64 after = qint64(list->dicContents().at(2)->size());
    // Wider lines hold more characters, so the same chapter needs fewer rows. That is why the
    // position is compared by place and not by its old row number.
    EXPECT_LT(after, before);
    const ReadPageModel *model = list->curPageModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nCpIndex(), 2);
    // The row holding the place the list was at.
    EXPECT_EQ(model->nPageIndex(), textPageOfPlace(list->dicContents().at(2), place));
    EXPECT_GT(model->nPageIndex(), 0);
    EXPECT_EQ(list->widgetViewH()->frame().width(), 700);
    auto *cell = static_cast<TextRScrollContainerCell *>(list->tableView()->visibleCells().front());
    // The text view must follow the new width less 48, so 652 here. A cell that kept its old width
    // would fail.
    EXPECT_EQ(cell->textView()->frame().width(), 700 - 48);
}

TEST_F(TextReadVC1Test, ASizeChangeWhileTheCatalogueLoadsAsksForNothingMore)
{
    // The reader is opened step by step so that the catalogue reply can be held back while the
    // window changes size.
    ScrollingReader *reader = ScrollingReader::create();
    reader->setDicFatBook(shelvedBook());
    reader->setSourceType(QStringLiteral("text"));
    push(reader);
    reader->tryOpenRecord(fnd::Dict{{"cpIndex", 2}, {"progress", 0}}, QString());
    ASSERT_EQ(catalog.sent.size(), 1u);
    window->transitionToSize(QSizeF(700, 844));
    settle();
    EXPECT_EQ(catalog.sent.size(), 1u);
    catalog.reply(catalogue(5));
    settle();
    ASSERT_TRUE(reader->pageContainerB());
    // The resize must not lose the record that waits for the catalogue: the list still starts at
    // chapter 2.
    EXPECT_EQ(reader->pageContainerB()->arrCpIndex(), std::vector<qint64>{2});
}

// Pages keep the place turned to when the window changes size, in one column or two: every
// size of a series shows the page holding the first character of the page turned to (also
// when the next size comes while the chapter is still being typeset), and the size it was
// turned at shows that very page again.
TEST_F(TextReadVC1Test, ResizingKeepsThePlaceTurnedTo)
{
    setSetting("tr_turnPageType", 0);
    setSetting("tr_iPadDoubleCol", fnd::Value()); // on, as installed
    const QSizeF phone(390, 844);
    // One window size in a series. A step with typeset false is left unanswered, so the next size
    // arrives while the chapter is still awaited.
    struct Step
    {
        QSizeF size;
        bool typeset; // the chapter's reply comes before the next size
    };
    // Each series ends at the phone size, where the page was turned to, so the last check can
    // expect the very same page number.
    const std::vector<std::vector<Step>> series{
        {{{1280, 800}, true}, {phone, true}},
        {{{1280, 800}, true}, {{800, 800}, true}, {phone, true}},
        {{{1024, 768}, false}, {{600, 844}, true}, {{1280, 720}, true}, {phone, true}},
    };
    // The chapter's pages as ranges of its characters, and its whole text.
    auto ranges = [](TextRPageContainer *pages, QString *text) {
        std::vector<std::pair<qint64, qint64>> out;
        // Counts characters from the start of the chapter. A page's columns are added together, so
        // a first page with columns of 120 and 110 characters becomes the range 0 to 230, its end
        // excluded.
        qint64 at = 0;
        for (const std::any &entry : *pages->dicContents().at(2)) {
            const qint64 start = at;
            for (const text::AttributedString &column : std::any_cast<const PaibanPage &>(entry)) {
                at += column.length();
                *text += column.string();
            }
            out.emplace_back(start, at);
        }
        return out;
    };
    for (size_t s = 0; s < series.size(); ++s) {
        // A negative start counts from the end: with 8 pages, -2 gives page 6, the one before the
        // last page 7.
        for (const qint64 start : {qint64(3), qint64(-2)}) {
            ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
            answer(2, 60);
            TextRPageContainer *pages = reader->pageContainerA();
            ASSERT_TRUE(pages);
            QString phoneText;
            const auto phoneRanges = ranges(pages, &phoneText);
            // With 8 pages or more the two starting pages, 3 and at least 6, differ and both can
            // be turned to.
            ASSERT_GE(phoneRanges.size(), 8u);
            // A page near the start, or the one before the last.
            const qint64 page = start >= 0 ? start : qint64(phoneRanges.size()) + start;
            for (qint64 i = 0; i < page; ++i) {
                pages->gotoNextPage(true);
                settle();
            }
            ASSERT_EQ(pages->curPageModel()->nPageIndex(), page);
            // This character is the fixed point of the series. It is taken once, before any
            // resize, so a drift that builds up from size to size is caught.
            const qint64 first = phoneRanges[size_t(page)].first;
            for (const Step &step : series[s]) {
                window->transitionToSize(step.size);
                settle();
                if (!step.typeset) continue;
                answerAll(60);
                const ReadPageModel *model = pages->curPageModel();
                ASSERT_EQ(model->pageStatus(), ReadPageModel::StatusContent);
                ASSERT_EQ(model->nCpIndex(), 2);
                QString text;
                const auto now = ranges(pages, &text);
                // Character positions can be compared between sizes only if the text is identical,
                // so this must hold for the range check below to mean anything.
                EXPECT_EQ(text, phoneText) << "every size typesets the same text";
                const auto [from, to] = now[size_t(model->nPageIndex())];
                EXPECT_TRUE(from <= first && first < to)
                    << "series " << s << ", page " << page << ", at " << step.size.width() << "x"
                    << step.size.height() << ": page " << model->nPageIndex() << " shows " << from
                    << ".." << to << ", not " << first;
            }
            EXPECT_EQ(pages->curPageModel()->nPageIndex(), page) << "series " << s;
            pop();
        }
    }
}
