/*
 * Builds the bars and button columns around a reader's page and the handle that dismisses
 * half-screen panels. Controls carry tags and report to the reader through weak pointers, so a tap
 * after the reader is gone does nothing. Header and page slider bars are cached: one without a
 * superview is taken again and wired to the new reader, and a BarKeeper in each host view rescues
 * them before the host deletes its children. The remaining bars are made anew on each call. Fades
 * of the slider tip are queued in m_fades and stepped by one display link, which is paused while
 * the queue is empty.
 */
#include "readerui/toolbar/ToolBarCreator.h"
#include "readerui/ChromeServices.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/views/image.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/typesetting/ThemeManager.h"
#include "readerui/toolbar/ReaderImages.h"
#include "readerui/toolbar/ToolBarParts.h"
#include "ui/widgets/LCRmdBarItem.h"

#include <QPainter>

#include <cmath>
#include <functional>

namespace readerui {
using namespace toolbar_parts;
namespace {

// The half-screen panels' handle: touches count only inside it; the panel's own scrolling
// keeps working beside it.
class HandleDelegate final : public kit::GestureDelegate
{
public:
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                             const kit::Touch &touch) override
    {
        // The recognizers sit on the panel, so the handle is looked up by the tag
        // addLineBackBtnToView gives it. Its frame and the touch are both in panel coordinates;
        // without a handle no touch is accepted.
        kit::View *panel = g->view();
        kit::View *handle = panel ? panel->viewWithTag(9998) : nullptr;
        return handle && handle->frame().contains(touch.locationInView(panel));
    }
    bool gestureRecognizerShouldRecognizeSimultaneously(kit::GestureRecognizer *,
                                                        kit::GestureRecognizer *) override
    {
        return true;
    }
};

HandleDelegate &handleDelegate()
{
    // One delegate serves all panels, since it holds no state and finds the panel through the
    // recognizer. Being static, it outlives the recognizers that point to it.
    static HandleDelegate d;
    return d;
}

// Cached bars outlive their reader: the reader's view deletes its subviews in stacking
// order, and this keeper, lowest of them, takes the cached bars out before their turn.
class BarKeeper final : public kit::View
{
public:
    explicit BarKeeper(std::function<void(QWidget *host)> release) : m_release(std::move(release))
    {
        // Only the keeper's destruction matters, so it must neither show nor take touches.
        setHidden(true);
        setUserInteractionEnabled(false);
    }
    ~BarKeeper() override
    {
        // A keeper already taken out of its host has nothing to release.
        if (parentWidget()) m_release(parentWidget());
    }

private:
    std::function<void(QWidget *)> m_release;
};

} // namespace

// One queued change of a view's alpha. Start is a point on the frame clock, and a negative from
// means that the alpha is read from the view when the fade begins.
struct ToolBarCreator::Fade
{
    // Weak, so that stepFades can drop the entry when the view is deleted during a fade.
    QPointer<kit::View> view;
    double start;
    double duration;
    double from;
    double to;
    bool hideAtEnd;
};

// Defined here, where Fade is complete, because destroying the entries of m_fades needs its
// definition.
ToolBarCreator::ToolBarCreator() = default;
ToolBarCreator::~ToolBarCreator() = default;

ToolBarCreator &ToolBarCreator::sharedInstance()
{
    // Lives as long as the process: destroyed with the other statics, after the application
    // object, it would drop the bars it keeps for the next reader (parentless widgets nothing
    // else holds) and tear its display link down with no application left.
    static ToolBarCreator *creator = new ToolBarCreator;
    return *creator;
}

void ToolBarCreator::keepCachedBars(kit::View *host)
{
    // One keeper per host is enough, as its callback goes through both caches. This makes the call
    // harmless for a reader that gets a header and a slider bar.
    for (kit::View *v : host->subviews())
        if (dynamic_cast<BarKeeper *>(v)) return;
    // Index 0 makes the keeper the lowest subview. The callback only compares the dying host's
    // address and detaches the bars lying on it; these then have no superview, which is how the
    // create methods recognise a free bar. Capturing this is fine because the creator is never
    // destroyed.
    host->insertSubview(new BarKeeper([this](QWidget *dying) {
                            for (auto *cache : {&m_arrCacheHeader, &m_arrCachePageSlide})
                                for (const QPointer<kit::View> &bar : *cache)
                                    if (bar && bar->parentWidget() == dying)
                                        bar->removeFromSuperview();
                        }),
                        0);
}

