// What the desktop adds to the phone's ways: the back button's words, Escape, bound keys,
// the right click, and an alert's text field that takes the keyboard.

#include "kit_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/drawer.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/navigation/back_item.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {

// Each test starts with home as the root of a navigation stack, shown in the fixture's window.
// Tests push screens over it, lay alerts, sheets and drawers on top, and send keys and clicks
// through the driver or rightClick().
class DesktopTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        home = new kit::ViewController;
        home->setTitle(QStringLiteral("书架"));
        nav = new kit::NavigationController(home);
        show(nav);
    }
    // Pushes without animation and waits until things settle, so the new screen is on top when
    // this returns.
    kit::ViewController *push(const QString &title)
    {
        auto *vc = new kit::ViewController;
        vc->setTitle(title);
        nav->pushViewController(vc, false);
        driver.waitForAnimations();
        return vc;
    }
    // Sends the events to the native window handle, not to a widget, so Qt itself finds the widget
    // under the point. The ASSERT ends only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void rightClick(const QPointF &windowPos)
    {
        QWindow *handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, windowPos, window->mapToGlobal(windowPos),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        // A release names the button let go, but its set of buttons still held is already empty;
        // the press lists the right button in both.
        QMouseEvent release(QEvent::MouseButtonRelease, windowPos, window->mapToGlobal(windowPos),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
    }

    kit::ViewController *home = nullptr;
    kit::NavigationController *nav = nullptr;
};

// The button takes the title of the screen below when it has one that fits, and falls back to the
// word for "return" when that title is empty or too long.
TEST_F(DesktopTest, BackButtonNamesThePreviousScreenOrSaysReturn)
{
    const struct
    {
        QString previous;
        QString shown;
    } cases[] = {
        {QStringLiteral("书架"), QStringLiteral("书架")},
        {QString(), QStringLiteral("返回")},
        {QStringLiteral("一个放不下的很长的标题"), QStringLiteral("返回")},
    };
    for (const auto &c : cases) {
        // Set before the push, so the bar finds this title when it makes the back button for the
        // next screen.
        home->setTitle(c.previous);
        kit::ViewController *next = push(QStringLiteral("详情"));
        ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
        EXPECT_EQ(nav->navigationBar()->backButton()->title(), c.shown) << c.previous.toStdString();
        // Back to home, so the next case again pushes over a stack of one.
        nav->popViewController(false);
        driver.waitForAnimations();
        EXPECT_EQ(nav->topViewController(), home);
        Q_UNUSED(next);
    }
}

TEST_F(DesktopTest, APushedScreensTitleShowsOverAScreenWithATitleView)
{
    // Home shows a view in place of a title while the pushed screen has just a title. The bar has
    // to swap one for the other, and swap back on the pop.
    auto *segment = new kit::View(QRectF(0, 0, 120, 30));
    home->navigationItem()->setTitleView(segment);
    push(QStringLiteral("书架分组"));
    const kit::Label *title = nullptr;
    // The kit's views have no meta-objects of their own: found as widgets, told by their type.
    for (QWidget *w : nav->navigationBar()->findChildren<QWidget *>()) {
        if (auto *l = dynamic_cast<kit::Label *>(w); l && l->text() == QStringLiteral("书架分组"))
            title = l;
    }
    ASSERT_NE(title, nullptr);
    // A label squeezed to next to nothing would still be found by its text, so its width is
    // checked as well.
    EXPECT_GT(title->frame().width(), 60);
    EXPECT_TRUE(title->isVisible());
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(segment->superview(), nav->navigationBar()) << "the title view comes back";
}

