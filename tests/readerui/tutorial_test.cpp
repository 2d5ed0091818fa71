/*
 * Tests how the touch-zone tutorial parses, edits and stores a reader's nine-zone layout. The
 * first test feeds strings straight to the parser; the fixture tests lay an overlay over a
 * recording reader's view and drive it by choices, a key press or a tap. The test owns the types
 * and rects and hands them over by pointer, so edits show up in its own vector. An accepted save
 * writes the underscore-joined codes to tr_touchZoomType and takes the overlay off its superview
 * without deleting it, which leaves that to the test.
 */
#include "chrome_fixture.h"

#include "platform/kit/controls/controls.h"
#include "readerui/toolbar/BookTutorialView.h"

#include <QPointer>

using readerui::BookTutorialView;

// A stored layout is taken only as nine codes 0-3 with a menu zone; anything else would
// leave zones without a type or index past the nine zones.
TEST(TutorialLayout, StoredLayoutIsCheckedWhole)
{
    // The fallback must itself pass the check: it has nine codes within 0-3, and its menu code 1
    // sits at index 4.
    const std::vector<int> fallback{2, 2, 3, 2, 1, 3, 3, 3, 3};
    struct Case
    {
        const char *stored;
        std::vector<int> types;
    };
    // Length alone can't decide: "1__1_1_1_1_1_1_1_" has 17 characters like a good layout, but
    // only eight digits.
    const Case cases[] = {
        {"3_3_3_1_1_2_2_2_0", {3, 3, 3, 1, 1, 2, 2, 2, 0}},
        {"1_0_0_0_0_0_0_0_0", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"", fallback},
        {"2_2_2_2_2_2_2_2_2", fallback}, // no menu
        {"1_9_9_9_9_9_9_9_9", fallback}, // codes past the four types
        {"11_1_1_1_1_1_1_1", fallback},  // 17 characters, eight zones
        {"1_1_1_1_1_1_1_1_1_1", fallback},
        {"1__1_1_1_1_1_1_1_", fallback},
        {"-1_1_1_1_1_1_1_1_1", fallback},
        {"1_1_1_1_1_1_1_1_a", fallback},
        {"1,1,1,1,1,1,1,1,1", fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BookTutorialView::zoomTypesFromSetting(QString::fromLatin1(c.stored)), c.types)
            << c.stored;
    EXPECT_EQ(BookTutorialView::layoutString(fallback), QStringLiteral("2_2_3_2_1_3_3_3_3"));
}

TEST_F(ChromeTest, TutorialEditsAndSavesTheLayout)
{
    RecordingReader *reader = openRecording(shelvedBook());
    fnd::UserDefaults &defaults = *services->defaults;
    // A null string yields the fallback, so zone 4 starts as the menu.
    std::vector<int> types = BookTutorialView::zoomTypesFromSetting(QString());
    const std::vector<QRectF> rects = BookTutorialView::zoomRects(reader->view()->bounds().size());
    auto *overlay = new BookTutorialView(&types, &rects, defaults, true);
    reader->view()->addSubview(overlay);
    driver.waitForAnimations();
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("tutorial.png"))));

    EXPECT_EQ(overlay->zoneButton(4)->title(), QStringLiteral("菜单"));
    EXPECT_EQ(overlay->zoneButton(4)->backgroundColor(), QColor(190, 122, 63));
    EXPECT_EQ(overlay->zoneButton(6)->title(), QStringLiteral("下一页"));
    // Zone 6 starts at two thirds of the width, so zones aren't numbered row by row, which would
    // put it at the left edge.
    EXPECT_EQ(rects[6].left(), reader->view()->bounds().width() * 2 / 3);

    // Zone 0 (whose tag is the default tag) changes like any other.
    overlay->applyChoice(0, BookTutorialView::ZoneNone);
    EXPECT_EQ(types[0], 0);
    EXPECT_EQ(overlay->zoneButton(0)->title(), QStringLiteral("无操作"));

    // Without a menu zone the save is refused and the overlay stays.
    overlay->applyChoice(4, BookTutorialView::ZonePrevious);
    overlay->applyChoice(4, BookTutorialView::kSaveChoice);
    EXPECT_FALSE(defaults.contains(QStringLiteral("tr_touchZoomType")));
    EXPECT_EQ(overlay->superview(), reader->view());

    overlay->applyChoice(8, BookTutorialView::ZoneMenu);
    // The guard is taken before the save, because it turns null if the save deletes the overlay.
    QPointer<BookTutorialView> guard(overlay);
    overlay->applyChoice(8, BookTutorialView::kSaveChoice);
    const QString saved = defaults.string(QStringLiteral("tr_touchZoomType"));
    // Against the fallback, only the edited zones differ: 0 went from 2 to 0, 4 from 1 to 2, and 8
    // from 3 to 1.
    EXPECT_EQ(saved, QStringLiteral("0_2_3_2_2_3_3_3_1"));
    EXPECT_EQ(BookTutorialView::zoomTypesFromSetting(saved), types);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->superview(), nullptr);
    delete guard.data();
}

TEST_F(ChromeTest, EscapeOrTheCaptionLeavesTheTutorialAsSavingDoes)
{
    RecordingReader *reader = openRecording(shelvedBook());
    fnd::UserDefaults &defaults = *services->defaults;
    std::vector<int> types = BookTutorialView::zoomTypesFromSetting(QString());
    const std::vector<QRectF> rects = BookTutorialView::zoomRects(reader->view()->bounds().size());
    for (const bool byKey : {true, false}) {
        // Without this, the second round could pass on the value stored by the first.
        defaults.remove(QStringLiteral("tr_touchZoomType"));
        QPointer<BookTutorialView> overlay = new BookTutorialView(&types, &rects, defaults, false);
        reader->view()->addSubview(overlay);
        driver.waitForAnimations();
        ASSERT_TRUE(overlay->captionButton());
        EXPECT_TRUE(overlay->captionButton()->currentTitle().contains(QStringLiteral("Esc")));
        if (byKey) {
            // The reader's view has the keyboard, as the text reader's does.
            reader->view()->setFocusPolicy(Qt::StrongFocus);
            reader->view()->setFocus();
            driver.pressKey(Qt::Key_Escape);
        } else {
            driver.tap(overlay->captionButton());
        }
        driver.waitForAnimations();
        // Nothing was edited, so the layout still has its menu zone and the save isn't refused.
        EXPECT_EQ(defaults.string(QStringLiteral("tr_touchZoomType")),
                  QStringLiteral("2_2_3_2_1_3_3_3_3"));
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->superview(), nullptr) << (byKey ? "Escape" : "the caption");
        // Off the view, the overlay has no superview to delete it, and the next round makes its
        // own.
        delete overlay.data();
    }
}