kit::Button *ToolBarCreator::barButton(kit::View *bar, ReadVCBase2 *reader, int tag,
                                       const QString &image, bool stacked)
{
    auto *button = stacked ? new StackedButton(kit::Button::Custom, bar)
                           : new kit::Button(kit::Button::Custom, bar);
    button->setTag(tag);
    const QImage normal = readerImage(image);
    // The normal image is a template coloured by the tint, while the "_hl" image keeps its own
    // colours for the pressed and selected looks.
    button->setImage(kit::templateImage(normal), kit::StateNormal);
    const QImage hl = readerImage(image + QStringLiteral("_hl"));
    button->setImage(hl, kit::StateHighlighted);
    button->setImage(hl, kit::StateSelected);
    button->setTintColor(kControlGrey);
    // Callers read the width and height back from the button when they place it, so the size has
    // to be set here.
    button->setSize(pointSize(normal));
    // Weak, because a button on a cached bar can outlive the reader it was made for.
    QPointer<ReadVCBase2> target(reader);
    button->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
        if (target) target->onToolBarEvent(c);
    });
    return button;
}

kit::View *ToolBarCreator::createHeader(ReadVCBase2 *reader, const QString &sourceType)
{
    // The bars span the reader's view (the window) and follow its width from then on.
    const double w = reader->view()->bounds().width();
    kit::View *bar = nullptr;
    for (const QPointer<kit::View> &cached : m_arrCacheHeader) {
        // A bar still lying on another open reader has a superview and is passed over, so two
        // readers open at once get separate headers. Null entries belong to deleted bars.
        if (cached && !cached->superview()) {
            bar = cached;
            // The bar starts above the top edge. The height is kept from its last use, since a
            // reader may have made it taller and the controls hold to the lower part.
            bar->setFrame(QRectF(0, -100, w, bar->frame().height()));
            reader->view()->addSubview(bar);
            // The reused buttons now report to this reader.
            QPointer<ReadVCBase2> target(reader);
            for (int tag = 5; tag <= 8; ++tag) {
                auto *b = dynamic_cast<kit::Control *>(bar->viewWithTag(tag));
                // Without this a tap would also reach the reader the bar served before, if that
                // one is still alive. The buttons must exist, as the cast is not checked; the
                // building code below creates tags 5 to 8.
                b->removeAllTargets();
                b->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
                    if (target) target->onToolBarEvent(c);
                });
            }
            break;
        }
    }
    if (!bar) {
        bar = new kit::View(QRectF(0, -100, w, 44));
        bar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleBottomMargin);
        bar->setBackgroundColor(white(42));
        reader->view()->addSubview(bar);
        // Only a weak reference is cached; while the bar is in use, the reader's view owns it.
        m_arrCacheHeader.emplace_back(bar);
        const QStringList images{QStringLiteral("back"), QStringLiteral("yuyin"),
                                 QStringLiteral("shoucang"), QStringLiteral("more")};
        // The right-hand buttons start 44 points apart: with w = 400 they are at 263, 307 and 351.
        // The autoresizing masks keep these distances when the width changes.
        const double lefts[] = {0, w - 137, w - 93, w - 49};
        for (int i = 0; i < 4; ++i) {
            kit::Button *b = barButton(bar, reader, 5 + i, images[i]);
            // Centres the button on the middle of the 44-point bar; one 32 points high gets y = 6.
            b->setFrame(QRectF(lefts[i], 22 - b->frame().height() / 2, b->frame().width(),
                               b->frame().height()));
            // The reader makes the bar taller by the status bar: the controls keep to its
            // lower part.
            b->setAutoresizingMask((i == 0 ? kit::FlexibleRightMargin : kit::FlexibleLeftMargin) |
                                   kit::FlexibleTopMargin);
        }
        kit::View *back = bar->viewWithTag(5);
        kit::View *speak = bar->viewWithTag(6);
        auto *label = new kit::Label(bar);
        label->setTag(9);
        // The title begins 10 points inside the back button and ends where the speech button
        // starts. With a back button 38 points wide and w = 400 it runs from 28 to 263, so it is
        // 235 wide.
        const double left = back->frame().right() - 10;
        label->setFrame(QRectF(left, back->center().y() - 12.5, speak->frame().left() - left, 25));
        label->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
        label->setTextColor(kControlGrey);
        label->setFont(kit::systemFont(20));
        label->setAdjustsFontSizeToFitWidth(true, 0.3);
        label->setBackgroundColor(bar->backgroundColor());
        // The title reaches over the back button's right edge; taps there are the button's,
        // as a platform label lets them through.
        label->setUserInteractionEnabled(false);
    }
    keepCachedBars(reader->view());
    // Whatever the bar was made for before, it now shows this reader's book.
    if (auto *label = dynamic_cast<kit::Label *>(bar->viewWithTag(9)))
        label->setText(reader->dicFatBook().value(QStringLiteral("bookName")).toString());
    const bool comic = sourceType == QStringLiteral("comic");
    // Set both ways rather than only hidden, because a reused bar may have served a comic before
    // and a text now.
    if (kit::View *speak = bar->viewWithTag(6)) speak->setHidden(comic);
    if (kit::View *mark = bar->viewWithTag(7)) mark->setHidden(comic);
    return bar;
}