TEST_F(DesktopTest, EscapeClosesWhatIsOnTopThenGoesBack)
{
    push(QStringLiteral("详情"));
    // An alert leaves through its cancel action; one without a cancel waits for a choice.
    QStringList chosen;
    auto *alert =
        new kit::AlertController(QStringLiteral("提示"), QString(), kit::AlertController::Alert);
    // Both actions write to the same list, so the comparison below shows which one ran and that it
    // ran once.
    alert->addAction(
        new kit::AlertAction(QStringLiteral("确定"), kit::AlertAction::Default,
                             [&chosen](kit::AlertAction *) { chosen << QStringLiteral("确定"); }));
    alert->addAction(
        new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel,
                             [&chosen](kit::AlertAction *) { chosen << QStringLiteral("取消"); }));
    nav->topViewController()->presentViewController(alert, false);
    driver.waitForAnimations();
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(chosen, QStringList({QStringLiteral("取消")}));
    EXPECT_EQ(driver.topAlert(), nullptr);

    auto *choice = new kit::AlertController(QStringLiteral("必须选择"), QString(),
                                            kit::AlertController::Alert);
    choice->addAction(new kit::AlertAction(QStringLiteral("好"), kit::AlertAction::Default, {}));
    nav->topViewController()->presentViewController(choice, false);
    driver.waitForAnimations();
    // goBack() is called directly here because its result tells that nothing was closed, which a
    // key press would not report.
    EXPECT_FALSE(window->goBack());
    EXPECT_EQ(driver.topAlert(), choice);
    // The alert has to be gone before the next part, so it is answered through its only action, at
    // index 0.
    ASSERT_TRUE(driver.answerAlert(0));
    driver.waitForAnimations();

    // A presented screen closes, then a drawer, then the stack goes back one screen.
    auto *sheet = new kit::ViewController;
    nav->topViewController()->presentViewController(sheet, false);
    driver.waitForAnimations();
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // A QPointer, because closing may delete the drawer. The check after Escape accepts either a
    // deleted drawer or one no longer shown.
    QPointer<kit::ViewController> drawer = new kit::ViewController;
    kit::presentDrawer(nav->topViewController(), drawer, {}, false);
    ASSERT_TRUE(kit::isDrawerShown(drawer));
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_FALSE(drawer && kit::isDrawerShown(drawer));
    // Two screens, home and the pushed one, are still on the stack: one Escape closes one layer.
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the drawer closed alone";

    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_FALSE(window->goBack()) << "nothing to close at the first screen";
}

TEST_F(DesktopTest, BoundKeysRunTheirCommandUnlessTheFocusedFieldTakesTheKey)
{
    int quits = 0;
    window->addKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_Q), [&quits] { ++quits; });
    driver.pressKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    // Neither the bare letter nor Ctrl with another letter may match Ctrl+Q, so the count stays at
    // 1.
    driver.pressKey(Qt::Key_Q);
    driver.pressKey(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "another key runs nothing";

    // Typing in a field stays in the field; Ctrl+Q still quits from it.
    auto *field = new kit::TextField(home->view());
    field->setFrame(QRectF(20, 100, 300, 34));
    // Qt keeps a child hidden when it is added to a parent that is already visible, so the field
    // must be shown before it can take the keyboard.
    field->show();
    field->becomeFirstResponder();
    // Adds 100, so a command wrongly run by typing stands out: the final count would be 102, not
    // 2.
    window->addKeyCommand(QKeySequence(Qt::Key_A), [&quits] { quits += 100; });
    driver.typeText(QStringLiteral("a"));
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    driver.pressKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2);
}

