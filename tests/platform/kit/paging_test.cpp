/*
 * Checks that a bar of titles and a paged content view stay in step whichever of them the user
 * touches. TabsHome sits between the two as delegate of both: a tapped title sets the content's
 * page, and the progress the content reports is passed on to the title bar. The test taps a title,
 * then flings the content, and each time checks that the other side has followed.
 */
#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/navigation/paging_view.h"

#include <QDir>

namespace {

// A home screen of tabs wired as the store homes wire them: a title tap moves the content,
// the content's progress moves the title bar.
class TabsHome : public kit::ViewController,
                 public kit::PageTitleViewDelegate,
                 public kit::PageContentScrollViewDelegate
{
public:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(Qt::white);
        const QStringList titles = {QStringLiteral("玄幻"),     QStringLiteral("都市言情"),
                                    QStringLiteral("历史"),     QStringLiteral("科幻末世"),
                                    QStringLiteral("武侠仙侠"), QStringLiteral("悬疑灵异"),
                                    QStringLiteral("游戏竞技")};
        kit::PageTitleViewConfig config;
        config.titleFont = kit::systemFont(14);
        config.titleColor = Qt::black;
        config.indicatorStyle = 3;
        config.indicatorHeight = 3;
        config.indicatorCornerRadius = 1.5;
        config.indicatorToBottomDistance = 3;
        config.titleAdditionalWidth = 23 + 1.0 / 3;
        config.contentInsetSpacing = 5 - 2.0 / 3;
        // With this off the titles differ in width: the test expects the first, of two characters,
        // to be narrower than the second, of four.
        config.equivalence = false;
        // Built before content exists, so no selection may be reported during construction: the
        // handler would go through a null pointer.
        titleView = new kit::PageTitleView(QRectF(0, 0, 390, 37.5), titles, config, this, view());
        std::vector<kit::ViewController *> pages;
        for (int i = 0; i < titles.size(); ++i) {
            auto *page = new kit::ViewController;
            // Seven pages give hues from 0 to 300, within the 0 to 359 that fromHsv accepts.
            page->view()->setBackgroundColor(QColor::fromHsv(i * 50, 40, 250));
            auto *label = new kit::Label(QRectF(20, 40, 300, 40), page->view());
            label->setText(titles[i] + QStringLiteral(" 的书"));
            pages.push_back(page);
        }
        content =
            new kit::PageContentScrollView(QRectF(0, 37.5, 390, 844 - 37.5), this, pages, view());
        content->delegate = this;
    }
    void pageTitleViewSelectedIndex(kit::PageTitleView *, int index) override
    {
        // Noted at every call, so a tap that came back as a second selection would show up in the
        // list.
        selected << index;
        content->setPageContentScrollViewCurrentIndex(index);
    }
    void pageContentScrollViewProgress(kit::PageContentScrollView *, double progress, int from,
                                       int to) override
    {
        // This is the only path from the content to the title bar, so after a swipe both the
        // indicator and the chosen title depend on it.
        titleView->setPageTitleViewWithProgress(progress, from, to);
        progresses << progress;
    }

    kit::PageTitleView *titleView = nullptr;
    kit::PageContentScrollView *content = nullptr;
    QList<int> selected;
    QList<double> progresses;
};

class PagingTest : public KitTest
{
protected:
    // A member, so it exists before the test body shows a screen or starts a movement.
    kit::SteppedFrameClock frames;
};

TEST_F(PagingTest, TitleTapsMoveTheContentAndSwipesMoveTheTitles)
{
    auto *home = new TabsHome;
    show(home);
    EXPECT_LT(home->titleView->titleFrame(0).width(), home->titleView->titleFrame(1).width())
        << "titles as wide as their text";
    // The indicator is a short bar under the selected title.
    EXPECT_NEAR(home->titleView->indicatorFrame().center().x(),
                home->titleView->titleFrame(0).center().x(), 0.5);
    EXPECT_NEAR(home->titleView->indicatorFrame().width(), 12, 1e-9);

    driver.tap(home->titleView, home->titleView->titleFrame(2).center());
    driver.advanceClock(0.5);
    EXPECT_EQ(home->selected, QList<int>({2}));
    EXPECT_EQ(home->content->currentIndex(), 2);
    // Pages lie one screen width apart, so page 2 rests at 780.
    EXPECT_EQ(home->content->scrollView()->contentOffset(), QPointF(390 * 2, 0));
    EXPECT_EQ(home->childViewControllers().size(), 7u);

    // A swipe of the content to the next page: the indicator follows and the title is chosen.
    driver.fling(QPointF(300, 400), QPointF(100, 400), 4);
    // The offset is compared exactly, 1170 for page 3, so the content has to come to rest first.
    driver.waitForDeceleration();
    EXPECT_EQ(home->content->scrollView()->contentOffset(), QPointF(390 * 3, 0));
    EXPECT_EQ(home->content->currentIndex(), 3);
    EXPECT_EQ(home->titleView->selectedIndex(), 3);
    EXPECT_NEAR(home->titleView->indicatorFrame().center().x(),
                home->titleView->titleFrame(3).center().x(), 0.5);
    ASSERT_FALSE(home->progresses.isEmpty());
    EXPECT_GT(home->progresses.size(), 2) << "progress as the content moves, not only at the end";
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/paging");
    QDir().mkpath(dir);
    driver.saveScreenshot(dir + QStringLiteral("/paged_title_bar.png"));
}

} // namespace
