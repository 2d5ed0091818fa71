// The paged reader: tool bars, touch routing, the back-swipe rules, the page slider,
// auto-reading and the reading record.

#include "core/settings/LCSettingManager.h"
#include "platform/kit/application/application.h"
#include "platform/kit/alerts/hud.h"
#include "reader_fixture.h"

namespace {

// Every call returns the same static slider, so a later call changes the value behind an earlier
// pointer. Pass the result straight to the event method and do not keep two at once.
kit::Slider *sliderAt(float value)
{
    static kit::Slider slider;
    slider.setValue(value);
    return &slider;
}

} // namespace

// Each test opens a reader through the helper below, drives it with touches or direct event calls,
// and then reads the outcome from the reader, from what the fake bars were told, or from the calls
// and records kept by the fake container.
class PagedReaderTest : public ReaderTest
{
protected:
    // A reader with a catalogue of 12 chapters, showing page 3 of 10 of chapter 4.
    TestReader *readingReader()
    {
        // Opening comes first because the fake catalogue answers the latest query and fails if
        // none was sent.
        TestReader *reader = openReader(shelvedBook());
        catalog.reply(catalogue(12));
        // Indices count from 0: chapter index 4 is the one titled "第5章", and page index 2 is the
        // third page.
        reader->container->show(4, 2, 10);
        return reader;
    }
    void set(const QString &key, const fnd::Value &value)
    {
        // setObject takes the value first and the key second, the reverse of this helper.
        services->settings->setObject(value, key);
    }
};

TEST_F(PagedReaderTest, BarsStartHiddenAndATapShowsThemInPlace)
{
    TestReader *reader = readingReader();
    ASSERT_NE(reader->toolBarHeader(), nullptr);
    ASSERT_NE(reader->toolBarPageSlider(), nullptr);
    EXPECT_TRUE(reader->toolBarHidden());
    for (kit::View *bar : {reader->toolBarHeader(), reader->toolBarBottom(), reader->toolBarLeft(),
                           reader->toolBarRight(), reader->toolBarPageSlider()})
        EXPECT_TRUE(bar->hidden());
    EXPECT_TRUE(reader->prefersStatusBarHidden());

    driver.tapAt(QPointF(195, 400));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reader->toolBarHidden());
    // The fake logs the tag whatever the selected flag was, so this checks that exactly one
    // button, tag 3, was reset.
    EXPECT_EQ(bars.deselected, std::vector<int>{3});
    // Phone with a notch: the header holds the 47-point safe area and the 44-point bar.
    EXPECT_EQ(reader->toolBarHeader()->frame(), QRectF(0, 0, 390, 91));
    EXPECT_EQ(reader->toolBarBottom()->frame(), QRectF(0, 784, 390, 60));
    // The bars stack up from the bottom of the 844-point window: 844 - 60 = 784 for the bottom
    // bar, then 784 - 50 = 734 for the slider.
    EXPECT_EQ(reader->toolBarPageSlider()->frame(), QRectF(0, 734, 390, 50));
    // The left bar hangs 10 points below the header, 91 + 10 = 101; the right bar ends 10 points
    // above the slider.
    EXPECT_EQ(reader->toolBarLeft()->frame(), QRectF(0, 101, 50, 200));
    EXPECT_EQ(reader->toolBarRight()->frame(), QRectF(340, 844 - 60 - 50 - 10 - 200, 50, 200));
    // The factory puts all four buttons at x = 0, so the reader must spread them. Each gets a slot
    // of 390 / 4 = 97.5 points, and the third is centred at 2.5 slots, 243.75.
    EXPECT_EQ(reader->toolBarBottom()->viewWithTag(3)->center().x(), 2.5 * 390 / 4);
    EXPECT_FALSE(reader->prefersStatusBarHidden());

    // A tap on a bar is the bar's; a tap on the page hides the bars again.
    driver.tapAt(QPointF(300, 790));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reader->toolBarHidden());
    driver.tapAt(QPointF(195, 400));
    QCoreApplication::processEvents();
    EXPECT_TRUE(reader->toolBarHidden());
    EXPECT_TRUE(reader->toolBarHeader()->hidden());
    // Hidden bars are also parked just outside the window, the header above its top edge and the
    // bottom bar below 844.
    EXPECT_EQ(reader->toolBarHeader()->frame().bottom(), 0);
    EXPECT_EQ(reader->toolBarBottom()->frame().top(), 844);
}

