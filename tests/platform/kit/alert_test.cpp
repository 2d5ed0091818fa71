/*
 * Drives alerts, action sheets and the HUD as a user would, with taps and keys, and checks what
 * closes, what was chosen and where things lie on the screen. The fixture shows a navigation
 * controller with one root screen, and tests present alerts from that root. Action handlers write
 * the chosen title into a variable of the test, so an answer can be told from a plain close.
 * Positions are compared in window coordinates after animations have been waited for. The pad
 * fixture repeats the setup with another device profile.
 */
#include "kit_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/lists/scroll_view.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLineEdit>

namespace {

// Base for the tests here: a titled root screen inside a navigation controller, already shown when
// the test body starts.
class AlertTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        root = new kit::ViewController;
        root->setTitle(QStringLiteral("书架"));
        nav = new kit::NavigationController(root);
        show(nav);
    }
    // Builds an alert or sheet with three default actions that append their title to chosen. The
    // list must outlive the alert, as the handlers keep the bare pointer. No cancel action is
    // added; tests that want one add it themselves.
    kit::AlertController *makeAlert(kit::AlertController::Style style, QStringList *chosen)
    {
        auto *alert =
            new kit::AlertController(QStringLiteral("确定删除书本？"),
                                     QStringLiteral("删除书本将会把章节文件和阅读记录删除"), style);
        for (const char *t : {"第一", "第二", "第三"}) {
            alert->addAction(
                new kit::AlertAction(QString::fromUtf8(t), kit::AlertAction::Default,
                                     [chosen](kit::AlertAction *a) { *chosen << a->title(); }));
        }
        return alert;
    }

    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
};