kit::View *ToolBarCreator::createBottom(ReadVCBase2 *reader)
{
    const double h = notchScreen() ? 88 : 53;
    // The top edge is put at the reader's bottom edge, so the bar starts out of sight.
    const QSizeF screen = reader->view()->bounds().size();
    auto *bar = new kit::View(QRectF(0, screen.height(), screen.width(), h));
    bar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    bar->setBackgroundColor(white(42));
    const double scale = kit::DeviceProfile::current().scale;
    line(bar, QRectF(0, 0, bar->frame().width(), 1), 31,
         kit::FlexibleWidth | kit::FlexibleBottomMargin);
    // Dividing by the scale makes this second line one device pixel high, for example 0.5 points
    // at scale 2.
    line(bar, QRectF(0, 1, bar->frame().width(), 1 / scale), 55,
         kit::FlexibleWidth | kit::FlexibleBottomMargin);
    // The second button is caching for a text and page turning otherwise. It has tag 2 in both
    // cases, so the tag alone does not tell the two apart.
    const bool text = reader->sourceType() == QStringLiteral("text");
    const QStringList titles{QStringLiteral("目录"),
                             text ? QStringLiteral("缓存") : QStringLiteral("翻页"),
                             QStringLiteral("设置"), QStringLiteral("换源")};
    const QStringList images{QStringLiteral("mulu"),
                             text ? QStringLiteral("yudu") : QStringLiteral("fanye"),
                             QStringLiteral("zihao"), QStringLiteral("shuaxin")};
    for (int i = 0; i < 4; ++i) {
        kit::Button *b = barButton(bar, reader, i + 1, images[i], true);
        b->setTitle(titles[i]);
        b->setTitleFont(kit::systemFont(11));
        b->setTitleColor(kControlGrey, kit::StateNormal);
        b->setTitleColor(kSelectionRed, kit::StateHighlighted);
        b->setTitleColor(kSelectionRed, kit::StateSelected);
        b->setFrame(QRectF(0, 0, b->frame().width(), h));
    }
    reader->view()->addSubview(bar);
    return bar;
}

void ToolBarCreator::resetButtonSelected(bool selected, kit::View *superView, int tag)
{
    if (!superView) return;
    // A missing view or button is ignored, so callers need not know whether the bar has that
    // button. The comparison spares a button that is already in the wanted state.
    if (auto *button = dynamic_cast<kit::Button *>(superView->viewWithTag(tag)))
        if (button->isSelected() != selected) button->setSelected(selected);
}

