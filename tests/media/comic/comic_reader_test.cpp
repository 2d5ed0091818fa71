#include "comic_fixture.h"

#include "media/comic/ComicPicture.h"
#include "platform/kit/controls/controls.h"
#include "platform/net/cookie_jar.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

ComicRPageContainerPage *curPage(ComicReadVC *reader)
{
    return dynamic_cast<ComicRPageContainerPage *>(reader->pageContainerA()->curPageVC());
}

class ComicPagesTest : public ComicTest
{
protected:
    // Mode 1 on three chapters of three pictures each, chapter 0 shown.
    ComicReadVC *openPaged(qint64 mode = 1)
    {
        ComicReadVC *reader = openComic(3, mode);
        answer(0, lines({1, 2, 3}, site));
        return reader;
    }
    qint64 pageIndex(ComicReadVC *reader)
    {
        return reader->pageContainerA()->curPageModel()->nPageIndex();
    }
    qint64 cpIndex(ComicReadVC *reader)
    {
        return reader->pageContainerA()->curPageModel()->nCpIndex();
    }
    // Chapter cp has been asked for: the neighbours go out once the page shown is drawn.
    bool asked(qint64 cp)
    {
        return testsupport::waitUntil([&] {
            const std::vector<qint64> sent = chapters.chapters();
            return std::find(sent.begin(), sent.end(), cp) != sent.end();
        });
    }
    QRectF pageRect(ComicReadVC *reader)
    {
        kit::View *v = reader->pageContainerA()->view();
        return QRectF(v->mapTo(v->window(), QPoint(0, 0)), v->bounds().size());
    }

    PictureSite site;
};

TEST_F(ComicPagesTest, ModesPickTheirContainerGapAndDirection)
{
    struct Case
    {
        qint64 mode;
        bool scroll;
        double gap;
        bool reverse;
    };
    for (const Case &c : std::vector<Case>{{0, true, 0, false},
                                           {1, false, 0, false},
                                           {2, false, 10, false},
                                           {3, false, 0, true},
                                           {4, false, 10, true}}) {
        SCOPED_TRACE(c.mode);
        ComicReadVC *reader = openComic(2, c.mode);
        ASSERT_EQ(reader->pageContainerB() != nullptr, c.scroll);
        ASSERT_EQ(reader->pageContainerA() == nullptr, c.scroll);
        if (!c.scroll) {
            EXPECT_EQ(reader->pageContainerA()->interPageSpacing(), c.gap);
            EXPECT_EQ(reader->pageContainerA()->reverse(), c.reverse);
        }
        pop();
    }
    EXPECT_EQ(ComicReadVC::modeTitles(2)[2], QStringLiteral("   普通模式(左右有间隔)✓"));
    EXPECT_EQ(ComicReadVC::modeTitles(7)[4], QStringLiteral("   日漫模式(右左有间隔)✓"));
    EXPECT_EQ(ComicReadVC::modeTitles(0)[1], QStringLiteral("普通模式(左右无间隔)"));
}

TEST_F(ComicPagesTest, SwipesAndTurnsGoThroughAChapterIntoTheNext)
{
    ComicReadVC *reader = openPaged();
    ComicRPageContainerPage *page = curPage(reader);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitForImage(page->imgView()));
    EXPECT_EQ(page->placeLb()->text(), QStringLiteral("1/3"));
    EXPECT_FALSE(page->imgView()->image().isNull());
    EXPECT_EQ(reader->lbProgress()->text(), QStringLiteral("第1章  1/3"));

    // Swipe right to left: the next page.
    const QRectF r = pageRect(reader);
    driver.drag(QPointF(r.right() - 20, r.center().y()), QPointF(r.left() + 20, r.center().y()));
    settle();
    EXPECT_EQ(pageIndex(reader), 1);
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_EQ(pageIndex(reader), 2);
    // The next chapter was asked for while reading this one.
    answer(1, lines({4, 5}, site));
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_EQ(cpIndex(reader), 1);
    EXPECT_EQ(pageIndex(reader), 0);
    EXPECT_EQ(curPage(reader)->placeLb()->text(), QStringLiteral("1/2"));
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    EXPECT_EQ(reader->lbProgress()->text(), QStringLiteral("第2章  1/2"));
}

