/*
 * Drives a navigation controller through pushes, pops, edge swipes, title changes and bar hiding,
 * and checks the order of the life cycle calls its screens receive. The screens append to one log
 * shared by the fixture, and take() empties it, so each comparison covers only the steps since the
 * last one. Two tests turn real animations on and delete the controller while one runs, to show
 * that nothing reaches it or its screens later. The last test needs no navigation stack and checks
 * how often a window resize is announced.
 */
#include "kit_fixture.h"

#include "platform/kit/navigation/navigation_controller.h"

#include <QCoreApplication>

namespace {

class NavigationTest : public KitTest
{
protected:
    // Screen A is already shown when a test starts, so the log begins with its three appearance
    // calls. Tests that compare later steps clear them first.
    void SetUp() override
    {
        KitTest::SetUp();
        a = new LogScreen(QStringLiteral("A"), &log);
        nav = new kit::NavigationController(a);
        show(nav);
    }
    // Returns the log and empties it in one step. Calling it without using the result discards
    // whatever was logged so far.
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }

    QStringList log;
    LogScreen *a = nullptr;
    kit::NavigationController *nav = nullptr;
};

TEST_F(NavigationTest, PushAndPopFollowThePlatformLifeCycleOrder)
{
    EXPECT_EQ(take(), QStringList({"A viewDidLoad", "A viewWillAppear", "A viewDidAppear"}));
    auto *b = new LogScreen(QStringLiteral("B"), &log);
    auto *c = new LogScreen(QStringLiteral("C"), &log);
    nav->pushViewController(b, true);
    // Read straight after the push, without a wait: all five calls must have been made by the time
    // it returns. The new view loads first, then both "will" calls come before both "did" calls.
    EXPECT_EQ(take(), QStringList({"B viewDidLoad", "A viewWillDisappear", "B viewWillAppear",
                                   "A viewDidDisappear", "B viewDidAppear"}));
    nav->pushViewController(c, true);
    EXPECT_EQ(take(), QStringList({"C viewDidLoad", "B viewWillDisappear", "C viewWillAppear",
                                   "B viewDidDisappear", "C viewDidAppear"}));
    EXPECT_EQ(nav->popViewController(true), c);
    // B logs no second viewDidLoad, because its view stayed loaded while C covered it.
    EXPECT_EQ(take(), QStringList({"C viewWillDisappear", "B viewWillAppear", "C viewDidDisappear",
                                   "B viewDidAppear"}));
    nav->popViewController(true);
    EXPECT_EQ(take(), QStringList({"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear",
                                   "A viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers(), std::vector<kit::ViewController *>{a});
    EXPECT_EQ(nav->popViewController(true), nullptr) << "the root stays";
}

// The texts of the labels the bar shows.
QStringList barTexts(kit::NavigationController *nav)
{
    // The search goes through all levels below the bar, so nested labels count too. isVisibleTo
    // looks only at hiding between the label and the bar, so the answer does not depend on the
    // window being on screen.
    QStringList texts;
    // The kit's views have no meta-objects of their own: found as widgets, told by their type.
    for (QWidget *w : nav->navigationBar()->findChildren<QWidget *>())
        if (auto *l = dynamic_cast<kit::Label *>(w); l && l->isVisibleTo(nav->navigationBar()))
            texts.append(l->text());
    return texts;
}

TEST_F(NavigationTest, ATitleChangeShowsInTheBarAndOnTheBackButtonAbove)
{
    a->setTitle(QStringLiteral("站点(12)"));
    EXPECT_TRUE(barTexts(nav).contains(QStringLiteral("站点(12)")));
    a->setTitle(QStringLiteral("站点(3)"));
    EXPECT_TRUE(barTexts(nav).contains(QStringLiteral("站点(3)")));
    // The old text must be gone, which rules out a second label left beside the new one.
    EXPECT_FALSE(barTexts(nav).contains(QStringLiteral("站点(12)")));

    auto *b = new LogScreen(QStringLiteral("B"), &log);
    nav->pushViewController(b, false);
    // A is covered by B at this point, so the change has to reach the bar from a screen that is
    // not on top.
    a->setTitle(QStringLiteral("站点(4)"));
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar()->backButton()->title(), QStringLiteral("站点(4)"))
        << "the screen below names the back button";
}

TEST_F(NavigationTest, PopToRootSkipsTheMiddleAndReleasesWhatLeft)
{
    auto *b = new LogScreen(QStringLiteral("B"), &log);
    QPointer<kit::ViewController> c = new LogScreen(QStringLiteral("C"), &log);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();
    // Returns the screens that left, here B and C. Only their number is read, as they have no
    // owner and are deleted once the transition is over.
    const auto gone = nav->popToRootViewController(true);
    EXPECT_EQ(gone.size(), 2u);
    // B is missing from this list: it was covered already, so it neither appears nor disappears on
    // the way to the root.
    EXPECT_EQ(take(), QStringList({"C viewWillDisappear", "A viewWillAppear", "C viewDidDisappear",
                                   "A viewDidAppear"}));
    driver.waitForAnimations();
    EXPECT_TRUE(c.isNull()) << "a popped screen without an owner is deleted";
}

TEST_F(NavigationTest, APoppedScreenWithAnOwnerSurvives)
{
    QObject pool;
    QPointer<kit::ViewController> b = new LogScreen(QStringLiteral("B"), &log);
    // This QObject parent is the owner and is separate from parentViewController(), which the pop
    // clears. The owner is what lets the same screen be pushed again below.
    b->setParent(&pool);
    nav->pushViewController(b, false);
    nav->popViewController(false);
    driver.waitForAnimations();
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(b->parentViewController(), nullptr);
    nav->pushViewController(b, false);
    EXPECT_EQ(nav->topViewController(), b.data());
}

TEST_F(NavigationTest, SetStackAndRemoveBelowTop)
{
    auto *b = new LogScreen(QStringLiteral("B"), &log);
    auto *c = new LogScreen(QStringLiteral("C"), &log);
    // A is already on the stack and keeps its place at the bottom; B and C are added above it in
    // one call.
    nav->setViewControllers({a, b, c}, false);
    EXPECT_EQ(nav->topViewController(), c);
    nav->removeViewController(b);
    EXPECT_EQ(nav->viewControllers(), (std::vector<kit::ViewController *>{a, c}));
    // Asking to remove the top screen is not an error but has no effect. A is still below it, so
    // the back button stays.
    nav->removeViewController(c);
    EXPECT_EQ(nav->topViewController(), c) << "the top leaves only by a pop";
    EXPECT_EQ(nav->navigationBar()->backButton() != nullptr, true);
}

// Refuses the gesture until the test changes its answer, and counts the questions so the test can
// tell a refusal from never being asked.
class DenyingDelegate : public kit::GestureDelegate
{
public:
    bool allow = false;
    int asked = 0;
    bool gestureRecognizerShouldBegin(kit::GestureRecognizer *) override
    {
        ++asked;
        return allow;
    }
};

TEST_F(NavigationTest, EdgeSwipePopsOnlyWhenTheDelegateAllows)
{
    auto *b = new LogScreen(QStringLiteral("B"), &log);
    nav->pushViewController(b, false);
    DenyingDelegate delegate;
    nav->interactivePopGestureRecognizer()->setDelegate(&delegate);
    take();
    driver.edgeSwipe(0.7);
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(nav->topViewController(), b);
    // A refused swipe must not even begin the transition, so no screen hears of it.
    EXPECT_TRUE(take().isEmpty());

    delegate.allow = true;
    driver.edgeSwipe(0.7);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(take(), QStringList({"B viewWillDisappear", "A viewWillAppear", "B viewDidDisappear",
                                   "A viewDidAppear"}));
    // The test's delegate is a local that goes away at the end of this function while the
    // recognizer lives on, so the controller's own delegate is put back.
    nav->interactivePopGestureRecognizer()->setDelegate(nav->defaultPopDelegate());
}

TEST_F(NavigationTest, ShortSwipeCancelsAndSwipeAwayFromTheEdgeDoesNothing)
{
    auto *b = new LogScreen(QStringLiteral("B"), &log);
    nav->pushViewController(b, false);
    take();
    // A swipe of 0.7 completes the pop in the test above; 0.2 is too short, so the pop begins and
    // is taken back.
    driver.edgeSwipe(0.2);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), b);
    // The first two calls belong to the pop that began, the other four undo it. B never gets
    // viewDidDisappear and A never gets viewDidAppear, because neither change was finished.
    EXPECT_EQ(take(), QStringList({"B viewWillDisappear", "A viewWillAppear", "A viewWillDisappear",
                                   "A viewDidDisappear", "B viewWillAppear", "B viewDidAppear"}));
    // Longer than the short swipe but started at x 100, away from the left edge, so the pop
    // gesture must not pick it up.
    driver.drag(QPointF(100, 400), QPointF(350, 400));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(NavigationTest, BarHidingMovesTheContent)
{
    // With an opaque bar the content starts below it, which is what the first check measures.
    nav->navigationBar()->setTranslucent(false);
    nav->view()->layoutIfNeeded();
    const double barBottom = window->profile().safeArea.top + kit::NavigationBar::kHeight;
    EXPECT_EQ(a->view()->frame().top(), barBottom);
    nav->setNavigationBarHidden(true, true);
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(a->view()->frame().top(), 0);
    // The bar has moved above the window's top; the margin of one point absorbs rounding.
    EXPECT_LT(nav->navigationBar()->frame().bottom(), 1);
}

// The completions of a controller's animations run from the event loop once its views are
// gone; a controller deleted mid-animation is gone by then too, and they must not reach it
// (the sanitizer pass sees the freed controller being read).
TEST_F(NavigationTest, AnimationsOfADeletedControllerLeaveItAlone)
{
    const std::vector<std::pair<const char *, std::function<void(kit::NavigationController *)>>>
        starts = {
            {"the tool bar hiding",
             [](kit::NavigationController *n) {
                 // Shown without animation first, so that the hiding on the next line has
                 // something to animate.
                 n->setToolbarHidden(false, false);
                 n->setToolbarHidden(true, true);
             }},
            {"the tool bar showing",
             [](kit::NavigationController *n) { n->setToolbarHidden(false, true); }},
            {"a push",
             [this](kit::NavigationController *n) {
                 n->pushViewController(new LogScreen(QStringLiteral("B"), &log), true);
             }},
        };
    for (const auto &[what, start] : starts) {
        SCOPED_TRACE(what);
        auto *root = new LogScreen(QStringLiteral("R"), &log);
        auto *owner = new kit::NavigationController(root);
        show(owner);
        // This setting is global, not tied to one controller. It is switched off again at the end
        // of each round so that later steps finish at once as usual.
        kit::setAnimationsEnabled(true);
        start(owner);
        // Without a running animation the deletion below would prove nothing, so the test stops
        // here.
        ASSERT_GT(kit::runningAnimations(), 0);
        // The window lets go of the controller before it is deleted.
        window->setRootViewController(nullptr);
        delete owner;
        // Gives completions still waiting in the event loop their chance to run; the test is about
        // what they do now.
        QCoreApplication::processEvents();
        kit::setAnimationsEnabled(false);
        EXPECT_EQ(kit::runningAnimations(), 0);
    }
}

// A screen that outlives the stack it was pushed on (a QObject owner keeps it) and says when
// the stack tells it that it moved.
class KeptScreen : public LogScreen
{
public:
    using LogScreen::LogScreen;
    void didMoveToParentViewController(kit::ViewController *parent) override
    {
        moves.append(parent);
    }
    QList<kit::ViewController *> moves;
};

// A push or a pop under way when its stack is deleted: its completion would end the
// transition on the deleted stack and tell the screens of it. It must not run: a screen kept
// by its own owner hears nothing more of the stack, and names no parent afterwards.
TEST_F(NavigationTest, APushOrPopCutShortByTheStacksDeletionEndsNothing)
{
    for (const bool push : {true, false}) {
        SCOPED_TRACE(push ? "a push" : "a pop");
        // Lives on this round's stack and outlasts the controller, which is deleted first, so the
        // kept screen can still be examined afterwards.
        QObject keeper;
        auto *kept = new KeptScreen(QStringLiteral("K"), &log);
        kept->setParent(&keeper);
        auto *owner = new kit::NavigationController(new LogScreen(QStringLiteral("R"), &log));
        show(owner);
        // A pop needs the screen on the stack beforehand, and without animation, so that the pop
        // is the only transition cut short.
        if (!push) owner->pushViewController(kept, false);
        kit::setAnimationsEnabled(true);
        if (push)
            owner->pushViewController(kept, true);
        else
            owner->popViewController(true);
        ASSERT_GT(kit::runningAnimations(), 0);
        // Calls made while the transition started are expected and are dropped, so anything
        // recorded from here on comes from the deletion or after it.
        log.clear();
        kept->moves.clear();
        delete owner;
        QCoreApplication::processEvents();
        kit::setAnimationsEnabled(false);
        EXPECT_EQ(kit::runningAnimations(), 0);
        EXPECT_EQ(log, QStringList()) << "the cut transition ended on the kept screen";
        EXPECT_TRUE(kept->moves.isEmpty()) << "the kept screen was told it moved";
        EXPECT_EQ(kept->parentViewController(), nullptr);
    }
}

} // namespace

