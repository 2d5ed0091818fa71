#include "comic_fixture.h"

#include "media/comic/ComicChapter.h"
#include "platform/kit/lists/table_view.h"

#include <algorithm>

namespace {

class ComicStripTest : public ComicTest
{
protected:
    void SetUp() override
    {
        ComicTest::SetUp();
        // Pictures as wide as the screen's narrow side keep their height when fitted.
        site.defaultSize = QSize(390, 780);
    }
    ComicReadVC *openStrip()
    {
        ComicReadVC *reader = openComic(1, 0);
        answer(0, lines({1, 2, 3, 4, 5}, site));
        return reader;
    }
    std::vector<double> heights(ComicReadVC *reader)
    {
        return reader->pageContainerB()->dicHeight().at(0);
    }
    kit::TableView *table(ComicReadVC *reader) { return reader->pageContainerB()->tableView(); }
    int stored(int n)
    {
        image::ImageManager &m = image::ImageManager::shared();
        return comic::storedHeight(
            m.cache(), m.cacheKeyForURL(site.url(n), ComicImgTransformer::webImageContext()));
    }
    // Every row on screen shows its picture.
    bool waitForVisibleRows(ComicReadVC *reader)
    {
        kit::TableView *t = table(reader);
        return testsupport::waitUntil([t] {
            for (const kit::IndexPath &path : t->indexPathsForVisibleRows()) {
                auto *cell =
                    dynamic_cast<ComicRScrollContainerCell *>(t->cellForRowAtIndexPath(path));
                if (!cell || cell->imgView()->image().isNull()) return false;
            }
            return true;
        });
    }
    bool waitForHeight(ComicReadVC *reader, size_t row, double height)
    {
        const bool done = testsupport::waitUntil([&] { return heights(reader)[row] == height; });
        settle();
        return done;
    }
    QImage grabLower(ComicReadVC *reader, double fromY)
    {
        const QImage shot = window->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        Q_UNUSED(reader)
        return shot.copy(0, int(fromY * dpr), shot.width(), shot.height() - int(fromY * dpr));
    }

    PictureSite site;
};

// Five rows: pictures correct the rows on screen, their heights are kept in the cache and a
// second opening lists the rows at those heights at once.
TEST_F(ComicStripTest, HeightsAreKeptAndReusedOnReopen)
{
    ComicReadVC *reader = openStrip();
    ASSERT_TRUE(waitForHeight(reader, 0, 780));
    std::vector<double> h = heights(reader);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], 780) << "the picture on screen corrected its row";
    EXPECT_EQ(h[4], 844) << "rows never drawn keep the default";
    for (int y = 0; y < 5 * 844; y += 400) {
        table(reader)->setContentOffset(QPointF(0, y));
        settle();
        ASSERT_TRUE(waitForVisibleRows(reader));
    }
    settle();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(stored(n), 780) << n;
    pop();

    reader = openStrip();
    EXPECT_EQ(heights(reader), std::vector<double>(5, 780))
        << "stored heights before any picture arrives";
}

// A row straddling the top of the screen whose picture arrives 300 points taller moves the
// list by as much, so the picture the reader looks at stays where it was, to the pixel.
TEST_F(ComicStripTest, ARowGrowingAboveTheViewLeavesTheVisiblePictureStill)
{
    site.setSize(2, QSize(390, 844 + 300));
    site.hold(2);
    ComicReadVC *reader = openStrip();
    ASSERT_TRUE(waitForHeight(reader, 0, 780));
    kit::TableView *t = table(reader);
    t->setContentOffset(QPointF(0, 780 + 400)); // row 2 (844, waiting) straddles the top
    settle();
    ASSERT_TRUE(waitForHeight(reader, 2, 780));

    const double offsetBefore = t->contentOffset().y();
    const double rowThreeTop = t->rectForRowAtIndexPath({0, 2}).top() - offsetBefore;
    const QImage before = grabLower(reader, rowThreeTop);
    ASSERT_TRUE(driver.saveScreenshot(
        QStringLiteral(QUORVEL_SCREENSHOT_DIR "/comic_strip_mid_chapter.png")));

    site.release(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return heights(reader)[1] == 844 + 300; }));
    settle();
    EXPECT_EQ(t->contentOffset().y(), offsetBefore + 300);
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 2}).top() - t->contentOffset().y(), rowThreeTop);
    EXPECT_EQ(grabLower(reader, rowThreeTop), before) << "the picture under the eye did not move";
}