TEST_F(ComicPagesTest, RightToLeftModesTurnForwardOnASwipeToTheRight)
{
    ComicReadVC *reader = openPaged(3);
    const QRectF r = pageRect(reader);
    driver.drag(QPointF(r.left() + 20, r.center().y()), QPointF(r.right() - 20, r.center().y()));
    settle();
    EXPECT_EQ(pageIndex(reader), 1);
}

TEST_F(ComicPagesTest, DoubleTapZoomsOnlyAPictureThatArrivedAndATurnResetsIt)
{
    site.server.addHangingPage("/slow.png");
    ComicReadVC *reader = openComic(1, 1);
    answer(0, site.server.url(QStringLiteral("/slow.png")) + QLatin1Char('\n') + site.url(2) +
                  QLatin1Char('\n') + site.url(3));
    ComicRPageContainerPage *page = curPage(reader);
    ASSERT_TRUE(page->imgView()->image().isNull());
    const QRectF r = pageRect(reader);
    driver.tapAt(r.center(), 2);
    settle();
    EXPECT_EQ(page->scrollView()->zoomScale(), 1.0) << "nothing to zoom yet";

    reader->pageContainerA()->gotoNextPage(true);
    settle();
    page = curPage(reader);
    ASSERT_TRUE(waitForImage(page->imgView()));
    driver.tapAt(r.center(), 2);
    settle();
    EXPECT_EQ(page->scrollView()->zoomScale(), 2.0);
    // A zoomed-out small picture stays centred; zoomed in, it fills the content.
    EXPECT_EQ(page->imgView()->center(), QPointF(page->scrollView()->contentSize().width() / 2,
                                                 page->scrollView()->contentSize().height() / 2));
    ASSERT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/comic_zoomed_page.png")));
    driver.tapAt(r.center(), 2);
    settle();
    EXPECT_EQ(page->scrollView()->zoomScale(), 1.0) << "a double tap at 2x returns to 1x";

    driver.tapAt(r.center(), 2);
    settle();
    ASSERT_EQ(page->scrollView()->zoomScale(), 2.0);
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_EQ(page->scrollView()->zoomScale(), 1.0) << "leaving a page resets its zoom";
}

// The header fields a chapter names go with the pictures of the chapters read after it, those
// that name none too, the first value of a field kept: a later chapter's other Referer does
// not replace it. No other picture of the app (here a cover on another site) sends them.
TEST_F(ComicPagesTest, ChapterHeadersGoWithTheReadersLaterPicturesOnly)
{
    PictureSite other;
    const std::string referer = "http://comic.test/c/";
    for (int n : {1, 2, 3, 4})
        site.needReferer[n] = referer;
    ComicReadVC *reader = openComic(3, 1);
    answer(0, QStringLiteral(R"({"urls":["%1","%2"],"httpHeaders":{"Referer":"%3"}})")
                  .arg(site.url(1), site.url(2), QString::fromStdString(referer)));
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()))
        << "the picture that needs the Referer loads";

    bool coverDone = false;
    image::ImageManager::shared().loadImage(other.url(9), QString(), 0, {},
                                            [&](const QImage &, const QString &, image::CacheType,
                                                const QString &) { coverDone = true; });
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView())) << "the second picture of the chapter";
    ASSERT_TRUE(asked(1) && asked(2)) << "the chapters after it, asked ahead from its second page";
    answer(1, QStringLiteral("{\"urls\":[\"%1\"],\"httpHeaders\":{\"Referer\":\"%2\"}}\n"
                             "{\"urls\":[],\"httpHeaders\":{\"Referer\":\"http://x.test/\"}}")
                  .arg(site.url(3), site.server.url(QStringLiteral("/elsewhere/"))));
    answer(2, lines({4}, site));
    ASSERT_TRUE(testsupport::waitUntil([&] { return coverDone; }));
    for (const auto &[cp, page] : std::vector<std::pair<qint64, int>>{{1, 3}, {2, 4}}) {
        SCOPED_TRACE(page);
        reader->pageContainerA()->gotoNextPage(true);
        settle();
        EXPECT_EQ(cpIndex(reader), cp);
        EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    }

    for (const std::string &seen : site.referersSeen())
        EXPECT_EQ(seen, referer);
    const std::vector<std::string> others = other.referersSeen();
    ASSERT_EQ(others.size(), 1u) << "the cover";
    EXPECT_EQ(others.front(), "");
}

