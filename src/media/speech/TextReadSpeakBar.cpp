/*
 * Lays out the read-aloud panel by hand and connects its controls. The rate, the voice, pausing
 * and the timer go straight to the speech manager, while the chapter buttons and the leave button
 * are passed to the reader's toolbar handler. The chapter setting is read once, when the bar is
 * made, and decides both the height and the rows, so those numbers have to be changed together.
 * Tags tie each button to its action.
 */
#include "media/speech/TextReadSpeakBar.h"

#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "media/speech/LCSpeakManager.h"
#include "media/speech/LCSpeakVoiceList.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/controllers/ReadVCBase2.h"
#include "readerui/toolbar/ReaderImages.h"
#include "ui/bases/UiServices.h"

#include <QPainter>

namespace {

// The level runs from 0 to 1: 0.21571 gives the grey 55 of 255.
QColor white(double level)
{
    const int v = qRound(level * 255);
    return QColor(v, v, v);
}

// The two line colours lie on either side of the bar's: 44 and 59 around 55. Drawn one under the
// other they look like a groove.
const QColor kBarColor = white(0.21571);
const QColor kDarkLine = white(0.172568);
const QColor kLightLine = white(0.231398);
const QColor kTitleGrey = white(0.64);

// The image drawn at size with its 10-point edges kept and only its middle stretched.
QImage stretched(const QImage &image, const QSizeF &size)
{
    if (image.isNull()) return {};
    // Sizes are handled in points: an image 60 pixels wide at ratio 2 counts as 30. A ratio of
    // zero or less is taken as 1 so that the division holds.
    const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    const QSizeF from = QSizeF(image.size()) / scale;
    // A small image gets narrower edges so that they cannot overlap: one 12 points wide has edges
    // of 6.
    const double cap = std::min({10.0, from.width() / 2, from.height() / 2});
    QImage out(qRound(size.width() * scale), qRound(size.height() * scale),
               QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The grid lines of the nine pieces, in the target and in the source. For widths of 100 and 30
    // the columns 0-10, 10-90 and 90-100 are drawn from 0-10, 10-20 and 20-30, so only the middle
    // one changes its width.
    const double xs[] = {0, cap, size.width() - cap, size.width()};
    const double ys[] = {0, cap, size.height() - cap, size.height()};
    const double fx[] = {0, cap, from.width() - cap, from.width()};
    const double fy[] = {0, cap, from.height() - cap, from.height()};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QRectF target(QPointF(xs[c], ys[r]), QPointF(xs[c + 1], ys[r + 1]));
            // The source rectangle is in the image's pixels, hence the scale. The target stays in
            // points, because the output image carries the ratio itself.
            const QRectF source(QPointF(fx[c] * scale, fy[r] * scale),
                                QPointF(fx[c + 1] * scale, fy[r + 1] * scale));
            // Pieces without width or height are skipped, as when the target is narrower than its
            // two edges.
            if (target.isValid() && source.isValid()) p.drawImage(target, image, source);
        }
    return out;
}

void line(kit::View *bar, double y, const QColor &color)
{
    auto *v = new kit::View(QRectF(0, y, bar->bounds().width(), 1), bar);
    v->setBackgroundColor(color);
    v->setAutoresizingMask(kit::FlexibleWidth);
}

kit::Button *segmentButton(kit::View *bar, int tag, const QString &title, const QString &image,
                           const QRectF &frame)
{
    auto *b = new kit::Button(kit::Button::Custom, bar);
    b->setTag(tag);
    b->setFrame(frame);
    // The suffix picks the picture for the state: "font_left" becomes "font_leftn" normally and
    // "font_lefts" while pressed.
    b->setBackgroundImage(stretched(readerui::readerImage(image + QLatin1Char('n')), frame.size()),
                          kit::StateNormal);
    b->setBackgroundImage(stretched(readerui::readerImage(image + QLatin1Char('s')), frame.size()),
                          kit::StateHighlighted);
    b->setBackgroundColor(kBarColor);
    b->setTitle(title);
    b->setTitleColor(kTitleGrey, kit::StateNormal);
    return b;
}

} // namespace