// A screen that goes takes its keyboard with it. Left to Qt, the focus of a field being hidden
// moves on to the next field of the window: the search field of the screen below, which then
// takes what is typed next, and the keys meant for the list (Escape, a letter) go into it.
TEST_F(DesktopTest, AScreenThatGoesTakesItsKeyboardWithIt)
{
    // The trap for this test: a field in the screen below that could pick up the focus when the
    // editor's field is hidden.
    auto *bar = new kit::SearchBar;
    bar->setFrame(QRectF(0, 60, 390, 44));
    home->view()->addSubview(bar);
    bar->show();
    struct Case
    {
        const char *name;
        bool animated;
    } cases[] = {{"a pop", false}, {"an animated pop", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kit::ViewController *editor = push(QStringLiteral("编辑"));
        auto *field = new kit::TextField(editor->view());
        field->setFrame(QRectF(20, 100, 300, 34));
        field->show();
        field->becomeFirstResponder();
        ASSERT_TRUE(field->isFirstResponder());
        // Turned on just for the pop, and off again before the next case pushes its editor.
        kit::setAnimationsEnabled(c.animated);
        nav->popViewController(c.animated);
        driver.waitForAnimations();
        kit::setAnimationsEnabled(false);
        EXPECT_FALSE(bar->textField()->isFirstResponder());
        // Having no focused widget at all is a fair outcome; what must not happen is focus landing
        // anywhere inside home.
        const QWidget *focused = QApplication::focusWidget();
        EXPECT_TRUE(!focused || !home->view()->isAncestorOf(focused))
            << "the focus went to " << (focused ? focused->metaObject()->className() : "");
        // Checks the effect as well as the focus: a typed letter must not reach the search bar.
        // Both cases share the bar, so it has to stay empty throughout.
        driver.typeText(QStringLiteral("x"));
        EXPECT_EQ(bar->text(), QString());
    }
}

// The keys that reach a view.
class KeyLog : public QObject
{
public:
    QList<int> keys;

protected:
    // Notes the key and passes the event on: QObject's own filter returns false, so the watched
    // view still handles it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) keys.append(static_cast<QKeyEvent *>(event)->key());
        return QObject::eventFilter(watched, event);
    }
};

// A screen that takes its keys itself (a reader's page its arrows) hands them to an alert, a
// sheet or a drawer laid over it while that shows, and has them again once it has gone,
// however it went. Return still confirms an alert without fields.
TEST_F(DesktopTest, TheKeysGoBackToTheScreenBelowWhenALayerOverItGoes)
{
    kit::View *page = home->view();
    page->setFocusPolicy(Qt::StrongFocus);
    KeyLog heard;
    // Qt removes the filter when heard is destroyed at the end of the test, so the page may
    // outlive it.
    page->installEventFilter(&heard);
    bool confirmed = false;
    // Only the second action sets confirmed, so the flag tells a confirmed alert from one that was
    // cancelled.
    const auto alert = [&](kit::AlertController::Style style, bool field) {
        auto *a = new kit::AlertController(QStringLiteral("修改功能"), QString(), style);
        if (field) a->addTextField([](kit::TextField *) {});
        a->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
        a->addAction(new kit::AlertAction(QStringLiteral("保存并退出"), kit::AlertAction::Default,
                                          [&confirmed](kit::AlertAction *) { confirmed = true; }));
        home->presentViewController(a, true);
    };
    // A screen with a field, which takes the keyboard when it has appeared.
    const auto withField = [] {
        auto *vc = new kit::ViewController;
        auto *field = new kit::TextField(vc->view());
        // No show() is needed here: the parent is not visible yet, and the field appears along
        // with it.
        field->setFrame(QRectF(20, 100, 300, 34));
        return vc;
    };
    // Filled in by a case's open and used by its close. The lambdas hold it by reference, so it is
    // declared ahead of the table.
    QPointer<kit::ViewController> layer;
    const struct
    {
        const char *what;
        std::function<void()> open;
        std::function<void()> close;
        // What confirmed must be after the close: false for Escape, and for the sheet and the
        // drawer, which have no actions to run.
        bool confirms;
    } cases[] = {
        {"an alert answered by its button", [&] { alert(kit::AlertController::Alert, false); },
         [&] { driver.answerAlert(QStringLiteral("保存并退出")); }, true},
        {"an alert confirmed by Return", [&] { alert(kit::AlertController::Alert, false); },
         [&] { driver.pressKey(Qt::Key_Return); }, true},
        {"an alert closed by Escape", [&] { alert(kit::AlertController::Alert, false); },
         [&] { driver.pressKey(Qt::Key_Escape); }, false},
        {"an action sheet's choice", [&] { alert(kit::AlertController::ActionSheet, false); },
         [&] { driver.answerAlert(QStringLiteral("保存并退出")); }, true},
        {"an alert whose field Return confirms", [&] { alert(kit::AlertController::Alert, true); },
         [&] { driver.pressReturn(); }, true},
        {"a sheet with a field",
         [&] {
             layer = withField();
             home->presentViewController(layer, true);
         },
         [&] { layer->dismissViewController(true); }, false},
        {"a drawer with a field",
         [&] {
             layer = withField();
             kit::presentDrawer(home, layer, {}, true);
         },
         [&] { kit::dismissDrawer(layer, true); }, false},
    };
    // Seven cases run without and then with animations, as the focus may be handed back at a
    // different moment when the layer leaves slowly.
    for (const bool animated : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (animated ? ", animated" : ""));
            kit::setAnimationsEnabled(animated);
            // The page must hold the keys before the layer opens, or there would be nothing to
            // give back.
            page->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), page);
            confirmed = false;
            c.open();
            driver.waitForAnimations();
            // Without this check a layer that left the focus alone would pass the test below for
            // the wrong reason.
            EXPECT_NE(QApplication::focusWidget(), page) << "the layer did not take the keys";
            c.close();
            // Lets queued events run first, so that what the close has posted is handled before
            // the wait for animations.
            QCoreApplication::processEvents();
            driver.waitForAnimations();
            EXPECT_EQ(home->presentedViewController(), nullptr);
            EXPECT_EQ(confirmed, c.confirms);
            EXPECT_EQ(QApplication::focusWidget(), page)
                << "the keys went to "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "nothing");
            // Drops the keys heard so far, so that the arrow pressed next is the only one that can
            // be in the list.
            heard.keys.clear();
            driver.pressKey(Qt::Key_Right);
            EXPECT_EQ(heard.keys, QList<int>{Qt::Key_Right}) << "the screen heard no arrow";
        }
    }
    kit::setAnimationsEnabled(false);
}

