// The comic reader under the keyboard, the mouse and the wheel, in every mode, as a person
// reading a chapter of six tall pages meets it: keys and wheel notches turn pages, clicks act
// by the text reader's zones, swipes turn from anywhere on the page, and Escape shows the bars
// instead of leaving. The right-to-left modes mirror what points one way.

#include "comic_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/popover_menu.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/testing/test_driver.h"

namespace {

constexpr QPointF kMiddle(195, 422);

class ComicInputTest : public ComicTest
{
protected:
    void SetUp() override
    {
        ComicTest::SetUp();
        for (int n = 1; n <= 6; ++n)
            site.setSize(n, QSize(800, 2400));
    }
    // A reader in the mode on the first chapter's six pages, the first picture shown.
    ComicReadVC *openSix(qint64 mode)
    {
        ComicReadVC *reader = openComic(2, mode);
        answer(0, lines({1, 2, 3, 4, 5, 6}, site));
        if (mode != 0) {
            EXPECT_TRUE(waitForImage(page(reader)->imgView()));
        }
        return reader;
    }
    static ComicRPageContainerPage *page(ComicReadVC *reader)
    {
        return dynamic_cast<ComicRPageContainerPage *>(reader->pageContainerA()->curPageVC());
    }
    static qint64 pageIndex(ComicReadVC *reader)
    {
        return reader->pageContainer()->curPageModel()->nPageIndex();
    }
    // A click, and the wait for a second click that does not come.
    void click(const QPointF &at)
    {
        driver.tapAt(at);
        advance(0.5);
        settle();
    }
    // Turns to the third page, so that a step either way shows.
    void toThirdPage(ComicReadVC *reader)
    {
        driver.pressKey(Qt::Key_PageDown);
        driver.pressKey(Qt::Key_PageDown);
        settle();
        ASSERT_EQ(pageIndex(reader), 2);
    }
    // In the right-to-left modes a step that points sideways goes the other way.
    static int along(qint64 mode, int step) { return mode >= 3 ? -step : step; }