TEST_F(AlertTest, ThreeButtonAlertHandsTheTappedActionToItsHandler)
{
    QStringList chosen;
    auto *alert = makeAlert(kit::AlertController::Alert, &chosen);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(new kit::AlertAction(QStringLiteral("再取消"), kit::AlertAction::Cancel, {}));
    // Three from makeAlert and the first cancel action make four; the second cancel action is not
    // taken in.
    EXPECT_EQ(alert->actions().size(), 4u) << "a second cancel action is refused";
    root->presentViewController(alert, true);
    EXPECT_EQ(driver.topAlert(), alert);
    EXPECT_EQ(root->presentedViewController(), alert);
    // Root asked for the alert, but the container around it does the presenting. Root still
    // reports the alert as its presented controller.
    EXPECT_EQ(alert->presentingViewController(), nav);
    // Actions are counted from zero, so 1 is the second button.
    ASSERT_TRUE(driver.answerAlert(1));
    EXPECT_EQ(chosen, QStringList({QStringLiteral("第二")}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.topAlert(), nullptr);
}

// A phone sheet without a cancel action is no dead end: it gets a "取消" row, and Escape, a
// click on the dimmed screen above it and that row each close it without choosing anything;
// a click on one of its rows still chooses that row.
TEST_F(AlertTest, ASheetWithoutCancelClosesWithEscapeAClickOutsideAndItsCancelRow)
{
    kit::setAnimationsEnabled(false);
    enum Way { Escape, ClickOutside, CancelRow, ChooseRow };
    for (const Way way : {Escape, ClickOutside, CancelRow, ChooseRow}) {
        QStringList chosen;
        auto *sheet = makeAlert(kit::AlertController::ActionSheet, &chosen);
        root->presentViewController(sheet, true);
        driver.waitForAnimations();
        ASSERT_EQ(driver.topAlert(), sheet);
        // The test added three default actions, so a cancel action at the end of the list is the
        // one the sheet supplied itself.
        kit::AlertAction *cancel = sheet->actions().back();
        ASSERT_EQ(cancel->style(), kit::AlertAction::Cancel);
        EXPECT_EQ(cancel->title(), QStringLiteral("取消"));
        switch (way) {
        case Escape:
            driver.pressKey(Qt::Key_Escape);
            break;
        case ClickOutside:
            // Centred and 60 from the top, above the rows of a sheet that sits at the bottom of a
            // phone screen.
            driver.tapAt(QPointF(window->profile().size.width() / 2, 60));
            break;
        case CancelRow:
            driver.tap(sheet->buttonForAction(cancel));
            break;
        case ChooseRow:
            driver.tap(sheet->buttonForAction(sheet->actions()[1]));
            break;
        }
        driver.waitForAnimations();
        EXPECT_EQ(root->presentedViewController(), nullptr) << way;
        // The supplied cancel row has no handler of the test behind it, so three of the four ways
        // must leave the list empty.
        EXPECT_EQ(chosen, way == ChooseRow ? QStringList{QStringLiteral("第二")} : QStringList())
            << way;
    }
}

// Return on an alert chooses as a desktop dialog's default button does: the last default
// action, else the cancel action (a lone "确定", or beside a destructive choice), never the
// destructive one. The alert takes the keyboard from a field of the screen below, which
// hears nothing of the key; in an alert with fields, Return goes on to the next field and
// confirms from the last, once.
TEST_F(AlertTest, ReturnConfirmsAnAlertAndNeverReachesTheScreenBelow)
{
    kit::setAnimationsEnabled(false);
    auto *below = new kit::TextField(root->view());
    below->setFrame(QRectF(20, 100, 300, 34));
    int returnsBelow = 0;
    // Counts each Return that gets through to the field under the alert. The count is not reset
    // between cases, so a single leak fails every later case as well.
    below->shouldReturn = [&](kit::TextField *) {
        ++returnsBelow;
        return false;
    };
    using Style = kit::AlertAction::Style;
    // Each case lists the buttons in order, the number of text fields and the title that Return
    // must choose. With "帮助" and "确定" both default the later one wins; with no default action the
    // cancel action is chosen, even beside a destructive one.
    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, Style>> actions;
        int fields;
        const char *chosen;
    } cases[] = {
        {"cancel and confirm", {{"取消", Style::Cancel}, {"确定", Style::Default}}, 0, "确定"},
        {"help and confirm", {{"帮助", Style::Default}, {"确定", Style::Default}}, 0, "确定"},
        {"a lone button", {{"确定", Style::Cancel}}, 0, "确定"},
        {"a destructive choice",
         {{"取消", Style::Cancel}, {"删除", Style::Destructive}},
         0,
         "取消"},
        {"two fields", {{"取消", Style::Cancel}, {"确定", Style::Default}}, 2, "确定"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous alert took the keyboard, so each round gives it back to the field below, to
        // be taken again.
        below->becomeFirstResponder();
        ASSERT_TRUE(below->editor()->hasFocus());
        QStringList chosen;
        auto *alert =
            new kit::AlertController(QStringLiteral("提示"), QStringLiteral("是否导入文件: 书.txt"),
                                     kit::AlertController::Alert);
        for (const auto &[title, style] : c.actions)
            alert->addAction(
                new kit::AlertAction(QString::fromUtf8(title), style,
                                     [&chosen](kit::AlertAction *a) { chosen << a->title(); }));
        for (int i = 0; i < c.fields; ++i)
            alert->addTextField();
        root->presentViewController(alert, true);
        driver.waitForAnimations();
        // With two fields this runs once: the first Return moves from field 0 to field 1 and must
        // not close the alert. With no fields it is skipped, and the Return after the loop
        // confirms at once.
        for (int i = 1; i < c.fields; ++i) {
            driver.pressKey(Qt::Key_Return);
            driver.waitForAnimations();
            ASSERT_EQ(driver.topAlert(), alert) << "confirmed from field " << i;
            EXPECT_TRUE(alert->textFields()[size_t(i)]->editor()->hasFocus());
        }
        driver.pressKey(Qt::Key_Return);
        driver.waitForAnimations();
        EXPECT_EQ(root->presentedViewController(), nullptr) << "the alert stays";
        // Comparing the whole list also catches a handler that ran twice.
        EXPECT_EQ(chosen, QStringList{QString::fromUtf8(c.chosen)});
        EXPECT_EQ(returnsBelow, 0) << "the field below took the key";
    }
}

// The same screens under the pad profile, where an action sheet is a pop-over with an anchor and
// an arrow.
class PadAlertTest : public AlertTest
{
protected:
    kit::DeviceProfile profile() const override { return kit::DeviceProfile::pad(); }
};

TEST_F(PadAlertTest, ActionSheetAnchorsAtItsBarItem)
{
    auto *item = kit::BarButtonItem::withSystemItem(kit::SystemItem::Add);
    root->navigationItem()->setRightBarButtonItem(item);
    // The anchor is taken from the item's view, so the bar must have built it before the sheet is
    // presented.
    ASSERT_NE(item->view(), nullptr);
    QStringList chosen;
    auto *sheet = makeAlert(kit::AlertController::ActionSheet, &chosen);
    bool cancelled = false;
    sheet->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel,
                                          [&](kit::AlertAction *) { cancelled = true; }));
    kit::PopoverPresentationController *pop = sheet->popoverPresentationController();
    ASSERT_NE(pop, nullptr) << "a pad shows action sheets as pop-overs";
    // Set before presenting, because the place of the pop-over is worked out from it.
    pop->barButtonItem = item;
    root->presentViewController(sheet, true);
    // Converting to a null view gives window coordinates, so the item and the sheet can be
    // compared although they sit in different parents.
    const QRectF itemRect = item->view()->convertRect(item->view()->bounds(), nullptr);
    EXPECT_EQ(pop->anchorRect(), itemRect);
    EXPECT_EQ(pop->arrowDirection(), kit::ArrowUp);
    const QRectF sheetRect = sheet->view()->convertRect(sheet->view()->bounds(), nullptr);
    // The sheet starts below the item and spans its centre, so the upward arrow has an edge to
    // stand on and points at the item.
    EXPECT_GT(sheetRect.top(), itemRect.bottom());
    EXPECT_LE(sheetRect.left(), itemRect.center().x());
    EXPECT_GE(sheetRect.right(), itemRect.center().x());
    // The cancel action stays in the list without a button; a tap outside takes its place and runs
    // its handler.
    EXPECT_EQ(sheet->buttonForAction(sheet->actions().back()), nullptr) << "no cancel button";
    driver.tapAt(QPointF(100, 900)); // outside: the cancel handler runs
    driver.waitForAnimations();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PadAlertTest, PhoneSheetsAreNoPopovers)
{
    // Switched after the fixture was set up as a pad: a sheet created from now on must follow the
    // current profile.
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    QStringList chosen;
    auto *sheet = makeAlert(kit::AlertController::ActionSheet, &chosen);
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    // It was never presented, so no other controller has taken it over and the test deletes it.
    delete sheet;
}

