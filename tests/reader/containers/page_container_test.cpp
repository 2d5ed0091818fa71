// The page-turn container over a paged reader: opening at a record, the neighbours of a
// page, the chapter map and its bound, the prefetch window, replies, error pages and retry.

#include "container_fixture.h"

#include "platform/kit/views/display_link.h"
#include "platform/kit/alerts/hud.h"

#include <QDir>
#include <QFile>

using Dir = kit::PageNavigationDirection;

// Follows one chapter from record to page: gotoRecord shows a waiting page and sends a query, and
// the reply is typeset and replaces that page with the one the progress points to.
TEST_F(ContainerTest, OpeningWaitsForTheChapterThenShowsThePageOfTheProgress)
{
    TextReader *reader = openText(12);
    reader->container->gotoRecord(fnd::Dict{{"cpIndex", 3}, {"progress", 0.5f}});
    settle();
    // A blank waiting page with the loading tip; the chapter asked for once, any cache.
    EXPECT_EQ(model(reader).pageStatus(), ReadPageModel::StatusLoading);
    EXPECT_EQ(model(reader).nCpIndex(), 3);
    ASSERT_NE(reader->container->loadCpTip(), nullptr);
    // Opening the reader may have asked for other chapters, so only queries for chapter 3 are
    // collected. Comparing the whole list checks two things at once: one query was sent, and its
    // policy was 2.
    std::vector<qint64> asked;
    for (const auto &s : chapters.sent)
        if (s.cp == 3) asked.push_back(s.policy);
    EXPECT_EQ(asked, std::vector<qint64>{2});

    // Drops what was recorded while the reader opened, so the list checked below holds only the
    // completion caused by this reply.
    reader->completions.clear();
    chapters.reply(3, chapterText(3, 60));
    settle();
    const ReadPageModel &m = model(reader);
    EXPECT_EQ(m.pageStatus(), ReadPageModel::StatusContent);
    // With more than two pages the middle page is neither the first nor the last, so a reader that
    // ignored the progress and went to either end would be caught.
    ASSERT_GT(m.nPageCount(), 2);
    // The product is cut, not rounded: 7 pages at 0.5 give 3.5, so page index 3.
    EXPECT_EQ(m.nPageIndex(), qint64(float(m.nPageCount()) * 0.5f));
    EXPECT_EQ(reader->container->loadCpTip(), nullptr);
    EXPECT_EQ(reader->completions, std::vector<bool>{false});
    // Chapter indexes start at 0 but the text numbers chapters from 1, so index 3 reads as chapter
    // 4.
    EXPECT_TRUE(reader->container->curPageTV()->string().contains(u"第4章第"));
}

// The neighbours of a page, each case from a position over held (or missing) chapters.
TEST_F(ContainerTest, NeighboursOfAPage)
{
    // One start position, the chapters held at that moment, and where a single turn should end. A
    // progress of 0 means the start is given by the page index instead.
    struct Case
    {
        const char *name;
        qint64 cp, page;
        float progress;
        bool next;
        std::vector<std::pair<qint64, int>> held; // chapter, page count
        qint64 wantCp, wantPage;
        quint64 wantStatus;
    };
    const std::vector<Case> cases{
        {"progress 1 of 7 pages is the last",
         5,
         0,
         1.0f,
         true,
         {{5, 7}, {6, 3}},
         6,
         0,
         ReadPageModel::StatusContent},
        {"back from page 0 lands on the last page before",
         5,
         0,
         0,
         false,
         {{4, 7}, {5, 3}},
         4,
         6,
         ReadPageModel::StatusContent},
        {"back to a chapter not held waits",
         5,
         0,
         0,
         false,
         {{5, 3}},
         4,
         0,
         ReadPageModel::StatusLoading},
        {"forward inside a chapter", 2, 3, 0, true, {{2, 7}}, 2, 4, ReadPageModel::StatusContent},
        {"forward past the last chapter",
         11,
         2,
         0,
         true,
         {{11, 3}},
         12,
         0,
         ReadPageModel::StatusError},
    };
    TextReader *reader = openText(12);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Chapters held for the case before must not leak into this one: the case that waits for
        // chapter 4 follows one that held it, and would otherwise find its pages and show them at
        // once.
        reader->container->clearPageData();
        // Hands over finished pages directly, without a query or typesetting, so the page counts
        // are exact.
        for (const auto &[cp, count] : c.held)
            reader->container->onDivisionTextFinish(fakePages(count), cp);
        // The fourth argument chooses how the page is found: true takes the page index, false
        // works it out from the progress.
        reader->container->gotoCp(c.cp, c.page, c.progress, c.progress == 0, true, Dir::Forward,
                                  false);
        settle();
        // These checks are about where a progress lands, so no page is turned. Of 7 pages,
        // progress 1 would give index 7, one past the end, and must be held at 6; progress 0.5
        // gives 3.5, cut to 3.
        if (std::string(c.name).find("progress") != std::string::npos) {
            EXPECT_EQ(model(reader).nPageIndex(), 6);
            reader->container->gotoCp(c.cp, 0, 0.5f, false, true, Dir::Forward, false);
            settle();
            EXPECT_EQ(model(reader).nPageIndex(), 3);
            continue;
        }
        // Going back into a held chapter lands on its last page, so 7 pages give index 6. Going
        // forward from chapter 11, the last of 12, gives chapter 12, which is not in the catalogue
        // and is shown as an error page.
        reader->container->gotoNextPage(c.next);
        settle();
        EXPECT_EQ(model(reader).nCpIndex(), c.wantCp);
        EXPECT_EQ(model(reader).nPageIndex(), c.wantPage);
        EXPECT_EQ(model(reader).pageStatus(), c.wantStatus);
    }
}

