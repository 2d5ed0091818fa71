/*
 * Draws views into images, lays buttons out in wrapping rows, and starts, pauses and resumes layer
 * animations. The picture calls end in snapshot(), with a scroll view enlarged to its content for
 * the moment of drawing. The button layout reuses the buttons it is given and works from the frame
 * of the one before. The animation calls keep no state of their own: they read the layer's
 * animation, speed and time offset to decide what to do.
 */
#include "ui/toolbox/LCInterfaceTool.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/scroll_view.h"

// alpha is handed on negated: true passes false to snapshot(), the same value imageWithScrollView
// uses. A null view gives a null image.
QImage LCInterfaceTool::imageWithView(kit::View *view, bool alpha)
{
    return view ? view->snapshot(!alpha) : QImage();
}

QImage LCInterfaceTool::imageWithView(kit::View *view, bool alpha, bool checkScrollView)
{
    if (checkScrollView) {
        // The cast gives null for other views and for a null view, and both then take the plain
        // path below.
        if (auto *scrollView = dynamic_cast<kit::ScrollView *>(view))
            return imageWithScrollView(scrollView);
    }
    return imageWithView(view, alpha);
}

QImage LCInterfaceTool::imageWithScrollView(kit::ScrollView *scrollView)
{
    if (!scrollView) return {};
    // The whole content: laid out as if the view were as large as its content, then put back.
    const QPointF offset = scrollView->contentOffset();
    const QRectF frame = scrollView->frame();
    scrollView->setContentOffset(QPointF(0, 0), false);
    // A 320 x 480 view with 320 x 2000 of content is 320 x 2000 during the snapshot. The frame and
    // offset must both be saved before this point.
    scrollView->setFrame(QRectF(QPointF(0, 0), scrollView->contentSize()));
    const QImage image = scrollView->snapshot(false);
    // The frame goes back before the offset, since the saved offset belongs to the view at its
    // original size.
    scrollView->setFrame(frame);
    scrollView->setContentOffset(offset, false);
    return image;
}

// Returns existBtns plus any buttons created here. Pass the result back in on the next call, or a
// second set is added to the view. Surplus buttons are hidden, not deleted, and reappear when the
// data grows again.
std::vector<kit::Button *> LCInterfaceTool::addBiaoQianToView(
    kit::View *view, const std::vector<kit::Button *> &existBtns, const fnd::Array &data,
    const QString &key, const QFont &font, std::function<void(kit::Control *)> action,
    const QPointF &beginPos, double btnHeight, double titleToBorderWidth, double horizontalInterval,
    double verticalInteral, const QList<QColor> &bgColors, const QList<QColor> &textColors,
    double cornerRadius, double borderWidth, const QColor &borderColor)
{
    std::vector<kit::Button *> buttons = existBtns;
    if (!view) return buttons;
    // Font, action and a single colour are applied at creation only, so reused buttons keep the
    // ones they had. Lists of two or more colours are instead cycled by index in the loop below.
    while (qsizetype(buttons.size()) < data.size()) {
        auto *b = new kit::Button(kit::Button::Custom);
        b->setTitleColor(Qt::red, kit::StateHighlighted);
        if (action) b->addTarget(kit::TouchUpInside, action);
        b->setTitleFont(font);
        view->addSubview(b);
        if (bgColors.size() == 1) b->setBackgroundColor(bgColors.first());
        if (textColors.size() == 1) b->setTitleColor(textColors.first());
        buttons.push_back(b);
    }
    const double width = view->frame().width();
    const double reserve = kit::DeviceProfile::current().isPad() ? 50 : 0;
    const QString titleKey = key.isEmpty() ? QStringLiteral("cf_title") : key;
    QRectF previous;
    for (size_t i = 0; i < buttons.size(); ++i) {
        kit::Button *b = buttons[i];
        b->setTag(int(i));
        if (qsizetype(i) >= data.size()) {
            b->setHidden(true);
            continue;
        }
        b->setHidden(false);
        const fnd::Value item = data.at(qsizetype(i));
        // An item is either a dictionary holding its title under titleKey or the title itself.
        // Anything that yields no text shows as "error".
        const fnd::Value titleValue = item.isDict() ? item.dict().value(titleKey) : item;
        const QString title =
            titleValue.isNonEmptyText() ? titleValue.text() : QStringLiteral("error");
        if (b->title() != title) b->setTitle(title);
        if (bgColors.size() >= 2) b->setBackgroundColor(bgColors[qsizetype(i) % bgColors.size()]);
        if (textColors.size() >= 2) b->setTitleColor(textColors[qsizetype(i) % textColors.size()]);
        double w = LCCommonTool::sharedInstance().sizeWithFont(b->titleFont(), title).width() +
                   2 * titleToBorderWidth;
        // A button too wide for a row takes the width between equal margins, and its title may
        // shrink to 0.8. With a width of 320, a start at x 10 and no reserve, a 400-point button
        // becomes 300.
        if (w > width - reserve - beginPos.x()) {
            w = width - 2 * beginPos.x();
            b->setTitleMinimumScaleFactor(0.8);
        }
        QPointF origin = beginPos;
        if (i > 0) {
            // Continues the row, or wraps when the right edge would pass the limit. In a width of
            // 320 without reserve, a previous right edge of 200, an interval of 10 and w of 120
            // give 330, so the button starts a new row at beginPos.x().
            origin = QPointF(previous.right() + horizontalInterval, previous.top());
            if (previous.right() + horizontalInterval + w + reserve > width)
                origin = QPointF(beginPos.x(), previous.top() + btnHeight + verticalInteral);
        }
        const QRectF frame(origin, QSizeF(w, btnHeight));
        // Recorded before the unchanged case is skipped, because the next button is placed from
        // it.
        previous = frame;
        if (frame == b->frame()) continue;
        // A button of unchanged size is just moved; radius and border are applied when the size
        // changes.
        if (frame.size() == b->frame().size()) {
            b->setCenter(frame.center());
        } else {
            b->setFrame(frame);
            b->setCornerRadius(cornerRadius);
            if (borderWidth > 0 && borderColor.isValid()) b->setBorder(borderWidth, borderColor);
        }
    }
    return buttons;
}