// A picture refused while its chapter's Referer was unknown (a chapter that names none, read
// first) is asked again, over its page or in its strip row, once a chapter read after it names
// the Referer: here in a second answer to the same chapter, which changes nothing in the
// list, so only the learning of the field asks again.
TEST_F(ComicPagesTest, PictureRefusedBeforeItsHeadersWereKnownIsAskedAgain)
{
    const std::string referer = "http://comic.test/c/";
    for (const qint64 mode : {1, 0}) {
        SCOPED_TRACE(mode);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        {
            std::lock_guard lock(site.mutex);
            site.needReferer[2] = referer;
            site.asked.clear();
        }
        ComicReadVC *reader = openComic(2, mode);
        const auto picture = [&]() -> kit::ImageView * {
            if (mode) return curPage(reader)->imgView();
            auto *cell = dynamic_cast<ComicRScrollContainerCell *>(
                reader->pageContainerB()->tableView()->cellForRowAtIndexPath({0, 0}));
            return cell ? cell->imgView() : nullptr;
        };
        const auto refused = [&] {
            if (mode) return curPage(reader)->refusal()->isShown();
            auto *cell = dynamic_cast<ComicRScrollContainerCell *>(
                reader->pageContainerB()->tableView()->cellForRowAtIndexPath({0, 0}));
            return cell && cell->refusal().isShown();
        };
        answer(0, lines({2}, site));
        ASSERT_TRUE(testsupport::waitUntil(refused)) << "refused without the Referer";
        ASSERT_TRUE(asked(1));
        // The strip lists the chapter and makes its rows again: the picture is refused again.
        answer(1, lines({1}, site));
        ASSERT_TRUE(testsupport::waitUntil(refused));
        EXPECT_TRUE(picture()->image().isNull());
        answer(1, QStringLiteral(R"({"urls":["%1"],"httpHeaders":{"Referer":"%2"}})")
                      .arg(site.url(1), QString::fromStdString(referer)));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return picture() && !picture()->image().isNull();
        })) << "asked again with the Referer";
        const std::vector<std::string> sent = site.referersOf(2);
        EXPECT_EQ(sent.front(), "");
        EXPECT_EQ(sent.back(), referer);
        pop();
    }
}

// A picture asked for before the reader learned the Referer and refused after it did is asked
// again at once with it, over its page or in its strip row.
TEST_F(ComicPagesTest, APictureOutWhenItsFieldArrivesIsAskedAgainWithIt)
{
    const std::string referer = "http://comic.test/c/";
    for (const qint64 mode : {1, 0}) {
        SCOPED_TRACE(mode);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        {
            std::lock_guard lock(site.mutex);
            site.needReferer[2] = referer;
            site.asked.clear();
        }
        site.hold(2);
        ComicReadVC *reader = openComic(2, mode);
        answer(0, lines({2}, site));
        ASSERT_TRUE(asked(1));
        answer(1, QStringLiteral(R"({"urls":["%1"],"httpHeaders":{"Referer":"%2"}})")
                      .arg(site.url(1), QString::fromStdString(referer)));
        site.release(2);
        kit::ImageView *picture = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            if (mode) {
                picture = curPage(reader)->imgView();
            } else {
                auto *cell = dynamic_cast<ComicRScrollContainerCell *>(
                    reader->pageContainerB()->tableView()->cellForRowAtIndexPath({0, 0}));
                picture = cell ? cell->imgView() : nullptr;
            }
            return picture && !picture->image().isNull();
        })) << "asked again with the Referer";
        const std::vector<std::string> sent = site.referersOf(2);
        EXPECT_GE(std::count(sent.begin(), sent.end(), referer), 1);
        pop();
    }
}

