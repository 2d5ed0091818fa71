/*
 * Keeps the feedback history in memory while the screen is open and writes it back when the screen
 * goes away. viewDidLoad reads the file and lays out the views from top to bottom; sending puts a
 * new entry in front of the history, and clearing empties it. Both set m_bChange, which decides
 * whether viewWillDisappear writes at all. The history view holds its own copy of the text, so
 * each change is followed by refreshHisTv.
 */
#include "app/screens/LCFeedbackController.h"

#include "core/analytics/LCUmengManager.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/files.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/UiServices.h"

#include <QFile>

const QString LCFeedbackController::kDefaultResultTip =
    QStringLiteral("反馈只保存在本机的反馈历史中，不会发送给开发者。需要联系开发者时，请复制反馈历"
                   "史，通过项目主页提交。");

namespace {

const QColor kGrey(128, 128, 128);

QFont systemFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    return font;
}

} // namespace

void LCFeedbackController::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    setTitle(QStringLiteral("联系开发者"));
    m_bChange = false;
    m_strHisFeedbackPath =
        LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/txt_historyfeedback");
    QFile file(m_strHisFeedbackPath);
    // A file that is missing or cannot be opened gives an empty history.
    m_strHisFeedback =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();

    kit::View *root = view();
    const double width = root->bounds().width();
    const double height = root->bounds().height();
    const double top = 5;
    const ui::UiServices &services = ui::UiServices::current();

    auto *help = new kit::Label(root);
    help->setFrame(QRectF(5, top, width - 10, 35));
    help->setTextColor(kGrey);
    help->setFont(systemFont(15));
    help->setNumberOfLines(0);
    help->setText(services
                      .configValue(QStringLiteral("feedback_help2"),
                                   QStringLiteral(" 输入你想修改或增加的功能,让我们一起完善App."))
                      .toString());
    // Fitting may change the width as well, so the frame is set again with the full width and only
    // the fitted height is kept. Everything below is placed from this bottom edge.
    help->sizeToFit();
    help->setFrame(QRectF(5, top, width - 10, help->frame().height()));

    m_tvNew = new kit::TextView(root);
    m_tvNew->setFrame(QRectF(5, help->frame().bottom() + 5, width - 10, 0.3 * height));
    m_tvNew->setTextColor(kGrey);
    m_tvNew->setFont(systemFont(14));
    // The message is read once, here, so it must be set before the view loads; a later setMessage
    // does not reach the field.
    QString text = QStringLiteral("v%1:\n").arg(services.device->bundleVersion());
    if (!m_message.isEmpty()) text += m_message + QLatin1Char('\n');
    m_tvNew->setText(text);

    auto *send = new kit::Button(kit::Button::System, root);
    send->setFrame(QRectF(5, m_tvNew->frame().bottom() + 5, width - 10, 50));
    send->setTitle(QStringLiteral("发送"));
    send->setBackgroundColor(QColor(255, 149, 0));
    send->setTitleColor(Qt::white);
    send->setTitleColor(Qt::black, kit::StateHighlighted);
    send->addTarget(kit::TouchUpInside, [this](kit::Control *) { onButtonEvent(); });

    const double y2 = send->frame().bottom() + 5;
    m_tvHistory = new kit::TextView(root);
    // The history takes what height is left. With a root height of 800 and a help text 35 high,
    // the input spans 45 to 285, the button 290 to 340, and the history starts at 345 with a
    // height of 455.
    m_tvHistory->setFrame(QRectF(5, y2, width - 10, height - y2));
    m_tvHistory->setEditable(false);
    m_tvHistory->setTextColor(kGrey);
    m_tvHistory->setFont(systemFont(14));
    refreshHisTv();

    auto *clear = new kit::Button(kit::Button::Custom, root);
    // Shares the history's top edge and ends 8 short of the right side. It is created after the
    // history view so that it lies over it.
    clear->setFrame(QRectF(width - 58, y2, 50, 30));
    clear->setTitle(QStringLiteral("清空"));
    clear->setTitleColor(QColor::fromRgbF(0.227476f, 0.60791f, 0.988344f));
    clear->setTitleFont(systemFont(15));
    clear->addTarget(kit::TouchUpInside, [this](kit::Control *) { onClearHisEvent(); });
}

void LCFeedbackController::viewDidAppear(bool animated)
{
    LCViewControllerBase::viewDidAppear(animated);
    if (m_tvNew) m_tvNew->becomeFirstResponder();
}

void LCFeedbackController::viewWillDisappear(bool animated)
{
    LCViewControllerBase::viewWillDisappear(animated);
    // The flag is cleared only after a successful write, so a failed one is tried again the next
    // time the screen disappears.
    if (m_bChange && fnd::files::writeAtomically(m_strHisFeedbackPath, m_strHisFeedback.toUtf8()))
        m_bChange = false;
}

void LCFeedbackController::onButtonEvent()
{
    const QString text = m_tvNew ? m_tvNew->text() : QString();
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    // Both limits are inclusive and count UTF-16 units, so an emoji usually counts as two or more.
    // The prefilled version line counts too: "v1.2:" with its line break already makes 6.
    if (text.size() < 10 || text.size() > 100) {
        uiTool.showHudTextDelayView(QStringLiteral("只能10到100个汉字之间"), 0.5f, view());
        return;
    }
    m_tvNew->resignFirstResponder();
    // One arg call with three values fills the places in a single pass, so a "%1" typed by the
    // user stays as it is.
    m_strHisFeedback = QStringLiteral("%1\n%2\n-------------------------------\n\n%3")
                           .arg(tool.getLastestTimeStringWithFormat1(), text, m_strHisFeedback);
    refreshHisTv();
    LCUmengManager::sharedInstance().eventLabel(QStringLiteral("LCFeedBack"), text);
    const QString tip =
        ui::UiServices::current()
            .configValue(QStringLiteral("feedback_sendResultTip"), kDefaultResultTip)
            .toString();
    uiTool.showHudText(QStringLiteral("已保存"), tip, 3, view(), 0, 0);
    m_bChange = true;
}

void LCFeedbackController::onClearHisEvent()
{
    // The file keeps the old history until the screen disappears; the flag makes the empty text
    // replace it then.
    m_bChange = true;
    m_strHisFeedback.clear();
    refreshHisTv();
}

void LCFeedbackController::refreshHisTv()
{
    if (m_tvHistory) m_tvHistory->setText(QStringLiteral("反馈历史:\n\n%1").arg(m_strHisFeedback));
}

void LCFeedbackController::onTapEvent()
{
    if (m_tvNew) m_tvNew->resignFirstResponder();
}