// With no animation under key, run starts one; with one present, run false pauses it and run true
// resumes it. Speed and time offset belong to the layer, not to the key, so a pause holds the
// layer as a whole.
void LCInterfaceTool::runAnimation(kit::View *view, const QString &keyPath,
                                   std::optional<double> fromValue, double toValue, double duration,
                                   double repeatCount, const QString &key, bool run,
                                   bool saveOffset)
{
    if (!view) return;
    kit::Layer &layer = view->layer();
    if (!layer.animation(key)) {
        if (!run) return;
        kit::BasicAnimation a;
        a.keyPath = keyPath;
        a.fromValue = fromValue;
        a.toValue = toValue;
        a.duration = duration;
        a.repeatCount = repeatCount;
        // Keeps a finished animation under its key, so a later call finds it instead of adding it
        // again.
        a.removedOnCompletion = false;
        layer.addAnimation(key, a);
        layer.beginTime = 0;
        layer.speed = 1;
    } else if (!run) {
        if (layer.speed != 0) {
            // The layer's time has to be read before the speed drops to 0, because the conversion
            // depends on the speed.
            const double paused = layer.convertTime(kit::Layer::mediaTime());
            layer.speed = 0;
            if (saveOffset) layer.timeOffset = paused;
        }
    } else if (layer.speed != 1) {
        const double paused = layer.timeOffset;
        layer.speed = 1;
        if (saveOffset) {
            layer.timeOffset = 0;
            // beginTime is zeroed first so that the conversion gives time without an old shift.
            // Paused at 12 and resumed at 20, the layer gets a beginTime of 8 and carries on from
            // 12 instead of jumping ahead.
            layer.beginTime = 0;
            layer.beginTime = layer.convertTime(kit::Layer::mediaTime()) - paused;
        }
    }
    view->update();
}

void LCInterfaceTool::runRotationAnimation(kit::View *view, std::optional<double> fromValue,
                                           double toValue, double duration, double repeatCount,
                                           const QString &key, bool run, bool saveOffset)
{
    runAnimation(view, QStringLiteral("transform.rotation.z"), fromValue, toValue, duration,
                 repeatCount, key, run, saveOffset);
}

// Passes run as true, so this form starts or resumes but cannot pause.
void LCInterfaceTool::runRotationAnimation(kit::View *view, std::optional<double> fromValue,
                                           double toValue, double duration, double repeatCount,
                                           const QString &key, bool saveOffset)
{
    runRotationAnimation(view, fromValue, toValue, duration, repeatCount, key, true, saveOffset);
}