// A field that opens filled hides its placeholder: its label stays above it, between the
// message and the field, whatever it holds; a field without a label gets no room for one.
TEST_F(AlertTest, ALabelledFieldKeepsItsLabelAboveItWhateverItHolds)
{
    auto *alert = new kit::AlertController(QStringLiteral("自定义颜色"), QStringLiteral("可空"),
                                           kit::AlertController::Alert);
    // The first argument is the label's text; the function then fills in the new field. The second
    // field is added without a label, to compare the spacing.
    alert->addTextField(QStringLiteral("文字颜色"), [](kit::TextField *f) {
        f->setPlaceholder(QStringLiteral("文字颜色，可空"));
        f->setText(QStringLiteral("#FFFFFF"));
    });
    alert->addTextField([](kit::TextField *f) { f->setPlaceholder(QStringLiteral("可空")); });
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    root->presentViewController(alert, false);
    driver.waitForAnimations();
    ASSERT_EQ(alert->textFields().size(), 2u);
    kit::TextField *labelled = alert->textFields()[0];
    kit::TextField *plain = alert->textFields()[1];
    std::vector<kit::Label *> labels;
    // The label is not reachable from the alert, so it is looked up by its text among all child
    // widgets. Exactly one must match: a second would mean the label was drawn twice.
    for (QWidget *w : alert->view()->findChildren<QWidget *>())
        if (auto *l = dynamic_cast<kit::Label *>(w); l && l->text() == QStringLiteral("文字颜色"))
            labels.push_back(l);
    ASSERT_EQ(labels.size(), 1u);
    kit::Label *label = labels.front();
    auto inWindow = [](kit::View *v) { return v->convertRect(v->bounds(), nullptr); };
    // First filled, then empty: the label must not come and go with the text as a placeholder
    // does.
    for (const QString &text : {QStringLiteral("#FFFFFF"), QString()}) {
        labelled->setText(text);
        driver.waitForAnimations();
        EXPECT_TRUE(label->isVisible()) << text.toStdString();
        // A label squeezed to almost no height would still count as visible, so its height is
        // checked too.
        EXPECT_GT(inWindow(label).height(), 10);
        EXPECT_LE(inWindow(label).bottom(), inWindow(labelled).top());
        // Together with the line above, this holds the gap between label and field from 0 up to,
        // but not including, 6.
        EXPECT_LT(inWindow(labelled).top() - inWindow(label).bottom(), 6)
            << "the label is not next to its field";
    }
    // Eight is the plain gap between two fields. Room kept for a missing label would make it
    // larger.
    EXPECT_DOUBLE_EQ(inWindow(plain).top() - inWindow(labelled).bottom(), 8)
        << "a field without a label is spaced as before";
    driver.answerAlert(QStringLiteral("取消"));
}