// While the chapter before is missing, its page count is unknown, so the waiting page cannot name
// the last page yet. Once 7 pages arrive it must move to index 6; opening at page 0 would throw
// the user back to the start of the chapter.
TEST_F(ContainerTest, AWaitingPageForTheChapterBeforeMovesToItsLastPageOnceTypeset)
{
    TextReader *reader = openText(12);
    reader->container->onDivisionTextFinish(fakePages(3), 5);
    reader->container->gotoCp(5, 0, 0, true, true, Dir::Forward, false);
    settle();
    reader->container->gotoNextPage(false);
    settle();
    ASSERT_EQ(model(reader).pageStatus(), ReadPageModel::StatusLoading);
    reader->container->onDivisionTextFinish(fakePages(7), 4);
    settle();
    EXPECT_EQ(model(reader).nCpIndex(), 4);
    EXPECT_EQ(model(reader).nPageIndex(), 6);
}

TEST_F(ContainerTest, TheBookEndsAtBothEnds)
{
    TextReader *reader = openText(3);
    TextRPageContainer *c = reader->container;
    c->onDivisionTextFinish(fakePages(2), 0);
    c->gotoCp(0, 0, 0, true, true, Dir::Forward, false);
    settle();
    // Page 0 of chapter 0 has nothing before it, and a null result means there is no page to turn
    // to.
    EXPECT_EQ(c->gotoNextPage(false, false, c->curPageVC(), false), nullptr);

    c->onDivisionTextFinish(fakePages(2), 2);
    // Page 1 of 2 in chapter 2 of 3 is the very last page of the book, so the next turn runs past
    // the catalogue.
    c->gotoCp(2, 1, 0, true, true, Dir::Forward, false);
    settle();
    c->gotoNextPage(true);
    settle();
    const ReadPageModel &m = model(reader);
    EXPECT_EQ(m.pageStatus(), ReadPageModel::StatusError);
    // The end page carries an index one past the last chapter, 3 in a book whose chapters are 0 to
    // 2. Code that looks up the catalogue by a page's chapter index must allow for it.
    EXPECT_EQ(m.nCpIndex(), 3);
    auto *page = static_cast<TextRPageContainerPage *>(c->curPageVC());
    ASSERT_NE(page->errorView(), nullptr);
    EXPECT_EQ(page->errorView()->titleLb()->text(), QStringLiteral("已经是最后一章"));
    EXPECT_EQ(page->titleLb()->text(), QStringLiteral("长夜"));
    // Forward again reuses the end page: no turn.
    EXPECT_EQ(c->gotoNextPage(true, false, c->curPageVC(), false), nullptr);
}

TEST_F(ContainerTest, PrefetchWindowFromTheSecondPage)
{
    TextReader *reader = openText(20);
    TextRPageContainer *c = reader->container;
    c->onDivisionTextFinish(fakePages(5), 10);
    c->onDivisionTextFinish(fakePages(5), 12); // held: not asked again
    c->gotoCp(10, 0, 0, true, true, Dir::Forward, false);
    settle();
    // Forgets the queries made while opening, so that what follows was sent by the turn alone.
    chapters.sent.clear();
    c->gotoNextPage(true); // page index 1
    settle();
    // The window around chapter 10 is one chapter before and three after: 9, 11, 12 and 13.
    // Chapter 12 is held already, which leaves three queries, in rising order.
    EXPECT_EQ(chapters.chapters(), (std::vector<qint64>{9, 11, 13}));
    chapters.sent.clear();
    c->gotoNextPage(true); // page index 2
    settle();
    // Chapters 9, 11 and 13 have been asked for but not answered, so they are still not held. A
    // further turn in the same chapter must not ask for them again.
    EXPECT_TRUE(chapters.sent.empty());
    // At the first of two chapters the window is cut at both ends: there is no chapter before 0,
    // and 2 and 3 lie past the end, which leaves 1.
    EXPECT_EQ(ReadPageContainer::chaptersToPrefetch(0, 2, {}), (std::vector<qint64>{1}));
}