kit::View *ToolBarCreator::createPageSliderBar(ReadVCBase2 *reader)
{
    const QSizeF screen = reader->view()->bounds().size();
    const QRectF frame(0, screen.height(), screen.width(), 44);
    for (const QPointer<kit::View> &cached : m_arrCachePageSlide) {
        // As with the header, only a bar without a superview is free. Its frame is set anew
        // because this reader's view may have another size than the last one's.
        if (cached && !cached->superview()) {
            cached->setFrame(frame);
            reader->view()->addSubview(cached);
            // The reused controls now report to this reader.
            rewirePageSlider(cached, reader);
            keepCachedBars(reader->view());
            return cached;
        }
    }
    auto *bar = new kit::View(frame);
    bar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    bar->setBackgroundColor(white(55));
    const double w = frame.width();
    const QStringList titles{QStringLiteral("上一章"), QStringLiteral("下一章")};
    for (int i = 0; i < 2; ++i) {
        auto *b = new kit::Button(kit::Button::Custom, bar);
        // Tags 11 and 12 are the previous and next chapter; rewirePageSlider finds the buttons by
        // them, and the slider by tag 14.
        b->setTag(11 + i);
        b->setFrame(QRectF(i ? w - 63 : 0, 0, 63, 44));
        b->setTitle(titles[i]);
        b->setTitleFont(kit::systemFont(15));
        b->setTitleColor(kControlGrey, kit::StateNormal);
        b->setTitleColor(kSelectionRed, kit::StateHighlighted);
        if (i) b->setAutoresizingMask(kit::FlexibleLeftMargin);
    }
    auto *slider = new kit::Slider(bar);
    slider->setTag(14);
    slider->setFrame(QRectF(73, 5, w - 146, 36));
    slider->setAutoresizingMask(kit::FlexibleWidth);
    slider->minimumValue = 0;
    // Kept below 1, so a fraction of n steps rounded down to an index cannot reach n: 0.9999 * 200
    // is 199.98, which gives 199.
    slider->maximumValue = 0.9999f;
    styleSlider(slider);
    auto *tip = new kit::Label(bar);
    tip->setTag(13);
    // The tip floats above the bar: from y = -64 to -24, leaving a gap of 24 points. It stays
    // hidden until resetPageSliderTip shows it.
    tip->setFrame(QRectF(w / 2 - 75, -44 - 20, 150, 40));
    tip->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin |
                             kit::FlexibleTopMargin | kit::FlexibleBottomMargin);
    tip->setAlignment(Qt::AlignCenter);
    tip->setTextColor(Qt::white);
    tip->setFont(kit::systemFont(16));
    tip->setBackgroundColor(white(55));
    tip->setHidden(true);
    line(bar, QRectF(0, 0, w, 1), 63, kit::FlexibleWidth);
    // Each chapter button is set off from the slider by two one-point lines of different grey. The
    // right pair is tied to the right edge, like its button.
    line(bar, QRectF(63, 0, 1, 44), 41, 0);
    line(bar, QRectF(64, 0, 1, 44), 61, 0);
    line(bar, QRectF(w - 64, 0, 1, 44), 41, kit::FlexibleLeftMargin);
    line(bar, QRectF(w - 63, 0, 1, 44), 61, kit::FlexibleLeftMargin);
    // A new bar is wired by the same method as a reused one, so the targets are defined in one
    // place.
    rewirePageSlider(bar, reader);
    reader->view()->addSubview(bar);
    m_arrCachePageSlide.emplace_back(bar);
    keepCachedBars(reader->view());
    return bar;
}

// Drops the old targets and connects the controls to the given reader. The bar must come from
// createPageSliderBar, because the controls found by tag are used without a check.
void ToolBarCreator::rewirePageSlider(kit::View *bar, ReadVCBase2 *reader)
{
    QPointer<ReadVCBase2> target(reader);
    for (int tag : {11, 12}) {
        auto *b = dynamic_cast<kit::Control *>(bar->viewWithTag(tag));
        b->removeAllTargets();
        b->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
            if (target) target->onToolBarEvent(c);
        });
    }
    auto *slider = dynamic_cast<kit::Slider *>(bar->viewWithTag(14));
    slider->removeAllTargets();
    slider->addTarget(kit::ValueChanged, [target](kit::Control *c) {
        if (target) target->onPageSliderEvent(static_cast<kit::Slider *>(c));
    });
    // A drag can end inside the slider, outside it or by being cancelled. All three count as the
    // end, so the reader is not left waiting for one.
    slider->addTarget(kit::TouchUpInside | kit::TouchUpOutside | kit::TouchCancel,
                      [target](kit::Control *c) {
                          if (target) target->onPageSliderEndEvent(static_cast<kit::Slider *>(c));
                      });
}

// ---- The tip and its fades

void ToolBarCreator::resetPageSliderTip(kit::View *sliderBar, const QString &text, bool show,
                                        bool autoHide)
{
    auto *tip = sliderBar ? dynamic_cast<kit::Label *>(sliderBar->viewWithTag(13)) : nullptr;
    if (!tip) return;
    // Hiding starts at once and leaves the text alone, so the tip does not change while it fades.
    if (!show) {
        hideViewWithAni(tip, 0);
        return;
    }
    tip->setText(text);
    if (tip->hidden() || tip->alpha() < 0.8) {
        // A tip caught while fading out rises from its present alpha instead of jumping to 0: at
        // 0.3 the new fade starts at 0.3, and its zero delay removes the old one.
        const double from = tip->hidden() ? 0 : tip->alpha();
        tip->setHidden(false);
        fade(tip, 0, kTipFadeIn, from, kTipAlpha, false);
    }
    // Queued behind the fade-in. It starts after kTipHold, counted from now and not from the end
    // of the fade-in.
    if (autoHide) hideViewWithAni(tip, kTipHold);
}

