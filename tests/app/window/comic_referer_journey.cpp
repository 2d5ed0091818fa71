// A comic site whose pictures all answer 403 without the Referer its first chapter names:
// 第1话 gives its pictures as a JSON object in a script tag with the header fields, 第2话 as
// JSON lines (the first line's Referer is the same, a later line names another), 第3话 as
// plain picture tags, one address a line, with no header fields. Read page by page from
// 第1话 into 第3话, and on in the strip after a change of the page mode there, every picture
// shows and none is ever asked for without the Referer, ahead of time or on the page; 第3话's
// pictures fail while they are fetched ahead, so each page asks for its own. Straight from the
// catalogue to 第3话, or from the detail to the reading record there, nothing has named the
// Referer: the refused picture says so over its row or its page, with a retry that asks again,
// and its 换源 and 返回 work.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// The bars' "翻页", second of the bottom bar's four, and the menu's rows of the strip and of
// the paged mode (no gap), the first two of its five.
const QPoint kModeButton(kPhone.width() * 3 / 8, kPhone.height() - 59);
const QPoint kStripModeRow(kPhone.width() * 3 / 8, 549);
const QPoint kPagedModeRow(kPhone.width() * 3 / 8, 549 + 44);

// The detail's "查看所有目录" and the catalogue's third row.
const QPoint kDetailCatalogue(64, 539);
const QPoint kThirdChapterRow(kPhone.width() / 4, 122 + 2 * 44);

// The site's pictures (800 x 2400, a colour each with white bands across at every 600
// pixels), in reading order.
struct Picture
{
    const char *path;
    QColor colour;
};
const Picture kPictures[] = {
    {"/referer/3001/1-1.png", QColor(200, 60, 60)},
    {"/referer/3001/1-2.png", QColor(220, 140, 40)},
    {"/referer/3001/2-1.webp", QColor(60, 160, 70)},
    {"/referer/3001/2-2.webp", QColor(40, 150, 150)},
    {"/referer/3001/3-1.png", QColor(60, 90, 200)},
    {"/referer/3001/3-2.webp", QColor(150, 70, 190)},
};

// Between the picture's first two bands as a page shows it, fitted to the window's height.
const QRect kPictureMiddle(kPhone.width() / 2 - 40, 250, 80, 130);
const QRect kWholeWindow(QPoint(0, 0), kPhone);
// The error panel's buttons below 重试: 换源, then 返回.
constexpr int kPanelButtonStep = 60;

double colourShare(const QImage &image, const QRect &area, const QColor &colour)
{
    int same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            same += std::abs(c.red() - colour.red()) <= 12 &&
                    std::abs(c.green() - colour.green()) <= 12 &&
                    std::abs(c.blue() - colour.blue()) <= 12;
        }
    return double(same) / (area.width() * area.height());
}

// The middle of the first of the error panel's orange buttons (重试) down the window's middle;
// (-1, -1) when there is none.
QPoint retryButton(const QImage &image)
{
    const int x = kPhone.width() / 2;
    const auto orange = [&](int y) {
        const QColor c = image.pixelColor(x, y);
        return c.red() > 230 && std::abs(c.green() - 150) < 30 && c.blue() < 80;
    };
    for (int y = 0; y < image.height(); ++y) {
        if (!orange(y)) continue;
        int bottom = y;
        while (bottom + 1 < image.height() && orange(bottom + 1))
            ++bottom;
        return QPoint(x, (y + bottom) / 2);
    }
    return QPoint(-1, -1);
}

class ComicRefererJourney : public RoadTest
{
protected:
    // The page comes to show the picture; in the strip, the picture fills a third of the
    // window at least.
    void expectPicture(const Picture &picture, const QString &name, bool strip = false)
    {
        const bool shown = testsupport::waitUntil(
            [&] {
                return strip ? colourShare(grab(), kWholeWindow, picture.colour) > 0.3
                             : colourShare(grab(), kPictureMiddle, picture.colour) > 0.9;
            },
            kStepMs);
        screen = settle();
        shot(name);
        ASSERT_TRUE(shown) << name.toStdString() << ": the page does not show " << picture.path
                           << " (answered 403 " << site->hits(QLatin1String(picture.path), 403)
                           << " times, 200 " << site->hits(QLatin1String(picture.path))
                           << " times)";
    }