TEST_F(PagedReaderTest, BackSwipeRules)
{
    struct Case
    {
        qint64 popType;
        bool barsShown;
        qint64 turnType;
        bool begins;
    };
    // The first two rows pair popType 0 and 2 with conditions that would give the opposite answer
    // under popType 1, so the type alone must decide. Under popType 1 the swipe begins when the
    // bars are shown or, with them hidden, only for turnType 2.
    const Case cases[] = {
        {0, true, 2, false},  {2, false, 0, true},  {1, true, 0, true},
        {1, false, 0, false}, {1, false, 1, false}, {1, false, 2, true},
    };
    TestReader *reader = readingReader();
    kit::GestureRecognizer *swipe = nav->interactivePopGestureRecognizer();
    ASSERT_EQ(swipe->delegate(), static_cast<kit::GestureDelegate *>(reader));
    for (const Case &c : cases) {
        set(QStringLiteral("r_popGestureType"), c.popType);
        set(QStringLiteral("tr_turnPageType"), c.turnType);
        // changeToolBar toggles, so it is called only when the bars are not yet in the state the
        // row asks for.
        if (reader->toolBarHidden() == c.barsShown) reader->changeToolBar();
        EXPECT_EQ(reader->gestureRecognizerShouldBegin(swipe), c.begins)
            << c.popType << " " << c.barsShown << " " << c.turnType;
    }
    // Any other gesture may always begin.
    EXPECT_TRUE(reader->gestureRecognizerShouldBegin(reader->tapGesture()));

    // Leaving gives the swipe back to the navigation stack.
    pop();
    EXPECT_EQ(swipe->delegate(), nav->defaultPopDelegate());
}

TEST_F(PagedReaderTest, SliderTipShowsThePageAndNeverOnePastTheLast)
{
    TestReader *reader = readingReader();
    // With 10 pages the expected page is the whole part of value * 10, plus 1: 0.99 gives 9 + 1 =
    // 10. At 1.0 the same sum gives 11, which has to be capped at 10.
    const struct
    {
        float value;
        const char *tip;
    } cases[] = {{0.5f, "50.00%  第6页"},
                 {0.0f, "0.00%  第1页"},
                 {0.99f, "99.00%  第10页"},
                 {1.0f, "100.00%  第10页"}};
    for (const auto &c : cases) {
        reader->onPageSliderEvent(sliderAt(c.value));
        EXPECT_EQ(bars.tip, QString::fromUtf8(c.tip));
        EXPECT_TRUE(bars.tipShown);
    }

    reader->onPageSliderEndEvent(sliderAt(0.5f));
    EXPECT_FALSE(bars.tipShown);
    // Four slider moves and one end leave only two records, so moving the slider does not navigate
    // each time.
    ASSERT_EQ(reader->container->records.size(), 2u);
    EXPECT_EQ(
        reader->container->records.back(),
        fnd::Value(fnd::Dict{{QStringLiteral("cpIndex"), 4}, {QStringLiteral("progress"), 0.5f}}));

    // Ending on the page already shown goes nowhere.
    reader->container->show(4, 5, 10);
    // 0.55 * 10 = 5.5 falls on page index 5, the one now showing.
    reader->onPageSliderEndEvent(sliderAt(0.55f));
    EXPECT_EQ(reader->container->records.size(), 2u);

    // A page without content takes no slider events; the end still hides the tip.
    reader->container->show(4, 2, 10, ReadPageModel::StatusLoading);
    // Emptied first, so that an empty tip afterwards proves the event wrote nothing.
    bars.tip.clear();
    reader->onPageSliderEvent(sliderAt(0.5f));
    EXPECT_TRUE(bars.tip.isEmpty());
    // Set by hand because the ignored slider event did not show the tip.
    bars.tipShown = true;
    reader->onPageSliderEndEvent(sliderAt(0.9f));
    EXPECT_FALSE(bars.tipShown);
    EXPECT_EQ(reader->container->records.size(), 2u);
}

