// The feedback screen keeps every message in its history file and says plainly that
// nothing is sent.

#include "app/screens/LCFeedbackController.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

// Flattens the HUD under the view to "label|details", so one string answers both what it starts
// with and what it ends with; empty when there is none. The loop does not stop at the first match:
// with several HUDs present the last one found counts.
QString hudText(kit::View *view)
{
    kit::Hud *hud = nullptr;
    for (QObject *child : view->findChildren<QObject *>())
        if (auto *h = dynamic_cast<kit::Hud *>(child)) hud = h;
    return hud ? hud->labelText() + QLatin1Char('|') + hud->detailsText() : QString();
}

QString historyFile()
{
    QFile file(LCCommonTool::sharedInstance().appDataDirPath() +
               QStringLiteral("/txt_historyfeedback"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("<none>");
}

} // namespace

TEST(Feedback, LengthsAreCheckedAndEverySendStaysInTheHistory)
{
    kit::setAnimationsEnabled(false);
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    kit::Window window(kit::DeviceProfile::phone());
    auto *feedback = LCFeedbackController::create();
    feedback->setMessage(QStringLiteral("预填"));
    auto *nav = new kit::NavigationController(new kit::ViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    nav->pushViewController(feedback, false);
    kit::Driver driver(&window);
    driver.waitForAnimations();

    const QString versionLine =
        QStringLiteral("v%1:\n").arg(LCDeviceInfoManager::sharedInstance().bundleVersion());
    // The preset message lands after the version line and gains a newline of its own.
    EXPECT_EQ(feedback->tvNew()->text(), versionLine + QStringLiteral("预填\n"));
    // The version line counts: 9 and 101 units are refused, 10 and 100 accepted.
    const struct
    {
        int length;
        bool accepted;
    } cases[] = {{9, false}, {101, false}, {10, true}, {100, true}};
    QStringList sent;
    for (const auto &c : cases) {
        // Pads to the exact total: with a six-unit version line, length 9 takes three filler
        // characters and length 100 takes 94. The version line must stay shorter than the smallest
        // case.
        const QString text = versionLine + QString(c.length - versionLine.size(), QChar(0x5b57));
        feedback->tvNew()->setText(text);
        feedback->onButtonEvent();
        // Prepended because the history lists the newest first: the 100-unit text ends up at index
        // 0, the 10-unit one at index 1.
        if (c.accepted) sent.prepend(text);
        EXPECT_EQ(hudText(feedback->view()).startsWith(QStringLiteral("只能10到100个汉字之间")),
                  !c.accepted)
            << c.length;
    }
    EXPECT_FALSE(hudText(feedback->view()).contains(QStringLiteral("已通知开发者")));
    EXPECT_TRUE(hudText(feedback->view()).endsWith(LCFeedbackController::kDefaultResultTip));
    // The separator closes each entry, so two accepted sends split into three parts, the last one
    // empty. A refused text that slipped in would raise the count.
    const QStringList entries =
        feedback->strHisFeedback().split(QStringLiteral("\n-------------------------------\n\n"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries.at(0).endsWith(sent.at(0)));
    EXPECT_TRUE(entries.at(1).endsWith(sent.at(1)));
    EXPECT_EQ(entries.at(2), QString());

    // Leaving writes the history; clearing and leaving writes it empty.
    const QString history = feedback->strHisFeedback();
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(historyFile(), history);
    // A fresh controller has only the file to take its history from, so equality here shows the
    // reading side works.
    auto *again = LCFeedbackController::create();
    nav->pushViewController(again, false);
    driver.waitForAnimations();
    EXPECT_EQ(again->strHisFeedback(), historyFile());
    EXPECT_TRUE(again->tvHistory()->text().startsWith(QStringLiteral("反馈历史:\n\n")));
    again->onClearHisEvent();
    nav->popViewController(false);
    driver.waitForAnimations();
    EXPECT_EQ(historyFile(), QString());
}
