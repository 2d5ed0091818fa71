#pragma once
// A sheet over the lower part of the screen: a header bar with a title and buttons, the
// content list below it and a "关闭" bar at the bottom; a tap above the header closes it.
// The header never rises above 30 % of the screen height. With forbidHalfScreen the
// content fills the screen, without header, close bar or tap-to-close.
//
// Main thread only.

#include "platform/kit/controls/gesture.h"
#include "ui/bases/LCScrollViewControllerBase.h"

#include <QStringList>

namespace kit {
class Button;
class Label;
} // namespace kit

class LCHalfScreenVCBase : public LCScrollViewControllerBase, public kit::GestureDelegate
{
    Q_OBJECT
    Q_PROPERTY(bool forbidHalfScreen READ forbidHalfScreen WRITE setForbidHalfScreen)

public:
    static LCHalfScreenVCBase *create() { return ui::createScreen<LCHalfScreenVCBase>(); }
    ~LCHalfScreenVCBase() override;

    void createView();
    // A header button was tapped; its tag is the index of its title. For subclasses.
    virtual void onHeaderBtnEvent(kit::Button *button);
    // Closes the sheet.
    virtual void onBackEvent();
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *g,
                                             const kit::Touch &touch) override;

    bool forbidHalfScreen() const { return m_forbidHalfScreen; }
    void setForbidHalfScreen(bool forbid) { m_forbidHalfScreen = forbid; }

    kit::Label *titleLabel() const { return m_titleLabel; }
    // Set before the view loads; the first title stands rightmost.
    QStringList arrHeaderBtnTitle;
    // Wanted height of the list (0: as tall as it may be); corrected when laid out.
    float scrollViewHeight = 0;

    kit::View *headerView() const { return m_header; }
    kit::Button *closeButton() const { return m_close; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    kit::Label *m_titleLabel = nullptr;
    kit::View *m_header = nullptr;
    kit::Button *m_close = nullptr;
    kit::TapGestureRecognizer *m_tap = nullptr;
    bool m_forbidHalfScreen = false;
};
