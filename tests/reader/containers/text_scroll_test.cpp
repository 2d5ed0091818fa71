// The text scroll list: the header band and the footer bar with the insets they leave,
// the header following the reported position, rows over the theme's colour or image, and
// how the list looks mid-chapter.

#include "scroll_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/refresh_control.h"

#include <QDir>

namespace {

// Posting this name is how the tests make the open list lay out its header band and footer bar
// again after a setting has changed.
const QString kResetWidgetPos = QStringLiteral("dNotifyName_ReadView_ResetWidgetPos");
const QString kResetTheme = QStringLiteral("dNotifyName_ReadView_ResetTheme");

void post(const QString &name)
{
    fnd::NotificationCenter::defaultCenter().post(name);
}

} // namespace

TEST_F(ScrollTest, TheHeaderBandAndTheBarLeaveTheirInsets)
{
    // No chapter is answered in this test. The insets depend on the settings alone, so they must
    // already be right while the first chapter is loading.
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    struct Case
    {
        bool title;
        bool bar;
        double top;
        double bottom;
    };
    // All four combinations are tried on one open list, so each pass also proves that the values
    // of the pass before are replaced. Title and bar act independently: the title gives 22 at the
    // top, the bar 28 at the bottom, and each gives 0 when off.
    for (const Case &k : std::vector<Case>{{true, true, 22, 28},
                                           {false, true, 0, 28},
                                           {true, false, 22, 0},
                                           {false, false, 0, 0}}) {
        setSetting("tr_showCpTitle", k.title);
        // The three parts of the bar are switched together, so a case means a full bar or none. A
        // bar with some of its parts is not covered here.
        for (const char *key : {"tr_showProgress", "tr_showTime", "tr_showBatView"})
            setSetting(key, k.bar);
        // The post has to follow the settings: the insets are read right after it, with no event
        // loop turn in between, so the layout must happen inside the post.
        post(kResetWidgetPos);
        const kit::EdgeInsets inset = c->tableView()->contentInset();
        EXPECT_EQ(inset.top, k.top) << k.title << k.bar;
        // The pull-up footer keeps its own share below the bar's.
        const kit::RefreshAutoFooter *footer = c->tableView()->refreshFooter();
        ASSERT_NE(footer, nullptr);
        // The bottom inset is a sum. With the bar on it is 28 plus the footer's addedInset, with
        // the bar off it is the footer's share alone, so comparing with 28 or 0 directly would
        // fail whenever the footer adds something.
        EXPECT_EQ(inset.bottom, k.bottom + footer->addedInset()) << k.title << k.bar;
        EXPECT_EQ(c->widgetViewH()->isHidden(), !k.title);
        EXPECT_EQ(c->widgetViewB()->isHidden(), !k.bar);
        // The frames are checked only while the title is on. A hidden band is free to keep
        // whatever frame it had.
        if (k.title) {
            // The band reaches the title's line; the title sits at its bottom, at the
            // typesetting's left.
            EXPECT_EQ(c->widgetViewH()->frame(), QRectF(0, 0, 390, 36));
            // The band is 36 high while the inset it leaves is 22. The two numbers differ on
            // purpose and must not be derived from each other.
            EXPECT_EQ(c->titleLb()->frame().bottom(), 36);
            EXPECT_EQ(c->titleLb()->frame().left(), 24);
        }
    }
}