void ToolBarCreator::hideViewWithAni(kit::View *view, double delay)
{
    // A view that is both hidden and transparent needs no fade. The -1 makes the fade start from
    // whatever alpha the view has after the delay.
    if (!view || (view->hidden() && view->alpha() <= 0)) return;
    fade(view, delay, kTipFadeOut, -1, 0, true);
}

void ToolBarCreator::fade(kit::View *view, double delay, double duration, double from, double to,
                          bool hideAtEnd)
{
    const double now = kit::FrameClock::current().now();
    // A fade that starts now replaces a running one; a delayed one waits its turn.
    if (delay <= 0) std::erase_if(m_fades, [view](const auto &f) { return f->view == view; });
    // Applied at once, so the view is not drawn with its old alpha before the first step. A
    // delayed fade leaves the view untouched until its start.
    if (from >= 0 && delay <= 0) view->setAlpha(from);
    m_fades.push_back(
        std::make_unique<Fade>(Fade{view, now + delay, duration, from, to, hideAtEnd}));
    // The link is made with the first fade and kept. Its timestamps are compared with start, so
    // they must run on the same clock as now.
    if (!m_link)
        m_link = std::make_unique<kit::DisplayLink>(
            [this](kit::DisplayLink *link) { stepFades(link->timestamp()); });
    m_link->setPaused(false);
}

// Moves the fades that have started on to the given time and removes the finished ones. Entries
// are handled in queue order, so if two fades of a view overlap, the later entry sets the alpha
// last.
void ToolBarCreator::stepFades(double now)
{
    for (auto it = m_fades.begin(); it != m_fades.end();) {
        Fade &f = **it;
        if (!f.view) {
            it = m_fades.erase(it);
            continue;
        }
        if (now < f.start) {
            ++it;
            continue;
        }
        // Read only now because the alpha at queueing time may be out of date: a hide queued
        // together with a fade-in would otherwise start from 0.
        if (f.from < 0) f.from = f.view->alpha();
        // A duration of 0 goes straight to the end. From 0.8 to 0 over 0.4, a step 0.1 after the
        // start gives t = 0.25 and an alpha of 0.6.
        const double t = f.duration > 0 ? qMin(1.0, (now - f.start) / f.duration) : 1.0;
        f.view->setAlpha(f.from + (f.to - f.from) * t);
        if (t < 1) {
            ++it;
            continue;
        }
        // Hidden only after the last step, since a view hidden earlier would not show its fade.
        if (f.hideAtEnd) f.view->setHidden(true);
        it = m_fades.erase(it);
    }
    // Stops the ticks while nothing fades; the next call of fade resumes them.
    if (m_fades.empty() && m_link) m_link->setPaused(true);
}

// ---- Auto-read bar