// Keys the person moved to another field while a layer showed (a key of the app that puts them
// in a field of the screen below) stay in that field when the layer goes, however it went.
TEST_F(DesktopTest, KeysMovedToAnotherFieldWhileALayerShowedStayThere)
{
    kit::View *page = home->view();
    page->setFocusPolicy(Qt::StrongFocus);
    // This field lies inside the page, in the screen under the layer, where the next test step
    // moves the keys while the layer still shows.
    auto *elsewhere = new kit::TextField(page);
    elsewhere->setFrame(QRectF(20, 60, 300, 34));
    elsewhere->show();
    // Unlike the alert of the test above, this one records no choice: here only the place of the
    // focus matters, not the answer.
    const auto alert = [&](kit::AlertController::Style style) {
        auto *a = new kit::AlertController(QStringLiteral("修改功能"), QString(), style);
        a->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
        a->addAction(
            new kit::AlertAction(QStringLiteral("保存并退出"), kit::AlertAction::Default, {}));
        home->presentViewController(a, true);
    };
    const auto withField = [] {
        auto *vc = new kit::ViewController;
        auto *field = new kit::TextField(vc->view());
        field->setFrame(QRectF(20, 100, 300, 34));
        return vc;
    };
    QPointer<kit::ViewController> layer;
    const struct
    {
        const char *what;
        std::function<void()> open;
        std::function<void()> close;
    } cases[] = {
        {"an alert answered by its button", [&] { alert(kit::AlertController::Alert); },
         [&] { driver.answerAlert(QStringLiteral("保存并退出")); }},
        {"an alert closed by Escape", [&] { alert(kit::AlertController::Alert); },
         [&] { driver.pressKey(Qt::Key_Escape); }},
        {"an action sheet's choice", [&] { alert(kit::AlertController::ActionSheet); },
         [&] { driver.answerAlert(QStringLiteral("保存并退出")); }},
        {"a sheet with a field",
         [&] {
             layer = withField();
             home->presentViewController(layer, true);
         },
         [&] { layer->dismissViewController(true); }},
        {"a drawer with a field",
         [&] {
             layer = withField();
             kit::presentDrawer(home, layer, {}, true);
         },
         [&] { kit::dismissDrawer(layer, true); }},
    };
    for (const bool animated : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (animated ? ", animated" : ""));
            kit::setAnimationsEnabled(animated);
            // Also takes the focus away from elsewhere, which still has it from the previous case;
            // otherwise a pass could be left over from that run.
            page->setFocus();
            c.open();
            driver.waitForAnimations();
            // Moves the keys while the layer is up. The close that follows must then not give them
            // back to the page, which had them when the layer opened.
            ASSERT_TRUE(elsewhere->becomeFirstResponder());
            c.close();
            QCoreApplication::processEvents();
            driver.waitForAnimations();
            EXPECT_EQ(home->presentedViewController(), nullptr);
            EXPECT_TRUE(elsewhere->isFirstResponder())
                << "the keys went to "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "nothing");
        }
    }
    kit::setAnimationsEnabled(false);
}