// A chapter's pictures are requests of the source that answered the chapter, over its page or
// in its strip row and when fetched ahead: each carries that source's session on the picture
// site, never another source's nor the one of requests of no source, and the cookies their
// replies set are that source's. The first picture is held until both its page and the fetch
// ahead have asked for it, so neither road is served from the other's download.
TEST_F(ComicPagesTest, PicturesAreRequestsOfTheChaptersSource)
{
    net::CookieJar &jar = net::CookieJar::shared();
    const QString home = site.server.url(QStringLiteral("/"));
    const std::vector<std::pair<QString, std::string>> sessions{
        {QStringLiteral("s1"), "S1"}, {QStringLiteral("s2"), "S2"}, {QString(), "NONE"}};
    // The values of the "sid" cookies a Cookie field carries.
    const auto sids = [](const std::string &field) {
        std::vector<std::string> values;
        for (const QString &pair : QString::fromStdString(field).split(QStringLiteral("; ")))
            if (pair.startsWith(QStringLiteral("sid=")))
                values.push_back(pair.mid(4).toStdString());
        return values;
    };
    site.setsCookies = true;
    for (const qint64 mode : {1, 0}) {
        SCOPED_TRACE(mode);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        for (const auto &[partition, value] : sessions) {
            jar.removePartition(partition);
            jar.storeFromReply(partition, home,
                               {QStringLiteral("sid=%1; Path=/").arg(value.c_str())});
        }
        site.server.forgetCookies();
        site.hold(1);
        ComicReadVC *reader = openComic(1, mode);
        answer(0, lines({1, 2, 3}, site));
        ASSERT_TRUE(testsupport::waitUntil([&] { return site.cookiesOf(1).size() >= 2; }))
            << "the picture shown and the one fetched ahead";
        site.release(1);
        // Every picture's reply has set its cookie, in whichever partition.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (const int n : {1, 2, 3}) {
                bool set = false;
                for (const auto &[partition, value] : sessions)
                    set = set ||
                          !jar.cookiesNamed(partition, QStringLiteral("seen%1").arg(n)).isEmpty();
                if (!set) return false;
            }
            return true;
        })) << "the rest of the chapter, fetched ahead";
        if (mode) {
            EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
        }
        for (const int n : {1, 2, 3}) {
            for (const std::string &cookie : site.cookiesOf(n))
                EXPECT_EQ(sids(cookie), std::vector<std::string>{"S1"})
                    << "picture " << n << ": " << cookie;
            const QString seen = QStringLiteral("seen%1").arg(n);
            EXPECT_EQ(jar.cookiesNamed(QStringLiteral("s1"), seen).size(), 1) << n;
            EXPECT_TRUE(jar.cookiesNamed(QStringLiteral("s2"), seen).isEmpty()) << n;
            EXPECT_TRUE(jar.cookiesNamed(QString(), seen).isEmpty()) << n;
        }
        // The pictures are written to the disk cache after their cookies arrive: the next mode
        // starts once they are, and without them.
        image::ImageManager &manager = image::ImageManager::shared();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (const int n : {1, 2, 3})
                if (!QFileInfo::exists(manager.cache().cachePathForKey(manager.cacheKeyForURL(
                        site.url(n), ComicImgTransformer::webImageContext()))))
                    return false;
            return true;
        }));
        pop();
    }
    for (const auto &[partition, value] : sessions)
        jar.removePartition(partition);
}