// Each reply differs from an acceptable one in at most one way. Chapter 20 has the right source
// but is too far from chapter 10, chapter 11 is near but comes from source s2, and chapter 13 is
// near with the right source, so it alone is kept.
TEST_F(ContainerTest, RepliesOutsideTheWindowOrFromAnotherSourceAreDropped)
{
    TextReader *reader = openText(30);
    TextRPageContainer *c = reader->container;
    c->onDivisionTextFinish(fakePages(5), 10);
    c->gotoCp(10, 1, 0, true, true, Dir::Forward, false);
    settle();
    // Queries as a reader would have sent them earlier.
    const fnd::Array list = reader->arrCatalog().array();
    for (qint64 cp : {20, 13, 11})
        c->chapterLoader().load(reader->dicFatBook(), list.at(cp), cp);
    chapters.reply(20, chapterText(20));
    chapters.reply(11, chapterText(11), QStringLiteral("s2"));
    chapters.reply(13, chapterText(13));
    settle();
    EXPECT_FALSE(c->dicContents().count(20));
    EXPECT_FALSE(c->dicContents().count(11));
    // Shows that replies do get through here, so the two absences above come from the checks on
    // distance and source and not from replies being lost.
    ASSERT_TRUE(c->dicContents().count(13));
    EXPECT_GT(c->dicContents().at(13)->size(), 0u);
}

