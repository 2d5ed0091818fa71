/*
 * Checks the toolbox calls that put something in front of the user: alerts and action sheets, the
 * picture pickers and the store page. Each test calls the tool, then looks at what root presents
 * or which notices its view holds, and answers through the driver. Addresses are not really
 * opened, since an opener set by the test records them. That opener and the store address template
 * are shared by the whole process, so a test that sets them must put them back.
 */
#include "toolbox_ui_fixture.h"

#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/pickers.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/application/store_page.h"

namespace {

class AlertTest : public ToolboxUiTest
{
protected:
    // Null when root presents nothing or something that is no alert. Ask again after each
    // showAlert(), because the former alert is gone once answered.
    kit::AlertController *shown() const
    {
        return dynamic_cast<kit::AlertController *>(root->presentedViewController());
    }
    static QStringList titles(kit::AlertController *a)
    {
        QStringList out;
        for (kit::AlertAction *x : a->actions())
            out << x->title();
        return out;
    }
};

TEST_F(AlertTest, SharedHandlerTellsButtonsApartByIndex)
{
    qint64 chosen = -1;
    tool.showAlert(root, 1, {}, QStringLiteral("选择"), QString(), QString(),
                   {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, {},
                   [&](kit::AlertAction *a) {
                       // The cast is unchecked and relies on the tool making every button as an
                       // LCAdaptionControl_AlertAction.
                       chosen = static_cast<LCAdaptionControl_AlertAction *>(a)->nParam1();
                   });
    ASSERT_NE(shown(), nullptr);
    // There is no cancel button here, so the place in the alert and the index in the title list
    // are the same.
    ASSERT_TRUE(driver.answerAlert(1));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Three styles for four titles do not match, so the whole style list is ignored and not applied to
// the first three.
TEST_F(AlertTest, StylesApplyOnlyWhenTheyMatchTheTitles)
{
    tool.showAlert(
        root, 1, {}, QString(), QString(), QStringLiteral("取消"),
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
        {2, 2, 2}, {}, {});
    kit::AlertController *a = shown();
    ASSERT_NE(a, nullptr);
    const auto actions = a->actions();
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0]->style(), kit::AlertAction::Cancel);
    for (size_t i = 1; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->style(), kit::AlertAction::Default);
        // nParam1 counts the given titles and leaves out the cancel button: action 1 carries 0 and
        // action 4 carries 3.
        EXPECT_EQ(static_cast<LCAdaptionControl_AlertAction *>(actions[i])->nParam1(),
                  qint64(i - 1));
    }
    driver.answerAlert(0);
    // Two styles for two titles do match, and the first one, 2, is destructive.
    tool.showAlert(root, 1, {}, QString(), QString(), QString(),
                   {QStringLiteral("a"), QStringLiteral("b")}, {2, 0}, {}, {});
    EXPECT_EQ(shown()->actions()[0]->style(), kit::AlertAction::Destructive);
}

TEST_F(AlertTest, ShortForms)
{
    tool.showAlert(QStringLiteral("提示"), QStringLiteral("内容"));
    ASSERT_NE(shown(), nullptr);
    // The form without a presenter supplies a 确定 button of its own, so the alert can always be
    // closed.
    EXPECT_EQ(titles(shown()), QStringList({"确定"}));
    EXPECT_EQ(shown()->actions()[0]->style(), kit::AlertAction::Cancel);
    driver.answerAlert(0);

    tool.showAlert(root, QStringLiteral("t"), QString(), QString(), QString(), {}, {});
    ASSERT_NE(shown(), nullptr);
    // The form with a presenter adds no button by itself. Nothing can be answered then, so root
    // has to dismiss the alert.
    EXPECT_TRUE(shown()->actions().empty());
    root->dismissViewController(false);

    QList<QUrl> opened;
    kit::Application::shared().setURLOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    tool.showAlert(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("http://127.0.0.1/x"));
    // An address turns the alert into a question, and only 确定 opens it. A text that is no address
    // falls back to the single button.
    EXPECT_EQ(titles(shown()), QStringList({"取消", "确定"}));
    driver.answerAlert(QStringLiteral("确定"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("http://127.0.0.1/x"))}));
    tool.showAlert(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("not a url"));
    EXPECT_EQ(titles(shown()), QStringList({"确定"}));
    driver.answerAlert(0);
    // The opener refers to the local list, so it must be taken away before the test returns.
    kit::Application::shared().setURLOpener({});
}

TEST_F(AlertTest, PresenterWithAStyleOverrideForcesADarkAlert)
{
    root->setOverrideUserInterfaceStyle(1);
    tool.showAlert(root, QStringLiteral("t"), QString(), QStringLiteral("好"), QString(), {}, {});
    // The override is not copied: the presenter has 1, which is light, and the alert still gets 2,
    // dark.
    EXPECT_EQ(shown()->overrideUserInterfaceStyle(), 2);
    EXPECT_TRUE(shown()->isDark());
}