kit::View *ToolBarCreator::createAutoReadBar(ReadVCBase2 *reader)
{
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    const QSizeF size = reader->view()->bounds().size();
    const double w = size.width();
    // It rises from below the reader's bottom.
    auto *bar = new kit::View(QRectF(0, size.height(), w, 142 + profile.safeArea.bottom));
    bar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    bar->setBackgroundColor(white(55));
    AppConfig &config = AppConfig::sharedInstance();
    auto *slider = new kit::Slider(bar);
    slider->setFrame(QRectF(18, 4, w - 36, 46));
    slider->setAutoresizingMask(kit::FlexibleWidth);
    slider->minimumValue = float(config.autoReadRateMin());
    slider->maximumValue = float(config.autoReadRateMax());
    slider->setValue(float(config.autoReadRate()));
    slider->continuous = false;
    styleSlider(slider);
    QPointer<ReadVCBase2> target(reader);
    // Only the end of a drag is reported, so the reader gets the chosen rate once and not the
    // values passed on the way.
    slider->addTarget(kit::TouchUpInside | kit::TouchUpOutside | kit::TouchCancel,
                      [target](kit::Control *c) {
                          if (target) target->onAutoReadSliderEvent(static_cast<kit::Slider *>(c));
                      });
    for (const auto &[name, x] : {std::pair{QStringLiteral("voice_slow"), 18.0},
                                  std::pair{QStringLiteral("voice_fast"), w - 18 - 30}}) {
        auto *icon = new kit::ImageView(readerImage(name), bar);
        icon->setFrame(QRectF(x, 12, 30, 30));
        icon->setContentMode(kit::ContentMode::Center);
        // The first icon stays at the left edge; the second, at w - 48, has to follow the right
        // one.
        if (x > 18) icon->setAutoresizingMask(kit::FlexibleLeftMargin);
    }
    // Replaces the wider frame set above to make room for the icons: 30 points each and a gap of
    // 6. With w = 400 the slider runs from 54 to 346 and the right icon starts at 352.
    slider->setFrame(QRectF(18 + 36, 4, w - 36 - 72, 46));
    line(bar, QRectF(0, 58, w, 1), 44, kit::FlexibleWidth);
    line(bar, QRectF(0, 59, w, 1), 59, kit::FlexibleWidth);
    auto *stop = new kit::Button(kit::Button::Custom, bar);
    stop->setTag(306);
    // The button ends at 124 and the bar is 142 high plus the bottom safe area, so 18 points stay
    // free below it, as at the sides.
    stop->setFrame(QRectF(18, 74, w - 36, 50));
    stop->setAutoresizingMask(kit::FlexibleWidth);
    stop->setTitle(QStringLiteral("退出自动阅读"));
    stop->setTitleColor(ui::UiServices::current().device->barBtnColor().current(),
                        kit::StateNormal);
    stop->setTitleColor(kControlGrey, kit::StateHighlighted);
    stop->setBackgroundColor(white(55));
    stop->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
        if (target) target->onToolBarEvent(c);
    });
    reader->view()->addSubview(bar);
    return bar;
}

// ---- Edge columns

namespace {

// Gives the buttons configured under the key for this source type, after replaceArr has worked on
// them with the book name. Callers take an empty array to mean that there are none.
fnd::Array remoteItems(const QString &key, const QString &bookName, const QString &sourceType)
{
    const fnd::Value items = chromeConfig().getConfigDefaultCusKeys(
        key, fnd::Value(), fnd::Value(fnd::Array{fnd::Value(sourceType)}));
    return LCQuorvelConfig::replaceArr(items, fnd::Value(), bookName).array();
}

} // namespace

// Returns null when nothing is configured, so the caller must check. The column has a slot of 60
// points per item; an item that yields no button leaves its slot empty and the others keep their
// places.
kit::View *ToolBarCreator::createLeftBar(ReadVCBase2 *reader, const QString &bookName,
                                         const QString &sourceType)
{
    const fnd::Array items =
        remoteItems(QStringLiteral("readview_leftBarBtns"), bookName, sourceType);
    if (items.isEmpty()) return nullptr;
    auto *column = new kit::View(QRectF(0, 0, 60, 60.0 * items.size()));
    reader->view()->addSubview(column);
    for (int i = 0; i < items.size(); ++i)
        if (auto *b = LCRmdButton::buttonWithType(kit::Button::Custom, QRectF(0, 60.0 * i, 60, 60),
                                                  items.at(i), reader, true))
            column->addSubview(b);
    return column;
}