TEST_F(ScrollTest, TheHeaderFollowsTheChapterOnceThePositionIsReported)
{
    // Progress 1.0 opens chapter index 3 at its end, so the following chapter is wanted at once
    // and both can be answered. Indexes count from 0 and titles from 1: index 3 is titled 第4章.
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 3}, {"progress", 1.0f}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(3, 20);
    answer(4, 20);
    ASSERT_EQ(c->arrCpIndex(), (std::vector<qint64>{3, 4}));
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第4章"));
    // This compares pointers: the current text view must be the one inside the row at
    // curIndexPath, not another view with equal text. The cast relies on the list's rows being
    // TextRScrollContainerCell.
    EXPECT_EQ(c->curPageTV(), static_cast<TextRScrollContainerCell *>(
                                  c->tableView()->cellForRowAtIndexPath(*c->curIndexPath()))
                                  ->textView());

    // Scrolled into the next chapter: the header changes when the drag's end reports it.
    setOffset(c, c->tableView()->rectForSection(1).top() + 10);
    // Moving the offset alone must not touch the header, so the old title is still expected here
    // although chapter index 4 is already on screen.
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第4章"));
    // The delegate call is made by hand to stand for the end of a drag. Passing false says that no
    // deceleration follows, so the position is final and gets reported now.
    c->scrollViewDidEndDragging(c->tableView(), false);
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第5章"));
    // The report also reaches the book's own record, so reopening the book would start in chapter
    // index 4.
    EXPECT_EQ(book.value("_lRecord")["cpIndex"].toInt(), 4);
    EXPECT_EQ(reader->completions.back(), true);
}

// Auto-read into the next chapter: the header names it as soon as its first page reaches the
// middle of the screen, where the reported position is read, not a screen later.
TEST_F(ScrollTest, AutoReadsHeaderNamesTheChapterOnScreen)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 3}, {"progress", 0.5f}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(3, 20);
    answer(4, 20);
    ASSERT_EQ(c->titleLb()->text(), QStringLiteral("第4章"));
    ReaderServices::current().app->setAutoReadRate(14); // 3 points a frame
    toolBarEvent(reader, 1303);
    advance(1.0);
    // The timer exists only if the event really started auto-read. Without this check a reader
    // standing still would show up later as a confusing title failure.
    ASSERT_NE(c->autoReadTimer(), nullptr);
    const double middle = c->tableView()->frame().height() / 2;
    const double next = c->tableView()->rectForSection(1).top();
    // The chapter boundary has to start below the middle of the screen. Otherwise the header could
    // name the next chapter from the first frame and the loop would prove nothing.
    ASSERT_GT(next, offset(c) + middle) << "the next chapter is on the middle from the start";
    // The loop ends once the middle is 6 points past the boundary. The limit of 2000 frames turns
    // a stalled auto-read into a failure instead of a hang.
    for (int i = 0; i < 2000 && offset(c) + middle < next + 6; ++i) {
        // At 3 points a frame, 6 points on either side allow two frames of tolerance. With the
        // boundary at 1000, the old title is required while the middle is below 994 and the new
        // one from 1006; between them either title is accepted.
        if (offset(c) + middle < next - 6) {
            ASSERT_EQ(c->titleLb()->text(), QStringLiteral("第4章")) << "at " << offset(c);
        }
        frames.step(1);
        // Chapters requested while the list moves are answered in the same frame, so auto-read
        // does not run into a row that is still loading.
        answerAll(20);
    }
    // This separates the two ways the loop can end: reaching the boundary, or using up its frames.
    ASSERT_GE(offset(c) + middle, next + 6) << "auto-read stopped";
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第5章"));
    EXPECT_EQ(book.value("_lRecord")["cpIndex"].toInt(), 4);
}