class PadAlertTest : public AlertTest
{
protected:
    // The pad profile matters because action sheets are shown there as popovers, which need a
    // place to point at.
    kit::DeviceProfile profile() const override { return kit::DeviceProfile::pad(); }
};

TEST_F(PadAlertTest, ActionSheetAnchors)
{
    // With neither presenter nor bar item, the sheet goes to root and points at a 20 by 20 area
    // above the middle of its view. For a view of 1000 by 800 the middle is (500, 400) and the
    // area starts at (490, 300).
    tool.showAlert(nullptr, 0, {}, QStringLiteral("将书本移到书架"), QString(),
                   QStringLiteral("取消"), {QStringLiteral("默认")}, {}, {});
    kit::PopoverPresentationController *pop = shown()->popoverPresentationController();
    ASSERT_NE(pop, nullptr);
    const QPointF c = root->view()->bounds().center();
    EXPECT_EQ(pop->sourceView, root->view());
    EXPECT_EQ(pop->sourceRect, QRectF(c.x() - 10, c.y() - 100, 20, 20));
    EXPECT_EQ(pop->anchorRect(), QRectF(c.x() - 10, c.y() - 100, 20, 20))
        << "the root fills the window";
    root->dismissViewController(false);

    auto *item = kit::BarButtonItem::withSystemItem(kit::SystemItem::Organize);
    // The item has to be on the bar first, since its own view is what the popover is measured
    // against.
    root->navigationItem()->setLeftBarButtonItem(item);
    tool.showAlert(root, 0, item, QStringLiteral("t"), QString(), QStringLiteral("取消"),
                   {QStringLiteral("a")}, {}, {});
    pop = shown()->popoverPresentationController();
    // Converting to a null view gives window coordinates, the ones anchorRect() uses.
    EXPECT_EQ(pop->anchorRect(), item->view()->convertRect(item->view()->bounds(), nullptr));
}

// Does nothing with the results; the test only needs an address to compare with the picker's
// delegate.
class PickerDelegate : public kit::ImagePickerDelegate
{
public:
    void imagePickerDidFinish(kit::ImagePickerController *, const QImage &,
                              const fnd::Dict &) override
    {
    }
    void imagePickerDidCancel(kit::ImagePickerController *) override {}
};

TEST_F(AlertTest, PicturesOpenThePickerOrSayWhyNot)
{
    PickerDelegate delegate;
    // The camera cannot be used here, so the call explains this in a notice and no picker opens.
    tool.openPhotosCamera(&delegate, root);
    ASSERT_EQ(huds(root->view()).size(), 1u);
    EXPECT_EQ(huds(root->view()).front()->labelText(),
              QStringLiteral("请在设置中打开访问相机权限"));
    // Without a presenter the picker still opens on root. Source type 0 is the photo library.
    tool.openPhotosAlbum(&delegate, nullptr);
    auto *picker = dynamic_cast<kit::ImagePickerController *>(root->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->delegate, &delegate);
    EXPECT_EQ(picker->sourceType(), 0);
}

TEST_F(AlertTest, StorePageOpensOutsideOnceAtATime)
{
    QList<QUrl> opened;
    kit::Application::shared().setURLOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    // The %1 is replaced by the app id, so the id 12345 gives an address ending in id12345.
    kit::StoreProductViewController::setAddressTemplate(
        QStringLiteral("http://127.0.0.1/app/id%1"));
    tool.openInnerAppStoreWithAppId(QStringLiteral("1"), root->view());
    EXPECT_TRUE(huds(root->view()).empty()) << "too short: nothing at all";
    EXPECT_FALSE(tool.bOpeningInnerAppStore());

    tool.openInnerAppStoreWithAppId(QStringLiteral("12345"), root->view());
    // The flag is up as soon as the call returns and stays up until the pending events have run,
    // which is what holds back a second request.
    EXPECT_TRUE(tool.bOpeningInnerAppStore());
    tool.openInnerAppStoreWithAppId(QStringLiteral("12345"), root->view());
    EXPECT_EQ(huds(root->view()).size(), 2u) << "a second request only shows another ring";
    // The address is handed over only while events run, so nothing about the opener can be checked
    // earlier. Two requests leave a single address.
    testsupport::drainEvents();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("http://127.0.0.1/app/id12345"))}));
    EXPECT_FALSE(tool.bOpeningInnerAppStore());
    // Unlike the opening flag, this one stays set after the page has been handed over.
    EXPECT_TRUE(tool.bHasOpenInnerAppStore_Before());
    EXPECT_EQ(root->presentedViewController(), nullptr) << "closed once handed over";

    kit::StoreProductViewController::setAddressTemplate(QString());
    kit::Application::shared().setURLOpener({});
}

} // namespace