TEST_F(DesktopTest, AlertFieldTakesTheKeyboardAndItsTwoButtonsSitSideBySide)
{
    auto *alert = new kit::AlertController(QStringLiteral("新建分组"), QString(),
                                           kit::AlertController::Alert);
    // The callback sets up the field as it is added; the field itself is fetched from textFields()
    // once the alert has been presented.
    alert->addTextField([](kit::TextField *f) { f->setPlaceholder(QStringLiteral("分组名称")); });
    auto *cancel = new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {});
    auto *ok = new kit::AlertAction(QStringLiteral("确定"), kit::AlertAction::Default, {});
    alert->addAction(cancel);
    alert->addAction(ok);
    home->presentViewController(alert, false);
    driver.waitForAnimations();
    // Guards the front() below, which is undefined on an empty list.
    ASSERT_EQ(alert->textFields().size(), 1u);
    kit::TextField *field = alert->textFields().front();
    EXPECT_TRUE(field->isFirstResponder());
    // Typed without a click first, so the text arrives only if the alert gave its field the
    // keyboard.
    driver.typeText(QStringLiteral("武侠"));
    EXPECT_EQ(field->text(), QStringLiteral("武侠"));
    const QRectF c = alert->buttonForAction(cancel)->frame(),
                 o = alert->buttonForAction(ok)->frame();
    // Equal tops and widths put the buttons in one row as two equal halves. The one point of slack
    // below lets their edges meet or overlap by a hair.
    EXPECT_EQ(c.top(), o.top());
    EXPECT_EQ(c.width(), o.width());
    EXPECT_LT(c.right(), o.left() + 1);
    EXPECT_GT(c.top(), field->frame().bottom());
    // Saves a picture to look at; nothing compares it. QUORVEL_SCREENSHOT_DIR must expand to a
    // string literal, as it is joined to the file name at compile time.
    driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/alert_with_field.png"));
}

// Five rows for any section, with a new cell built on each request and no reuse. Row 0 cannot be
// edited, which gives the tests a row without swipe actions.
class Rows : public kit::TableViewDataSource
{
public:
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return 5; }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &p) override
    {
        auto *cell = new kit::TableViewCell;
        cell->textLabel()->setText(QStringLiteral("书源 %1").arg(p.row));
        return cell;
    }
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &p) override
    {
        return p.row != 0;
    }
};

