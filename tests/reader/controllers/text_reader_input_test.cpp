// The keyboard and the mouse wheel on the text reader: keys turn pages (a screen in scroll
// mode), Escape shows and hides the bars, the wheel turns pages over pages and scrolls the
// list in scroll mode.

#include "text_reader_fixture.h"

#include "platform/kit/testing/test_driver.h"

TEST_F(TextReaderTest, KeysTurnPagesAndEscapeShowsAndHidesTheBars)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    ASSERT_GT(shown(reader)->nPageCount(), 4);
    driver.pressKey(Qt::Key_Right);
    driver.pressKey(Qt::Key_Right);
    ASSERT_EQ(shown(reader)->nPageIndex(), 2);
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {{Qt::Key_Right, {}, 1},
                 {Qt::Key_Left, {}, -1},
                 {Qt::Key_Down, {}, 1},
                 {Qt::Key_Up, {}, -1},
                 {Qt::Key_PageDown, {}, 1},
                 {Qt::Key_PageUp, {}, -1},
                 {Qt::Key_Space, {}, 1},
                 {Qt::Key_Space, Qt::ShiftModifier, -1},
                 {Qt::Key_Right, Qt::ControlModifier, 0},
                 {Qt::Key_A, {}, 0}};
    for (const auto &c : cases) {
        const qint64 before = shown(reader)->nPageIndex();
        driver.pressKey(c.key, c.modifiers);
        settle();
        EXPECT_EQ(shown(reader)->nPageIndex(), before + c.step) << c.key;
    }

    driver.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(reader->toolBarHidden());
    driver.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(reader->toolBarHidden());
    // A turn while the bars show puts them away.
    driver.pressKey(Qt::Key_Escape);
    driver.pressKey(Qt::Key_PageDown);
    EXPECT_TRUE(reader->toolBarHidden());
    EXPECT_EQ(shown(reader)->nPageIndex(), 3);
}

TEST_F(TextReaderTest, TheWheelTurnsAPagePerNotchOverPages)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 0);
    answer(1, 60);
    const QPointF middle(195, 422);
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
        {{QPoint(0, -30), QPoint(0, -30), QPoint(0, -30)}, true, 1}, // touchpad pixels add up
        {{QPoint(-120, 0)}, false, 1},                               // a sideways wheel
    };
    for (const auto &c : cases) {
        const qint64 before = shown(reader)->nPageIndex();
        for (const QPoint &d : c.notches) {
            if (c.pixels)
                driver.touchpadScroll(middle, d);
            else
                driver.wheel(middle, d);
        }
        settle();
        EXPECT_EQ(shown(reader)->nPageIndex(), before + c.step) << c.notches.front().y();
    }
}

TEST_F(TextReaderTest, InScrollModeTheListScrollsAndKeysAndZonesMoveAScreen)
{
    TextReadVC3 *reader = openText3(5, fnd::Dict{{"cpIndex", 1}, {"progress", 0}}, 3);
    answer(1, 60);
    TextRScrollContainer *list = reader->pageContainerB();
    ASSERT_NE(list, nullptr);
    const kit::EdgeInsets inset = list->tableView()->adjustedContentInset();
    const double screen = list->tableView()->frame().height() - inset.top - inset.bottom;
    const double start = offset(list);

    // The wheel belongs to the list, which scrolls by itself.
    driver.wheel(QPointF(195, 422), QPoint(0, -120));
    kit::Driver::waitForDeceleration();
    settle();
    const double wheeled = offset(list);
    EXPECT_GT(wheeled, start);
    EXPECT_LT(wheeled, start + screen);

    driver.pressKey(Qt::Key_PageDown);
    kit::Driver::waitForDeceleration();
    settle();
    EXPECT_DOUBLE_EQ(offset(list), wheeled + screen);
    driver.pressKey(Qt::Key_Up);
    kit::Driver::waitForDeceleration();
    EXPECT_DOUBLE_EQ(offset(list), wheeled);

    // The page zones move a screen too, and the position reached is the book's record.
    const float before = book.value("_lRecord")["progress"].toFloat();
    tapZone(reader, 6);
    advance(0.05);
    kit::Driver::waitForDeceleration();
    settle();
    EXPECT_DOUBLE_EQ(offset(list), wheeled + screen);
    const fnd::Value record = book.value("_lRecord");
    EXPECT_EQ(record["cpIndex"].toInt(), 1);
    EXPECT_GT(record["progress"].toFloat(), before);
    EXPECT_EQ(record["progress"].toFloat(), reader->getReadRecord()["progress"].toFloat());
}
