// The history and related-word panels, and the screenshots of the three faces of the
// search screen.

#include "search_fixture.h"

#include "discovery/search/BookSearchHeaderPannel.h"
#include "discovery/search/SearchBookCell.h"
#include "platform/kit/controls/text_input.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Gives the first count titles in button order, or fewer if the panel has fewer buttons.
QStringList buttonTitles(BookSearchHeaderPannel *pannel, qsizetype count)
{
    QStringList titles;
    for (kit::Button *b : pannel->itemButtons()) {
        if (titles.size() < count) titles << b->title();
    }
    return titles;
}

} // namespace

TEST_F(SearchScreenTest, HistoryPanelShowsTheTwentyNewestAndClears)
{
    for (int i = 0; i < 22; ++i) {
        // A second between records gives each its own time, so newest first has one clear answer.
        clock.advance(1);
        services.records->addRecordWithContent(QString(), QStringLiteral("词%1").arg(i),
                                               BookSearchController::kHistoryFile, QString());
    }
    clock.advance(1);
    // Recording 词3 again must move it to the front, not add a second entry: the 22 distinct words
    // then start 词3, 词21, 词20, and the list is cut to 20.
    services.records->addRecordWithContent(QString(), u"词3"_qs, BookSearchController::kHistoryFile,
                                           QString());
    BookSearchController *screen = open();
    ASSERT_TRUE(screen->tableHeaderViewVisible());
    BookSearchHeaderPannel *history = screen->pannel(BookSearchVCBase2::kHistoryPannelTag);
    ASSERT_NE(history, nullptr);
    const Array shown = screen->arrHistory().array();
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.at(0)["lcrecordkey_key"], Value(u"词3"_qs)); // searched again: first
    EXPECT_EQ(shown.at(1)["lcrecordkey_key"], Value(u"词21"_qs));
    EXPECT_EQ(buttonTitles(history, 3), (QStringList{u"词3"_qs, u"词21"_qs, u"词20"_qs}));
    EXPECT_GT(history->frame().height(), 60);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(u"search_history.png"_qs)));

    // A tap on a word searches it.
    driver.tap(history->itemButtons().at(1));
    // Button 1 carries the same word as entry 1 of the history, so the tap puts 词21 in the field.
    EXPECT_EQ(screen->searchBar()->text(), u"词21"_qs);

    // The tap left the history for a search; giving the field the keyboard brings the panel back.
    // It is then looked up again, not reached through the pointer from before the search.
    screen->searchBar()->textField()->becomeFirstResponder();
    history = screen->pannel(BookSearchVCBase2::kHistoryPannelTag);
    ASSERT_NE(history, nullptr);
    driver.tap(history->moreBtn());
    EXPECT_EQ(screen->arrHistory().array().size(), 0);
    EXPECT_EQ(history->frame().height(), 0);
    // Saves and waits for the writes before reading the records again, so the check covers the
    // stored history as well as the screen's list.
    services.records->save();
    services.records->waitForWrites();
    EXPECT_EQ(
        services.records->getRecordsByFileName(BookSearchController::kHistoryFile, QString(), 1)
            .array()
            .size(),
        0);
}

// The words come from alpha's related-word reply, which has four entries for 剑 and eighteen for 长.
TEST_F(SearchScreenTest, RelatedWordsOfTheTrimmedTextShortestFirst)
{
    BookSearchController *screen = open();
    driver.typeText(u"剑"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->pannel(BookSearchVCBase2::kRelatedPannelTag) != nullptr; }));
    BookSearchHeaderPannel *related = screen->pannel(BookSearchVCBase2::kRelatedPannelTag);
    EXPECT_EQ(related->titleLb()->text(), u"搜索热词"_qs);
    EXPECT_EQ(screen->arrRelateWord().array().size(), 4);
    // Only the first place is checked: 剑来 has two characters, while the other three words have
    // four each and tie.
    EXPECT_EQ(screen->arrRelateWord().array().at(0), Value(u"剑来"_qs));

    // A trailing space reads the same cached words and asks nothing more.
    const int asked = int(alpha.requests().size());
    driver.typeText(u" "_qs);
    EXPECT_EQ(screen->arrRelateWord().array().size(), 4);
    EXPECT_EQ(int(alpha.requests().size()), asked);
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(u"search_related.png"_qs)));

    // Eighteen words: the fifteen shortest.
    screen->searchBar()->setText(QString());
    driver.typeText(u"长"_qs);
    // Waits for the count, not for a panel, since the panel and the four words for 剑 may still be
    // there.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen->arrRelateWord().array().size() == 15; }));
    const Array words = screen->arrRelateWord().array();
    EXPECT_EQ(words.at(0), Value(u"长河"_qs));
    // The fifteenth word is 长 followed by fifteen 河, 16 characters; the three longer ones, up to
    // 19, are left out.
    EXPECT_EQ(words.at(14).toString().size(), 16);
}

