// The vertical scroll container: opening at a record, growth at both ends with the text
// on screen kept still, trimming far above, error rows and their retry, auto-read on the
// frame clock, and the replies' bookkeeping kept on the main thread.

#include "scroll_fixture.h"

#include "platform/kit/lists/refresh_control.h"

#include <QThread>

#include <future>

TEST_F(ScrollTest, TypeThreeOpensTheListAtTheRecordsPage)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0.5f}});
    TextRScrollContainer *c = reader->pageContainerB();
    ASSERT_TRUE(c);
    EXPECT_FALSE(reader->pageContainerA());
    EXPECT_EQ(c->arrCpIndex(), std::vector<qint64>{2});
    // One loading row, one screen high, that asked for its chapter.
    ASSERT_NE(c->curPageModel(), nullptr);
    EXPECT_EQ(c->curPageModel()->pageStatus(), ReadPageModel::StatusLoading);
    EXPECT_EQ(c->tableView()->rectForRowAtIndexPath({0, 0}).height(), 844);
    EXPECT_EQ(chapters.chapters(), std::vector<qint64>{2});

    answer(2, 60);
    const qint64 count = qint64(c->dicContents().at(2)->size());
    ASSERT_GE(count, 4);
    ASSERT_EQ(qint64(c->dicHeight().at(2).size()), count);
    const qint64 k = PaibanManager::pageIndexByPageCount(count, 0, 0.5f, false);
    EXPECT_EQ(offset(c), heightOf(c, 2, size_t(k)));
    const ReadPageModel *model = c->curPageModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nCpIndex(), 2);
    EXPECT_EQ(model->nPageIndex(), k);
    EXPECT_EQ(model->nPageCount(), count);
    EXPECT_EQ(model->pageStatus(), ReadPageModel::StatusContent);
    // The position went to the book, and the chapter after the visible one was asked for.
    EXPECT_EQ(book.value("_lRecord")["cpIndex"].toInt(), 2);
    EXPECT_EQ(reader->completions, std::vector<bool>{false});
    EXPECT_EQ(chapters.chapters(), (std::vector<qint64>{2, 3}));

    // Records outside the catalogue open its first chapter.
    for (int cp : {-1, 10, 99}) {
        c->gotoRecord(fnd::Dict{{"cpIndex", cp}, {"progress", 0}});
        EXPECT_EQ(c->arrCpIndex(), std::vector<qint64>{0}) << cp;
        EXPECT_TRUE(c->dicContents().empty());
    }
}

TEST_F(ScrollTest, ChaptersArrivingAboveLeaveTheVisibleTextStill)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 5}, {"progress", 0.5f}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(5, 40);
    setOffset(c, offset(c) + 123.5); // somewhere inside a page
    const Spot before = spot(c);
    ASSERT_EQ(before.cp, 5);
    const double start = offset(c);

    // The header's pull asks for chapter 4, which fails: a one-screen error row above.
    c->onLoadPreCp();
    chapters.reply(4, fnd::Value(), QStringLiteral("s1"), QStringLiteral("连接超时"));
    settle();
    EXPECT_EQ(c->arrCpIndex(), (std::vector<qint64>{4, 5}));
    EXPECT_EQ(offset(c), start + 844);
    EXPECT_EQ(spot(c), before);

    // Its retry succeeds: the placeholder gives way to the pages, the text stays.
    EXPECT_EQ(c->loadCp(4), QString());
    answer(4, 40);
    ASSERT_TRUE(c->dicContents().count(4));
    EXPECT_EQ(offset(c), start + heightOf(c, 4, c->dicContents().at(4)->size()));
    EXPECT_EQ(spot(c), before);
    EXPECT_EQ(c->arrCpIndex(), (std::vector<qint64>{4, 5}));
}

