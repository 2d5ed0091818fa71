#pragma once
// The one factory of the reader's tool bars: top bar, bottom bar, page slider bar with its
// progress tip, auto-read bar, the edge button columns, the text reader's settings panel and
// the dismiss handle of the half-screen lists. Every button reports to the reader's
// onToolBarEvent() with its tag; sliders have their own reader actions. Top bars and page
// slider bars are cached and reused by the next reader once their own reader's view is gone.
//
// Main thread only. The tip's fades run on the kit's frame clock.

#include "platform/kit/views/view.h"
#include "reader/controllers/ReaderBarFactory.h"

#include <QPointer>
#include <QSizeF>

#include <memory>
#include <vector>

namespace kit {
class Button;
class DisplayLink;
class Slider;
} // namespace kit

namespace readerui {

class ToolBarCreator final : public ReaderBarFactory
{
public:
    static constexpr double kTipFadeIn = 0.38;
    static constexpr double kTipHold = 1.0;
    static constexpr double kTipFadeOut = 0.68;
    static constexpr double kTipAlpha = 0.9;

    ToolBarCreator();
    ~ToolBarCreator() override;
    static ToolBarCreator &sharedInstance();

    kit::View *createLeftBar(ReadVCBase2 *reader, const QString &bookName,
                             const QString &sourceType) override;
    kit::View *createRightBar(ReadVCBase2 *reader, const QString &bookName,
                              const QString &sourceType) override;
    kit::View *createHeader(ReadVCBase2 *reader, const QString &sourceType) override;
    kit::View *createPageSliderBar(ReadVCBase2 *reader) override;
    kit::View *createBottom(ReadVCBase2 *reader) override;
    kit::View *createAutoReadBar(ReadVCBase2 *reader) override;
    void resetButtonSelected(bool selected, kit::View *superView, int tag) override;
    void resetPageSliderTip(kit::View *sliderBar, const QString &text, bool show,
                            bool autoHide) override;

    // The text reader's settings panel, scaled for the screen and placed below it; not
    // added to any view. Its buttons report to onToolBarEvent(); the brightness slider
    // (tag 15) sets the dimming of brightnessTarget.
    kit::View *createTextReaderSettingBar(ReadVCBase2 *reader);
    double textReaderSettingViewScale() const { return m_settingScale; }
    // Brightness as a dimming overlay: 1 shows the page as it is, 0 darkest.
    double brightness() const { return m_brightness; }
    void setBrightness(double value);
    // The view the dimming overlay covers (the reader's view); the overlay follows it.
    void setBrightnessTarget(kit::View *view);
    kit::View *dimmingView() const { return m_dimming; }

    // The handle (tag 9998) of a half-screen list: a tap on it or a downward swipe from it
    // slides the panel below the screen.
    void addLineBackBtnToView(kit::View *panel);
    void onLineBackBtnEvent(kit::View *panel);

    // Fades a view out after the delay (seconds) and hides it.
    void hideViewWithAni(kit::View *view, double delay);

    const std::vector<QPointer<kit::View>> &cachedHeaders() const { return m_arrCacheHeader; }

private:
    struct Fade;
    kit::Button *barButton(kit::View *bar, ReadVCBase2 *reader, int tag, const QString &image,
                           bool stacked = false);
    void fade(kit::View *view, double delay, double duration, double from, double to,
              bool hideAtEnd);
    void stepFades(double now);
    void rewirePageSlider(kit::View *bar, ReadVCBase2 *reader);
    void keepCachedBars(kit::View *host);

    std::vector<QPointer<kit::View>> m_arrCachePageSlide;
    std::vector<QPointer<kit::View>> m_arrCacheHeader;
    double m_settingScale = 1.0;
    double m_brightness = 1.0;
    QPointer<kit::View> m_dimming;
    std::vector<std::unique_ptr<Fade>> m_fades;
    std::unique_ptr<kit::DisplayLink> m_link;
};

} // namespace readerui