// A picture that arrives for a row off screen (its cell scrolled away while it loaded)
// changes neither the list nor its heights while prefetching is off, but its height is still
// kept for next time.
TEST_F(ComicStripTest, RowsOffScreenAreNotResized)
{
    ComicReadVC *reader = openStrip();
    ASSERT_TRUE(waitForHeight(reader, 0, 780));
    ComicRScrollContainer *strip = reader->pageContainerB();
    kit::TableView *t = table(reader);
    const double offset = t->contentOffset().y();
    const QRectF rowFive = t->rectForRowAtIndexPath({0, 4});
    strip->pictureArrived(0, 4, site.url(5), 500);
    settle();
    EXPECT_EQ(heights(reader)[4], 844);
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 4}), rowFive);
    EXPECT_EQ(t->contentOffset().y(), offset);
    EXPECT_EQ(stored(5), 500);

    strip->setPrefetchingEnabled(true);
    strip->pictureArrived(0, 4, site.url(5), 600);
    settle();
    EXPECT_EQ(heights(reader)[4], 600) << "with prefetching on, rows off screen are corrected too";
    EXPECT_EQ(t->contentOffset().y(), offset) << "a row below the view moves nothing on screen";
}

// The list makes rows a little before they show: a picture that arrives for a row laid out
// just below the screen corrects it, as the row is not made again when it comes into view.
TEST_F(ComicStripTest, ARowLaidOutJustBelowTheScreenTakesItsPicturesHeight)
{
    ComicReadVC *reader = openStrip();
    ASSERT_TRUE(waitForHeight(reader, 0, 780));
    kit::TableView *t = table(reader);
    t->setContentOffset(QPointF(0, 780));
    settle();
    ASSERT_TRUE(waitForHeight(reader, 1, 780)) << "the row on screen";
    const double rowThreeTop = t->rectForRowAtIndexPath({0, 2}).top();
    t->setContentOffset(QPointF(0, rowThreeTop - t->frame().height() - 10));
    settle();
    ASSERT_EQ(t->cellForRowAtIndexPath({0, 3}), nullptr);
    ASSERT_NE(t->cellForRowAtIndexPath({0, 2}), nullptr) << "the row below the screen is laid out";
    const std::vector<kit::IndexPath> visible = t->indexPathsForVisibleRows();
    ASSERT_EQ(std::count(visible.begin(), visible.end(), kit::IndexPath{0, 2}), 0);
    EXPECT_TRUE(waitForHeight(reader, 2, 780));
    t->setContentOffset(QPointF(0, rowThreeTop));
    settle();
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 2}).height(), 780);
}

// Small differences keep the row (the cache still learns the true height).
TEST_F(ComicStripTest, ARowTwoPointsOffKeepsItsHeight)
{
    site.setSize(1, QSize(390, 842));
    ComicReadVC *reader = openStrip();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored(1) == 842; }));
    settle();
    EXPECT_EQ(heights(reader)[0], 844);
}

// A picture already in memory, shown in page mode, answers while its strip row is still being
// made: the row takes the picture's height all the same once the strip is chosen.
TEST_F(ComicStripTest, APictureAlreadyInMemoryCorrectsItsRow)
{
    ComicReadVC *reader = openComic(1, 1);
    answer(0, lines({1, 2, 3, 4, 5}, site));
    auto *page = dynamic_cast<ComicRPageContainerPage *>(reader->pageContainerA()->curPageVC());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForImage(page->imgView()));
    reader->onToolBarCacheByIndex(0);
    answer(0, lines({1, 2, 3, 4, 5}, site));
    ASSERT_NE(reader->pageContainerB(), nullptr);
    EXPECT_TRUE(waitForHeight(reader, 0, 780)) << "the row kept the height it was made with";
}

} // namespace
