// A comic site whose pictures all answer 403 without the Referer its first chapter names:
// 第1话 gives its pictures as a JSON object in a script tag with the header fields, 第2话 as
// JSON lines (the first line's Referer is the same, a later line names another), 第3话 as
// plain picture tags, one address a line, with no header fields. Read page by page from
// 第1话 into 第3话, every picture shows and none is ever asked for without the Referer, ahead
// of time or on the page. Straight from the catalogue to 第3话, nothing has named the Referer:
// the refused picture says so, with a retry.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// The bars' "翻页", second of the bottom bar's four, and the menu's row of the paged mode
// (no gap), the second of its five.
const QPoint kModeButton(kPhone.width() * 3 / 8, kPhone.height() - 59);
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
    // The page comes to show the picture.
    void expectPicture(const Picture &picture, const QString &name)
    {
        const bool shown = testsupport::waitUntil(
            [&] { return colourShare(grab(), kPictureMiddle, picture.colour) > 0.9; }, kStepMs);
        screen = settle();
        shot(name);
        ASSERT_TRUE(shown) << name.toStdString() << ": the page does not show " << picture.path
                           << " (answered 403 " << site->hits(QLatin1String(picture.path), 403)
                           << " times, 200 " << site->hits(QLatin1String(picture.path))
                           << " times)";
    }

    xtest::FixtureServerProcess *site = nullptr;
};

} // namespace

TEST_F(ComicRefererJourney, LaterChaptersKeepTheRefererTheirPicturesNeed)
{
    QElapsedTimer timer;
    timer.start();
    site = &serve(QStringLiteral("guarded_comic"));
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
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kModeButton, "modes"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kPagedModeRow, "paged mode"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "bars hidden"));
    ASSERT_NO_FATAL_FAILURE(expectPicture(kPictures[0], QStringLiteral("chapter1_page1")));

    // Page by page through 第2话 into 第3话.
    const QString names[] = {u"chapter1_page2"_qs, u"chapter2_page1"_qs, u"chapter2_page2"_qs,
                             u"chapter3_page1"_qs, u"chapter3_page2"_qs};
    for (int n = 1; n < 6; ++n) {
        ASSERT_TRUE(display.click(window.frame.topLeft() + kReaderNextPage));
        ASSERT_NO_FATAL_FAILURE(expectPicture(kPictures[n], names[n - 1]));
    }
    for (const Picture &picture : kPictures)
        EXPECT_EQ(site->hits(QLatin1String(picture.path), 403), 0)
            << picture.path << " was asked for without the Referer";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("comic referer journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// Straight from the detail's catalogue to 第3话, which names no header fields: its first
// picture is refused, and the page says so with a retry.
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
    const bool retryShown =
        testsupport::waitUntil([&] { return retryButton(grab()).x() >= 0; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("refused"));
    ASSERT_TRUE(retryShown) << "no retry on the refused page";
    // The retry asks for the picture again (the site refuses it again: nothing has named the
    // Referer), and the page says so again.
    const QString first = QString::fromLatin1(kPictures[4].path);
    const int refusals = site->hits(first, 403);
    ASSERT_TRUE(display.click(window.frame.topLeft() + retryButton(screen)));
    ASSERT_TRUE(site->waitForHits(first, refusals + 1, kStepMs, 403)) << "the retry asked nothing";
    screen = settle();
    shot(QStringLiteral("refused_again"));
    EXPECT_GE(retryButton(screen).x(), 0) << "no retry after the second refusal";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
