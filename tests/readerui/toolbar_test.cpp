#include "chrome_fixture.h"

#include "reader/typesetting/ThemeManager.h"

#include <algorithm>

// Every button of the bars reaches the reader with its tag.
TEST_F(ChromeTest, EveryBarButtonReportsItsTag)
{
    RecordingReader *reader = openRecording(shelvedBook());
    ASSERT_NE(reader->toolBarHeader(), nullptr);
    ASSERT_NE(reader->toolBarBottom(), nullptr);
    ASSERT_NE(reader->toolBarPageSlider(), nullptr);
    ASSERT_NE(reader->toolBarRight(), nullptr);
    EXPECT_EQ(reader->toolBarLeft(), nullptr); // no configured left buttons
    reader->changeToolBar();                   // shows the bars
    driver.waitForAnimations();
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_bars.png"))));

    struct Case
    {
        kit::View *bar;
        std::vector<int> tags;
    };
    kit::View *autoRead = creator().createAutoReadBar(reader);
    showAt(autoRead, 120);
    const std::vector<Case> cases{{reader->toolBarHeader(), {5, 6, 7, 8}},
                                  {reader->toolBarBottom(), {1, 2, 3, 4}},
                                  {reader->toolBarPageSlider(), {11, 12}},
                                  {reader->toolBarRight(), {1301, 1302, 1303}},
                                  {autoRead, {306}}};
    std::vector<int> expected;
    for (const Case &c : cases) {
        for (int tag : c.tags) {
            kit::View *button = c.bar->viewWithTag(tag);
            ASSERT_NE(button, nullptr) << tag;
            EXPECT_FALSE(dynamic_cast<kit::Button *>(button)->currentImage().isNull() &&
                         dynamic_cast<kit::Button *>(button)->currentTitle().isEmpty())
                << "button " << tag << " shows nothing";
            driver.tap(button);
            expected.push_back(tag);
        }
    }
    EXPECT_EQ(reader->tags, expected);

    // The page slider reports moves and the end of a drag to the reader.
    auto *slider = dynamic_cast<kit::Slider *>(reader->toolBarPageSlider()->viewWithTag(14));
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->maximumValue, 0.9999f);
    const QPointF from = slider->convertPoint(QPointF(10, 18), nullptr);
    driver.drag(from, from + QPointF(120, 0));
    EXPECT_GT(reader->sliderMoves, 0);
    EXPECT_EQ(reader->sliderEnds, 1);
}

TEST_F(ChromeTest, BottomBarTitlesFollowTheSourceType)
{
    for (const auto &[type, second] :
         {std::pair{QStringLiteral("text"), QStringLiteral("缓存")},
          std::pair{QStringLiteral("comic"), QStringLiteral("翻页")}}) {
        RecordingReader *reader = openRecording(shelvedBook(), type);
        kit::View *bottom = reader->toolBarBottom();
        QStringList titles;
        for (int tag = 1; tag <= 4; ++tag)
            titles << dynamic_cast<kit::Button *>(bottom->viewWithTag(tag))->title();
        EXPECT_EQ(titles, (QStringList{QStringLiteral("目录"), second, QStringLiteral("设置"),
                                       QStringLiteral("换源")}));
        // Comic books get neither read-aloud nor bookmark, and no page slider.
        const bool comic = type == QStringLiteral("comic");
        EXPECT_EQ(reader->toolBarHeader()->viewWithTag(6)->hidden(), comic);
        EXPECT_EQ(reader->toolBarHeader()->viewWithTag(7)->hidden(), comic);
        EXPECT_EQ(reader->toolBarPageSlider() == nullptr, comic);
        pop();
    }
}

// A reader opened after the first one closed gets the first one's top bar, with its own book.
TEST_F(ChromeTest, NextReaderReusesTheCachedTopBar)
{
    RecordingReader *first =
        openRecording(shelvedBook(QStringLiteral("第一本")), QStringLiteral("comic"));
    QPointer<kit::View> header = first->toolBarHeader();
    const size_t cached = creator().cachedHeaders().size();
    pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(header) << "the cached bar went with its reader";
    EXPECT_EQ(header->superview(), nullptr);

    RecordingReader *second = openRecording(shelvedBook(QStringLiteral("第二本")));
    EXPECT_EQ(second->toolBarHeader(), header.data());
    EXPECT_EQ(creator().cachedHeaders().size(), cached);
    EXPECT_EQ(dynamic_cast<kit::Label *>(header->viewWithTag(9))->text(), QStringLiteral("第二本"));
    EXPECT_FALSE(header->viewWithTag(6)->hidden()); // a text book reads aloud
    // Its buttons now report to the second reader.
    second->changeToolBar();
    driver.waitForAnimations();
    driver.tap(header->viewWithTag(8));
    EXPECT_EQ(second->tags, std::vector<int>{8});

    // Two readers alive at once: the second gets another bar, kept in the cache too (a free
    // one left by an earlier reader, or a new one).
    RecordingReader *third = openRecording(shelvedBook(QStringLiteral("第三本")));
    EXPECT_NE(third->toolBarHeader(), header.data());
    const auto &headers = creator().cachedHeaders();
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(), [third](const QPointer<kit::View> &h) {
        return h == third->toolBarHeader();
    }));
    EXPECT_LE(headers.size(), cached + 1);
}