// A right click stands in for a long press on a view that has such a recognizer, and for a swipe
// on a table row.
TEST_F(DesktopTest, RightClickDoesWhatALongPressOrASwipeWould)
{
    std::vector<kit::GestureRecognizer::State> states;
    auto *book = new kit::View(QRectF(20, 60, 100, 140), home->view());
    book->show();
    book->addGestureRecognizer(new kit::LongPressGestureRecognizer(
        [&states](kit::GestureRecognizer *g) { states.push_back(g->state()); }));
    // The middle of the book: 20 + 50 across and 60 + 70 down.
    ASSERT_NO_FATAL_FAILURE(rightClick(QPointF(70, 130)));
    // One click yields a whole gesture, began and ended, with no time held. The recognizer must
    // then be back at Possible, ready for another.
    EXPECT_EQ(states, (std::vector{kit::GestureRecognizer::Began, kit::GestureRecognizer::Ended}));
    EXPECT_EQ(book->gestureRecognizers().front()->state(), kit::GestureRecognizer::Possible);

    Rows rows;
    auto *table =
        new kit::TableView(QRectF(0, 220, 390, 300), kit::TableStyle::Plain, home->view());
    table->rowHeight = 44;
    table->setDataSource(&rows);
    table->show();
    table->reloadData();
    // y is 220 + 88 + 20 = 328, inside row 2, which spans 308 to 352.
    ASSERT_NO_FATAL_FAILURE(rightClick(QPointF(200, 220 + 44 * 2 + 20)));
    EXPECT_TRUE(table->swipedRow() == (kit::IndexPath{0, 2}));
    // Closes row 2's actions first, so that the check on row 0 cannot see a swiped row left from
    // before.
    table->hideSwipeActions();
    ASSERT_NO_FATAL_FAILURE(rightClick(QPointF(200, 220 + 20)));
    EXPECT_FALSE(table->swipedRow().has_value()) << "a row that cannot be edited offers nothing";
    // rows is a local and the table belongs to home's view, so the table lets go of its data
    // source before rows is destroyed.
    table->setDataSource(nullptr);
}

// Escape closes a row's open actions before anything else on the screen, and goes back
// through a screen's own back item, as a click on it would: an editor keeps what was typed.
TEST_F(DesktopTest, EscapeClosesARowsActionsFirstAndGoesBackAsTheBackItemDoes)
{
    kit::ViewController *list = push(QStringLiteral("站点"));
    Rows rows;
    // The list goes with its screen when the stack goes back.
    QPointer<kit::TableView> table =
        new kit::TableView(QRectF(0, 60, 390, 300), kit::TableStyle::Plain, list->view());
    table->rowHeight = 44;
    table->setDataSource(&rows);
    table->show();
    table->reloadData();
    // Opened by a call instead of a swipe, as this test is about what Escape does once the actions
    // show.
    table->showSwipeActionsForRow({0, 2});
    ASSERT_TRUE(table->swipedRow().has_value());
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    // Going back instead would have taken the list, and its table, away.
    ASSERT_TRUE(table) << "Escape left the list with a row's actions open";
    EXPECT_FALSE(table->swipedRow().has_value());
    EXPECT_EQ(nav->topViewController(), list);

    // A second screen over the list, whose own back item merely counts its calls. Escape must run
    // that item and leave the stack alone.
    kit::ViewController *editor = push(QStringLiteral("名称"));
    int asked = 0;
    editor->navigationItem()->setLeftBarButtonItem(kit::backBarButtonItem(
        QStringLiteral("返回"), [&asked](kit::BarButtonItem *) { ++asked; }));
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(nav->topViewController(), editor) << "the screen's own back item decides";
    // The editor's item does not pop, so the test does it. The list below has no back item of its
    // own, and there Escape goes back by itself.
    nav->popViewController(false);
    driver.waitForAnimations();
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(nav->topViewController(), home);
    // The table may be gone along with its screen, in which case the QPointer is null. If it still
    // lives, it must drop rows before this local goes.
    if (table) table->setDataSource(nullptr);
}

} // namespace