TEST_F(ContainerTest, AFailedChapterShowsTheErrorPageAndRecoversOnRetry)
{
    TextReader *reader = openText(12);
    TextRPageContainer *c = reader->container;
    c->gotoRecord(fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
    settle();
    // An empty response with an error text stands for a failed query. The text travels in the
    // reply's user info, is read back through errorByUserInfo and ends up as the title of the
    // error view.
    chapters.reply(2, fnd::Value(), QStringLiteral("s1"), QStringLiteral("网络不可用"));
    settle();
    ASSERT_EQ(model(reader).pageStatus(), ReadPageModel::StatusError);
    auto *page = static_cast<TextRPageContainerPage *>(c->curPageVC());
    ASSERT_NE(page->errorView(), nullptr);
    EXPECT_EQ(page->errorView()->titleLb()->text(), QStringLiteral("网络不可用"));

    chapters.sent.clear();
    kit::Button *retryButton = nullptr;
    // Searches all descendants of the error view by tag, so the lookup does not depend on how the
    // view nests its buttons.
    for (kit::Button *b : page->errorView()->findChildren<kit::Button *>())
        if (b->tag() == ReadErrorView::kRetryTag) retryButton = b;
    ASSERT_NE(retryButton, nullptr);
    // Calls the container as the error view's delegate directly, so this covers what retry does
    // and not the tap itself.
    c->readErrorViewDelegateBtnEvent(retryButton);
    settle();
    // Retry must send one new query for the failed chapter and put the waiting page back, so that
    // the coming reply has a page to fill.
    EXPECT_EQ(chapters.chapters(), std::vector<qint64>{2});
    EXPECT_EQ(model(reader).pageStatus(), ReadPageModel::StatusLoading);
    chapters.reply(2, chapterText(2));
    settle();
    EXPECT_EQ(model(reader).pageStatus(), ReadPageModel::StatusContent);
    EXPECT_EQ(model(reader).nCpIndex(), 2);
}

// Covers turn type 1, where the controller after a page is not the next page but the back of the
// same leaf: a picture of the front flipped left to right. A drag then turns the leaf and must
// move on by one page, not stop at that back.
TEST_F(ContainerTest, CurlTurnsShowTheMirroredBackOfTheLeaf)
{
    TextReader *reader = openText(5, 1);
    TextRPageContainer *c = reader->container;
    c->onDivisionTextFinish(fakePages(4), 0);
    c->gotoCp(0, 1, 0, true, true, Dir::Forward, false);
    settle();
    ReadPageContainerPage *front = c->curPageVC();
    kit::ViewController *back = c->viewControllerAfter(c, front);
    auto *bg = dynamic_cast<ReadPageContainerBg *>(back);
    ASSERT_NE(bg, nullptr);
    // The images are compared pixel by pixel, so the front must look the same in both snapshots.
    EXPECT_EQ(bg->image(), front->view()->snapshot(true).mirrored(true, false));

    const QRectF r = c->view()->convertRect(c->view()->bounds(), nullptr);
    // A dragged curl past half way turns the leaf.
    const double y = r.center().y() + 100;
    driver.press(QPointF(r.right() - 20, y + 20));
    // Eight small moves cover half the width, so the gesture is seen as a drag and not as one
    // jump. With a width of 400 from x 0, the finger goes from 380 to 180 in steps of 25.
    for (int i = 1; i <= 8; ++i)
        driver.moveTo(QPointF(r.right() - 20 - i * (r.width() * 0.5 / 8), y));
    // Checked with the finger still down: the turn must be under way before the release decides
    // how it ends.
    ASSERT_TRUE(c->isTurning());
    // Carries on from the middle to a tenth of the width from the left edge, 200 down to 40 in the
    // same example, so the release comes well past half way.
    for (int i = 1; i <= 6; ++i)
        driver.moveTo(QPointF(r.center().x() - i * (r.width() * 0.4 / 6), y));
    driver.release(QPointF(r.left() + 20, y));
    settle();
    EXPECT_EQ(model(reader).nPageIndex(), 2);

    // A tap never turns a page: the reader has it.
    driver.tapAt(QPointF(r.right() - 30, r.center().y()));
    settle();
    EXPECT_EQ(model(reader).nPageIndex(), 2);
}

// Page turns yield to the navigation's back-swipe where the reader lets it start (its bars
// hidden here): a drag from the left edge going back leaves the reader; anywhere else, or
// where the reader refuses the back-swipe, the drag turns the page back.
TEST_F(ContainerTest, ADragFromTheLeftEdgeGoesBackWhereTheReaderAllowsIt)
{
    struct Case
    {
        const char *name;
        int turnType;
        qint64 popType;
        QPointF from, to; // share of the page
        bool leaves;
    };
    const Case cases[] = {
        {"slide, the reader keeps the swipe", 0, 1, {0, 0.5}, {0.7, 0.5}, false},
        {"curl, the reader keeps the swipe", 1, 1, {0, 0.5}, {0.7, 0.5}, false},
        {"slide, back-swipe always allowed", 0, 2, {0, 0.5}, {0.7, 0.5}, true},
        {"curl, back-swipe always allowed", 1, 2, {0, 0.5}, {0.7, 0.5}, true},
        {"vertical slide lets the back-swipe start", 2, 1, {0, 0.5}, {0.7, 0.5}, true},
        {"allowed, but the drag starts inside the page", 0, 2, {0.2, 0.5}, {0.9, 0.5}, false},
        {"vertical slide, a drag down from the edge", 2, 1, {0, 0.3}, {0, 0.8}, false},
    };
    kit::SteppedFrameClock frames;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        services->settings->setObject(c.popType, QStringLiteral("r_popGestureType"));
        // The turn type is given twice: the fixture's reader builds its container from the
        // argument to openText, while code that asks the settings finds the same value there.
        services->settings->setObject(c.turnType, QStringLiteral("tr_turnPageType"));
        TextReader *reader = openText(5, c.turnType);
        if (!reader->toolBarHidden()) reader->changeToolBar();
        TextRPageContainer *container = reader->container;
        container->onDivisionTextFinish(fakePages(4), 0);
        // Starts on page 2 of 4, so a backward drag has a page to turn to, and index 1 afterwards
        // proves that exactly one page was turned.
        container->gotoCp(0, 2, 0, true, true, Dir::Forward, false);
        settle();
        ASSERT_EQ(nav->topViewController(), reader);
        const QRectF r = container->view()->convertRect(container->view()->bounds(), nullptr);
        const auto at = [&r](QPointF share) {
            // A share of 0 is the left edge itself. At least 2 keeps the press just inside the
            // window while still close enough to count as an edge drag.
            return QPointF(std::max(2.0, r.left() + r.width() * share.x()),
                           r.top() + r.height() * share.y());
        };
        driver.drag(at(c.from), at(c.to), 12);
        frames.settle();
        settle();
        // Either the reader has left the top of the stack, or it is still there and the same drag
        // has turned one page back. A drag must not do both.
        EXPECT_EQ(nav->topViewController() != reader, c.leaves);
        if (!c.leaves) {
            EXPECT_EQ(model(reader).nPageIndex(), 1);
        }
        // Clears the stack down to its root whatever the outcome, so the next case opens its
        // reader from the same state.
        while (nav->viewControllers().size() > 1)
            pop();
        settle();
    }
}