TEST_F(SearchScreenTest, ResultListWithCovers)
{
    BookSearchController *screen = open();
    driver.typeText(u"剑来"_qs);
    driver.pressReturn();
    ASSERT_TRUE(finish(screen));
    // Each site returns two books containing 剑, six in all. The three copies of 剑来 share an author
    // and become one row, which leaves four.
    ASSERT_EQ(rowNames(screen).size(), 4) << rowNames(screen).join(u',').toStdString();
    // Covers load after the rows, so this steps the clock until each visible cell has an image.
    // The cast is unchecked and relies on the table showing only SearchBookCell rows.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        clock.advance(0.05);
        for (kit::TableViewCell *cell : screen->tableView()->visibleCells()) {
            if (static_cast<SearchBookCell *>(cell)->coverView()->image().isNull()) return false;
        }
        return true;
    }));
    driver.waitForAnimations();
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(u"search_results.png"_qs)));
}

// Opened with a history (as after a restart) and opened again from the pool after a search,
// the screen's field has the keyboard: keys and an input method's text reach it, not the
// history's words.
TEST_F(SearchScreenTest, TheFieldTakesKeysAndInputMethodTextWhenTheHistoryShows)
{
    // Recorded before the screen opens, so the history panel is up when the focus is checked.
    services.records->addRecordWithContent(QString(), u"剑来"_qs,
                                           BookSearchController::kHistoryFile, QString());
    // The second pass repeats the same checks on the screen the first one gave back, so text or
    // focus left over from the first search would show here.
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "opened again from the pool" : "opened first");
        BookSearchController *screen = open();
        ASSERT_NE(screen->pannel(BookSearchVCBase2::kHistoryPannelTag), nullptr);
        ASSERT_TRUE(screen->tableHeaderViewVisible());
        EXPECT_EQ(QApplication::focusWidget(),
                  static_cast<QWidget *>(screen->searchBar()->textField()->editor()));
        EXPECT_TRUE(screen->searchBar()->text().isEmpty());

        // An input method composes, then commits its text.
        QObject *target = QGuiApplication::focusObject();
        ASSERT_NE(target, nullptr);
        // The composing text xue is only provisional. The commit replaces it, so the field must
        // read 雪中 with no trace of xue.
        QInputMethodEvent composing(u"xue"_qs, {});
        QCoreApplication::sendEvent(target, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(u"雪中"_qs);
        QCoreApplication::sendEvent(target, &commit);
        EXPECT_EQ(screen->searchBar()->text(), u"雪中"_qs);
        // An ordinary key after the commit must go on from the same place, giving 雪中剑.
        driver.typeText(u"剑"_qs);
        EXPECT_EQ(screen->searchBar()->text(), u"雪中剑"_qs);
        driver.pressReturn();
        ASSERT_TRUE(finish(screen));
        // The sites match on 雪, the first character, and only gamma has a book with it, so one row
        // is expected.
        EXPECT_EQ(rowNames(screen), QStringList{u"雪中剑客"_qs});

        // Popped without animation, so the screen has left the stack before the pool is trimmed
        // and the next pass opens one.
        nav->popViewController(false);
        driver.waitForAnimations();
        // The shelf keeps one pooled screen, reset, for the next opening.
        BookSearchController::reuseClear(false);
    }
}