// A message taller than the window scrolls inside the alert, whose box and buttons stay on the
// screen; its last line can be scrolled into the box. A short message shows whole as before.
TEST_F(AlertTest, AMessageTallerThanTheWindowScrollsAndTheButtonsStay)
{
    auto inWindow = [](kit::View *v) { return v->convertRect(v->bounds(), nullptr); };
    const QRectF screen(QPointF(0, 0), window->bounds().size());
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("第%1行").arg(i));
    // The same checks run on a message of 400 lines and on a short one, so the scrolling case
    // cannot be made to work at the expense of the ordinary one.
    for (const QString &message :
         {lines.join(u'\n'), QStringLiteral("删除书本将会把章节文件删除")}) {
        auto *alert = new kit::AlertController(QStringLiteral("同步提示"), message,
                                               kit::AlertController::Alert);
        alert->addAction(
            new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
        alert->addAction(
            new kit::AlertAction(QStringLiteral("确定"), kit::AlertAction::Default, {}));
        root->presentViewController(alert, false);
        driver.waitForAnimations();
        kit::Label *label = nullptr;
        for (QWidget *w : alert->view()->findChildren<QWidget *>())
            if (auto *l = dynamic_cast<kit::Label *>(w); l && l->text() == message) label = l;
        ASSERT_NE(label, nullptr);
        // The buttons must lie wholly inside the window, or a long message could push them where
        // nobody can press them.
        for (const kit::AlertAction *a : alert->actions()) {
            kit::Button *button = alert->buttonForAction(a);
            EXPECT_TRUE(screen.contains(inWindow(button))) << a->title().toStdString();
        }
        // The label sits directly in a scroll view for the short message too; only the sizes
        // differ.
        auto *scroll = dynamic_cast<kit::ScrollView *>(label->superview());
        ASSERT_NE(scroll, nullptr);
        const bool tall = message.size() > 100;
        // Checks both directions: the box is lower than the label for the tall message and must
        // not be for the short one. The 1 allows for rounding of the sizes.
        EXPECT_EQ(inWindow(scroll).height() < label->bounds().height() - 1, tall);
        EXPECT_TRUE(screen.contains(inWindow(scroll)));
        if (tall) {
            scroll->setContentOffset(scroll->maximumContentOffset());
            driver.waitForAnimations();
            const QRectF visible = inWindow(scroll);
            // The lowest 10 units of the label stand for its last line. After scrolling to the end
            // they must lie inside the box, not just below its edge.
            const QRectF lastLine = label->convertRect(
                QRectF(0, label->bounds().height() - 10, label->bounds().width(), 10), nullptr);
            EXPECT_TRUE(visible.contains(lastLine)) << visible.bottom() << " " << lastLine.bottom();
        }
        driver.answerAlert(QStringLiteral("确定"));
        driver.waitForAnimations();
    }
}