// A jump through the catalogue starts the reader's header fields again: the chapter jumped to
// sends only its own.
TEST_F(ComicPagesTest, AJumpForgetsTheHeadersOfTheChaptersBefore)
{
    const std::string referer = "http://comic.test/c/";
    ComicReadVC *reader = openComic(4, 1);
    answer(0, QStringLiteral(R"({"urls":["%1"],"httpHeaders":{"Referer":"%2"}})")
                  .arg(site.url(1), QString::fromStdString(referer)));
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    reader->tryOpenRecord(fnd::Dict{{"cpIndex", 3}, {"progress", 0}}, QString());
    settle();
    answer(3, lines({5}, site));
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    for (const std::string &seen : site.referersOf(1))
        EXPECT_EQ(seen, referer);
    const std::vector<std::string> jumpedTo = site.referersOf(5);
    ASSERT_FALSE(jumpedTo.empty());
    for (const std::string &seen : jumpedTo)
        EXPECT_EQ(seen, "");
}

// Every reopening of the place keeps the reader's header set: starting auto-read and a change
// of the page mode rebuild the container where the reader was, and a picture of a chapter that
// names no fields, read after one that named the Referer, is still asked for with it. The
// chapter's first picture waits, and with it the fetch ahead: the second is asked for by its
// page alone.
TEST_F(ComicPagesTest, ReopeningThePlaceKeepsTheHeaderSet)
{
    const std::string referer = "http://comic.test/c/";
    const std::pair<const char *, std::function<void(ComicReadVC *)>> roads[] = {
        {"auto-read",
         [](ComicReadVC *reader) {
             kit::Button button(kit::Button::Custom);
             button.setTag(1303);
             reader->onToolBarEvent(&button);
         }},
        {"page mode", [](ComicReadVC *reader) { reader->onToolBarCacheByIndex(2); }},
    };
    for (const auto &[road, reopen] : roads) {
        SCOPED_TRACE(road);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        {
            std::lock_guard lock(site.mutex);
            for (int n : {1, 2, 3})
                site.needReferer[n] = referer;
            site.asked.clear();
        }
        site.hold(2);
        ComicReadVC *reader = openComic(2, 1);
        answer(0, QStringLiteral(R"({"urls":["%1"],"httpHeaders":{"Referer":"%2"}})")
                      .arg(site.url(1), QString::fromStdString(referer)));
        ASSERT_TRUE(waitForImage(curPage(reader)->imgView()));
        ASSERT_TRUE(asked(1));
        answer(1, lines({2, 3}, site));
        reader->pageContainerA()->gotoNextPage(true);
        settle();
        ASSERT_EQ(cpIndex(reader), 1);

        reopen(reader);
        settle();
        answer(1, lines({2, 3}, site));
        ASSERT_NE(reader->pageContainerA(), nullptr);
        ASSERT_EQ(cpIndex(reader), 1) << "reopened where it was";
        reader->pageContainerA()->gotoNextPage(true);
        settle();
        EXPECT_TRUE(waitForImage(curPage(reader)->imgView())) << "the second picture";
        const std::vector<std::string> sent = site.referersOf(3);
        EXPECT_FALSE(sent.empty());
        for (const std::string &seen : sent)
            EXPECT_EQ(seen, referer);
        site.release(2);
        pop();
    }
}

// A picture refused shows why over its page, or its row in the strip, and the panel's retry
// asks for it again (the site answers it by then).
TEST_F(ComicPagesTest, ARefusedPictureShowsWhyAndItsRetryAsksAgain)
{
    for (const qint64 mode : {1, 0}) {
        SCOPED_TRACE(mode);
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        {
            std::lock_guard lock(site.mutex);
            site.needReferer[7] = "http://comic.test/c/";
        }
        ComicReadVC *reader = openComic(1, mode);
        answer(0, lines({7}, site));
        const auto shown = [&]() -> std::pair<ReadErrorView *, kit::ImageView *> {
            if (mode) return {curPage(reader)->refusal()->view(), curPage(reader)->imgView()};
            auto *cell = dynamic_cast<ComicRScrollContainerCell *>(
                reader->pageContainerB()->tableView()->cellForRowAtIndexPath({0, 0}));
            return {cell ? cell->refusal().view() : nullptr, cell ? cell->imgView() : nullptr};
        };
        ASSERT_TRUE(testsupport::waitUntil([&] {
            ReadErrorView *error = shown().first;
            return error && !error->isHidden();
        }));
        EXPECT_EQ(shown().first->titleLb()->text(), QStringLiteral("图片下载失败（403）"));

        {
            std::lock_guard lock(site.mutex);
            site.needReferer.erase(7);
        }
        auto *retry =
            dynamic_cast<kit::Button *>(shown().first->viewWithTag(ReadErrorView::kRetryTag));
        ASSERT_NE(retry, nullptr);
        driver.tap(retry);
        settle();
        EXPECT_TRUE(waitForImage(shown().second)) << "asked again";
        ASSERT_NE(shown().first, nullptr);
        EXPECT_TRUE(shown().first->isHidden());
    }
}