namespace {

// Records each announced size in order, then passes it to the base class so the screen still takes
// part in the resize.
class SizeLog : public kit::ViewController
{
public:
    QList<QSizeF> sizes;

protected:
    void viewWillTransitionToSize(const QSizeF &size) override
    {
        sizes.append(size);
        kit::ViewController::viewWillTransitionToSize(size);
    }
};

} // namespace

TEST_F(KitTest, AWindowResizedFromOutsideTellsItsControllersOnce)
{
    auto *screen = new SizeLog;
    show(screen);
    const QSize start = window->size();
    window->resize(start + QSize(200, -100));
    QCoreApplication::processEvents();
    // Has to stop the test on failure, because front() on an empty list is not allowed.
    ASSERT_EQ(screen->sizes.size(), 1);
    EXPECT_EQ(screen->sizes.front(), QSizeF(start + QSize(200, -100)));
    EXPECT_EQ(screen->view()->frame().size(), QSizeF(start + QSize(200, -100)));
    // The kit's own transition is not reported twice when the widget follows it.
    window->transitionToSize(QSizeF(start));
    QCoreApplication::processEvents();
    // The list is never cleared: one entry is from the resize above and one from this transition.
    // A third would mean the widget's own resize was announced again.
    EXPECT_EQ(screen->sizes.size(), 2);
}