// The keys that scroll a list scroll a message taller than the window: the arrows by a line,
// Page Up and Down by the box less a line, Home and End to its ends, never past them. Return
// still confirms the alert and Escape still cancels it.
TEST_F(AlertTest, TheKeysScrollAMessageThatScrollsAndReturnAndEscapeKeepTheirMeaning)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("第%1号站点").arg(i));
    // Declared outside the helper, since the handlers write to it long after the helper has
    // returned.
    QString chosen;
    // Shows a fresh alert with the long message and returns its scroll view, or null if it has
    // none. It is called twice, because Return and Escape each close the alert they are tried on.
    const auto present = [&] {
        auto *alert = new kit::AlertController(QStringLiteral("同步提示"), lines.join(u'\n'),
                                               kit::AlertController::Alert);
        for (const auto &[title, style] :
             {std::pair(QStringLiteral("取消"), kit::AlertAction::Cancel),
              std::pair(QStringLiteral("确定"), kit::AlertAction::Default)})
            alert->addAction(new kit::AlertAction(
                title, style, [&chosen](kit::AlertAction *a) { chosen = a->title(); }));
        root->presentViewController(alert, false);
        driver.waitForAnimations();
        kit::ScrollView *scroll = nullptr;
        for (QWidget *w : alert->view()->findChildren<QWidget *>())
            if (auto *s = dynamic_cast<kit::ScrollView *>(w)) scroll = s;
        return scroll;
    };
    kit::ScrollView *scroll = present();
    ASSERT_NE(scroll, nullptr);
    const double end = scroll->maximumContentOffset().y();
    const double room = scroll->bounds().height();
    // The page cases start from as far down as two pages. With less than two boxes of travel they
    // would be stopped by the end and no longer measure a page.
    ASSERT_GT(end, 2 * room) << "the message does not scroll far";
    // Must use the same font as the alert's message, as an arrow key moves by one line of that
    // text.
    const double line = QFontMetricsF(kit::systemFont(13)).lineSpacing();
    // One line less than the box, so the last line read stays in sight after a page down.
    const double page = room - line;
    // Each case gives a starting offset, a key and the offset expected after it. "page up" starts
    // at two pages and lands on one; "page down near the end" has 1 left to go and must stop at
    // the end, not a page beyond it.
    const struct
    {
        const char *name;
        double from;
        int key;
        double to;
    } cases[] = {
        {"down", 0, Qt::Key_Down, line},
        {"up", 3 * line, Qt::Key_Up, 2 * line},
        {"up at the top", 0, Qt::Key_Up, 0},
        {"page down", 0, Qt::Key_PageDown, page},
        {"page up", 2 * page, Qt::Key_PageUp, page},
        {"page down near the end", end - 1, Qt::Key_PageDown, end},
        {"end", 0, Qt::Key_End, end},
        {"home", end, Qt::Key_Home, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the start afresh, so no case depends on where the previous key left the message.
        scroll->setContentOffset(QPointF(0, c.from));
        driver.pressKey(c.key);
        EXPECT_NEAR(scroll->contentOffset().y(), c.to, 0.01);
    }
    EXPECT_NE(driver.topAlert(), nullptr) << "a key that scrolls closed the alert";
    driver.pressKey(Qt::Key_Return);
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    EXPECT_EQ(chosen, QStringLiteral("确定"));

    ASSERT_NE(present(), nullptr);
    driver.pressKey(Qt::Key_End);
    // The message has just been scrolled, so this also shows that scrolling does not change what
    // Escape does.
    driver.pressKey(Qt::Key_Escape);
    driver.waitForAnimations();
    EXPECT_EQ(driver.topAlert(), nullptr);
    // The variable still held "确定" from the first alert, so it must have been overwritten by the
    // cancel handler.
    EXPECT_EQ(chosen, QStringLiteral("取消"));
}

