// The first journey: a new user searches the demo's novel site, reads, and finds the book and
// its place after a restart.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// A group made there is the drawer's fourth group row, where "管理分组" was; the name alert's
// "确定" is the right one of its two buttons.
const QPoint kNewGroupRow = kManageGroupsRow;
const QPoint kAlertOk(kPhone.width() / 2 + 67, kPhone.height() / 2 + 47);
// The edit toolbar's last button, "完成", above the home-indicator area.
const QPoint kEndEditButton(kPhone.width() - 62, kPhone.height() - 34 - 22);

using WindowRoadTest = RoadTest;

} // namespace

TEST_F(WindowRoadTest, SearchReadAndFindTheBookAndItsPlaceAfterARestart)
{
    QElapsedTimer timer;
    timer.start();
    const QString bookKey = u"剑来_山月客"_qs;

    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("shelf_empty"));

    // The empty shelf says what to do, with its actions one below the other: search a book,
    // import book sources, import a text file. The last opens the open panel, which Escape
    // closes.
    const QPoint searchAction = tintFillCentre(screen);
    ASSERT_GT(searchAction.y(), kPhone.height() / 3) << "the empty shelf shows no actions";
    ASSERT_NO_FATAL_FAILURE(
        clickAndSettle(searchAction + QPoint(0, 2 * kStackedButtonStep), "open panel"));
    shot(QStringLiteral("open_panel"));
    EXPECT_FALSE(showsShelf(screen)) << "the text import did not open the open panel";
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("open panel closed"));
    ASSERT_TRUE(showsShelf(screen));

    // The magnifier opens the search screen with the keyboard in its field.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    shot(QStringLiteral("search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/api/search")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("search_results"));

    // The site fails the book's page: the detail says so, with a retry that loads the page
    // once the site answers again.
    const QString bookPage = QStringLiteral("/book/1001/");
    ASSERT_TRUE(server.setFailing(bookPage, 404));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(bookPage, 1, 404));
    const bool errorShown =
        testsupport::waitUntil([&] { return tintFillCentre(grab()).y() > 0; }, kStepMs);
    screen = settle();
    shot(QStringLiteral("detail_404"));
    ASSERT_TRUE(errorShown) << "the failed detail shows no error with a retry";
    ASSERT_TRUE(server.setFailing(bookPage, 0));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(tintFillCentre(screen), "retry"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(bookPage));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kDetailCover); }, kStepMs));
    screen = settle();
    EXPECT_LT(tintFillCentre(screen).y(), 0) << "the error stayed after the retry loaded the page";
    shot(QStringLiteral("detail"));

    // Reading fetches the catalogue and chapter 1; the first reading shows the tap zones with
    // a caption saying how to leave them, and Escape does.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/book/1001/catalog.html")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(QStringLiteral("/book/1001/1.html")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsTapZones(grab()); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("tap_zones"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("guide left"));
    EXPECT_FALSE(showsTapZones(screen));
    shot(QStringLiteral("chapter1_page1"));

    // Three pages on.
    for (int page = 2; page <= 4; ++page) {
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderNextPage, "next page"));
        shot(QStringLiteral("chapter1_page%1").arg(page));
    }
    const QImage pageFour = screen.copy(kReaderText);

    // The bars, then back through the detail and the search to the shelf, which shows the
    // book with what is left to read.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    shot(QStringLiteral("reader_bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderBack, "back to the detail"));
    shot(QStringLiteral("detail_after_reading"));
    for (int backs = 0; backs < 3 && !showsShelf(screen); ++backs)
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back"));
    ASSERT_TRUE(showsShelf(screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kShelfCover); }, kStepMs));
    shot(QStringLiteral("shelf_with_progress"));

    // The left drawer slides over the shelf; "管理分组" shows the groups under the bar's
    // title, and a new group's name is typed straight into its alert. Escape closes the
    // alert, then goes back to the shelf.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    shot(QStringLiteral("left_drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kManageGroupsRow, "groups"));
    shot(QStringLiteral("groups"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEditButton, "groups editing"));
    shot(QStringLiteral("groups_editing"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAddGroupButton, "new group"));
    // A name long enough to change more pixels than a blinking caret does.
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"武侠小说收藏"_qs));
    shot(QStringLiteral("new_group_alert"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("new group alert closed"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAddGroupButton, "new group again"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"武侠小说精选合集"_qs));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertOk, "group made"));
    shot(QStringLiteral("group_made"));
    ASSERT_TRUE(display.key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("back to the shelf"));
    ASSERT_TRUE(showsShelf(screen));

    // The new group, chosen in the drawer, is empty: the shelf names it and says how books
    // are moved into it, not what an empty shelf says. Its one button shows the books of the
    // group that has them, in edit mode, where they are moved; "完成" ends that.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer with the group"));
    shot(QStringLiteral("left_drawer_with_group"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kNewGroupRow, "group chosen"));
    shot(QStringLiteral("group_empty"));
    ASSERT_TRUE(showsShelf(screen));
    const QPoint moveIn = tintFillCentre(screen);
    ASSERT_GT(moveIn.y(), 0) << "the empty group offers no way to move books in";
    // The empty shelf's page has more buttons under its first.
    const QRect below(moveIn.x() - 100, moveIn.y() + kStackedButtonStep - 15, 200, 30);
    int marked = 0;
    for (int y = below.top(); y <= below.bottom(); ++y)
        for (int x = below.left(); x <= below.right(); ++x)
            marked += qGray(screen.pixel(x, y)) < 235;
    EXPECT_LT(marked, 20) << "the empty group shows the empty shelf's page";
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(moveIn, "books to move"));
    shot(QStringLiteral("books_to_move"));
    // The row's cover sits right of its selection mark.
    EXPECT_TRUE(showsCover(screen, kShelfCover.translated(38, 0)))
        << "the button did not lead to the books";
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEndEditButton, "edit mode ended"));
    shot(QStringLiteral("all_books"));

    // Ctrl+Q quits as any quit does, saving the shelf with the reading position.
    ASSERT_TRUE(display.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(kStartMs)) << "Ctrl+Q did not quit the app\n"
                                            << app->log().toStdString();
    app.reset();
    const fnd::Value record = shelvedBooks(home.path())[bookKey][u"_lRecord"_qs];
    ASSERT_TRUE(record.isDict()) << "the shelf was not saved with the reading position on quitting";
    EXPECT_EQ(record[u"cpIndex"_qs].toInt(), 0);
    EXPECT_GT(record[u"progress"_qs].toDouble(), 0.0);

    // The next start shows the book, and opening it shows the same page again.
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kShelfCover); }, kStepMs));
    screen = settle();
    shot(QStringLiteral("shelf_after_restart"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstShelfBook, "reopen"));
    const bool samePage = testsupport::waitUntil(
        [&] { return differingPixels(grab().copy(kReaderText), pageFour) <= kRestingNoise; },
        kStepMs);
    shot(QStringLiteral("reopened"));
    EXPECT_TRUE(samePage) << "the book did not open at the page left";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("road test ran %.1f s\n", timer.elapsed() / 1000.0);
}