TEST_F(PagedReaderTest, AutoReadReplacesThePageTurnContainerAndKeepsTheScreenAwake)
{
    TestReader *reader = readingReader();
    kit::Button start;
    // onToolBarEvent acts on the sender's tag, so a bare button is enough: 1303 starts
    // auto-reading and 306 stops it.
    start.setTag(1303);

    reader->container->show(4, 2, 10, ReadPageModel::StatusLoading);
    reader->onToolBarEvent(&start);
    EXPECT_FALSE(reader->autoReading());
    // A refused start must leave the page-turn container in place.
    EXPECT_EQ(reader->containersMade, 1);

    reader->container->show(4, 2, 10);
    reader->didPagingCompleted(true); // the position the scroll container reopens
    reader->onToolBarEvent(&start);
    EXPECT_TRUE(reader->autoReading());
    EXPECT_TRUE(kit::Application::shared().isIdleTimerDisabled());
    ASSERT_EQ(reader->containersMade, 2);
    // The fake copies autoReading() when it is created, so this holds only if the reader turns the
    // state on before asking for the new container.
    EXPECT_TRUE(reader->container->scrolls);
    // The new container starts with no records, so this one is the reopened position and not a
    // leftover.
    EXPECT_EQ(reader->container->records.back()[QStringLiteral("cpIndex")].toInt(), 4);
    // Starting must be the last call, after the position has been restored.
    EXPECT_TRUE(reader->container->calls.endsWith(QStringLiteral("startAutoRead")));

    // The bars' tap shows the auto-read bar alone.
    reader->changeToolBar();
    ASSERT_NE(reader->toolBarAutoRead(), nullptr);
    EXPECT_FALSE(reader->toolBarAutoRead()->hidden());
    EXPECT_TRUE(reader->toolBarBottom()->hidden());

    kit::Button stop;
    stop.setTag(306);
    reader->onToolBarEvent(&stop);
    EXPECT_FALSE(reader->autoReading());
    EXPECT_TRUE(reader->toolBarAutoRead()->hidden());
    EXPECT_TRUE(reader->container->calls.endsWith(QStringLiteral("stopAutoRead")));
    // The fixture clears "changLiang" before each test, so only auto-reading was holding the
    // screen on.
    EXPECT_FALSE(kit::Application::shared().isIdleTimerDisabled());
}

TEST_F(PagedReaderTest, KeepScreenLitWhileVisible)
{
    set(QStringLiteral("changLiang"), true);
    TestReader *reader = readingReader();
    EXPECT_TRUE(kit::Application::shared().isIdleTimerDisabled());
    pop();
    EXPECT_FALSE(kit::Application::shared().isIdleTimerDisabled());
    Q_UNUSED(reader)
}

TEST_F(PagedReaderTest, ReadingRecordFollowsTheContainer)
{
    TestReader *reader = readingReader();
    const fnd::Value record = reader->getReadRecord();
    EXPECT_EQ(record[QStringLiteral("cpIndex")].toInt(), 4);
    // Page index 2 of 10 is recorded as the middle of the page, (2 + 0.5) / 10 = 0.25, which maps
    // back to index 2 when multiplied by 10.
    EXPECT_FLOAT_EQ(record[QStringLiteral("progress")].toFloat(), 0.25f);
    EXPECT_TRUE(record[QStringLiteral("progress")].isFloat());
    EXPECT_EQ(record[QStringLiteral("cpTitle")].toString(), QStringLiteral("第5章"));
    // The clock is manual and does not move between the two reads, so the times can match exactly.
    EXPECT_DOUBLE_EQ(record[QStringLiteral("time")].toDouble(), clock.now());

    // Twelve chapters have indices 0 to 11, so 12 is the first past the end; it and -1 must give
    // nil, not a record without a chapter.
    reader->container->show(12, 0, 3);
    EXPECT_TRUE(reader->getReadRecord().isNil());
    reader->container->show(-1, 0, 3);
    EXPECT_TRUE(reader->getReadRecord().isNil());
}

TEST_F(PagedReaderTest, ChapterButtonsAndHeaderHiding)
{
    TestReader *reader = readingReader();
    // The bars are shown first; otherwise the header check at the end would pass without the
    // chapter buttons hiding anything.
    reader->changeToolBar();
    kit::Button next;
    next.setTag(12);
    reader->onToolBarEvent(&next);
    kit::Button previous;
    previous.setTag(11);
    reader->onToolBarEvent(&previous);
    EXPECT_TRUE(reader->container->calls.endsWith(QStringLiteral("prevCp")));
    EXPECT_TRUE(reader->container->calls.contains(QStringLiteral("nextCp")));
    EXPECT_EQ(reader->toolBarHeader()->frame().bottom(), 0);
    EXPECT_TRUE(reader->prefersStatusBarHidden());
}