const std::vector<qint64> &TextReadSpeakBar::offTimes()
{
    // The position matters: entry i is the time for choice i of the action sheet in
    // onSpeakBarEvent, so both lists have to change together. Entry 0 is "不开启", entry 1 is ten
    // minutes.
    static const std::vector<qint64> times{0, 600, 1200, 1800, 3600, 5400};
    return times;
}

TextReadSpeakBar::TextReadSpeakBar(const QRectF &frame, ReadVCBase2 *reader,
                                   LCSpeakManager &manager)
    : kit::View(frame), m_reader(reader), m_manager(manager)
{
}

TextReadSpeakBar *TextReadSpeakBar::initWithReaderVC(ReadVCBase2 *reader, LCSpeakManager *manager)
{
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    const bool chapterMode =
        ui::UiServices::current().settings->integerForKey(QStringLiteral("tr_speakType")) == 1;
    const double w = profile.size.width();
    // The second row adds 83 points, the distance between two separator lines in build(). With a
    // bottom safe area of 34 the bar is 260 high, or 343 in chapter mode.
    const double h = 226 + profile.safeArea.bottom + (chapterMode ? 83 : 0);
    auto *bar = new TextReadSpeakBar(QRectF(0, profile.size.height(), w, h), reader,
                                     manager ? *manager : LCSpeakManager::sharedInstance());
    bar->build(chapterMode);
    // Without a reader the bar is returned with no superview, and placing it is left to the
    // caller.
    if (reader) reader->view()->addSubview(bar);
    return bar;
}

void TextReadSpeakBar::build(bool chapterMode)
{
    const double w = bounds().width();
    setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    setBackgroundColor(kBarColor);

    // The slider keeps room at its ends for the slow and fast marks.
    for (const auto &[name, x] : {std::pair{QStringLiteral("voice_slow"), 18.0},
                                  std::pair{QStringLiteral("voice_fast"), w - 18 - 30}}) {
        auto *icon = new kit::ImageView(readerui::readerImage(name), this);
        icon->setFrame(QRectF(x, 12, 30, 30));
        icon->setContentMode(kit::ContentMode::Center);
        // Only the right-hand icon has to move when the bar grows wider; the left one keeps its
        // place.
        if (x > 18) icon->setAutoresizingMask(kit::FlexibleLeftMargin);
    }
    auto *slider = new kit::Slider(this);
    // Leaves 6 points beside each icon. At a width of 375 the slider runs from 54 to 321, between
    // icons that end at 48 and begin at 327.
    slider->setFrame(QRectF(18 + 36, 4, w - 36 - 72, 46));
    slider->setAutoresizingMask(kit::FlexibleWidth);
    slider->setBackgroundColor(kBarColor);
    slider->minimumValue = 0;
    slider->maximumValue = 1;
    slider->setValue(m_manager.rate());
    slider->continuous = false;
    slider->minimumTrackTintColor = QColor::fromRgbF(0.7844f, 0.145114f, 0.082362f);
    slider->maximumTrackTintColor = kDarkLine;
    // The rate is set when the touch ends, inside or outside the slider, or is cancelled, so one
    // drag changes it once rather than at each step.
    slider->addTarget(kit::TouchUpInside | kit::TouchUpOutside | kit::TouchCancel,
                      [this](kit::Control *c) { onSpeakRateEvent(static_cast<kit::Slider *>(c)); });

    std::vector<double> lines{58, 141};
    if (chapterMode) lines.push_back(224);
    for (double y : lines) {
        line(this, y, kDarkLine);
        line(this, y + 1, kLightLine);
    }

    // Cut to whole points so the three buttons meet without fractions. At a width of 400 each is
    // 121 wide, and the one point left over stays at the right.
    const double u = std::trunc((w - 36) / 3);
    const QString titles[] = {QStringLiteral("发音"), QStringLiteral("暂停/继续"),
                              QStringLiteral("定时")};
    const QString images[] = {QStringLiteral("font_left"), QStringLiteral("font_center"),
                              QStringLiteral("font_right")};
    for (int i = 0; i < 3; ++i) {
        // The tags 300 to 302 are what onSpeakBarEvent switches on. The speaker also finds the
        // timer button by 302 to show the remaining time in it.
        kit::Button *b =
            segmentButton(this, 300 + i, titles[i], images[i], QRectF(18 + i * u, 75, u, 50));
        b->addTarget(kit::TouchUpInside, [this](kit::Control *c) { onSpeakBarEvent(c); });
    }

    // Captured weakly, so a button pressed after the reader is gone does nothing.
    QPointer<ReadVCBase2> target = m_reader;
    const auto toReader = [target](kit::Control *c) {
        if (target) target->onToolBarEvent(c);
    };
    if (chapterMode) {
        const double half = std::trunc((w - 36) / 2);
        const QString chapterTitles[] = {QStringLiteral("朗读当前页"),
                                         QStringLiteral("定位朗读页")};
        const QString chapterImages[] = {QStringLiteral("font_left"), QStringLiteral("font_right")};
        for (int i = 0; i < 2; ++i)
            segmentButton(this, 303 + i, chapterTitles[i], chapterImages[i],
                          QRectF(18 + i * half, 158, half, 50))
                ->addTarget(kit::TouchUpInside, toReader);
    }
    auto *leave = new kit::Button(kit::Button::Custom, this);
    leave->setTag(305);
    // Without the chapter row the button takes that row's place, from 158 to 208. With it, it
    // moves down by 83, to 241 to 291. Either way 18 points remain between it and the safe area.
    leave->setFrame(QRectF(18, (chapterMode ? 266 : 183) - 25, w - 36, 50));
    leave->setAutoresizingMask(kit::FlexibleWidth);
    leave->setTitle(QStringLiteral("退出朗读模式"));
    leave->setTitleColor(ui::UiServices::current().device->barBtnColor().current(),
                         kit::StateNormal);
    leave->setTitleColor(kTitleGrey, kit::StateHighlighted);
    leave->setBackgroundColor(kBarColor);
    leave->addTarget(kit::TouchUpInside, toReader);
}

