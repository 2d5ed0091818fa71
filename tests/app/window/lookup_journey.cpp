// A reader looks a word up: a right click on the page's text selects a paragraph and shows its
// menu, whose "查询" opens the web search on the word. Offline, the page says it could not
// load; leaving it, by the bar's back button or by Escape, gives the reader back whole: no
// selection is left, clicks turn pages and right clicks show the menu again, and the shelf
// still takes clicks afterwards.

#include "road_fixture.h"

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// Inside a paragraph of the first page's text and of the second's (not in the space between
// two paragraphs, where a right click selects nothing).
const QPoint kParagraph(kPhone.width() / 2, 400);

// The edit menu over a selection: a dark bar (30, 30, 32) of two-character items; the longest
// run of its colour on a row tells where it is. An empty rectangle when none is shown.
QRect editMenuBar(const QImage &image)
{
    QRect bar;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool dark = c.red() < 48 && c.green() < 48 && c.blue() < 52 &&
                              std::abs(c.red() - c.blue()) < 10;
            run = dark ? run + 1 : 0;
            if (run >= 120) bar |= QRect(x - run + 1, y, run, 1);
        }
    }
    return bar;
}

// The menu's last item, "查询": each item is its two characters and 14 points of padding a
// side.
QPoint lookUpItem(const QRect &bar)
{
    return QPoint(bar.right() - 24, bar.center().y());
}

// An address of the loopback interface on which nothing listens: the page fails at once.
QString unreachableAddress()
{
    return QStringLiteral("http://127.0.0.1:%1/s?word=^cf_rpkeyY^").arg(closedLoopbackPort());
}

// The app's configuration, as a download would have left it in its home: the bundled one
// with the web search at the address.
void configureLookUp(const QString &home, const QString &address)
{
    fnd::Value config =
        fnd::plist::readFile(testsupport::LoopbackServer::fixturesDir() +
                             QStringLiteral("/../../dir_res/plist_localConfig.plist"));
    ASSERT_TRUE(config.isDict());
    config.dict().set(QStringLiteral("url_locallinkbaidu"), address);
    const QString folder = home + QStringLiteral("/Library/appdata");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(fnd::files::writeAtomically(
        folder + QStringLiteral("/wxsharedataxyd2"),
        LCViewLayerDraw::pack(fnd::json::write(config), "0123456789abcdefghijk")));
}

class LookUpJourney : public RoadTest
{
protected:
    // The reader's first page, past its guide.
    void openFirstPage()
    {
        ASSERT_NO_FATAL_FAILURE(openDemoNovel());
        shot(QStringLiteral("page1"));
    }

    // Right click on the paragraph: the menu shows over the selection.
    void openMenu(const char *step)
    {
        ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kParagraph, step));
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        ASSERT_FALSE(editMenuBar(screen).isEmpty()) << step << ": no menu over the selection";
    }

    // "查询" opens the web page, which says it cannot load, with a retry.
    void lookUp()
    {
        const QRect bar = editMenuBar(screen);
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(lookUpItem(bar), "look up"));
        const bool told =
            testsupport::waitUntil([&] { return tintFillCentre(grab()).y() > 0; }, kStepMs);
        screen = settle();
        shot(QStringLiteral("look_up_offline"));
        EXPECT_TRUE(told) << "the web page that failed to load says nothing";
    }

    // The reader's page as it was before the menu, and it turns on a click.
    void expectReaderWhole(const QImage &pageBefore, const char *step)
    {
        EXPECT_LE(differingPixels(screen.copy(kReaderText), pageBefore), kRestingNoise)
            << step << ": the reader's page is not as it was (a selection left?)";
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, step));
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
    }
};

} // namespace

TEST_F(LookUpJourney, LookingAWordUpLeavesTheReaderAndTheShelfTakingClicks)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(configureLookUp(home.path(), unreachableAddress()));
    ASSERT_NO_FATAL_FAILURE(startApp());

    ASSERT_NO_FATAL_FAILURE(openFirstPage());
    QImage page = screen.copy(kReaderText);

    // A selection that a click clears leaves the next right click working.
    ASSERT_NO_FATAL_FAILURE(openMenu("menu"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "selection cleared"));
    EXPECT_LE(differingPixels(screen.copy(kReaderText), page), kRestingNoise)
        << "the click left the selection";
    ASSERT_NO_FATAL_FAILURE(openMenu("menu after clearing"));

    // Looked up, then back by the bar's button.
    ASSERT_NO_FATAL_FAILURE(lookUp());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back from the web page"));
    ASSERT_NO_FATAL_FAILURE(expectReaderWhole(page, "page2 after looking up"));
    page = screen.copy(kReaderText);

    // Again, back by Escape this time.
    ASSERT_NO_FATAL_FAILURE(openMenu("menu on page2"));
    ASSERT_NO_FATAL_FAILURE(lookUp());
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "escape from the web page"));
    ASSERT_NO_FATAL_FAILURE(expectReaderWhole(page, "page3 after escape"));

    // The shelf takes clicks too: back out, and the book opens again.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderBack, "back to the detail"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    ASSERT_TRUE(showsShelf(screen));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstShelfBook, "book from the shelf"));
    shot(QStringLiteral("reopened"));
    EXPECT_FALSE(showsShelf(screen));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("look-up journey ran %.1f s\n", timer.elapsed() / 1000.0);
}

// The web engine will not run its sandbox for root and used to end the app without a word; as
// root (CI's containers, the demo in one) the app runs it without the sandbox and says so in
// its log.
TEST_F(LookUpJourney, AWebPageOpenedAsRootLeavesTheAppRunning)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root meets the engine's refusal";
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(configureLookUp(home.path(), unreachableAddress()));
    // Without the switch the road test otherwise sets for the app.
    ASSERT_NO_FATAL_FAILURE(startApp({QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=")}));
    ASSERT_NO_FATAL_FAILURE(openFirstPage());
    ASSERT_NO_FATAL_FAILURE(openMenu("menu"));
    ASSERT_NO_FATAL_FAILURE(lookUp());
    EXPECT_TRUE(app->running()) << app->log().toStdString();
    EXPECT_TRUE(app->log().contains(QStringLiteral("without the web engine's sandbox")))
        << app->log().toStdString();
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "back to the reader"));
    EXPECT_FALSE(tintFillCentre(screen).y() > 0) << "Escape left the web page on screen";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("look-up as root journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