// In a window wider than a phone the bars span it, the back button at its left edge and the
// other buttons at its right; they follow the window's width when it changes while they
// show, and a reader opened in the wide window gets its cached top bar as wide.
TEST_F(ChromeTest, TheBarsSpanTheWindowAtEverySize)
{
    auto spans = [&](RecordingReader *reader, const char *when) {
        const double w = window->frame().width();
        for (kit::View *bar :
             {reader->toolBarHeader(), reader->toolBarPageSlider(), reader->toolBarBottom()}) {
            const QRectF f = bar->convertRect(bar->bounds(), nullptr);
            EXPECT_EQ(f.left(), 0) << when;
            EXPECT_EQ(f.width(), w) << when;
        }
        auto onScreen = [](kit::View *v) { return v->convertRect(v->bounds(), nullptr); };
        EXPECT_EQ(onScreen(reader->toolBarHeader()->viewWithTag(5)).left(), 0) << when;
        EXPECT_GT(onScreen(reader->toolBarHeader()->viewWithTag(8)).right(), w - 20) << when;
        EXPECT_GT(onScreen(reader->toolBarPageSlider()->viewWithTag(12)).right(), w - 1) << when;
    };
    window->transitionToSize(QSizeF(1280, 800));
    RecordingReader *first = openRecording(shelvedBook(QStringLiteral("第一本")));
    first->changeToolBar();
    driver.waitForAnimations();
    spans(first, "opened wide");
    window->transitionToSize(QSizeF(390, 844));
    driver.waitForAnimations();
    spans(first, "narrowed");
    window->transitionToSize(QSizeF(1280, 800));
    driver.waitForAnimations();
    spans(first, "widened");
    ASSERT_TRUE(driver.saveScreenshot(screenshotPath(QStringLiteral("reader_bars_wide.png"))));
    // Its top bar goes back to the cache a phone's width.
    window->transitionToSize(QSizeF(390, 844));
    pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window->transitionToSize(QSizeF(1280, 800));
    RecordingReader *second = openRecording(shelvedBook(QStringLiteral("第二本")));
    second->changeToolBar();
    driver.waitForAnimations();
    spans(second, "the next reader");
}

TEST_F(ChromeTest, ResetButtonSelectedOnlyTouchesButtons)
{
    RecordingReader *reader = openRecording(shelvedBook());
    kit::View *header = reader->toolBarHeader();
    creator().resetButtonSelected(true, header, 7);
    EXPECT_TRUE(dynamic_cast<kit::Button *>(header->viewWithTag(7))->isSelected());
    creator().resetButtonSelected(true, header, 9); // the book-name label
    creator().resetButtonSelected(true, nullptr, 7);
    creator().resetButtonSelected(true, header, 4242);
    creator().resetButtonSelected(false, header, 7);
    EXPECT_FALSE(dynamic_cast<kit::Button *>(header->viewWithTag(7))->isSelected());
}

// The tip fades in over 0.38 s, holds 1 s, fades out over 0.68 s and is then hidden.
TEST_F(ChromeTest, TipTimeline)
{
    kit::SteppedFrameClock frames;
    RecordingReader *reader = openRecording(shelvedBook());
    kit::View *bar = reader->toolBarPageSlider();
    auto *tip = dynamic_cast<kit::Label *>(bar->viewWithTag(13));
    ASSERT_TRUE(tip->hidden());

    const double start = frames.now();
    creator().resetPageSliderTip(bar, QStringLiteral("12.00%  第3页"), true, true);
    EXPECT_EQ(tip->text(), QStringLiteral("12.00%  第3页"));
    EXPECT_FALSE(tip->hidden());
    auto stepTo = [&](double t) {
        while (frames.now() - start < t - 1e-9)
            frames.step();
    };
    stepTo(0.19);
    EXPECT_NEAR(tip->alpha(), 0.45, 0.05); // halfway in
    stepTo(0.40);
    EXPECT_DOUBLE_EQ(tip->alpha(), 0.9);
    stepTo(0.98);
    EXPECT_DOUBLE_EQ(tip->alpha(), 0.9); // holding
    stepTo(1.34);
    EXPECT_NEAR(tip->alpha(), 0.45, 0.05); // halfway out
    EXPECT_FALSE(tip->hidden());
    stepTo(1.70);
    EXPECT_DOUBLE_EQ(tip->alpha(), 0);
    EXPECT_TRUE(tip->hidden());

    // Showing a tip that is shown only changes its text; hiding a hidden one starts nothing.
    creator().resetPageSliderTip(bar, QStringLiteral("a"), true, false);
    frames.settle();
    creator().resetPageSliderTip(bar, QStringLiteral("b"), true, false);
    EXPECT_EQ(tip->text(), QStringLiteral("b"));
    EXPECT_DOUBLE_EQ(tip->alpha(), 0.9);
    creator().resetPageSliderTip(bar, QString(), false, false);
    frames.settle();
    EXPECT_TRUE(tip->hidden());
    creator().resetPageSliderTip(bar, QString(), false, false);
    EXPECT_FALSE(frames.hasSubscribers());
}