void TextReadSpeakBar::onSpeakBarEvent(kit::Control *button)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    switch (button->tag()) {
    case 300: {
        // The navigation controller gives the list the bar that holds its "取消" and key buttons.
        auto *nav = new kit::NavigationController(LCSpeakVoiceList::create(&m_manager));
        if (kit::ViewController *top = tool.topViewController())
            top->presentViewController(nav, true);
        break;
    }
    case 301:
        m_manager.pauseOrContinue();
        break;
    case 302: {
        const QStringList choices{QStringLiteral("不开启"), QStringLiteral("10分钟"),
                                  QStringLiteral("20分钟"), QStringLiteral("30分钟"),
                                  QStringLiteral("60分钟"), QStringLiteral("90分钟")};
        // The sheet's handler captures the manager and not the bar, so a choice still works if the
        // bar is removed while the sheet is open.
        LCSpeakManager *manager = &m_manager;
        tool.showAlert(tool.topViewController(), 0, LCInterfaceTool::AlertSource(button),
                       QStringLiteral("定时关闭"), QString(), QStringLiteral("取消"), choices,
                       nullptr, [manager](kit::AlertAction *action) {
                           auto *chosen = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
                           // An action of another kind counts as -1 and falls to the range check,
                           // leaving the timer as it is. Choice 2 sets 1200 seconds.
                           const qint64 i = chosen ? chosen->nParam1() : -1;
                           if (i >= 0 && i < qint64(offTimes().size()))
                               manager->setOffTime(offTimes()[size_t(i)]);
                       });
        break;
    }
    default:
        break;
    }
}

void TextReadSpeakBar::onSpeakRateEvent(kit::Slider *slider)
{
    m_manager.setRate(slider->value());
}