TEST_F(ScrollTest, RowsShowTheThemesImageBehindClearTextAndItsColourWithout)
{
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(0, 40);
    ThemeManager &theme = ThemeManager::sharedInstance();
    theme.setCurThemeValue(QStringLiteral("readview_paper@2x.png"), QStringLiteral("img"));
    // Changing the theme value does not by itself restyle the rows on screen. The post does, and
    // the cells are inspected straight after it.
    post(kResetTheme);
    const std::vector<kit::TableViewCell *> cells = c->tableView()->visibleCells();
    // With no visible rows the loop below would pass without checking anything.
    ASSERT_FALSE(cells.empty());
    for (kit::TableViewCell *row : cells) {
        auto *cell = static_cast<TextRScrollContainerCell *>(row);
        // The text view lies over the image, so its background must be fully transparent or the
        // paper would be covered.
        EXPECT_EQ(cell->textView()->backgroundColor().alpha(), 0);
        ASSERT_TRUE(cell->imgViewIfMade());
        EXPECT_FALSE(cell->imgViewIfMade()->image().isNull());
        // The image view has to fill the whole row. A smaller one would leave a visible seam
        // between neighbouring rows.
        EXPECT_EQ(cell->imgViewIfMade()->frame(), cell->bounds());
    }

    // A null string takes the image away again, which sends the rows back to the theme's plain
    // colour.
    theme.setCurThemeValue(QString(), QStringLiteral("img"));
    post(kResetTheme);
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QColor bg = tool.colorWithRgbString(QStringLiteral("247,241,227"), false);
    // The visible cells are fetched again, since the reset may have replaced the ones collected
    // above.
    for (kit::TableViewCell *row : c->tableView()->visibleCells()) {
        auto *cell = static_cast<TextRScrollContainerCell *>(row);
        // The image view must be gone, not just emptied, when the theme has no image. The text
        // view and the cell then both carry the colour.
        EXPECT_FALSE(cell->imgViewIfMade());
        EXPECT_EQ(cell->textView()->backgroundColor(), bg);
        EXPECT_EQ(cell->backgroundColor(), bg);
        EXPECT_EQ(cell->textView()->textColor(),
                  tool.colorWithRgbString(QStringLiteral("58,52,44"), false));
    }
    // The table needs the same colour for the area that no row covers, such as the space shown
    // when the list is pulled past its end.
    EXPECT_EQ(c->tableView()->backgroundColor(), bg);
}

TEST_F(ScrollTest, ScreenshotMidChapterWithTheHeaderBand)
{
    // Saving an image does not create directories, so the folder has to exist first.
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 1}, {"progress", 0.5f}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(1, 40);
    answerAll(40);
    // Half a page further, so a page boundary is on screen.
    setOffset(c, offset(c) + 400);
    // Setting the offset reports nothing, so the drag's end is signalled by hand to bring header
    // and record in line with what the picture shows.
    c->scrollViewDidEndDragging(c->tableView(), false);
    // The reader's bars would cover the header band in the picture. The check passes if the top
    // bar was never made or if it is hidden.
    ASSERT_FALSE(reader->toolBarHeader() && !reader->toolBarHidden());
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第2章"));
    const QImage shot = window->screenshot(2);
    EXPECT_TRUE(shot.save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/scroll_reader_mid_chapter.png")));
}

TEST_F(ScrollTest, ATapOnTheListShowsTheReadersBarsAndADragHidesThem)
{
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    answer(0, 40);
    ASSERT_TRUE(reader->toolBarHidden());
    // The tap lands in the middle of the 390 point wide list, on the text itself, so it has to
    // pass through the list and reach the reader.
    driver.tapAt(QPointF(195, 420));
    settle();
    EXPECT_FALSE(reader->toolBarHidden());
    // The finger stays down after moving 300 points up. The bars must therefore go because a drag
    // began, not because it was released.
    driver.dragAndHold(QPointF(195, 600), QPointF(195, 300));
    settle();
    EXPECT_TRUE(reader->toolBarHidden());
}

TEST_F(ScrollTest, ScreenshotsOfALoadingAndAnErrorRow)
{
    QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    // While the chapter loads the header already names it.
    EXPECT_EQ(c->titleLb()->text(), QStringLiteral("第1章"));
    EXPECT_TRUE(window->screenshot(2).save(
        QStringLiteral(QUORVEL_SCREENSHOT_DIR "/scroll_reader_loading_row.png")));
    // A nil value together with an error text makes this a failed reply, which turns the loading
    // row into an error row.
    chapters.reply(0, fnd::Value(), QStringLiteral("s1"), QStringLiteral("连接超时"));
    settle();
    auto *cell =
        static_cast<TextRScrollContainerCell *>(c->tableView()->cellForRowAtIndexPath({0, 0}));
    // Both parts are needed: the row must be on screen for the table to return a cell, and the
    // cell must have built its error panel.
    ASSERT_TRUE(cell && cell->errorView());
    // The panel is centred in its row.
    EXPECT_EQ(cell->errorView()->center().x(), cell->contentView()->bounds().center().x());
    EXPECT_TRUE(window->screenshot(2).save(
        QStringLiteral(QUORVEL_SCREENSHOT_DIR "/scroll_reader_error_row.png")));
}