TEST_F(ChromeTest, EdgeColumns)
{
    reconfigure(fnd::Dict{
        {QStringLiteral("readview_rightBarBtns_comic"),
         fnd::Array{
             fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("搜^cf_rpkeyN^")},
                       {QStringLiteral("cf_needreplacekeys"), QStringLiteral("cf_title")},
                       {QStringLiteral("cf_selectorname"), QStringLiteral("onBackEvent")}},
             fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("二")},
                       {QStringLiteral("cf_selectorname"), QStringLiteral("onBackEvent")}}}}});
    RecordingReader *comic =
        openRecording(shelvedBook(QStringLiteral("长夜")), QStringLiteral("comic"));
    kit::View *right = comic->toolBarRight();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->frame().height(), 120);
    std::vector<kit::Button *> buttons;
    for (kit::View *v : right->subviews())
        if (auto *b = dynamic_cast<kit::Button *>(v)) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 2u);
    std::sort(buttons.begin(), buttons.end(),
              [](auto *a, auto *b) { return a->frame().top() > b->frame().top(); });
    EXPECT_EQ(buttons[0]->frame().top(), 60); // the first item lowest
    EXPECT_EQ(buttons[0]->title(), QStringLiteral("搜长夜"));
    EXPECT_EQ(comic->toolBarLeft(), nullptr);
    pop();

    // A text book: night lowest, then community, then auto-read, the remote ones above;
    // the night button is selected in night mode.
    ThemeManager::sharedInstance().setDarkModel(true);
    RecordingReader *text = openRecording(shelvedBook());
    right = text->toolBarRight();
    EXPECT_EQ(right->frame().height(), 180); // no remote items for text books
    EXPECT_EQ(right->viewWithTag(1301)->frame().top(), 120);
    EXPECT_EQ(right->viewWithTag(1302)->frame().top(), 60);
    EXPECT_EQ(right->viewWithTag(1303)->frame().top(), 0);
    EXPECT_TRUE(dynamic_cast<kit::Button *>(right->viewWithTag(1301))->isSelected());
    ThemeManager::sharedInstance().setDarkModel(false);
}

TEST_F(ChromeTest, AutoReadBarRange)
{
    RecordingReader *reader = openRecording(shelvedBook());
    services->app->setAutoReadRate(20);
    AppConfig::sharedInstance().setAutoReadRate(20);
    kit::View *bar = creator().createAutoReadBar(reader);
    // The phone profile has a bottom safe area of 34.
    EXPECT_EQ(bar->frame().height(), 142 + kit::DeviceProfile::current().safeArea.bottom);
    kit::Slider *slider = nullptr;
    for (kit::View *v : bar->subviews())
        if ((slider = dynamic_cast<kit::Slider *>(v))) break;
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->value(), 5.0f); // 20 is out of range
    EXPECT_FLOAT_EQ(slider->minimumValue, 1.0f);
    EXPECT_FALSE(slider->continuous);
}

// The handle closes its panel; taps elsewhere are the panel's own.
TEST_F(ChromeTest, DismissHandle)
{
    RecordingReader *reader = openRecording(shelvedBook());
    auto *panel = new kit::View(QRectF(0, 400, 390, 300));
    panel->setBackgroundColor(Qt::darkGray);
    reader->view()->addSubview(panel);
    creator().addLineBackBtnToView(panel);
    kit::View *handle = panel->viewWithTag(9998);
    ASSERT_NE(handle, nullptr);
    EXPECT_DOUBLE_EQ(handle->center().x(), 195);
    EXPECT_DOUBLE_EQ(handle->frame().top(), 0);

    driver.tap(panel, QPointF(100, 150));
    driver.waitForAnimations();
    EXPECT_EQ(panel->frame().top(), 400);
    driver.tap(handle);
    driver.waitForAnimations();
    EXPECT_DOUBLE_EQ(panel->frame().top(), kit::DeviceProfile::current().size.height());
    EXPECT_FALSE(handle->hidden());
    EXPECT_EQ(panel->superview(), reader->view());

    // A downward swipe from the handle.
    panel->setFrame(QRectF(0, 400, 390, 300));
    const QPointF at = handle->convertPoint(handle->bounds().center(), nullptr);
    driver.drag(at, at + QPointF(0, 80));
    driver.waitForAnimations();
    EXPECT_DOUBLE_EQ(panel->frame().top(), kit::DeviceProfile::current().size.height());
}