    // The bars' "翻页" menu and one of its rows. The bars come and go with Escape: a refusal
    // panel covers the middle of the screen.
    void chooseMode(QPoint row, const char *step)
    {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "bars"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kModeButton, "modes"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(row, step));
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "bars hidden"));
    }

    // The refused picture's panel shows; then its 重试 asks for the picture again (the site
    // refuses it again: nothing has named the Referer) and the panel says so again.
    void expectRefusalAndRetry(const QString &shape)
    {
        const QString first = QString::fromLatin1(kPictures[4].path);
        const bool retryShown =
            testsupport::waitUntil([&] { return retryButton(grab()).x() >= 0; }, kStepMs);
        screen = settle();
        shot(shape + QStringLiteral("_refused"));
        ASSERT_TRUE(retryShown) << shape.toStdString() << ": no retry on the refused picture";
        const int refusals = site->hits(first, 403);
        ASSERT_TRUE(display.click(window.frame.topLeft() + retryButton(screen)));
        ASSERT_TRUE(site->waitForHits(first, refusals + 1, kStepMs, 403))
            << shape.toStdString() << ": the retry asked nothing";
        const bool again =
            testsupport::waitUntil([&] { return retryButton(grab()).x() >= 0; }, kStepMs);
        screen = settle();
        shot(shape + QStringLiteral("_refused_again"));
        ASSERT_TRUE(again) << shape.toStdString() << ": no retry after the second refusal";
    }

    // The panel's 换源 opens the source list, whose back button returns to the refused
    // picture; its 返回 leaves the reader for the detail.
    void expectSourceAndBackButtons(const QString &shape)
    {
        const QPoint retry = retryButton(screen);
        ASSERT_NO_FATAL_FAILURE(
            clickAndSettle(retry + QPoint(0, kPanelButtonStep), "change source"));
        shot(shape + QStringLiteral("_sources"));
        ASSERT_LT(retryButton(screen).x(), 0) << shape.toStdString() << ": 换源 left no reader";
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back to the reader"));
        ASSERT_GE(retryButton(screen).x(), 0) << shape.toStdString() << ": the panel is gone";
        ASSERT_NO_FATAL_FAILURE(
            clickAndSettle(retryButton(screen) + QPoint(0, 2 * kPanelButtonStep), "back"));
        shot(shape + QStringLiteral("_left"));
        EXPECT_TRUE(showsCover(screen, kDetailCover)) << shape.toStdString() << ": no detail";
        EXPECT_LT(darkShare(screen, QRect(0, 300, kPhone.width(), 200)), 0.5)
            << shape.toStdString() << ": 返回 left the reader on screen";
    }

    xtest::FixtureServerProcess *site = nullptr;
};

} // namespace

TEST_F(ComicRefererJourney, LaterChaptersKeepTheRefererTheirPicturesNeed)
{
    QElapsedTimer timer;
    timer.start();
    site = &serve(QStringLiteral("guarded_comic"));
    // Fetched ahead, 第3话's pictures fail: each page asks the site for its own.
    for (const Picture &picture : {kPictures[4], kPictures[5]})
        ASSERT_TRUE(site->setFailing(QLatin1String(picture.path), 503));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(*site, u"霜月记"_qs));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(*site, QStringLiteral("/book/3001/")));
    screen = settle();
    shot(QStringLiteral("detail"));

    // 第1话 opens in the strip; its first picture needs the Referer the chapter names.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(*site, QString::fromLatin1(kPictures[0].path)));
    screen = settle();
    shot(QStringLiteral("reader"));
    if (showsTapZones(screen)) {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "guide left"));
    }
    ASSERT_NO_FATAL_FAILURE(chooseMode(kPagedModeRow, "paged mode"));
    ASSERT_NO_FATAL_FAILURE(expectPicture(kPictures[0], QStringLiteral("chapter1_page1")));

    // Page by page through 第2话 into 第3话, whose first picture the site then answers.
    const QString names[] = {u"chapter1_page2"_qs, u"chapter2_page1"_qs, u"chapter2_page2"_qs,
                             u"chapter3_page1"_qs};
    for (int n = 1; n < 5; ++n) {
        if (n == 4) {
            ASSERT_TRUE(site->setFailing(QLatin1String(kPictures[4].path), 0));
        }
        ASSERT_TRUE(display.click(window.frame.topLeft() + kReaderNextPage));
        ASSERT_NO_FATAL_FAILURE(expectPicture(kPictures[n], names[n - 1]));
    }
    // The strip, chosen in 第3话, holds that chapter alone; its second picture is asked for
    // when its row comes on screen.
    ASSERT_NO_FATAL_FAILURE(chooseMode(kStripModeRow, "strip"));
    shot(QStringLiteral("chapter3_strip"));
    ASSERT_TRUE(site->setFailing(QLatin1String(kPictures[5].path), 0));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Next"), "page down"));
    ASSERT_NO_FATAL_FAILURE(expectPicture(kPictures[5], u"chapter3_page2_strip"_qs, true));
    for (const Picture &picture : kPictures)
        EXPECT_EQ(site->hits(QLatin1String(picture.path), 403), 0)
            << picture.path << " was asked for without the Referer";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic referer journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Straight from the detail's catalogue to 第3话, which names no header fields: its first
// picture is refused, and its row in the strip says so with a retry, 换源 and 返回. Back on the
// detail, 阅读 opens the reading record there, in the paged mode the page says the same.
TEST_F(ComicRefererJourney, AJumpToAChapterWithoutHeadersShowsTheRefusalWithARetry)
{
    site = &serve(QStringLiteral("guarded_comic"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(*site, u"霜月记"_qs));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(*site, QStringLiteral("/book/3001/")));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailCatalogue, "catalogue"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(*site, QStringLiteral("/book/3001/catalog.html")));
    screen = settle();
    shot(QStringLiteral("catalogue"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kThirdChapterRow, "chapter 3"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(*site, QString::fromLatin1(kPictures[4].path), 1, 403));
    ASSERT_NO_FATAL_FAILURE(expectRefusalAndRetry(QStringLiteral("strip")));
    ASSERT_NO_FATAL_FAILURE(expectSourceAndBackButtons(QStringLiteral("strip")));

    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read the record"));
    const int refusals = site->hits(QString::fromLatin1(kPictures[4].path), 403);
    ASSERT_NO_FATAL_FAILURE(chooseMode(kPagedModeRow, "paged mode"));
    ASSERT_TRUE(
        site->waitForHits(QString::fromLatin1(kPictures[4].path), refusals + 1, kStepMs, 403));
    ASSERT_NO_FATAL_FAILURE(expectRefusalAndRetry(QStringLiteral("page")));
    ASSERT_NO_FATAL_FAILURE(expectSourceAndBackButtons(QStringLiteral("page")));
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