kit::View *ToolBarCreator::createRightBar(ReadVCBase2 *reader, const QString &bookName,
                                          const QString &sourceType)
{
    struct Fixed
    {
        int tag;
        const char *image;
        const char *selected;
    };
    std::vector<Fixed> fixed;
    if (sourceType == QStringLiteral("text"))
        fixed = {
            {1301, "yejian", "baitian"}, {1302, "shequ", nullptr}, {1303, "autoread", nullptr}};
    const fnd::Array items =
        remoteItems(QStringLiteral("readview_rightBarBtns"), bookName, sourceType);
    const int l = int(fixed.size());
    const int r = int(items.size());
    if (l + r == 0) return nullptr;
    // Slots are filled from the bottom up, the fixed buttons first. With three fixed and one
    // configured, h is 240: the fixed ones get y = 180, 120 and 60, and the configured one 0.
    const double h = 60.0 * (l + r);
    auto *column = new kit::View(QRectF(0, 0, 60, h));
    reader->view()->addSubview(column);
    QPointer<ReadVCBase2> target(reader);
    for (int i = 0; i < l; ++i) {
        auto *b = new kit::Button(kit::Button::Custom, column);
        b->setTag(fixed[i].tag);
        b->setFrame(QRectF(0, h - 60 * (i + 1), 60, 60));
        b->setImage(readerImage(QString::fromLatin1(fixed[i].image)), kit::StateNormal);
        // Only the night button has a second image, which serves as both its selected and its
        // pressed look.
        if (fixed[i].selected) {
            const QImage sel = readerImage(QString::fromLatin1(fixed[i].selected));
            b->setImage(sel, kit::StateSelected);
            b->setImage(sel, kit::StateHighlighted);
        }
        b->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
            if (target) target->onToolBarEvent(c);
        });
    }
    for (int j = 0; j < r; ++j)
        if (auto *b = LCRmdButton::buttonWithType(kit::Button::Custom,
                                                  QRectF(0, h - 60 * (l + 1 + j), 60, 60),
                                                  items.at(j), reader, true))
            column->addSubview(b);
    // Comes after the buttons are made, so that the night button can be found and show the current
    // mode. In a column without tag 1301 it does nothing.
    resetButtonSelected(ThemeManager::sharedInstance().darkModel(), column, 1301);
    return column;
}

// ---- Dismiss handle

namespace {

// A downward swipe: a pan that ends lower than it began.
class DownSwipe final : public kit::PanGestureRecognizer
{
public:
    using PanGestureRecognizer::PanGestureRecognizer;

protected:
    bool mayBegin(const QPointF &delta) const override
    {
        // The movement must be downward and steeper than it is wide: (3, 10) may begin, (10, 3)
        // and (0, -10) may not.
        return delta.y() > 0 && std::abs(delta.y()) > std::abs(delta.x());
    }
};

} // namespace

void ToolBarCreator::addLineBackBtnToView(kit::View *panel)
{
    auto *handle = new kit::ImageView(readerImage(QStringLiteral("line")), panel);
    handle->setTag(9998);
    const QSizeF size = handle->imageSize();
    // Centred at the top edge: an image 48 points wide on a panel of 400 gets x = 176. The panel
    // must have its width by now; afterwards the flexible margins keep the handle centred.
    handle->setFrame(
        QRectF(panel->bounds().width() / 2 - size.width() / 2, 0, size.width(), size.height()));
    handle->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin);
    // Both recognizers are attached to the panel rather than to the handle, so view() gives
    // onLineBackBtnEvent the panel to move. The delegate limits them to touches on the handle.
    auto *tap = new kit::TapGestureRecognizer(
        [this](kit::GestureRecognizer *g) { onLineBackBtnEvent(g->view()); });
    tap->setDelegate(&handleDelegate());
    panel->addGestureRecognizer(tap);
    auto *swipe = new DownSwipe([this](kit::GestureRecognizer *g) {
        // The pan also reports its earlier states; acting only on Ended dismisses the panel once,
        // and a cancelled swipe leaves it where it is.
        if (g->state() == kit::GestureRecognizer::Ended) onLineBackBtnEvent(g->view());
    });
    swipe->setDelegate(&handleDelegate());
    panel->addGestureRecognizer(swipe);
}

// Slides the panel out of sight without removing or deleting it, so it can be moved back and used
// again.
void ToolBarCreator::onLineBackBtnEvent(kit::View *panel)
{
    if (!panel) return;
    kit::View *handle = panel->viewWithTag(9998);
    if (handle) handle->setHidden(true);
    // Below the bottom of the reader it lies on, whatever the window's height.
    const kit::View *reader = panel->superview();
    // A panel without a superview falls back to the height of the device profile.
    const double bottom =
        reader ? reader->bounds().height() : kit::DeviceProfile::current().size.height();
    // The animation moves the centre, so half the panel's height is added to bring its top edge to
    // the bottom. For a reader 800 high and a panel of 400, y is 1000 and the top ends at 800.
    const double y = bottom + panel->frame().height() / 2;
    // The handle is hidden only during the slide and shown again for the next opening. The weak
    // pointer covers a panel deleted before the animation ends.
    QPointer<kit::View> h(handle);
    kit::animate(
        0.3, [panel, y] { panel->setCenter(QPointF(panel->center().x(), y)); },
        [h](bool) {
            if (h) h->setHidden(false);
        });
}

} // namespace readerui