    PictureSite site;
};

TEST_F(ComicInputTest, KeysTurnPagesInEveryPageModeAndEscapeShowsTheBars)
{
    for (qint64 mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ComicReadVC *reader = openSix(mode);
        ASSERT_NO_FATAL_FAILURE(toThirdPage(reader));
        const struct
        {
            int key;
            Qt::KeyboardModifiers modifiers;
            int step;
        } cases[] = {{Qt::Key_Right, {}, along(mode, 1)},
                     {Qt::Key_Left, {}, along(mode, -1)},
                     {Qt::Key_Down, {}, 1},
                     {Qt::Key_Up, {}, -1},
                     {Qt::Key_PageDown, {}, 1},
                     {Qt::Key_PageUp, {}, -1},
                     {Qt::Key_Space, {}, 1},
                     {Qt::Key_Space, Qt::ShiftModifier, -1},
                     {Qt::Key_Right, Qt::ControlModifier, 0},
                     {Qt::Key_A, {}, 0}};
        for (const auto &c : cases) {
            const qint64 before = pageIndex(reader);
            driver.pressKey(c.key, c.modifiers);
            settle();
            EXPECT_EQ(pageIndex(reader), before + c.step) << c.key;
        }
        EXPECT_EQ(reader->lbProgress()->text(),
                  QStringLiteral("第1章  %1/6").arg(pageIndex(reader) + 1));

        driver.pressKey(Qt::Key_Escape);
        settle();
        EXPECT_FALSE(reader->toolBarHidden());
        EXPECT_EQ(nav->topViewController(), reader) << "Escape left the reader";
        driver.pressKey(Qt::Key_Escape);
        settle();
        EXPECT_TRUE(reader->toolBarHidden());
        // A turn while the bars show puts them away.
        driver.pressKey(Qt::Key_Escape);
        driver.pressKey(Qt::Key_PageDown);
        settle();
        EXPECT_TRUE(reader->toolBarHidden());
        EXPECT_EQ(pageIndex(reader), 3);
        pop();
    }

    // Escape closes the page-mode menu first, and the reader stays as it was.
    ComicReadVC *reader = openSix(1);
    driver.pressKey(Qt::Key_Escape);
    auto *modeButton =
        dynamic_cast<kit::Control *>(reader->toolBarBottom()->viewWithTag(ComicReadVC::kModeTag));
    ASSERT_NE(modeButton, nullptr);
    reader->onToolBarEvent(modeButton);
    ASSERT_NE(kit::PopoverMenu::current(), nullptr);
    driver.pressKey(Qt::Key_Escape);
    settle();
    EXPECT_EQ(kit::PopoverMenu::current(), nullptr);
    EXPECT_FALSE(reader->toolBarHidden());
    EXPECT_EQ(nav->topViewController(), reader);
}

TEST_F(ComicInputTest, TheWheelTurnsAPagePerNotchInEveryPageMode)
{
    for (qint64 mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ComicReadVC *reader = openSix(mode);
        ASSERT_NO_FATAL_FAILURE(toThirdPage(reader));
        const struct
        {
            std::vector<QPoint> notches;
            bool pixels;
            int step;
        } cases[] = {
            {{QPoint(0, -120)}, false, 1},
            {{QPoint(0, 120)}, false, -1},
            {{QPoint(0, -60)}, false, 0}, // half a notch turns nothing yet
            {{QPoint(0, -60)}, false, 1}, // the second half does
            {{QPoint(0, 30), QPoint(0, 30), QPoint(0, 30)}, true, -1}, // touchpad pixels add up
            {{QPoint(-120, 0)}, false, along(mode, 1)},                // a sideways wheel
            {{QPoint(-100, 0)}, true, along(mode, 1)},                 // a sideways touchpad swipe
        };
        for (const auto &c : cases) {
            const qint64 before = pageIndex(reader);
            for (const QPoint &d : c.notches) {
                if (c.pixels)
                    driver.touchpadScroll(kMiddle, d);
                else
                    driver.wheel(kMiddle, d);
            }
            settle();
            EXPECT_EQ(pageIndex(reader), before + c.step)
                << c.notches.front().x() << "," << c.notches.front().y();
        }

        // With ctrl the wheel zooms the picture; zoomed in, the wheel moves the picture and
        // leaves the page where it is.
        ASSERT_TRUE(waitForImage(page(reader)->imgView()));
        const qint64 before = pageIndex(reader);
        kit::ScrollView *zoom = page(reader)->scrollView();
        driver.wheel(kMiddle, QPoint(0, 480), Qt::ControlModifier);
        settle();
        EXPECT_GT(zoom->zoomScale(), 1.0);
        const double top = zoom->contentOffset().y();
        driver.wheel(kMiddle, QPoint(0, -120));
        kit::Driver::waitForDeceleration();
        settle();
        EXPECT_GT(zoom->contentOffset().y(), top);
        EXPECT_EQ(pageIndex(reader), before);
        pop();
    }
}

// The default zones: the left third's upper two and the top middle go back, the centre
// shows the bars, the rest go on.
TEST_F(ComicInputTest, ClicksActByTheTextReadersZonesInEveryPageMode)
{
    const struct
    {
        QPointF at;
        int step; // left to right
        bool bars;
    } cases[] = {{{330, 422}, 1, false}, {{330, 100}, 1, false},  {{60, 140}, -1, false},
                 {{60, 700}, 1, false},  {{195, 140}, -1, false}, {{195, 700}, 1, false},
                 {{195, 422}, 0, true}};
    for (qint64 mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ComicReadVC *reader = openSix(mode);
        ASSERT_NO_FATAL_FAILURE(toThirdPage(reader));
        for (const auto &c : cases) {
            const qint64 before = pageIndex(reader);
            // Mirrored in the right-to-left modes: the zone at the mirrored point acts.
            const double x = mode >= 3 ? 390 - c.at.x() : c.at.x();
            click(QPointF(x, c.at.y()));
            EXPECT_EQ(pageIndex(reader), before + c.step) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(reader->toolBarHidden(), !c.bars) << c.at.x() << "," << c.at.y();
        }
        ASSERT_FALSE(reader->toolBarHidden());
        // A click while the bars show puts them away and turns nothing.
        const qint64 before = pageIndex(reader);
        click(QPointF(330, 422));
        EXPECT_TRUE(reader->toolBarHidden());
        EXPECT_EQ(pageIndex(reader), before);
        pop();
    }

    // The layout a person chose for reading holds here too (here a left-handed one).
    services->defaults->set(QStringLiteral("tr_touchZoomType"),
                            QStringLiteral("3_3_3_2_1_3_2_2_2"));
    ComicReadVC *reader = openSix(1);
    ASSERT_NO_FATAL_FAILURE(toThirdPage(reader));
    click(QPointF(330, 422));
    EXPECT_EQ(pageIndex(reader), 1);
    click(QPointF(60, 422));
    EXPECT_EQ(pageIndex(reader), 2);
}

// A swipe turns from anywhere on the page, the lower right corner under the progress tip
// too, and the tip follows.
TEST_F(ComicInputTest, SwipesTurnFromAnywhereOnThePageInEveryPageMode)
{
    for (qint64 mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ComicReadVC *reader = openSix(mode);
        ASSERT_NO_FATAL_FAILURE(toThirdPage(reader));
        const QRectF tip = reader->lbProgress()->frame();
        ASSERT_FALSE(reader->lbProgress()->isHidden());
        // Each longer than half the page: slow, a shorter one goes back.
        for (const QPointF &from : {QPointF(300, 422), tip.center()}) {
            const qint64 before = pageIndex(reader);
            driver.drag(from, QPointF(20, from.y()));
            settle();
            EXPECT_EQ(pageIndex(reader), before + along(mode, 1)) << from.x() << "," << from.y();
            EXPECT_EQ(reader->lbProgress()->text(),
                      QStringLiteral("第1章  %1/6").arg(pageIndex(reader) + 1));
        }
        ASSERT_TRUE(waitForImage(page(reader)->imgView()));
        if (mode == 1) {
            ASSERT_TRUE(driver.saveScreenshot(
                QStringLiteral(QUORVEL_SCREENSHOT_DIR "/comic_after_swipes.png")));
        }
        pop();
    }
}

// In the strip the keys and the zones move a screen, the wheel scrolls the strip by itself,
// and Escape shows the bars.
TEST_F(ComicInputTest, InTheStripKeysAndZonesMoveAScreen)
{
    // Pictures as tall as the rows are before they arrive: the rows keep their heights.
    for (int n = 1; n <= 6; ++n)
        site.setSize(n, QSize(390, 844));
    ComicReadVC *reader = openSix(0);
    kit::TableView *table = reader->pageContainerB()->tableView();
    const kit::EdgeInsets inset = table->adjustedContentInset();
    const double screen = table->frame().height() - inset.top - inset.bottom;
    const auto offset = [table] { return table->contentOffset().y(); };
    const double start = offset();

    driver.wheel(kMiddle, QPoint(0, -120));
    kit::Driver::waitForDeceleration();
    settle();
    const double wheeled = offset();
    EXPECT_GT(wheeled, start);
    EXPECT_LT(wheeled, start + screen);

    const struct
    {
        int key;
        double screens;
    } keys[] = {{Qt::Key_PageDown, 1}, {Qt::Key_Space, 1}, {Qt::Key_Up, -1}, {Qt::Key_Left, -1}};
    double expected = wheeled;
    for (const auto &k : keys) {
        driver.pressKey(k.key);
        kit::Driver::waitForDeceleration();
        settle();
        expected += k.screens * screen;
        EXPECT_DOUBLE_EQ(offset(), expected) << k.key;
    }
    click(QPointF(330, 422));
    kit::Driver::waitForDeceleration();
    settle();
    EXPECT_DOUBLE_EQ(offset(), wheeled + screen) << "the right third goes on a screen";

    driver.pressKey(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(reader->toolBarHidden());
    EXPECT_EQ(nav->topViewController(), reader);
}

} // namespace