TEST_F(ScrollTest, AtSectionTwentyOneExactlyElevenSectionsDrop)
{
    ScrollingReader *reader = openBook(30, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answerAll(16);
    while (c->arrCpIndex().back() < 21) {
        c->onLoadNextCp();
        answerAll(16);
    }
    ASSERT_EQ(c->arrCpIndex().size(), 22u);
    // The reader is in chapter 21, section 21.
    setOffset(c, c->tableView()->rectForSection(21).top() + 200);
    ASSERT_EQ(c->curCpIndex(), 21);
    const Spot before = spot(c);

    c->onLoadNextCp();
    answer(22, 16);
    std::vector<qint64> expected;
    for (qint64 cp = 11; cp <= 22; ++cp)
        expected.push_back(cp);
    EXPECT_EQ(c->arrCpIndex(), expected);
    EXPECT_EQ(c->dicContents().begin()->first, 11);
    EXPECT_EQ(c->dicHeight().begin()->first, 11);
    EXPECT_EQ(spot(c), before);
}

TEST_F(ScrollTest, AnErrorRowShowsTenSecondsThenItsRowRetries)
{
    ScrollingReader *reader = openBook(3, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    chapters.reply(0, fnd::Value(), QStringLiteral("s1"), QStringLiteral("连接超时"));
    settle();
    auto cell = [c] {
        return static_cast<TextRScrollContainerCell *>(
            c->tableView()->cellForRowAtIndexPath({0, 0}));
    };
    ASSERT_TRUE(cell());
    EXPECT_EQ(cell()->pageModel().pageStatus(), ReadPageModel::StatusError);
    ASSERT_TRUE(cell()->errorView());
    EXPECT_FALSE(cell()->errorView()->isHidden());
    EXPECT_EQ(cell()->errorView()->titleLb()->text(), QStringLiteral("第1章\n连接超时"));

    // Drawn again within the ten seconds: still the error, nothing sent.
    advance(9.9);
    c->tableView()->reloadData();
    EXPECT_EQ(cell()->pageModel().pageStatus(), ReadPageModel::StatusError);
    auto queriesOf0 = [this] {
        const std::vector<qint64> sent = chapters.chapters();
        return std::count(sent.begin(), sent.end(), 0);
    };
    EXPECT_EQ(queriesOf0(), 1);

    // Later: a loading row that asks again.
    advance(0.2);
    c->tableView()->reloadData();
    EXPECT_EQ(cell()->pageModel().pageStatus(), ReadPageModel::StatusLoading);
    EXPECT_TRUE(cell()->errorView()->isHidden());
    ASSERT_TRUE(cell()->loadTip());
    EXPECT_EQ(cell()->loadTip()->labelText(), QStringLiteral("章节加载中"));
    EXPECT_EQ(queriesOf0(), 2);

    // Its retry button while the query is out says so and sends nothing.
    kit::Button retry(kit::Button::Custom);
    retry.setTag(ReadErrorView::kRetryTag);
    cell()->readErrorViewDelegateBtnEvent(&retry);
    EXPECT_EQ(cell()->errorView()->titleLb()->text(), QStringLiteral("已经是最后一页"));
    EXPECT_EQ(queriesOf0(), 2);

    // A query the engine refuses is not out: the next draw asks again.
    chapters.reply(0, fnd::Value(), QStringLiteral("s1"), QStringLiteral("连接超时"));
    settle();
    advance(11);
    chapters.refusal = QStringLiteral("没有使用中的站点");
    c->tableView()->reloadData();
    EXPECT_FALSE(c->dicQuerying().count(0));
    chapters.refusal.clear();
    c->tableView()->reloadData();
    EXPECT_TRUE(c->dicQuerying().count(0));
    EXPECT_EQ(queriesOf0(), 4);
}

TEST_F(ScrollTest, AutoReadMovesWholePixelsSkippingFramesByGrade)
{
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answerAll(60);
    ReaderServices::current().app->setAutoReadRate(3);
    toolBarEvent(reader, 1303);
    EXPECT_TRUE(reader->autoReading());
    EXPECT_EQ(reader->pageContainerB(), c);
    // It starts a second later.
    frames.step(5);
    EXPECT_EQ(offset(c), 0);
    EXPECT_EQ(c->autoReadTimer(), nullptr);
    advance(1.0);
    ASSERT_NE(c->autoReadTimer(), nullptr);

    // Grade 3 on a scale-3 screen: one pixel (a third of a point) every third frame. The
    // offset keeps the fraction.
    const double third = 1.0 / 3.0;
    std::vector<double> moved;
    for (int i = 0; i < 9; ++i) {
        frames.step(1);
        moved.push_back(offset(c));
    }
    const std::vector<double> expected{third,     third, third, 2 * third, 2 * third,
                                       2 * third, 1,     1,     1};
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_NEAR(moved[i], expected[i], 1e-9) << "frame " << i + 1;

    // A finger on the list holds it; lifting resumes.
    const QPointF middle(195, 500);
    driver.press(middle);
    frames.step(9);
    EXPECT_NEAR(offset(c), 1, 1e-9);
    driver.release(middle);
    frames.step(3);
    EXPECT_NEAR(offset(c), 1 + third, 1e-9);

    // Other grades, applied to the running timer: moves in 15 frames.
    const std::vector<std::pair<double, double>> grades{{1, 1.0}, {5, 5.0}, {7, 10.0}, {6.5, 10.0}};
    for (const auto &[grade, points] : grades) {
        ReaderServices::current().app->setAutoReadRate(grade);
        c->startAutoRead();
        const double from = offset(c);
        frames.step(15);
        EXPECT_NEAR(offset(c) - from, points, 1e-9) << "grade " << grade;
    }
}

TEST_F(ScrollTest, AutoReadWaitsAtTheEndOfTheLoadedChaptersAndReportsEachScreen)
{
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(0, 60);
    ASSERT_EQ(c->arrCpIndex(), std::vector<qint64>{0});
    ReaderServices::current().app->setAutoReadRate(14); // 9 pixels, 3 points a frame
    toolBarEvent(reader, 1303);
    advance(1.0);
    ASSERT_NE(c->autoReadTimer(), nullptr);
    reader->completions.clear();
    // A screen and a bit: one report, which saves the position.
    frames.step(290);
    EXPECT_EQ(offset(c), 870);
    EXPECT_EQ(reader->completions, std::vector<bool>{true});
    EXPECT_GT(book.value("_lRecord")["progress"].toFloat(), 0);

    // At the end of what is loaded it waits...
    const double end = c->tableView()->contentSize().height() - c->autoReadPageH();
    setOffset(c, end - 1);
    frames.step(10);
    EXPECT_EQ(offset(c), end + 2);
    // ...until the next chapter is there.
    answer(1, 60);
    ASSERT_EQ(c->arrCpIndex().back(), 1);
    frames.step(10);
    EXPECT_EQ(offset(c), end + 32);
}

// Auto-read runs on through a chapter of many pages and into the next chapters, every row
// that comes on screen showing its whole page (a row made or reused for a page lays its text
// out in the page's size).
TEST_F(ScrollTest, AutoReadRunsThroughTheChapterIntoTheNextOnes)
{
    // From pages and from the scroll list; at the default grade and a fast one.
    for (const auto &[turnType, grade] :
         std::vector<std::pair<int, double>>{{0, 5}, {3, 5}, {0, 14}}) {
        setSetting("tr_turnPageType", turnType);
        ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
        answer(0, 60);
        ReaderServices::current().app->setAutoReadRate(grade);
        toolBarEvent(reader, 1303);
        settle();
        answerAll(60);
        advance(1.0);
        TextRScrollContainer *c = reader->pageContainerB();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->autoReadTimer(), nullptr);
        ASSERT_GE(c->dicHeight().at(0).size(), 5u);
        Spot seen;
        std::optional<Spot> blank;
        for (int i = 0; i < 40000 && !(seen.cp == 1 && seen.row >= 2) && !blank; ++i) {
            frames.step(5);
            answerAll(60);
            seen = spot(c);
            const QRectF onScreen(0, offset(c), 390, c->tableView()->frame().height());
            for (kit::TableViewCell *row : c->tableView()->visibleCells()) {
                if (!row->frame().intersects(onScreen)) continue;
                const TextReadTV *text = static_cast<TextRScrollContainerCell *>(row)->textView();
                if (text->frameRef().visibleRange().length != text->string().size()) blank = seen;
            }
        }
        ASSERT_FALSE(blank) << "a row on screen shows less than its page at " << *blank
                            << ", turn type " << turnType << ", grade " << grade;
        EXPECT_EQ(seen.cp, 1) << "auto-read stopped at " << seen << ", turn type " << turnType;
        EXPECT_GE(seen.row, 2) << "auto-read stopped at " << seen << ", turn type " << turnType;
        pop();
    }
}

namespace {

// A scroll container whose typesetting waits for the test and notes its thread.
class HeldScrollContainer : public ReadScrollContainer
{
public:
    using ReadScrollContainer::ReadScrollContainer;
    Division divisionResponse() const override
    {
        auto gate = release;
        auto threads = typesetThreads;
        return [gate, threads](const fnd::Value &, const QString &, qint64, const QString &,
                               const QString &, std::vector<double> &heights) {
            threads->push_back(QThread::currentThread());
            gate.wait();
            heights = {500, 500};
            return fakePages(2);
        };
    }
    std::shared_future<void> release;
    std::shared_ptr<std::vector<QThread *>> typesetThreads =
        std::make_shared<std::vector<QThread *>>();
};

} // namespace

TEST_F(ScrollTest, RepliesAreCheckedAndMarkedOnTheMainThreadWhileTypesettingRunsOnAWorker)
{
    TextReader *reader = openText(20);
    auto *c = new HeldScrollContainer(reader);
    std::promise<void> gate;
    c->release = gate.get_future().share();
    reader->addChildViewController(c);
    reader->view()->addSubview(c->view());
    c->view()->setFrame(reader->view()->bounds());
    chapters.sent.clear();

    c->gotoRecord(fnd::Dict{{"cpIndex", 3}, {"progress", 0}});
    ASSERT_EQ(chapters.chapters(), std::vector<qint64>{3});
    chapters.reply(3, chapterText(3));
    QCoreApplication::processEvents();
    // While the worker typesets, the chapter is still out: a row drawn now asks nothing.
    EXPECT_EQ(c->dicQuerying(), std::set<qint64>{3});
    c->tableView()->reloadData();
    EXPECT_EQ(c->loadCp(3), QStringLiteral("已经是最后一页"));
    EXPECT_EQ(chapters.chapters(), std::vector<qint64>{3});

    // The catalogue changes meanwhile: the typeset chapter no longer belongs to it.
    fnd::Array list = reader->arrCatalog().array();
    list.replace(
        3, fnd::Dict{{"title", QStringLiteral("第4章")}, {"url", QStringLiteral("/c/moved")}});
    gate.set_value();
    settle();
    ASSERT_EQ(c->typesetThreads->size(), 1u);
    EXPECT_NE(c->typesetThreads->front(), qApp->thread());
    EXPECT_FALSE(c->dicContents().count(3));
    EXPECT_TRUE(c->dicQuerying().empty());
    EXPECT_EQ(c->arrCpIndex(), std::vector<qint64>{3});
    c->setReader(nullptr);
}

TEST_F(ScrollTest, AReplyOfAListStartedOverIsDroppedForTheChaptersAskedAgain)
{
    ScrollingReader *reader = openBook(10, fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    ASSERT_EQ(chapters.chapters(), std::vector<qint64>{2});
    const FakeChapterQuery::Sent first = chapters.sent.front();

    // The list starts over at the same chapter: its loading row asks again.
    c->gotoRecord(fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
    settle();
    ASSERT_EQ(chapters.chapters(), (std::vector<qint64>{2, 2}));
    EXPECT_EQ(c->dicQuerying(), std::set<qint64>{2});

    // The first query's late reply belongs to the old list.
    chapters.replyTo(first, chapterText(2, 5));
    settle();
    EXPECT_FALSE(c->dicContents().count(2));
    EXPECT_EQ(c->dicQuerying(), std::set<qint64>{2});

    answer(2, 60);
    ASSERT_TRUE(c->dicContents().count(2));
    EXPECT_TRUE(c->dicQuerying().count(2) == 0);
    EXPECT_GT(c->dicContents().at(2)->size(), 2u);
}

TEST_F(ScrollTest, TheListStopsAtBothEndsOfTheBookAndJumpsByChapters)
{
    ScrollingReader *reader = openBook(3, fnd::Dict{{"cpIndex", 1}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(1, 30);
    // The prefetch brought the last chapter: the footer has no more.
    answer(2, 30);
    ASSERT_EQ(c->arrCpIndex(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(c->tableView()->refreshFooter()->state(), kit::RefreshState::NoMoreData);
    const size_t sent = chapters.sent.size();
    c->onLoadNextCp();
    EXPECT_EQ(chapters.sent.size(), sent);

    c->onLoadPreCp();
    answer(0, 30);
    EXPECT_EQ(c->arrCpIndex(), (std::vector<qint64>{0, 1, 2}));
    c->onLoadPreCp();
    EXPECT_EQ(chapters.sent.size(), sent + 1);
    EXPECT_FALSE(c->tableView()->refreshHeader()->isRefreshing());

    // The chapter buttons scroll to a chapter's top.
    toolBarEvent(reader, 12);
    EXPECT_EQ(c->curCpIndex(), 2);
    EXPECT_EQ(c->curIndexPath()->row, 0);
    toolBarEvent(reader, 11);
    toolBarEvent(reader, 11);
    EXPECT_EQ(c->curCpIndex(), 0);
    toolBarEvent(reader, 11);
    EXPECT_EQ(c->curCpIndex(), 0);
}

TEST_F(ScrollTest, AutoReadRestsWhileTheReaderIsCoveredAndResumesASecondAfter)
{
    ScrollingReader *reader = openBook(5, fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    TextRScrollContainer *c = reader->pageContainerB();
    answer(0, 60);
    toolBarEvent(reader, 1303);
    advance(1.0);
    ASSERT_NE(c->autoReadTimer(), nullptr);

    push(new kit::ViewController);
    EXPECT_EQ(c->autoReadTimer(), nullptr);
    EXPECT_TRUE(c->autoRead());
    pop();
    EXPECT_EQ(c->autoReadTimer(), nullptr);
    advance(1.0);
    EXPECT_NE(c->autoReadTimer(), nullptr);

    // Stopped, the view's return starts nothing.
    c->stopAutoRead();
    push(new kit::ViewController);
    pop();
    advance(1.0);
    EXPECT_EQ(c->autoReadTimer(), nullptr);
}