TEST_F(AlertTest, ScreenshotsOfAPushedScreenAnAlertAndAHud)
{
    // Without animations an alert or HUD is fully drawn as soon as it is shown, so a picture taken
    // straight afterwards is not of a half-faded one.
    kit::setAnimationsEnabled(false);
    auto *detail = new kit::ViewController;
    detail->setTitle(QStringLiteral("书籍详情"));
    detail->view()->setBackgroundColor(QColor(242, 242, 246));
    detail->navigationItem()->setRightBarButtonItems(
        {kit::BarButtonItem::withSystemItem(kit::SystemItem::Search),
         kit::BarButtonItem::withSystemItem(kit::SystemItem::Add)});
    auto *label = new kit::Label(QRectF(20, 140, 350, 60), detail->view());
    label->setText(QStringLiteral("斗破苍穹 · 第一章 陨落的天才"));
    label->setFont(kit::systemFont(20, true));
    auto *button = new kit::Button(kit::Button::Custom, detail->view());
    button->setFrame(QRectF(20, 220, 160, 44));
    button->setTitle(QStringLiteral("开始阅读"));
    button->setBackgroundColor(QColor(0, 122, 255));
    button->setCornerRadius(8);
    nav->pushViewController(detail, true);
    driver.waitForAnimations();

    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    // Deletes the whole folder, so a picture from an earlier run cannot pass for a new one. The
    // path must therefore name a folder used for nothing else, and saving has to create it again.
    QDir(dir).removeRecursively();
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/pushed_screen.png")));

    QStringList chosen;
    auto *alert = makeAlert(kit::AlertController::Alert, &chosen);
    detail->presentViewController(alert, true);
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/alert.png")));
    // Closes the alert, so it does not cover the HUD in the next picture.
    driver.answerAlert(0);

    auto *hud = kit::Hud::showAdded(detail->view(), true);
    hud->setLabelText(QStringLiteral("加载中"));
    hud->setDetailsText(QStringLiteral("请稍候"));
    ASSERT_TRUE(driver.saveScreenshot(dir + QStringLiteral("/hud.png")));
    const QImage shot = driver.screenshot();
    // The picture is in device pixels, the profile's size in points: the scale joins the two.
    EXPECT_EQ(shot.size(), (window->profile().size * window->profile().scale).toSize());
    // The bezel is dark, near its left edge too.
    const QRectF bezel = hud->bezel()->convertRect(hud->bezel()->bounds(), nullptr);
    const double scale = window->profile().scale;
    // A point 4 inside the left edge at mid height, turned into pixels. With a scale of 2 and a
    // left edge at 100, it is read at x = 208.
    const QPointF probe = QPointF(bezel.left() + 4, bezel.center().y()) * scale;
    // Lightness runs from 0 to 255, and the screen behind is nearly white, so a bezel that is
    // missing or too faint gives a value well above 80.
    EXPECT_LT(shot.pixelColor(probe.toPoint()).lightness(), 80);
    hud->hide(false);
}

// A HUD hidden after a delay is readable for the whole delay: the delay counts from the end of
// its fade-in, not from the call, however long the fade-in took.
TEST_F(AlertTest, AHudsDelayCountsFromWhenItIsFullyShown)
{
    kit::setAnimationsEnabled(true);
    auto *hud = kit::Hud::showAdded(root->view(), true);
    hud->setLabelText(QStringLiteral("分享成功"));
    // Called while the fade-in has only begun. The delay has to wait for the fade to end.
    hud->hide(true, 2.5);
    // The fade-in is still under way when the delay would have passed.
    clock.advance(2.5);
    EXPECT_TRUE(hud->isShowing()) << "the delay ran while the HUD was fading in";
    // Lets the fade-in finish; full opacity is the moment from which the 2.5 seconds count.
    driver.waitForAnimations();
    EXPECT_DOUBLE_EQ(hud->alpha(), 1.0);
    // Just short of the delay, then 0.02 more: 2.51 seconds after the fade-in the HUD must have
    // begun to go. It no longer counts as showing then, although the hide is animated.
    clock.advance(2.49);
    EXPECT_TRUE(hud->isShowing());
    clock.advance(0.02);
    EXPECT_FALSE(hud->isShowing());
    // Shown without a fade-in, it counts at once.
    hud->show(false);
    hud->hide(false, 1.0);
    // Nothing fades in this time, so 1.01 seconds after the call the delay of 1 second has passed.
    clock.advance(1.01);
    EXPECT_FALSE(hud->isShowing());
    // Turned off again, since the setting is global and would carry over to tests that run later.
    kit::setAnimationsEnabled(false);
}

} // namespace