TEST_F(ComicPagesTest, EntriesThatAreNoAddressAreMissingPagesWithoutANetworkCall)
{
    ComicReadVC *reader = openComic(1, 1);
    answer(0, QStringLiteral("nope\n") + site.url(2));
    ComicRPageContainerPage *page = curPage(reader);
    EXPECT_EQ(page->placeLb()->text(), QStringLiteral("1/2"));
    EXPECT_EQ(page->imgView()->image(), comic::missingPagePicture());
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    EXPECT_EQ(site.server.totalHits(), site.server.hits("/p/2.png"))
        << "only the real picture was fetched";
}

// A chapter may name its pictures by their paths on its site, with or without the leading
// slash, as the engine reads a source's other relative addresses: they come from the site the
// chapter came from.
TEST_F(ComicPagesTest, PicturesNamedByTheirPathsComeFromTheChaptersSite)
{
    ComicReadVC *reader = openComic(1, 1);
    chapters.replyAddress = site.server.url(QStringLiteral("/book/7/1.json"));
    answer(0, QStringLiteral("/p/1.png\np/2.png"));
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    EXPECT_NE(curPage(reader)->imgView()->image(), comic::missingPagePicture());
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    EXPECT_TRUE(waitForImage(curPage(reader)->imgView()));
    EXPECT_NE(curPage(reader)->imgView()->image(), comic::missingPagePicture());
    EXPECT_GT(site.server.hits("/p/1.png"), 0);
    EXPECT_GT(site.server.hits("/p/2.png"), 0);
    EXPECT_EQ(site.server.totalHits(), site.server.hits("/p/1.png") + site.server.hits("/p/2.png"));
}

TEST_F(ComicPagesTest, ModeMenuRebuildsTheContainerAtTheSamePlace)
{
    ComicReadVC *reader = openPaged();
    reader->pageContainerA()->gotoNextPage(true);
    settle();
    bars.deselected.clear();
    reader->onToolBarCacheByIndex(1);
    EXPECT_NE(reader->pageContainerA(), nullptr) << "the current mode changes nothing";
    EXPECT_EQ(bars.deselected, std::vector<int>{ComicReadVC::kModeTag});
    reader->onToolBarCacheByIndex(-1);
    EXPECT_NE(reader->pageContainerA(), nullptr);

    reader->onToolBarCacheByIndex(0);
    settle();
    EXPECT_EQ(services->defaults->integer(QStringLiteral("cr_pageType")), 0);
    EXPECT_EQ(reader->pageContainerA(), nullptr);
    ASSERT_NE(reader->pageContainerB(), nullptr);
    EXPECT_EQ(reader->pageContainerB()->curCpIndex(), 0);
}

TEST_F(ComicPagesTest, ProgressTipFollowsItsSettings)
{
    services->settings->setObject(true, QStringLiteral("cr_showFProgress"));
    ComicReadVC *reader = openPaged();
    reader->resetProgressTip();
    EXPECT_EQ(reader->lbProgress()->text(), QStringLiteral("第1章  1/3  11.11%"));
    EXPECT_FALSE(reader->lbProgress()->isHidden());
    for (const char *key : {"cr_showCpTitle", "cr_showPProgress", "cr_showFProgress"})
        services->settings->setObject(false, QString::fromLatin1(key));
    reader->resetProgressTip();
    EXPECT_TRUE(reader->lbProgress()->isHidden());
}

} // namespace