// Without a bound the chapter map would hold every chapter read in a session.
TEST_F(ContainerTest, ReadingTwoHundredChaptersKeepsTheChapterMapAndMemoryFlat)
{
    TextReader *reader = openText(200);
    TextRPageContainer *c = reader->container;
    // The second field of statm is the number of resident pages, taken here as 4 KB each: a field
    // of 5000 gives 20000 KB.
    auto residentKb = [] {
        QFile f(QStringLiteral("/proc/self/statm"));
        f.open(QIODevice::ReadOnly);
        return f.readAll().split(' ').value(1).toLongLong() * 4;
    };
    qint64 at20 = 0, peak = 0;
    size_t mostHeld = 0;
    c->gotoRecord(fnd::Dict{{"cpIndex", 0}, {"progress", 0}});
    settle();
    // Each pass answers the chapter being waited for, measures while its pages are held, then
    // moves on to the next chapter, whose reply comes in the next pass. The first assertion stops
    // the test if a move did not arrive.
    for (int cp = 0; cp < 200; ++cp) {
        ASSERT_EQ(model(reader).nCpIndex(), cp);
        chapters.reply(cp, chapterText(cp, 40));
        settle();
        ASSERT_EQ(model(reader).pageStatus(), ReadPageModel::StatusContent);
        mostHeld = std::max(mostHeld, c->dicContents().size());
        // The baseline is taken after 20 chapters, not at the start, so that one-time costs such
        // as loading fonts do not count as growth.
        if (cp == 20) at20 = residentKb();
        peak = std::max(peak, residentKb());
        c->gotoNextCp(true);
        settle();
    }
    // The most that may be held is the current chapter plus those kept on either side of it,
    // however many have been read.
    EXPECT_LE(mostHeld, size_t(ReadPageContainer::kKeepBefore + ReadPageContainer::kKeepAfter + 1));
    // The typeset pages of 200 chapters are far above this; what grows is only the
    // allocator's slack. The address sanitizer keeps freed blocks aside for a while, so
    // resident memory says nothing of what the reader holds there.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peak - at20, 24 * 1024)
        << "resident after chapter 20: " << at20 << " KB, peak " << peak << " KB";
#endif
    std::printf("[ memory ] 200 chapters: resident %lld KB after chapter 20, peak %lld KB\n",
                (long long)at20, (long long)peak);
}

TEST_F(ContainerTest, AChapterTypesetBeforeTheWindowChangedIsTypesetAgainForTheNewWindow)
{
    TextReader *reader = openText(12);
    TextRPageContainer *c = reader->container;
    c->gotoRecord(fnd::Dict{{"cpIndex", 2}, {"progress", 0}});
    settle();
    const QString text = chapterText(2, 60);
    const QString title = reader->arrCatalog().array().at(2)["title"].toString();
    // Typesets the text for a given screen just as the container should, with the same column, the
    // same 20 taken off its height and the same choice of one or two columns. If the container's
    // layout changes, this must change with it or the page counts will no longer agree.
    auto pagesFor = [&](const QSizeF &screen) {
        const QSizeF column = TextRPageContainerPage::contentRectByScreenSize(screen, true).size();
        PaibanManager &paiban = PaibanManager::sharedInstance();
        return paiban
            .divisionText(text, title, 2, QSizeF(column.width(), column.height() - 20),
                          TextRPageContainerPage::doubleCol(screen), nullptr,
                          paiban.curPaibanCopy())
            .size();
    };
    const QSizeF before = c->screenSize();
    const QSizeF after(before.width(), before.height() / 2);
    // If both window sizes gave the same number of pages, the final comparison could not tell new
    // pages from stale ones.
    ASSERT_NE(pagesFor(before), pagesFor(after));

    // The worker typesets the reply for the window as it was; the window is half as high
    // before the pages reach the main thread.
    chapters.reply(2, text);
    // Waits for the workers only. Calling settle() here would also deliver the pages to the main
    // thread, before the window shrinks, and the situation under test would never arise.
    fnd::dispatch::waitForGlobal();
    c->view()->setFrame(QRectF(QPointF(), after));
    settle();
    ASSERT_TRUE(c->dicContents().count(2));
    // Pages made for the old height must not be stored as they are; the count has to match the
    // text typeset for the halved window.
    EXPECT_EQ(c->dicContents().at(2)->size(), pagesFor(after));
    EXPECT_EQ(model(reader).pageStatus(), ReadPageModel::StatusContent);
}
